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

// Input that a widget is held back from unless it is the panel or in it; a window of the
// windowing system passes it on to its widgets, so a click reaches the Cancel button.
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

// The window itself, its widgets, its dialogs and its actions.
bool Owns(const QWidget& window, const QObject* object)
{
    for (; object; object = object->parent())
        if (object == &window) return true;
    return false;
}

// A window of the windowing system passes its events on to the widget it shows; that widget.
const QObject* WidgetShownBy(const QObject* object)
{
    if (const auto* shown = qobject_cast<const QWindow*>(object))
        for (const QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowHandle() == shown) return widget;
    return object;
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
    const QEvent::Type type = event->type();
    // The window's own close waits for the work's end (TForm1::CloseQuery); its dialogs stay.
    if (type == QEvent::Close) {
        const QObject* closed = WidgetShownBy(watched);
        return closed != &window_ && Owns(window_, closed);
    }
    // Other windows go on: one may ask the user something meanwhile, about its own file.
    if (!Owns(window_, watched)) return false;
    switch (type) {
    case QEvent::ShortcutOverride:
        // Taken for a key of the focus widget's own, so that no shortcut of a menu fires.
        event->accept();
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) progress_.Cancel();
        return true;
    case QEvent::Shortcut:
        return true;
    default:
        break;
    }
    if (!IsInput(type)) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && widget != &panel_ && !panel_.isAncestorOf(widget);
}
