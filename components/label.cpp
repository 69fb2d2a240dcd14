#include "label.h"

#include <QEvent>

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(true);  // in the window's colour, which the palette inherits
}

void TLabel::setText(const QString& text)
{
    QLabel::setText(text);
    adjustSize();
}

void TLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) adjustSize();
}
