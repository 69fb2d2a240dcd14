#pragma once

#include <QApplication>
#include <QCursor>

// The busy cursor over the program's windows while it lives. Setting it sends the window
// system what was painted before too, so a window painted just before long work shows.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
