#include "file_change_watch.h"

#include "os/full_path.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <sys/stat.h>

namespace {

QString WatcherPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

FileChangeWatch::FileChangeWatch(QWidget& window) : QObject(&window), watcher_(this)
{
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileChangeWatch::Notice);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileChangeWatch::Notice);
    window.installEventFilter(this);
}

void FileChangeWatch::Follow(const std::string& path)
{
    path_ = FullPathName(path);
    // The folder's watch sees a file renamed over this one, or made again after a removal.
    const QString folder = QFileInfo(WatcherPath(path_)).absolutePath();
    if (watcher_.directories() != QStringList{folder}) {
        if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
        watcher_.addPath(folder);
    }
    KeepWatching(StateAt(path_));
    recorded_ = StateAt(path_);
    dismissed_.reset();
}

void FileChangeWatch::Rerecord(const std::string& path)
{
    if (!path_.empty() && FullPathName(path) == path_) recorded_ = StateAt(path_);
}

FileChangeWatch::Change FileChangeWatch::ChangeAt(const std::string& path) const
{
    if (path_.empty() || FullPathName(path) != path_) return Change::None;
    const std::optional<State> now = StateAt(path_);
    if (now == recorded_) return Change::None;
    return now ? Change::Changed : Change::Removed;
}

bool FileChangeWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) Notice();
    return QObject::eventFilter(watched, event);
}

std::optional<FileChangeWatch::State> FileChangeWatch::StateAt(const std::string& path)
{
    struct stat status { };
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return State{status.st_dev, status.st_ino, status.st_size, {status.st_mtim.tv_sec, status.st_mtim.tv_nsec},
        {status.st_ctim.tv_sec, status.st_ctim.tv_nsec}};
}

void FileChangeWatch::Notice()
{
    if (path_.empty()) return;
    KeepWatching(StateAt(path_));
    noticed_ = StateAt(path_);
    if (!noticed_ || noticed_ == recorded_ || noticed_ == dismissed_) return;
    // A question would stack on a dialog that is open: it waits for that dialog's end.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            connect(dialog, &QDialog::finished, this, &FileChangeWatch::Notice,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    emit Changed();
}

// A watch stays with the file it was put on, and goes when that file is removed or moved.
void FileChangeWatch::KeepWatching(const std::optional<State>& now)
{
    const QString file = WatcherPath(path_);
    if (now && watched_ && now->IsSameFile(*watched_) && watcher_.files() == QStringList{file}) return;
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    watcher_.addPath(file);  // a missing file is not watched; its folder's watch sees it come back
    watched_ = now;
}
