#include "unit1.h"

#include "app/application_title.h"
#include "app/show_failure.h"
#include "document/dat_file.h"

#include <QFile>
#include <QMessageBox>
#include <QScreen>

namespace {

// Whether to save the changed text first: Save, Discard or Cancel.
QMessageBox::StandardButton AskToSaveChanges(QWidget* window)
{
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(ApplicationTitle()), QStringLiteral("変更内容を保存しますか?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm(parent)
{
    setupUi(this);
    FinishBuilding();
    ScaleTo(static_cast<int>(std::lround(screen()->logicalDotsPerInchY())));

    connect(C1, &QAction::triggered, this, [this] { RunCommand([this] { C1Click(); }); });
    connect(ASX11, &QAction::triggered, this, [this] { RunCommand([this] { ASX11Click(); }); });
    connect(N2, &QAction::triggered, this, [this] { RunCommand([this] { N2Click(); }); });
}

void TForm1::C1Click()
{
    if (!SettleChanges()) return;
    if (!OpenDialog1->Execute()) return;
    const std::string path = QFile::encodeName(OpenDialog1->FileName()).toStdString();
    LoadDatFile(path, *Memo1);
    Memo1->SetUnmodified();  // it holds the file's text, whether replaced or found equal
    emit TextIsFile(path);
}

void TForm1::ASX11Click()
{
    SaveText();
}

void TForm1::N2Click()
{
    close();
}

bool TForm1::CloseQuery()
{
    bool mayClose = false;
    RunCommand([this, &mayClose] { mayClose = SettleChanges(); });  // a failed save is shown here, not raised into Qt
    if (mayClose) emit TextSettledForClosing();
    return mayClose;
}

// While the text has changed since it was last read or written, asks whether to save it
// first. True when the caller may go on and drop the text: nothing had changed, the text was
// saved, or the user discarded the changes. A failed save raises, as the write command does.
bool TForm1::SettleChanges()
{
    if (!Memo1->IsModified()) return true;
    switch (AskToSaveChanges(this)) {
    case QMessageBox::Save:
        return SaveText();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

// The write command's steps; false when the user cancelled the dialog.
bool TForm1::SaveText()
{
    if (!SaveDialog1->Execute()) return false;
    const std::string path = QFile::encodeName(SaveDialog1->FileName()).toStdString();
    SaveDatFile(path, *Memo1);
    Memo1->SetUnmodified();
    emit TextIsFile(path);
    return true;
}
