#pragma once
// The cases of the transport-break benchmark: how the transport to the unit breaks and
// for how long, whether the unit kept its state or restarted behind the break, whether
// the Stop Process input is raised at it, how late the unit answers, and for some the
// exit asked right after the line is back instead of the run going on.
#include <QString>
#include <optional>
#include <vector>

enum class Break {
    Closed,   // the TCP connection ended in order, and taken again at once
    Reset,    // ... ended by a reset
    Refused,  // the unit's endpoint not listening for ms, its connection reset
    Held,     // the connection kept open, nothing passing either way for ms
    Pulled,   // the serial cable out for ms, plugged back at the same path
};

struct BreakCase {
    Break how = Break::Closed;
    int ms = 0;  // how long the refusal, the hold or the pull lasts
    bool restarted = false;
    bool stop = false;
    int paceMs = 0;                     // each reply this late
    std::optional<int> exitAfterBackMs;  // the exit asked this long after the line is back

    QString Name() const;
};

// The paces the default run samples.
inline constexpr int kBreakPaces[] = {0, 10, 20, 40, 80, 130};

// Every kind of break, kept or restarted, with the Stop or not, and the exit right after
// a serial cable came back (a kept unit). Given paces, each case runs at every one of
// them; otherwise each case runs at a pair of kBreakPaces next to each other, the pairs
// turned from break to break: every break meets every pace, and every kind of case
// (kept or restarted, with the Stop or not) every pace over the breaks.
std::vector<BreakCase> BreakCases(const std::vector<int>& paces);
