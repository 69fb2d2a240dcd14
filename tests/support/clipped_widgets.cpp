/*
 * Walks the widget tree from the window down, narrowing the room that shows at each level, and
 * adds a description to one shared list for each widget found cut or squeezed. A widget can be
 * listed twice, once for each check.
 */
#include "clipped_widgets.h"

#include <QLayout>
#include <QWidget>

namespace {

QString Described(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString NameOf(const QWidget& widget)
{
    return QStringLiteral("%1 (%2)").arg(widget.objectName(), QString::fromLatin1(widget.metaObject()->className()));
}

// `room` is the part of `widget`'s parent that shows, in the window's coordinates.
void Collect(const QWidget& widget, const QRect& room, const QList<const QWidget*>& overhangingRight, QStringList& clipped)
{
    const QRect rect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
    // In a parent showing 0,0 100x50, a child at 80,10 40x20 shows 80,10 20x20 and is listed,
    // unless it may overhang.
    const QRect shown = rect & room;
    // A widget wholly outside the room is cut even if it may overhang: the empty intersection has
    // its bottom at -1.
    const bool whole = overhangingRight.contains(&widget)
        ? shown.left() == rect.left() && shown.top() == rect.top() && shown.bottom() == rect.bottom()
        : shown == rect;
    if (!whole) clipped += QStringLiteral("%1 at %2 shows %3").arg(NameOf(widget), Described(rect), Described(shown));
    // Laid out by its parent's layout, where one lays out its children.
    const bool laidOut = !widget.isWindow() && widget.parentWidget()->layout();
    // The hint is invalid where a widget asks for no smallest size.
    const QSize smallest = widget.minimumSizeHint();
    if (laidOut && smallest.isValid() && (widget.width() < smallest.width() || widget.height() < smallest.height()))
        clipped += QStringLiteral("%1 is %2x%3, needs %4x%5")
                       .arg(NameOf(widget))
                       .arg(widget.width())
                       .arg(widget.height())
                       .arg(smallest.width())
                       .arg(smallest.height());
    for (const QObject* child : widget.children()) {
        const auto* childWidget = qobject_cast<const QWidget*>(child);
        // Children get what shows of this widget, so an overhanging widget's children must be in
        // the list themselves to pass its cut edge.
        if (childWidget && !childWidget->isWindow() && childWidget->isVisible()) Collect(*childWidget, shown, overhangingRight, clipped);
    }
}

}  // namespace

QStringList ClippedWidgets(const QWidget& window, const QList<const QWidget*>& overhangingRight)
{
    QStringList clipped;
    Collect(window, window.rect(), overhangingRight, clipped);
    return clipped;
}
