#pragma once

#include <QApplication>
#include <QCursor>

// The busy cursor over the program's windows while it lives, for work that holds up the
// message loop (a read or a save) or lets it paint only now and then (a search).
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
