#pragma once

#include <QApplication>

// The application object: the icon, the title, Qt's own texts in the user's language, fonts
// for the window's Japanese font names, and the message loop.
class TApplication {
public:
    TApplication(int& argc, char** argv);

    // Shows the main window at its designed position and runs the message loop until it closes.
    int Run(QWidget& mainWindow);

    void Quit() { QApplication::quit(); }

private:
    QApplication application_;
};
