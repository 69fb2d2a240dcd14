#pragma once

#include <QFont>
#include <QTextLayout>

#include <memory>
#include <vector>

// A line of text wrapped at a width, laid out a few thousand units at a time as it is asked
// for: each stretch laid out starts a row, and ends where the row after its last whole one
// starts, so the rows are those of the whole line laid out at once, while a long line costs
// only the rows up to the one wanted. Positions count the units of the whole line.
class LineLayout {
public:
    // A row: the layout holding it, its line there, where that layout's text starts in the
    // line, and the row's top in the line laid out.
    struct Row {
        const QTextLayout* layout = nullptr;
        QTextLine line;
        int offset = 0;
        qreal top = 0;
        int Start() const { return offset + line.textStart(); }
        int End() const { return offset + line.textStart() + line.textLength(); }
    };

    LineLayout(QString text, const QFont& font, qreal width, QList<QTextLayout::FormatRange> formats = {});

    const QString& Text() const { return text_; }
    // Takes over what a layout of the same line laid out before an edit at `position`: the
    // stretches that end before it, but for the last of them, whose last row the edit may change.
    void KeepBefore(LineLayout&& old, int position);
    // Whether the row exists, laying out up to it.
    bool HasRow(int row);
    Row RowAt(int row);
    // The row holding a position (the last row for the line's end).
    int RowOf(int position);
    // All rows, laying out the whole line, and their height.
    int RowCount();
    qreal Height();
    bool Complete() const;
    // Where the first row at or after `position` starts, laid out up to there (the text's end
    // where none does); and the line ended at such a start, the text after it dropped, so that
    // a part of a long line ends where its last row ends.
    int RowStartFrom(int position);
    void EndAt(int rowStart);
    // Lays out the next few hundred units, a moment's work between events; false where the line
    // was laid out already.
    bool LayOutALittleMore();
    int NextCursorPosition(int position);
    int PreviousCursorPosition(int position);

private:
    struct Stretch {
        int start;
        int firstRow;
        int rows;  // the lines of its layout that are its rows
        qreal top;
        std::unique_ptr<QTextLayout> layout;
    };

    bool LayOutMore(int units);
    const Stretch& StretchOfRow(int row) const;
    Stretch& StretchOfPosition(int position);

    QString text_;
    QFont font_;
    qreal width_;
    QList<QTextLayout::FormatRange> formats_;
    std::vector<Stretch> stretches_;
    int laidUnits_ = 0;
    int laidRows_ = 0;
    qreal laidHeight_ = 0;
};
