#pragma once

#include <QFileSystemWatcher>
#include <QObject>

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <utility>

class QWidget;

// Follows the file whose text the window holds and tells when another program has changed it:
// through inotify, and whenever the window is activated, since a watch can miss a change (one
// on a file that a rename replaced stays with the former file).
class FileChangeWatch : public QObject {
    Q_OBJECT

public:
    explicit FileChangeWatch(QWidget& window);

    // The window's text is now that of the file at `path`, just read or written by the window
    // itself: what stands there now is what later states are compared with.
    void Follow(const std::string& path);

    enum class Change { None, Changed, Removed };
    // The window put the former bytes of the file at `path` back into it (a save in place that
    // stopped half-way), which changed its times: if it follows that file, what stands there now
    // is what later states are compared with.
    void Rerecord(const std::string& path);

    // How the file at `path` differs from what the window last read or wrote there; None for a
    // file it does not follow.
    Change ChangeAt(const std::string& path) const;

    // The full path of the followed file; empty while there is none.
    const std::string& Path() const { return path_; }

    // The window has asked about the change last told: it is not told again until the file
    // changes once more.
    void Dismiss() { dismissed_ = noticed_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Another file now stands at the path, or its size or times changed; told once no dialog
    // is open. A removal is not told: there is nothing to read again.
    void Changed();

private:
    // What tells one file at the path from another, and its content from a rewritten one.
    struct State {
        dev_t device;
        ino_t inode;
        off_t size;
        std::pair<time_t, long> modified;
        std::pair<time_t, long> changed;
        bool operator==(const State&) const = default;
        bool IsSameFile(const State& other) const { return device == other.device && inode == other.inode; }
    };
    static std::optional<State> StateAt(const std::string& path);

    void Notice();
    void KeepWatching(const std::optional<State>& now);

    QFileSystemWatcher watcher_;
    std::string path_;
    std::optional<State> watched_;  // the file the watch was put on
    std::optional<State> recorded_;  // none where no file stood there
    std::optional<State> noticed_;
    std::optional<State> dismissed_;
};
