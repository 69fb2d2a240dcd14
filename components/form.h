#pragma once

#include <QMainWindow>
#include <QMargins>

// A main window of fixed size: a single frame the user cannot resize, a system menu, a
// minimise box and no maximise box, in the colour of button faces. Its client area is its
// central widget's fixed size, below the menu bar. It opens at its designed position, moved
// only as far as it takes to keep its frame within the screen's available area.
class TForm : public QMainWindow {
    Q_OBJECT
    Q_PROPERTY(int fontHeight READ FontHeight WRITE SetFontHeight)
    Q_PROPERTY(QPoint designedPosition READ DesignedPosition WRITE SetDesignedPosition)

public:
    static constexpr int DesignedPixelsPerInch = 96;
    static constexpr int DesignedTextHeight = 12;

    explicit TForm(QWidget* parent = nullptr);

    int FontHeight() const { return font().pixelSize(); }
    void SetFontHeight(int pixels);
    QPoint DesignedPosition() const { return pos(); }
    void SetDesignedPosition(const QPoint& position) { move(position); }

    // Fits the designed layout to a screen of another density: the window font grows with the
    // pixels per inch, and if its height changes, so do the designed position, the client area,
    // every component's edges and the editor's font, in the same proportion, each to the
    // nearest pixel; a label then sizes itself to its text again.
    void ScaleTo(int pixelsPerInch);

    // Asked before the window closes, whatever asks it to (a command, the close box, the system
    // menu), and before the desktop session ends; false keeps it open. A form agrees unless it
    // says otherwise. It must not raise: it is called from inside Qt's event handling.
    virtual bool CloseQuery() { return true; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

    // Call once the stored description has been applied.
    void FinishBuilding();

private:
    QMargins FrameMargins() const;
    void KeepFrameWithinScreen();

    QMargins placedWithMargins_;  // the frame's margins when the window was last kept on the screen
};
