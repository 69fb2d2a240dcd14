/*
 * Builds a fixed-size window and rescales its designed layout for another screen density. A font
 * height in pixels must be set before ScaleTo, which derives its proportion from it. Sizes are
 * scaled from their present values, so a second call compounds the first.
 */
#include "form.h"

#include "editor/memo.h"

#include <QCloseEvent>
#include <QLayout>
#include <cmath>

namespace {

int Scaled(int value, int numerator, int denominator)
{
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

}  // namespace

TForm::TForm(QWidget* parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
}

void TForm::SetFontHeight(int pixels)
{
    QFont pixelFont = font();
    pixelFont.setPixelSize(pixels);
    setFont(pixelFont);
}

void TForm::closeEvent(QCloseEvent* event)
{
    event->setAccepted(CloseQuery());
}

void TForm::FinishBuilding()
{
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm::ScaleTo(int pixelsPerInch)
{
    if (pixelsPerInch == DesignedPixelsPerInch) return;
    const int textHeight = Scaled(FontHeight(), pixelsPerInch, DesignedPixelsPerInch);
    SetFontHeight(textHeight);
    // Rounding can leave the height as designed: 12 at 99 pixels per inch gives 12.375, still 12.
    if (textHeight == DesignedTextHeight) return;

    const auto scaled = [textHeight](int value) { return Scaled(value, textHeight, DesignedTextHeight); };
    QWidget* client = centralWidget();
    client->setFixedSize(scaled(client->width()), scaled(client->height()));
    for (QWidget* component : client->findChildren<QWidget*>()) {
        if (component->objectName().isEmpty() || component->objectName().startsWith("qt_")) continue;
        const QRect edges = component->geometry();
        // Both edges are scaled rather than the width, so that neighbours still meet: at 15/12,
        // left 2 and width 2 give edges 3 and 5, while a scaled width of 3 would overlap a
        // neighbour moved from 4 to 5.
        const int left = scaled(edges.left());
        const int top = scaled(edges.top());
        component->setGeometry(left, top, scaled(edges.left() + edges.width()) - left, scaled(edges.top() + edges.height()) - top);
        if (auto* memo = qobject_cast<TMemo*>(component)) memo->SetFontHeight(scaled(memo->FontHeight()));
    }
}
