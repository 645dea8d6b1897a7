#pragma once
// The busy cursor over the program's windows while a command works, back to the normal one when
// the work ends, also when it ends in an error. Not held while a dialog or a message waits.

#include <QGuiApplication>

class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Runs work under the busy cursor and gives its result.
template <class Work> auto whileBusy(Work&& work) {
    const BusyCursor busy;
    return work();
}
