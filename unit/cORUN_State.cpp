// The link's state and its transitions. Every change goes through SetState:
//
//   any but Stopping --CommInit opens a transport-----------------> Opening
//   Opening          --the transport opened------------------------> Identifying
//   Opening          --it did not----------------------------------> Down
//   any but Stopping --"@" goes on the wire-------------------------> Identifying
//   Identifying      --the first identification since the start----> Running
//   Identifying      --a later identification----------------------> Judging
//   Running          --an exchange left unanswered-----------------> Checking
//   Checking         --a silence long enough to hide a restart-----> JudgingSilence
//   Checking, Judging(Silence)
//                    --its readings show it kept its state---------> Running
//                    --they show a restart: state given again------> Running (outputs climb from 0)
//   any but Stopping --the reply time-out, the transport broke-----> Down
//   any              --the exit's stop------------------------------> Stopping (never left)
//
// What each state lets reach the unit is LinkAllows (unit/LinkState.h); setCommand asks
// it for every command, so no path round it can send a power to a unit not judged.
#include "unit/cORUN.h"

#include "platform/Clock.h"

#include <algorithm>

void cORUN::SetState(LinkState to) {
    if (State_ == LinkState::Stopping || State_ == to) return;
    const LinkState from = State_;
    State_ = to;
    // A climb from 0 is a ramp of what the unit receives: while no power may reach it, its
    // clock stands, so the first power after a silence or a break goes on from where the
    // climb was, never by what the time held back would have carried.
    const bool wasFree = LinkAllows(from, SendKind::Power), isFree = LinkAllows(to, SendKind::Power);
    if (wasFree && !isFree) {
        ClimbHeldAt_ = TickMs();
    } else if (!wasFree && isFree) {
        // Only the time held since the climb began: it may begin (with a stop's zeros) while
        // the powers are held.
        if (ClimbStart_ >= 0 && ClimbHeldAt_ >= 0) ClimbStart_ += std::max<int64_t>(0, TickMs() - std::max(ClimbHeldAt_, ClimbStart_));
        ClimbHeldAt_ = -1;
    }
    // A verdict's count of answers belongs to the state that waits for it: one that a break
    // or an identification ended tells nothing of the next.
    if (!VerdictDue(to) || !VerdictDue(from)) SuspectAnswers_ = to == LinkState::Judging ? 0 : -1;
    if (LinkRuns(to) || to == LinkState::Stopping) return;
    // Out of Running over a break or an identification the unit's state is unknown until
    // judged: what it acknowledged before is not known to be what it holds (a client is
    // told the most it may hold meanwhile). A silence alone leaves that to its verdict.
    if (to != LinkState::JudgingSilence && (LinkRuns(from) || from == LinkState::JudgingSilence)) {
        ForgetHeldPowers();
        Acked_.clear();
    }
    emit HeldPowersChange();
}

SendKind cORUN::KindOf(const QString& T) const {
    if (T == QLatin1String("@")) return SendKind::Identify;
    if (ReadsOnly(T) || T == QLatin1String("A")) return SendKind::Question;
    if (T.startsWith(QLatin1Char('K')) || T.startsWith(QLatin1Char('W')))
        return AllPowersOff() && PowersOff(T) ? SendKind::Zeros : SendKind::Power;
    if (T.startsWith(QLatin1Char('B'))) return SendKind::Period;
    return SendKind::Setting;
}

void cORUN::EnterRunning() {
    const LinkState from = State_;
    SetState(LinkState::Running);
    if (State_ != LinkState::Running) return;
    // Periods the program set while the unit was judged go now.
    if (from == LinkState::Judging || from == LinkState::JudgingSilence) GiveWantedPeriods();
    if (from == LinkState::Judging) {
        // It kept its state through the break: it is given what it holds again, the same
        // values, so nothing goes to 0 and back.
        RestoreUnit();
        return;
    }
    // Powers set while the silence was judged went nowhere: what the unit has not
    // acknowledged goes now, not at the next resend's pace.
    if (from == LinkState::JudgingSilence && PowersOwed()) SendPower();
}

bool cORUN::PowersOwed() const {
    for (int o = 0; o <= 7; ++o)
        if (!HeldKnown_(o) || HeldCode_(o) != PowerCode_(o)) return true;
    return false;
}
