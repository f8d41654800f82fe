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
    // identification and a stop's zeros are asked again: the rest waits behind them.
    if (Terminating() || !Enabled_ || !Exchange_.Open()) return false;
    return Version_ > 0 || Exchange_.Command() == QLatin1String("@") || KindOf(Exchange_.Command()) == SendKind::Zeros;
}

void cORUN::CheckOverdue() {
    // At the end the stop's part on the wire gives way to the next once its answer is due.
    if (Terminating()) {
        if (CommStatus_ == 1 && Enabled_) ResendStop();
        return;
    }
    if (!AsksAgain()) return;
    const int64_t due = Exchange_.Due(OrunTiming::AskAgainFloorMs, OrunTiming::AskAgainCeilingMs, OrunTiming::AskAgainBackoff);
    if (due < 0) return;
    const int64_t left = due - LineMs();
    if (left <= 0) AskAgain();
    else if (!AskTimer_->Enabled()) StartAskTimer(left);
}

void cORUN::SuspectRestart() {
    // From the first send the unit left unanswered, whatever exchange it was: a newer value
    // taking the place of one on the wire begins an exchange, not a silence.
    const int64_t waiting = Exchange_.SilentFrom() >= 0 ? Exchange_.SilentFrom() : Exchange_.FirstSent();
    const int64_t silent = LineMs() - std::max(LastAnswer_, waiting);
    if (State_ == LinkState::Running) SetState(LinkState::Checking);
    // Powers waiting wait for the judgement too: the state's table holds them.
    if (silent >= OrunTiming::RestartSuspectMs && State_ == LinkState::Checking) SetState(LinkState::JudgingSilence);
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
    } else if (!LinkAllows(State_, KindOf(Exchange_.Command()))) {
        // A unit that may have restarted gets no power until it is judged: the power waits,
        // and the next command (or a question) asks whether the unit is there.
        EndExchange(OrunExchange::Outcome::Abandoned);
        CommStatus_ = 0;
        Pump();
        if (CommStatus_ != 1) setCommand(QStringLiteral("F"));
    } else {
        // Asked again from the image: the newest value of what it sets.
        const QString again = AskAgainText();
        if (!again.isEmpty()) Retry(again);
        else GiveUp(OrunExchange::Outcome::Abandoned);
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
    // does not hold the wire for all the asks a question gets. Nor do a stop's zeros: they
    // go again at the poll's pace, the questions between.
    if (OnWire_.key < 0) return false;
    const bool again = !LinkImage::IsPowers(OnWire_.key) || OnWire_.first || Image_.At(OnWire_.key).tries > 0;
    return again && Exchange_.Retries() >= OrunTiming::SettingRetries;
}

void cORUN::EndExchange(OrunExchange::Outcome outcome) {
    if (!Exchange_.Open()) return;
    const int64_t now = LineMs();
    if (OnWire_.repeat) {
        // A repeat's time on the wire is made up three times over before the next.
        OwedQuietUntil_ = now + 3 * std::max<int64_t>(0, now - Exchange_.FirstSent());
    }
    // A setting's or a power's exchange left unanswered says nothing of whether the unit is
    // there: a unit that answers its questions is alive.
    Exchange_.End(outcome, now, OnWire_.key < 0);
    Settle(outcome);
    CheckLoss();
}

void cORUN::CheckLoss() {
    // The rule acts on what the line lost, every send counted, the unit answering or taken
    // for gone, and on the time it carried nothing. A reply under another command's letter
    // arrived: the unit is there and took the command; what it left unacknowledged that way
    // stays owed and is named on its own (SettingUnanswered), and the box of a stop for the
    // loss names that share beside the loss.
    const int64_t now = LineMs();
    const LineTally::Share kept = Tally_.Kept(now);
    const bool judged = kept.judgedSent >= OrunTiming::LossFirstJudged;
    LineSpoiled_ = judged && kept.judgedLost + kept.wrong >= OrunTiming::LineSpoiledShare;
    if (!TooPoor_) {
        const LineTally::Share recent =
            Tally_.Over(OrunTiming::LossRecentMs, now, OrunTiming::LossLeastSends, OrunTiming::LossLongestMs);
        const LineTally::Share longer =
            Tally_.Over(OrunTiming::LossLongerMs, now, OrunTiming::LossLongerSends, OrunTiming::LossLongestMs);
        // The time judged spans a number of whole exchanges asked into a silence at the
        // unit's pace: a prompt unit's line that loses a reply now and then is never silent
        // for long and is judged over a short time, a slower one's asks leave longer quiet
        // moments and it is judged over a longer one.
        const int64_t deadSpan = std::clamp(OrunTiming::LossDeadSpans * Exchange_.AskSpan(OrunTiming::AskAgainFloorMs,
                                                                                          OrunTiming::AskAgainCeilingMs,
                                                                                          OrunTiming::AskAgainBackoff),
                                            OrunTiming::LossDeadMinMs, OrunTiming::LossDeadMs);
        const LineTally::Time dead = Tally_.DeadOver(deadSpan, now, true);
        JudgedByTime_ = false;
        JudgedTime_ = dead;
        // The operator is told the share the line lost over the span judged, or the time it
        // carried nothing.
        if (BeyondDoubt(recent)) Judged_ = recent;
        else if (BeyondDoubt(longer)) Judged_ = longer;
        else if (judged && BeyondDoubt(kept)) Judged_ = kept;
        else if (DeadTooLong(dead)) {
            // Beside the time: the share of every send of that time the line lost.
            LineTally::Time whole;
            Judged_ = Tally_.Throughout(deadSpan, now, whole);
            JudgedByTime_ = true;
        } else {
            Judged_ = kept;
            return;
        }
        TooPoor_ = true;
        emit LinkTooPoor(true);
        return;
    }
    Judged_ = kept;
    LineTally::Time time;
    const LineTally::Share fit = Tally_.Throughout(OrunTiming::LossFitMs, now, time);
    // Sound for the whole span, as time: no silence in it, and its sends answered.
    const bool sound = (fit.sent >= OrunTiming::LossFitSends && fit.lost < OrunTiming::LossFitAgain) ||
                       (fit.sent >= OrunTiming::LossFitFewest && fit.lost <= 0.0);
    if (time.spanMs < OrunTiming::LossFitMs || time.deadMs > 0 || !sound) return;
    // Sound again: what the line did before is no longer held against it.
    Tally_.JudgeFrom(now - OrunTiming::LossFitMs);
    Judged_ = fit;
    JudgedByTime_ = false;
    TooPoor_ = false;
    emit LinkTooPoor(false);
}

bool cORUN::BeyondDoubt(const LineTally::Share& share) {
    if (share.spanMs < OrunTiming::LossSpanMs || share.judgedSent < OrunTiming::LossLeastSends) return false;
    // The chance that a line losing just the too-poor share loses as many of these sends or
    // more: the binomial tail itself, since a short span's few sends make a normal
    // approximation far too lenient.
    const int n = static_cast<int>(std::lround(share.judgedSent));
    const int k = static_cast<int>(std::lround(share.judgedLost * share.judgedSent));
    const double p = OrunTiming::LossTooPoor;
    if (k <= p * n) return false;
    const double lp = std::log(p), lq = std::log1p(-p);
    double tail = 0.0;
    for (int i = k; i <= n; ++i)
        tail += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) + i * lp + (n - i) * lq);
    return tail < OrunTiming::LossDoubtChance;
}

bool cORUN::DeadTooLong(const LineTally::Time& time) {
    return time.spanMs >= OrunTiming::LossDeadSpanMs && time.deadMs >= OrunTiming::LossDeadLeastMs &&
           time.spells >= OrunTiming::LossDeadSpells && time.Dead() > OrunTiming::LossDeadTooPoor;
}

LineTally::Share cORUN::FitShare() const {
    LineTally::Time time;
    return Tally_.Throughout(OrunTiming::LossFitMs, LineMs(), time);
}

int cORUN::NoteAnswered(bool acknowledged) {
    const int64_t now = LineMs();
    // From the last send: after an ask the reply may answer either, and a unit that slowed
    // down still shows it, while a lost reply does not count as the unit's pace.
    AnswerAgeMs_ = std::max<int64_t>(0, now - Exchange_.FirstSent());
    AnswerSentAt_ = Exchange_.LastSent();
    // Sends the unit left unanswered before this answer: a silence of the line.
    if (Exchange_.SilentSends() > 1) LostSinceAnswer_ = true;
    // What the answer acknowledges is noted before the exchange ends: the schedule then
    // sees what is still owed.
    if (acknowledged) NoteAcknowledged();
    EndExchange(OrunExchange::Outcome::Answered);
    TimeOutDeferred_ = false;
    LastAnswer_ = now;
    // A stall of the link (sends the unit left unanswered, an exchange given up) says
    // nothing of the readings' pace: no gap across it is measured, whichever reply ends it.
    if (LostSinceAnswer_) Readings_.Stalled();
    LostSinceAnswer_ = false;
    AskTimer_->setEnabled(false);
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
    // The unit identified itself again after a lapse of the link: whether it restarted (its
    // supply dipped) or only the line was down is told by its readings, held against the
    // periods it may hold, and until they tell, no power goes out. No period goes while the
    // link is Judging (it would hide a restart).
    SetState(LinkState::Judging);
    SuspectAnswers_ = 0;
    JudgedSince_ = LineMs();
    // Nothing the unit acknowledged before is known to be what it holds now.
    ForgetHeldPowers();
    Image_.ForgetAcked();
    bool canTell = false;
    for (int ch = 0; ch <= 7; ++ch) canTell = canTell || PeriodTells(ch);
    if (!canTell) {
        // No period given that its readings could show: taken as a restart (see above).
        TakeRestart(true, false);
        return;
    }
    SendReadChannels();
}

int64_t cORUN::JudgeSpanMs() const {
    // The first reading after a period was taken may still be measured at the old one, and
    // a reading waits for the poll's next question: three periods.
    int64_t span = 0;
    for (int ch = 0; ch <= 7; ++ch)
        if (PeriodTells(ch) && ChanActive(ch)) span = std::max<int64_t>(span, 3 * ChanUpdate_(ch));
    return span;
}

bool cORUN::PeriodTells(int ch) const {
    // A period the unit acknowledged, or one it was sent and may have taken unanswered
    // (a break lost the answer): a reading that shows it tells the unit kept it.
    return PeriodGiven_(ch) && (PeriodTaken_(ch) >= 0 || PeriodsSent_(ch).Any());
}

void cORUN::JudgePeriods(const int32_t (&periods)[8], const bool (&read)[8]) {
    int verdict = -1;      // -1 none, 0 kept, 1 lost
    bool canTell = false;  // a channel was given its period and reads
    for (int ch = 0; ch <= 7; ++ch) {
        const PeriodsSent& sent = PeriodsSent_(ch);
        const bool tells = PeriodTells(ch) && ChanActive(ch);
        canTell = canTell || tells;
        if (!read[ch]) continue;
        // The readings after a period was acknowledged may still be measured at the one
        // before: counted down with each reading once nothing is sent since.
        const bool settling = PeriodSettle_(ch) > 0;
        if (settling && !sent.Any()) --PeriodSettle_(ch);
        if (!PeriodTells(ch)) continue;
        // The unit holds the period it acknowledged, one sent since (a lost answer leaves it
        // taken unanswered), or, while it settles, the one before; a reading of any other
        // shows it lost its periods: it restarted, whatever else it is still owed.
        const int32_t p = periods[ch];
        // A reading acknowledges the period it shows: a unit that takes its periods and never
        // answers them holds the one its readings show as surely as one it answered, and a
        // reading that later shows another it was not given tells it lost it.
        if (sent.Has(p)) {
            TakePeriodShown(ch, p);
            verdict = std::max(verdict, 0);
            continue;
        }
        const bool known = p == PeriodTaken_(ch) || (settling && p == PeriodBefore_(ch));
        if (known) {
            verdict = std::max(verdict, 0);
            continue;
        }
        // Without a period it acknowledged (the one it had before is its own), with more
        // sent than are kept, or while it may still report one not known, another period
        // tells nothing.
        const bool untold = PeriodTaken_(ch) < 0 || sent.Overflowed() || (settling && PeriodBefore_(ch) < 0);
        if (!untold) verdict = 1;
    }
    // At the end the stop is sent until the unit takes it, restarted or not.
    if (Terminating()) return;
    // A period the unit was given and that changed by itself: it restarted, lost reply or
    // not (a restart faster than a reply, or one whose silence no exchange spanned).
    if (verdict == 1) {
        EndSuspect(true, true);
        return;
    }
    if (!VerdictDue(State_) || SuspectAnswers_ < 0) return;
    if (verdict == 0) EndSuspect(false, false);
    else if (!canTell) EndSuspect(State_ == LinkState::Judging, false);
}

void cORUN::TakePeriodShown(int ch, int32_t field) {
    PeriodsSent_(ch).TakenUpTo(field);
    if (field != PeriodTaken_(ch)) {
        PeriodBefore_(ch) = PeriodTaken_(ch);
        PeriodTaken_(ch) = field;
    }
    // The reading is measured at it: one more may still be measured at the one before only
    // while another sent since is on its way.
    if (!PeriodsSent_(ch).Any()) PeriodSettle_(ch) = std::min(PeriodSettle_(ch), 1);
}

void cORUN::EndSuspect(bool restarted, bool found) {
    if (restarted) {
        // Its readings showed it: the unit came back at 0 V, and nothing but zeros went to
        // it since. (An identification alone says it may have, so a client is still told
        // what it may hold until it answers.)
        if (found) MayHold_.fill(0.0);
        TakeRestart(true, found);
        return;
    }
    EnterRunning();
}

void cORUN::TakeRestart(bool climb, bool found) {
    SetState(LinkState::Running);
    // The unit holds nothing the program knows of until it is sent again and answered.
    PMTVoltsSent_.fill(-1);
    PeriodGiven_.fill(false);
    PeriodTaken_.fill(-1);
    PeriodBefore_.fill(-1);
    PeriodSettle_.fill(0);
    for (int ch = 0; ch <= 7; ++ch) PeriodsSent_(ch).Clear();
    ForgetHeldPowers();
    Image_.ForgetAcked();
    // The settings given again lengthen the gap between readings they go out in.
    Readings_.Reset();
    if (climb) {
        // It came back at 0 V: every output climbs from there, its clock starting with the
        // first power sent, however long the settings given again take before it.
        HeldCode_.fill(OutputCode::ZeroVolts);
        for (int o = 0; o <= 7; ++o) Rise_(o).Restarted();
        RestartClimb_.fill(true);
        emit UnitRestarted(found);
    }
    SendReadChannels();
    RestoreUnit();
}
