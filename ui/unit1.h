#pragma once

#include "components/form.h"
#include "ui_Unit1.h"

#include <string>

// The main window: its components and their settings come from the stored description
// Unit1.ui; this class adds the menu commands.
class TForm1 : public TForm, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    void C1Click();
    void ASX11Click();
    void N2Click();

    // Closes only once changed text has been saved or given up.
    bool CloseQuery() override;

signals:
    // The text is now that of the file at `path`, just read or written.
    void TextIsFile(const std::string& path);
    // The window is about to close with its text saved, unchanged or given up.
    void TextSettledForClosing();

private:
    bool SettleChanges();
    bool SaveText();
};
