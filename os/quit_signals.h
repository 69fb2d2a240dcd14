#pragma once

// From now on SIGTERM, SIGHUP and SIGINT no longer end the program: each writes its number as
// one byte into a pipe, whose reading end this returns (non-blocking), and does nothing else, so
// the program can end in its own time. Throws std::system_error.
int CatchQuitSignals();
