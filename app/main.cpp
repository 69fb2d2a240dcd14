#include "application.h"
#include "ui/unit1.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A write beyond the file-size limit then fails as a short write instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    TApplication application(argc, argv);
    TForm1 form;
    return application.Run(form);
}
