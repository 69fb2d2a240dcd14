#pragma once

#include <QAccessibleWidget>

class TMemo;

// What assistive tools (screen readers) see of the editor, as Qt's own plain-text editor offers
// it: its text, caret and selection, and edits made through them. Offsets count UTF-16 units of
// the text with its lines parted by LF; a text unit (a character, word, sentence) is looked for
// within its piece, so a huge line is never taken whole but for the paragraph itself.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(TMemo* memo);

    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    TMemo* Memo() const;
    std::pair<int, int> UnitAt(int offset, QAccessible::TextBoundaryType boundary) const;
    QString Found(std::pair<int, int> unit, int* startOffset, int* endOffset) const;
};

// Lets Qt's accessibility ask MemoAccessible about every editor; once is enough.
void InstallMemoAccessibility();
