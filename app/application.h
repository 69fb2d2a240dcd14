#pragma once

#include <QApplication>

class TForm;

// The application object: the icon, the title, the desktop entry it belongs to, Qt's own texts in the user's language, fonts
// for the window's Japanese font names, and the message loop.
class TApplication {
public:
    TApplication(int& argc, char** argv);

    // Shows the main window at its designed position and runs the message loop until it closes.
    // Before the desktop session ends, the window is asked as if it were closing.
    int Run(TForm& mainWindow);

    void Quit() { QApplication::quit(); }

private:
    // Qt's application object, except that quitting ends the message loop without asking the
    // windows to close first. The desktop session tells the program to quit when it ends, after
    // the window has answered for its unsaved text (or could not be asked): asking again then
    // would come too late.
    class QuittingApplication : public QApplication {
    public:
        using QApplication::QApplication;

    protected:
        bool event(QEvent* event) override;
    };

    QuittingApplication application_;
};
