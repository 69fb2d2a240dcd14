#include "application.h"
#include "command_line.h"
#include "os/interrupted_saves.h"
#include "os/state_folder.h"
#include "quit_on_signals.h"
#include "ui/unit1.h"
#include "ui/unsaved_text_keeper.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv)
{
    // A write beyond the file-size limit then fails as a short write instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    // Answered before Qt starts, so that they need no display.
    const CommandLine asked = ParseCommandLine(argc, argv);
    if (asked.help || asked.version) {
        std::cout << (asked.help ? UsageText() : VersionText());
        return 0;
    }

    TApplication application(argc, argv);  // takes Qt's own options out of the arguments
    const CommandLine given = ParseCommandLine(argc, argv);
    if (!given.unknownOption.empty()) {
        std::cerr << "kirven: unknown option " << given.unknownOption << "\n" << UsageText();
        return 2;
    }
    // A file whose save in place was killed gets its former bytes back before anything reads it,
    // so that a journal kept over them still matches.
    RepairInterruptedSaves(StateFolderPath());
    TForm1 form;
    UnsavedTextKeeper keeper(form, StateFolderPath());
    keeper.OfferLeftText();
    QuitOnSignals quitting([&keeper] { keeper.BringUpToDate(); });
    // Read with the window shown and painted, and the message loop running.
    form.ReadFilesOncePainted(given.files);
    return application.Run(form);
}
