#pragma once
// The link's one state, and the one table of what each state lets reach the unit.
//
// Whatever the unit held is unknown after any break of the transport (a new TCP
// connection, a reset, a serial port opened again) and after any new identification: it
// may have restarted at 0 V behind the break. Until it is judged from what it answers,
// nothing that could raise an output or change what it holds reaches it; only a stop's
// zeros, which raise nothing on a unit that restarted or one that kept its state, and the
// questions that judge it.
#include <cstdint>

enum class LinkState : uint8_t {
    Opening,      // the transport is being opened: nothing can be written yet
    Identifying,  // the transport is open; the unit has not identified itself over it
    Judging,      // it has, after a break or again: did it keep its state?
    // It answered again after a silence long enough to hide a restart, over the same
    // transport and without identifying itself: its readings judge it while the poll and
    // the settings go on; only powers wait.
    JudgingSilence,
    // It left an exchange unanswered but the link runs on: everything goes, and its readings
    // are held against the periods it was given, since a restart may be quicker than a reply.
    Checking,
    Running,      // the unit holds what it acknowledged: powers and settings go
    Down,         // the unit answered nothing for the reply time-out, or the transport failed
    Stopping,     // the program ends: the stop goes until the unit takes it, and nothing else
};

// What a command does to the unit, as the table sees it.
enum class SendKind : uint8_t {
    Identify,  // "@"
    Question,  // reads the unit only: the poll's questions, the reading, the channel states
    Zeros,     // a stop's zero powers: every output the program drives is at 0 %
    Power,     // a power command that may raise an output
    // A channel's measurement period: what the unit's readings are judged by, so it waits
    // while a silence is judged (a period given then would hide a restart).
    Period,
    Setting,   // anything else that changes what the unit holds
};

constexpr bool LinkAllows(LinkState state, SendKind kind) {
    switch (state) {
    case LinkState::Opening: return kind == SendKind::Zeros;
    case LinkState::Identifying:
    case LinkState::Down: return kind == SendKind::Identify || kind == SendKind::Zeros;
    case LinkState::Judging: return kind == SendKind::Identify || kind == SendKind::Question || kind == SendKind::Zeros;
    case LinkState::JudgingSilence: return kind != SendKind::Power && kind != SendKind::Period;
    case LinkState::Checking:
    case LinkState::Running: return true;
    // The stop's commands (zeros, the relay word, emission off, the hand control taken
    // back); every power set from then on is 0, and nothing is read.
    case LinkState::Stopping: return kind != SendKind::Question;
    }
    return false;
}

// The unit holds what it acknowledged, as far as the link knows: it runs.
constexpr bool LinkRuns(LinkState state) { return state == LinkState::Running || state == LinkState::Checking; }

// Whether the unit restarted is still to be told from what it answers.
constexpr bool VerdictDue(LinkState state) {
    return state == LinkState::Checking || state == LinkState::Judging || state == LinkState::JudgingSilence;
}

constexpr const char* LinkStateName(LinkState state) {
    switch (state) {
    case LinkState::Opening: return "opening";
    case LinkState::Identifying: return "identifying";
    case LinkState::Judging: return "judging";
    case LinkState::JudgingSilence: return "judging after a silence";
    case LinkState::Checking: return "checking";
    case LinkState::Running: return "running";
    case LinkState::Down: return "down";
    case LinkState::Stopping: return "stopping";
    }
    return "?";
}
