#pragma once

#include <QFrame>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

// A band over the foot of a widget (the editor) that tells what long work runs (a read, a save,
// a search) and how far it has come, with a button that asks it to stop. It stays hidden while
// the work is young, so that a short one shows nothing.
class ProgressPanel : public QFrame {
    Q_OBJECT

public:
    explicit ProgressPanel(QWidget* over);

    // A work that `doing` names has begun; the band is not shown yet.
    void Begin(const QString& doing);
    // Shows the band, over the widget's foot, with `done` bytes out of `total`.
    void ShowProgress(std::uint64_t done, std::uint64_t total);
    // The work has ended: the band hides.
    void End();
    // From Begin() until End().
    bool InUse() const { return inUse_; }

    QProgressBar* Bar() const { return bar_; }
    QPushButton* CancelButton() const { return cancel_; }

signals:
    void CancelClicked();
    void Ended();

private:
    QWidget* over_;
    QLabel* doing_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    bool inUse_ = false;
};
