#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The small modeless dialog that finds text ("検索"), or with a replacement replaces it ("置換").
// Its buttons only ask; the window does the finding. A line break in the text to find is not
// supported: the dialog says so, only once the text holds one.
class FindDialog : public QDialog {
    Q_OBJECT

public:
    enum class Kind { Find, Replace };

    FindDialog(Kind kind, QWidget* parent);

    QString FindText() const;
    void SetFindText(const QString& text);
    QString ReplacementText() const;
    bool CaseSensitive() const;
    bool Upward() const;

signals:
    void FindNextAsked();
    void ReplaceAsked();
    void ReplaceAllAsked();

private:
    void TextEdited();

    QLineEdit* find_;
    QLineEdit* replacement_ = nullptr;
    QCheckBox* caseSensitive_;
    QRadioButton* up_ = nullptr;
    QLabel* lineBreakNote_;
    QPushButton* findNext_;
    QPushButton* replace_ = nullptr;
    QPushButton* replaceAll_ = nullptr;
};
