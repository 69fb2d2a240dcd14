#pragma once

#include <QList>
#include <QStringList>

class QWidget;

// The shown widgets in `window` that are not drawn whole, each described with its rectangle
// and the room it had: one reaching past the part of its parent that shows (its parent's
// rectangle, cut by every ancestor's), or one a layout gave less than its smallest size. The
// widgets in `overhangingRight` may reach past the right edge alone. Empty when nothing is cut.
QStringList ClippedWidgets(const QWidget& window, const QList<const QWidget*>& overhangingRight = {});
