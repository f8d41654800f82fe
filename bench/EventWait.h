#pragma once
// How a link benchmark's thread waits: asleep until an event of its own comes (a command
// at its emulator, a reply to its client, a timer, its program's process ending), the
// condition looked at after each. The emulator answers from the same thread, so a wait
// that spun on the events instead would take a core for each program run at once and,
// on a busy machine, compete with the busy loops for the core the emulator answers on.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

// Lets the thread's events run until the condition holds or the time is up; true when it
// holds. What no event of the thread tells (a line the program writes to its files) is
// looked at again every kLookAgainMs.
inline bool Await(const std::function<bool()>& condition, int timeoutMs) {
    constexpr int kLookAgainMs = 10;
    const QDeadlineTimer deadline(timeoutMs);
    if (condition()) return true;
    QTimer wake;
    wake.setInterval(kLookAgainMs);
    wake.callOnTimeout([] {});
    wake.start();
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the thread's events run for ms: a span measured, not a wait for anything.
inline void RunEventsFor(int ms) { Await([] { return false; }, ms); }
