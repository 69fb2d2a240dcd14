#include "long_work.h"

#include "components/progress_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

// A work that ends sooner shows nothing.
constexpr int ShownAfterMilliseconds = 500;
constexpr int ToldEveryMilliseconds = 50;

// Input that a widget is held back from unless it is the panel or in it; a window passes it on
// to its widgets, so a click reaches the Cancel button.
bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

}  // namespace

LongWork::LongWork(QWidget& window, ProgressPanel& panel, const QString& doing) : window_(window), panel_(panel)
{
    panel_.Begin(doing);
    connect(&panel_, &ProgressPanel::CancelClicked, this, [this] { progress_.Cancel(); });
    connect(&telling_, &QTimer::timeout, this, [this] {
        panel_.ShowProgress(progress_.Done(), progress_.Total());
        telling_.start(ToldEveryMilliseconds);
    });
    telling_.setSingleShot(true);
    telling_.start(ShownAfterMilliseconds);
    qApp->installEventFilter(this);
}

LongWork::~LongWork()
{
    panel_.End();
}

bool LongWork::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Taken for a key of the focus widget's own, so that no shortcut of a menu fires.
        event->accept();
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) progress_.Cancel();
        return true;
    case QEvent::Shortcut:
        return true;
    case QEvent::Close:
        return watched != &window_ && watched != window_.windowHandle();
    default:
        break;
    }
    if (!IsInput(event->type())) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && widget != &panel_ && !panel_.isAncestorOf(widget);
}
