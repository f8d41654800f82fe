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

#include "app/PhaseCode.h"
#include "app/cApp.h"
#include "platform/Clock.h"

#include <algorithm>

void cORUN::SetState(LinkState to) {
    WatchPhases();
    if (State_ == LinkState::Stopping || State_ == to) return;
    const LinkState from = State_;
    State_ = to;
    // A rise is a ramp of what the unit receives: while no power may reach it, its clock
    // stands, so the first power after a silence or a break goes on from where the rise was,
    // never by what the time held back would have carried.
    if (!LinkAllows(from, SendKind::Power) && LinkAllows(to, SendKind::Power)) {
        const int64_t now = LineMs();
        for (int o = 0; o <= 7; ++o) Rise_(o).Freed(now);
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
        Image_.ForgetAcked();
    }
    emit HeldPowersChange();
}

SendKind cORUN::KindOf(const QString& T) const {
    if (T == QLatin1String("@")) return SendKind::Identify;
    if (ReadsOnly(T) || T == QLatin1String("A")) return SendKind::Question;
    if (T.startsWith(QLatin1Char('K')) || T.startsWith(QLatin1Char('W'))) return PowersOff(T) ? SendKind::Zeros : SendKind::Power;
    if (T.startsWith(QLatin1Char('N')) && StopsRelays(T)) return SendKind::Zeros;
    if (T.startsWith(QLatin1Char('B'))) return SendKind::Period;
    return SendKind::Setting;
}

void cORUN::EnterRunning() {
    const LinkState from = State_;
    SetState(LinkState::Running);
    if (State_ != LinkState::Running) return;
    // It kept its state through the break: it is given what it holds again, the same
    // values, so nothing goes to 0 and back. Whatever waited while it was judged (powers,
    // periods, settings) goes now.
    if (from == LinkState::Judging) RestoreUnit();
    else Pump();
}

QString cORUN::RelayText(int16_t word) {
    QString t = QStringLiteral("N");
    for (int n = 0; n <= 11; ++n) {
        if (n > 0) t += QLatin1Char(',');
        t += (word >> n) & 1 ? QLatin1Char('1') : QLatin1Char('0');
    }
    return t;
}

bool cORUN::StopsRelays(const QString& T) const {
    // And with every output the program drives stopped, as a stop leaves them.
    return !StopWord_.isEmpty() && T == StopWord_ && AllPowersOff();
}

void cORUN::WatchPhases() {
    if (!gApp || WatchedApp_ == gApp) return;
    WatchedApp_ = gApp;
    connect(gApp, &cApp::PhaseChange, this, [this](int16_t phase) {
        // The phase machine has set the phase's relays when the change is told.
        StopWord_ = PhaseCode::NoLayerRuns(phase) ? RelayText(RelayReg_) : QString();
    });
}
