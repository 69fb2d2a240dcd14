/*
 * Begin() resets the text and the bar without showing the band, the first ShowProgress() places
 * and shows it, later ones move only the bar, and End() hides it.
 */
#include "progress_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The bar's steps: fine enough for a gigabyte to move it every few megabytes.
constexpr int BarSteps = 1000;

}  // namespace

// A sibling of `over`, so that both geometries are in the same parent's coordinates.
ProgressPanel::ProgressPanel(QWidget* over)
    : QFrame(over->parentWidget()), over_(over), doing_(new QLabel(this)), bar_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("キャンセル"), this))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setAutoFillBackground(true);
    bar_->setRange(0, BarSteps);
    // The editor keeps the keys: Escape stops the work wherever they are.
    cancel_->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(doing_);
    layout->addWidget(bar_, 1);
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &ProgressPanel::CancelClicked);
    hide();
}

void ProgressPanel::Begin(const QString& doing)
{
    inUse_ = true;
    doing_->setText(doing);
    bar_->setValue(0);
}

void ProgressPanel::ShowProgress(std::uint64_t done, std::uint64_t total)
{
    // 3 of 4 bytes gives 750; a total of 0 shows as full, and `done` beyond `total` stops at 1000.
    bar_->setValue(total == 0 ? BarSteps : static_cast<int>(std::min(done, total) * BarSteps / total));
    if (isVisible()) return;
    const QRect foot = over_->geometry();
    const int margin = fontMetrics().height() / 2;
    const int height = sizeHint().height();
    // QRect::bottom() is top + height - 1, hence the + 1.
    setGeometry(foot.left() + margin, foot.bottom() + 1 - margin - height, foot.width() - 2 * margin, height);
    raise();
    show();
}

void ProgressPanel::End()
{
    hide();
    // Cleared before the signal, so that a Begin() called from a directly connected slot stays in
    // force.
    inUse_ = false;
    emit Ended();
}
