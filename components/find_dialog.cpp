/*
 * Builds a modeless dialog for finding or replacing and reports button clicks as signals, without
 * searching itself. The constructor lays out the widgets for the given kind, and whoever receives
 * the signals reads the texts and options through the getters. Each text change passes through
 * TextEdited, which decides whether the action buttons can be used.
 */
#include "find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Besides LF and CR this looks for U+2028 and U+2029, the Unicode line and paragraph separators;
// Qt's text cursors give U+2029 between the paragraphs of a selection.
bool HoldsLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(0x2028)) || text.contains(QChar(0x2029));
}

}  // namespace

// The replacement field and its two buttons are made only for replacing, the direction choice only
// for finding. Other methods test these pointers for null to tell the kinds apart.
FindDialog::FindDialog(Kind kind, QWidget* parent) : QDialog(parent)
{
    const bool replacing = kind == Kind::Replace;
    setWindowTitle(replacing ? QStringLiteral("置換") : QStringLiteral("検索"));
    // Modeless, so the user can go on working in the parent window while the dialog is open.
    setModal(false);

    auto* fields = new QGridLayout;
    find_ = new QLineEdit;
    find_->setObjectName(QStringLiteral("findText"));
    auto* findLabel = new QLabel(QStringLiteral("検索する文字列(&N):"));
    findLabel->setBuddy(find_);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(find_, 0, 1);
    if (replacing) {
        replacement_ = new QLineEdit;
        replacement_->setObjectName(QStringLiteral("replacementText"));
        auto* replacementLabel = new QLabel(QStringLiteral("置換後の文字列(&P):"));
        replacementLabel->setBuddy(replacement_);
        fields->addWidget(replacementLabel, 1, 0);
        fields->addWidget(replacement_, 1, 1);
    }
    // Hidden at first; TextEdited shows it while either field holds a line break.
    lineBreakNote_ = new QLabel(QStringLiteral("改行を含む文字列は検索できません。"));
    lineBreakNote_->setObjectName(QStringLiteral("lineBreakNote"));
    lineBreakNote_->hide();

    caseSensitive_ = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"));
    caseSensitive_->setObjectName(QStringLiteral("caseSensitive"));
    auto* options = new QHBoxLayout;
    options->addWidget(caseSensitive_, 0, Qt::AlignBottom);
    if (!replacing) {
        auto* direction = new QGroupBox(QStringLiteral("方向"));
        up_ = new QRadioButton(QStringLiteral("上へ(&U)"));
        up_->setObjectName(QStringLiteral("up"));
        auto* down = new QRadioButton(QStringLiteral("下へ(&D)"));
        down->setObjectName(QStringLiteral("down"));
        // Radio buttons in one group box exclude each other, so checking this one makes downward
        // the starting direction and reading `up_` alone is enough.
        down->setChecked(true);
        auto* directions = new QHBoxLayout(direction);
        directions->addWidget(up_);
        directions->addWidget(down);
        options->addWidget(direction);
    }
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(lineBreakNote_);
    left->addStretch();
    left->addLayout(options);

    auto* buttons = new QVBoxLayout;
    const auto button = [&](const QString& text, const char* name) {
        auto* added = new QPushButton(text);
        added->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(added);
        return added;
    };
    findNext_ = button(QStringLiteral("次を検索(&F)"), "findNext");
    // Enter in a text field presses this button while it is enabled.
    findNext_->setDefault(true);
    connect(findNext_, &QPushButton::clicked, this, &FindDialog::FindNextAsked);
    if (replacing) {
        replace_ = button(QStringLiteral("置換して次に(&R)"), "replace");
        replaceAll_ = button(QStringLiteral("すべて置換(&A)"), "replaceAll");
        connect(replace_, &QPushButton::clicked, this, &FindDialog::ReplaceAsked);
        connect(replaceAll_, &QPushButton::clicked, this, &FindDialog::ReplaceAllAsked);
    }
    connect(button(QStringLiteral("キャンセル"), "cancel"), &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);

    connect(find_, &QLineEdit::textChanged, this, &FindDialog::TextEdited);
    if (replacement_) connect(replacement_, &QLineEdit::textChanged, this, &FindDialog::TextEdited);
    // Called once by hand, as no change has been signalled yet: the empty search field must start
    // with the action buttons disabled.
    TextEdited();
}

QString FindDialog::FindText() const
{
    return find_->text();
}

void FindDialog::SetFindText(const QString& text)
{
    find_->setText(text);
    // Selected whole, so that typing replaces the offered text.
    find_->selectAll();
}

QString FindDialog::ReplacementText() const
{
    // Empty when finding, which lets TextEdited check both texts without asking for the kind.
    return replacement_ ? replacement_->text() : QString();
}

bool FindDialog::CaseSensitive() const
{
    return caseSensitive_->isChecked();
}

bool FindDialog::Upward() const
{
    // False when replacing, which has no direction choice and so counts as downward.
    return up_ && up_->isChecked();
}

void FindDialog::TextEdited()
{
    const bool lineBreak = HoldsLineBreak(find_->text()) || HoldsLineBreak(ReplacementText());
    lineBreakNote_->setVisible(lineBreak);
    // Only the search text must be non-empty. An empty replacement is allowed, so matches can be
    // replaced with nothing.
    const bool usable = !find_->text().isEmpty() && !lineBreak;
    // When finding, the last two pointers are null and are skipped.
    for (QPushButton* button : {findNext_, replace_, replaceAll_})
        if (button) button->setEnabled(usable);
}
