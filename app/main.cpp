#include "application.h"
#include "os/state_folder.h"
#include "quit_on_signals.h"
#include "ui/unit1.h"
#include "ui/unsaved_text_keeper.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A write beyond the file-size limit then fails as a short write instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    TApplication application(argc, argv);
    TForm1 form;
    UnsavedTextKeeper keeper(form, StateFolderPath());
    keeper.OfferLeftText();
    QuitOnSignals quitting([&keeper] { keeper.BringUpToDate(); });
    return application.Run(form);
}
