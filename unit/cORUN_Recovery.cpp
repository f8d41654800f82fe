// A lost reply is a fault of one exchange, not of the link. On a serial line a command frame
// that arrives damaged is simply not answered, so the link asks again once the unit's own
// pace says the reply is overdue, and leaves the reply time-out (reset, identification) to
// a unit that stays silent. A reply that comes after all, for an exchange already answered
// or given up, is matched to no open exchange and dropped.
//
// A silence long enough to hide a supply dip may end with a unit that restarted at 0 V:
// until its readings show whether it kept the measurement periods it was given, no power
// goes out, and a unit that lost them is given the program's state again with every output
// climbing from 0 at its rate, so no source steps to the power it had before. A silence
// alone is no restart: only what the unit says of itself is.
#include "unit/cORUN.h"

#include "platform/Clock.h"

#include <algorithm>
#include "platform/ccrpTimer.h"
#include <chrono>
#include <cmath>
#include <limits>

namespace {
bool PowerCommand(const QString& T) { return T.startsWith(QLatin1Char('K')) || T.startsWith(QLatin1Char('W')); }
}  // namespace

// The line's own time: how long the link waited for the unit. Real time, unless the
// program's timers follow a clock that is driven (then the unit's own delays and dips
// follow that clock too).
int64_t cORUN::LineMs() {
    if (Clock::TimersFollowClock()) return TickMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void cORUN::StartAskTimer(int64_t ms) {
    AskTimer_->setEnabled(false);
    AskTimer_->setInterval(static_cast<int>(std::clamp<int64_t>(ms, 1, OrunTiming::AskAgainCeilingMs)));
    AskTimer_->setEnabled(true);
}

bool cORUN::AsksAgain() const {
    // At the end the stop has its own resends. Before the unit identified itself only the
    // identification is asked again: the rest waits behind it.
    if (Terminating() || !Enabled_ || !Exchange_.Open()) return false;
    return Version_ > 0 || Exchange_.Command() == QLatin1String("@");
}

void cORUN::CheckOverdue() {
    if (!AsksAgain()) return;
    const int64_t due = Exchange_.Due(OrunTiming::AskAgainFloorMs, OrunTiming::AskAgainCeilingMs, OrunTiming::AskAgainBackoff);
    if (due < 0) return;
    const int64_t left = due - LineMs();
    if (left <= 0) AskAgain();
    else if (!AskTimer_->Enabled()) StartAskTimer(left);
}

void cORUN::SuspectRestart() {
    const int64_t silent = LineMs() - std::max(LastAnswer_, Exchange_.FirstSent());
    if (State_ == LinkState::Running) SetState(LinkState::Checking);
    if (silent >= OrunTiming::RestartSuspectMs && State_ == LinkState::Checking) {
        SetState(LinkState::JudgingSilence);
        // Powers already waiting wait for the judgement too (they stay owed: EnterRunning).
        QStringList rest;
        QString w;
        while (QueueTake(w))
            if (!PowerCommand(w) || PowersOff(w)) rest << w;
        // The questions stay waiting, and waited for since they were asked.
        Queue_.Clear();
        for (const QString& c : rest) QueuePut(c);
    }
}

void cORUN::AskAgain() {
    // A link opened again has no exchange of its own on the wire to ask for.
    if (CommStatus_ != 1 || !AsksAgain()) return;
    // Before the unit identified itself only the identification is on the wire: asked
    // again like any exchange, with no restart to suspect yet.
    if (Version_ > 0) SuspectRestart();
    if (RetriesSpent()) {
        // Asked for often enough: the exchange is lost, and the link goes on with the next
        // command (the reply time-out still runs from the last good reply).
        GiveUp(OrunExchange::Outcome::Lost);
    } else if (ZeroAgain_ && PowerCommand(Exchange_.Command())) {
        // Zeros: not asked for again here, the powers' own pace sends them anew, and the
        // questions waiting behind them get their turn meanwhile.
        GiveUp(OrunExchange::Outcome::Lost);
    } else if (PowersHeld() && PowerCommand(Exchange_.Command()) && !PowersOff(Exchange_.Command())) {
        // A unit that may have restarted gets no power until it is judged: the power waits,
        // and the next command (or a question) asks whether the unit is there.
        EndExchange(OrunExchange::Outcome::Abandoned);
        CommStatus_ = 0;
        if (!SendWaiting()) setCommand(QStringLiteral("F"));
    } else {
        Retry(Exchange_.Command());
    }
    // The reply is late already: the next ask is not left to the next command.
    if (CommStatus_ == 1) {
        const int64_t due = Exchange_.Due(OrunTiming::AskAgainFloorMs, OrunTiming::AskAgainCeilingMs, OrunTiming::AskAgainBackoff);
        if (due >= 0) StartAskTimer(due - LineMs());
    }
}

bool cORUN::RetriesSpent() const {
    if (!Exchange_.RetriesLeft()) return true;
    // A setting owed is given again by the schedule, behind the questions: its exchange
    // does not hold the wire for all the asks a question gets.
    return OwedValue(Exchange_.Command()) && Exchange_.Retries() >= OrunTiming::SettingRetries;
}

void cORUN::EndExchange(OrunExchange::Outcome outcome) {
    if (!Exchange_.Open()) return;
    if (OwedOnWire_) {
        // A repeat's time on the wire is made up three times over before the next.
        const int64_t now = LineMs();
        OwedQuietUntil_ = now + 3 * std::max<int64_t>(0, now - Exchange_.FirstSent());
        OwedOnWire_ = false;
    }
    Exchange_.End(outcome, LineMs(), !Reconciled(Exchange_.Command()));
    CheckLoss();
}

void cORUN::CheckLoss() {
    // The rule acts on what the line lost. A reply under another command's letter arrived:
    // the unit is there and took the command; what it left unacknowledged that way stays
    // owed and is named on its own (SettingUnanswered), and the box of a stop for the loss
    // names that share beside the loss. Judged once the link has carried half a window; a
    // line far poorer than the bound (OrunTiming::LossPlainlyPoor) is taken as such sooner,
    // on fewer sends than would tell a line near the bound from one a little below it.
    const double weight = Tally_.Weight();
    if (weight < OrunTiming::LossFirstJudged) return;
    const double share = LossShare();
    const double bound = weight >= OrunTiming::LossWindow / 2.0 ? OrunTiming::LossTooPoor : OrunTiming::LossPlainlyPoor;
    if (!TooPoor_ && share >= bound) {
        TooPoor_ = true;
        emit LinkTooPoor(true);
    } else if (TooPoor_ && share < OrunTiming::LossFitAgain) {
        TooPoor_ = false;
        emit LinkTooPoor(false);
    }
}

double cORUN::LossShare() const { return Tally_.LostShare(); }

double cORUN::WrongShare() const { return Tally_.WrongShare(); }

bool cORUN::LineSpoiled() const {
    return Tally_.Weight() >= OrunTiming::LossFirstJudged && LossShare() + WrongShare() >= OrunTiming::LineSpoiledShare;
}

int cORUN::NoteAnswered(bool acknowledged) {
    const int64_t now = LineMs();
    // From the last send: after an ask the reply may answer either, and a unit that slowed
    // down still shows it, while a lost reply does not count as the unit's pace.
    AnswerAgeMs_ = std::max<int64_t>(0, now - Exchange_.FirstSent());
    // Sends the unit left unanswered before this answer: a silence of the line.
    if (Exchange_.SilentSends() > 1) LostSinceAnswer_ = true;
    EndExchange(OrunExchange::Outcome::Answered);
    TimeOutDeferred_ = false;
    LastAnswer_ = now;
    // A stall of the link (sends the unit left unanswered, an exchange given up) says
    // nothing of the readings' pace: no gap across it is measured, whichever reply ends it.
    if (LostSinceAnswer_) Readings_.Stalled();
    LostSinceAnswer_ = false;
    AskTimer_->setEnabled(false);
    if (acknowledged) {
        NoteAcknowledged();
        if (Command_ == Requeued_) Requeued_.clear();
    }
    // Only a state that waits for a verdict counts answers towards one (at the end the
    // stop's resends are no silence of the unit's; over a transport not yet judged the
    // identification starts a judgement afresh).
    if (!VerdictDue(State_)) return -1;
    if (++SuspectAnswers_ < OrunTiming::RestartJudgeAnswers) return -1;
    // A channel with a long period reads once in that long: its readings are waited for
    // before a unit that identified itself is taken to have lost its periods.
    if (State_ == LinkState::Judging && now - JudgedSince_ < JudgeSpanMs()) return -1;
    // The poll came round often enough and no reading told: a silence alone is no
    // restart, but after an identification a unit that cannot show it kept its settings
    // is taken to have lost them, so no source steps from 0 to the power it had.
    return State_ == LinkState::Judging ? 1 : 0;
}

void cORUN::JudgeIdentified() {
    // The unit identified itself again after the link lapsed: whether it restarted (its
    // supply dipped) or only the line was down is told by its readings, held against the
    // periods it was given, and until they tell, no power goes out. The periods it was
    // given are kept for that and not given again meanwhile: no setting goes while the
    // link is Judging.
    SetState(LinkState::Judging);
    SuspectAnswers_ = 0;
    JudgedSince_ = LineMs();
    PeriodSeen_.fill(-1);
    // Nothing the unit acknowledged before is known to be what it holds now.
    ForgetHeldPowers();
    Acked_.clear();
    bool canTell = false;
    for (int ch = 0; ch <= 7; ++ch) canTell = canTell || PeriodTells(ch);
    if (!canTell) {
        // No period given that its readings could show: taken as a restart (see above).
        TakeRestart(true);
        return;
    }
    SendReadChannels();
}

bool cORUN::PeriodsWait() const { return State_ == LinkState::Judging || State_ == LinkState::JudgingSilence; }

void cORUN::GiveWantedPeriods() {
    for (int ch = 0; ch <= 7; ++ch) {
        if (!ChanActive(ch)) continue;
        // Held when the period owed is the one wanted, or with none owed when the unit
        // acknowledged it and was sent no other since.
        const QString wanted = PeriodCommand(ch, ChanUpdate_(ch));
        const auto owed = Owed_.constFind(QStringLiteral("B%1").arg(ch + 1));
        const bool held = owed != Owed_.cend() ? *owed == wanted : PeriodTaken_(ch) == PeriodField(wanted) && !PeriodsSent_(ch).Any();
        if (!held) setChanUpdate(ch, ChanUpdate_(ch));
    }
}

int64_t cORUN::JudgeSpanMs() const {
    // The first reading after a period was taken may still be measured at the old one, and
    // a reading waits for the poll's next question: three periods.
    int64_t span = 0;
    for (int ch = 0; ch <= 7; ++ch)
        if (PeriodTells(ch) && ChanActive(ch)) span = std::max<int64_t>(span, 3 * ChanUpdate_(ch));
    return span;
}

int32_t cORUN::OwedPeriod(int ch) const { return PeriodField(Owed_.value(QStringLiteral("B%1").arg(ch + 1))); }

bool cORUN::PeriodTells(int ch) const {
    // A period the unit acknowledged, or one it was sent and may have taken unanswered
    // (a break lost the answer): a reading that shows it tells the unit kept it.
    return PeriodGiven_(ch) && (PeriodTaken_(ch) >= 0 || OwedPeriod(ch) >= 0);
}

void cORUN::JudgePeriods(const int32_t (&periods)[8], const bool (&read)[8]) {
    int verdict = -1;  // -1 none, 0 kept, 1 lost
    bool canTell = false;  // a channel was given its period and reads
    for (int ch = 0; ch <= 7; ++ch) {
        // A period the unit has not acknowledged yet may be taken at any reading (its
        // repeats go at a slow pace on a line that loses them): while the link runs its
        // channel tells nothing. While a verdict is due the unit holds the one it
        // acknowledged, one sent since (or, while it settles, the one before), unless it
        // restarted: a reading of one of them shows it kept its periods, and one of none of
        // them that it restarted (with none acknowledged before, or more sent than are
        // kept, another period tells nothing).
        const PeriodsSent& sent = PeriodsSent_(ch);
        const bool owed = Owed_.contains(QStringLiteral("B%1").arg(ch + 1));
        const bool eitherTells = (owed || sent.Any()) && VerdictDue(State_);
        canTell = canTell || (PeriodGiven_(ch) && ChanActive(ch) && (!owed || eitherTells));
        if (!read[ch]) continue;
        if (eitherTells) {
            const int32_t p = periods[ch];
            const bool known = p == PeriodTaken_(ch) || sent.Has(p) || (PeriodSettle_(ch) > 0 && p == PeriodBefore_(ch));
            if (known) verdict = std::max(verdict, 0);
            else if (PeriodTaken_(ch) >= 0 && !sent.Overflowed()) verdict = 1;
            PeriodSeen_(ch) = -1;
            continue;
        }
        // The first reading after the period was taken is the one the unit now keeps;
        // every later one is held against it, so a restart that went unseen once still
        // shows at the next.
        if (owed || PeriodSettle_(ch) > 0) {
            // While it settles the unit reports the period it had or the one given. Nothing
            // has been sent since the unit identified itself again: a reading that shows the
            // period it acknowledged shows it kept it (a restarted unit reports its own); any
            // other may be an older one and tells nothing.
            if (State_ == LinkState::Judging && PeriodGiven_(ch) && PeriodTaken_(ch) >= 0 && periods[ch] == PeriodTaken_(ch))
                verdict = std::max(verdict, 0);
            if (!owed) --PeriodSettle_(ch);
            PeriodSeen_(ch) = -1;
        } else if (PeriodSeen_(ch) < 0) {
            // Nothing seen of it yet since it was taken: the reading is held against the
            // period the unit acknowledged, silence or not (a supply dip may come before
            // any silence shows it, and must not become what the unit is taken to keep).
            if (PeriodGiven_(ch) && PeriodTaken_(ch) >= 0)
                verdict = std::max(verdict, periods[ch] != PeriodTaken_(ch) ? 1 : 0);
            PeriodSeen_(ch) = periods[ch];
        } else if (PeriodGiven_(ch)) {
            verdict = std::max(verdict, periods[ch] != PeriodSeen_(ch) ? 1 : 0);
        }
    }
    // At the end the stop is sent until the unit takes it, restarted or not.
    if (Terminating()) return;
    // A period the unit was given and that changed by itself: it restarted, lost reply or
    // not (a restart faster than a reply, or one whose silence no exchange spanned).
    if (verdict == 1) {
        EndSuspect(true);
        return;
    }
    if (!VerdictDue(State_) || SuspectAnswers_ < 0) return;
    if (verdict == 0) EndSuspect(false);
    else if (!canTell) EndSuspect(State_ == LinkState::Judging);
}

void cORUN::EndSuspect(bool restarted) {
    if (restarted) {
        // Its readings showed it: the unit came back at 0 V, and nothing but zeros went to
        // it since. (An identification alone says it may have, so a client is still told
        // what it may hold until it answers.)
        MayHold_.fill(0.0);
        TakeRestart(true);
        return;
    }
    EnterRunning();
}

void cORUN::TakeRestart(bool climb) {
    SetState(LinkState::Running);
    // The unit holds nothing the program knows of until it is sent again and answered.
    PMTVoltsSent_.fill(-1);
    PeriodSeen_.fill(-1);
    PeriodGiven_.fill(false);
    PeriodTaken_.fill(-1);
    PeriodBefore_.fill(-1);
    for (int ch = 0; ch <= 7; ++ch) PeriodsSent_(ch).Clear();
    ForgetHeldPowers();
    Acked_.clear();
    // The settings given again lengthen the gap between readings they go out in.
    Readings_.Reset();
    if (climb) {
        LastPowerSend_ = TickMs();
        // It came back at 0 V; the climb's clock starts with the first power sent.
        HeldCode_.fill(OutputCode::ZeroVolts);
        ClimbStart_ = kClimbPending;
        emit UnitRestarted();
    }
    SendReadChannels();
    RestoreUnit();
}

void cORUN::setClimbRate(int o, double percentPerSecond) {
    if (!ClimbRate_.inRange(o)) return;
    ClimbRate_(o) = percentPerSecond > 0.0 && std::isfinite(percentPerSecond) ? percentPerSecond : OrunTiming::DefaultClimbRate;
}

double cORUN::ClimbCap(int o) const {
    if (ClimbStart_ == kNoClimb) return std::numeric_limits<double>::infinity();
    if (ClimbStart_ == kClimbPending) return 0.0;
    return ClimbRate_(o) * static_cast<double>(std::max<int64_t>(0, TickMs() - ClimbStart_)) / 1000.0;
}

bool cORUN::Climbing(int o) const { return ClimbRate_.inRange(o) && ClimbCap(o) < Requested_(o); }

void cORUN::ApplyPowers() {
    if (ClimbStart_ == kNoClimb) return;
    bool climbing = false;
    for (int o = 0; o <= 7; ++o) {
        const double cap = ClimbCap(o);
        // The climb holds for a power set later too (a hand-set power, a loop's), until it
        // has passed the whole range.
        climbing = climbing || cap < 100.0;
        PowerCode_(o) = PowerCode(o, std::min(Requested_(o), cap));
    }
    if (!climbing) ClimbStart_ = kNoClimb;
}

void cORUN::FollowPowers() {
    if (Terminating() || !Enabled_ || !PowersGiven_) return;
    // Zero powers go whatever is being judged: they raise nothing.
    if (PowersHeld() && !AllPowersOff()) return;
    // At the poll's pace, and only once the last powers have gone: the climb goes on, and a
    // power the unit did not acknowledge goes again, while nothing else sets a power (a
    // hand-set power in STOPPED, a soak, a stop whose zero powers were lost).
    const int64_t now = TickMs();
    if (now - LastPowerSend_ < OrunTiming::ClimbStepMs) return;
    if (CommStatus_ == 1 && PowerCommand(Command_)) return;
    bool queued = false;
    Queue_.ForEachWaiting([&](const QString& w) { queued = queued || PowerCommand(w); });
    if (queued) return;
    // Once more when the climb passes the power set, so the unit ends on it.
    bool behind = false;
    bool unconfirmed = false;
    for (int o = 0; o <= 7; ++o) {
        behind = behind || PowerCode_(o) != PowerCode(o, std::min(Requested_(o), ClimbCap(o)));
        unconfirmed = unconfirmed || !HeldKnown_(o) || HeldCode_(o) != PowerCode_(o);
    }
    if (!behind && !(unconfirmed && now - LastPowerSend_ >= OrunTiming::PowerAgainMs)) return;
    SendPower();
}
