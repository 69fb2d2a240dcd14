#pragma once

#include "document/editor.h"

#include <QPlainTextEdit>

// The multi-line editor. It shows Unicode and behaves, through the Editor operations, as if it
// held the Shift_JIS bytes of its text: a text it was given comes back byte for byte, and so
// does every line not edited since.
class TMemo : public QPlainTextEdit, public Editor {
    Q_OBJECT
    Q_PROPERTY(int fontHeight READ FontHeight WRITE SetFontHeight)
    Q_PROPERTY(bool hideSelection READ HideSelection WRITE SetHideSelection)

public:
    // The most bytes of text it takes: enough for any DAT file in practice, and small enough
    // that Qt's document for a text this long fits in the memory of an ordinary desktop.
    static constexpr std::size_t MaximumTextBytes = std::size_t{256} << 20;

    explicit TMemo(QWidget* parent = nullptr);

    EditorText Text() const override;
    std::size_t TextLength() const override;
    bool Holds(const EditorText& text) const override;
    std::size_t Capacity() const override { return MaximumTextBytes; }
    bool ReplaceText(EditorText&& text) override;
    void SetUpdateMode(bool on) override;
    void NotifyTextChanged() override;

    // Whether the text has changed since it was last marked unmodified (at start: since the
    // empty start). It follows the undo history: undoing back to that text makes it unmodified.
    bool IsModified() const { return document()->isModified(); }
    // Marks the text as the one a file now holds.
    void SetUnmodified() { document()->setModified(false); }

    int FontHeight() const { return font().pixelSize(); }
    void SetFontHeight(int pixels);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hide);

signals:
    // The whole text was replaced.
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Every paste arrives here, by keys, the context menu or a middle click, and every drop.
    void insertFromMimeData(const QMimeData* source) override;

private:
    void DrawByteMarks();

    bool hideSelection_ = false;
    bool remembersLines_ = false;
};
