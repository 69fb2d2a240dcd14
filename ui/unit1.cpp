#include "unit1.h"

#include "app/show_failure.h"
#include "document/dat_file.h"

#include <QFile>
#include <QScreen>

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
    if (!OpenDialog1->Execute()) return;
    LoadDatFile(QFile::encodeName(OpenDialog1->FileName()).toStdString(), *Memo1);
}

void TForm1::ASX11Click()
{
    if (!SaveDialog1->Execute()) return;
    SaveDatFile(QFile::encodeName(SaveDialog1->FileName()).toStdString(), *Memo1);
}

void TForm1::N2Click()
{
    close();
}
