#include "form.h"

#include "editor/memo.h"
#include "label.h"

#include <QCloseEvent>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {

int Scaled(int value, int numerator, int denominator)
{
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

// Where a run of `length` starting at `start` comes to lie within [first, first + room): moved
// as little as it takes, and to the start where it is longer than the room.
int Within(int start, int length, int first, int room)
{
    return std::max(first, std::min(start, first + room - length));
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

void TForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) KeepFrameWithinScreen();  // before the window is mapped; not on restoring it
}

void TForm::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // A window manager tells the frame it adds only once the window is mapped. The margins never
    // change when the user moves the window, so such a move is left alone.
    if (isVisible() && FrameMargins() != placedWithMargins_) KeepFrameWithinScreen();
}

QMargins TForm::FrameMargins() const
{
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(), frame.bottom() - client.bottom()};
}

// A window's position is its frame's, as far as the windowing system knows the frame.
void TForm::KeepFrameWithinScreen()
{
    placedWithMargins_ = FrameMargins();
    const QRect area = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    const QPoint within(
        Within(frame.left(), frame.width(), area.left(), area.width()), Within(frame.top(), frame.height(), area.top(), area.height()));
    if (within != frame.topLeft()) move(within);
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
    if (textHeight == DesignedTextHeight) return;

    const auto scaled = [textHeight](int value) { return Scaled(value, textHeight, DesignedTextHeight); };
    move(scaled(x()), scaled(y()));
    QWidget* client = centralWidget();
    client->setFixedSize(scaled(client->width()), scaled(client->height()));
    for (QWidget* component : client->findChildren<QWidget*>()) {
        if (component->objectName().isEmpty() || component->objectName().startsWith("qt_")) continue;
        const QRect edges = component->geometry();
        const int left = scaled(edges.left());
        const int top = scaled(edges.top());
        component->setGeometry(left, top, scaled(edges.left() + edges.width()) - left, scaled(edges.top() + edges.height()) - top);
        if (auto* memo = qobject_cast<TMemo*>(component)) memo->SetFontHeight(scaled(memo->FontHeight()));
        if (auto* label = qobject_cast<TLabel*>(component)) label->adjustSize();  // its text was sized to the new font already
    }
}
