// One command in flight: the send path, the queue of waiting commands, the handling of a
// good reply, the reply time-out, the missing-reading watch and the shutdown commands.
#include "unit/cORUN.h"

#include "app/VBConv.h"
#include "platform/Clock.h"
#include "platform/Winsock.h"
#include "platform/ccrpTimer.h"

#include <QStringList>

namespace {
// The commands of the shutdown's stop, known by their letter: powers of outputs 1..6 and
// 7..8, the relay word, emission, the hand control.
bool StopLetter(QChar c) { return c == u'K' || c == u'W' || c == u'N' || c == u'S' || c == u'U'; }
}  // namespace

void cORUN::setCommand(QString T) {
    // A command taken from the queue was given when it was queued.
    const bool given = !fromQueue_;
    fromQueue_ = false;
    try {
        if (!Enabled_) {
            // A disabled link sends nothing, but its timer runs, so it reports time-outs.
            ORUNTimer_->setEnabled(true);
            return;
        }
        if (T.size() > OrunFrame::kMaxText) throw RuntimeError::InvalidCall();
        // Once the program is ending, nothing is read from the unit any more: every reply
        // awaited would hold the stop back.
        if (Terminating() && ReadsOnly(T)) return;
        // The poll's pace is what asks an overdue exchange again, whatever becomes of the
        // command that brings it: one the state holds back (the identification on the wire
        // while the questions wait) must not leave the exchange unasked until the time-out.
        if (CommStatus_ == 1) CheckOverdue();
        const SendKind kind = KindOf(T);
        const bool off = kind == SendKind::Zeros;
        // A power the state holds back stays owed: it goes once the unit is judged.
        if (kind == SendKind::Power && PowersHeld()) return;
        // On a slow or spoiled link a command that only repeats what the unit acknowledged
        // yields its turn to the questions and to real changes.
        if ((SlowLink_ || LineSpoiled()) && !Terminating() && !retrying_ && RepeatsAcknowledged(T)) {
            if (given) Owed_.remove(SetsWhat(T).toString());
            return;
        }
        // A value the unit has left unanswered through its quick repeats goes at the slow
        // pace, however often the program gives it again meanwhile.
        if (given && OwedLater(T)) return;
        if (given) NoteSettingGiven(T);
        ORUNTimer_->setEnabled(true);
        // What the state does not let reach the unit now waits: a setting stays owed and
        // goes once the unit is judged, a power goes with the next powers.
        if (!LinkAllows(State_, kind)) return;
        if (CommStatus_ == 1) {
            if (!AskedAlready(T)) QueuePut(T);
            // The first zeros of a stop go ahead of everything; sent again (their answers
            // lost), they wait their turn, so the questions of the poll keep theirs.
            if (off && MayDrive() && !ZerosSent(T)) ZeroPowersFirst();
            return;
        }
        // Given between two exchanges (by a reply's handler) it goes ahead of what waits:
        // an older value of the same setting waiting would reach the unit after it.
        if (given) DropWaitingOfKind(T);
        PutOnWire(T, false);
    } catch (...) {
        ReportError("cORUN_Command");
    }
}

void cORUN::PutOnWire(const QString& T, bool retry) {
    CommStatus_ = 1;
    if (T == QLatin1String("@")) {
        Version_ = 0;
        SetState(LinkState::Identifying);
    }
    if (!Tracing()) setTracing(true);
    TraceCommand(T);
    const bool written = WriteFrame(T);
    Command_ = T;
    if (!retry) ZeroAgain_ = false;
    // A power or setting that reached the wire may be what the unit now holds, answered or
    // not.
    if (written) {
        // A repeat of a setting the unit left unanswered says nothing more of the line;
        // before the unit identified itself nothing counts.
        Tally_.Sent(Version_ > 0 && !(OwedValue(T) && (retry || OwedTrack_.value(SetsWhat(T).toString()).tries > 0)));
        if (ReadsOnly(T)) OwedThisRound_ = 0;
        if (!retry) OwedOnWire_ = OwedRepeat(T);
        if (OwedOnWire_ && !retry) ++OwedThisRound_;
        NoteOwedSent(T, retry);
        NotePowerSent(T);
        NoteSettingSent(T);
        if (const int z = ZeroSlot(T); z >= 0) {
            const bool off = PowersOff(T);
            // Zeros are asked for once: while their answers stay out the powers' own pace
            // sends them anew, and the questions waiting get their turns between.
            if (!retry) ZeroAgain_ = off;
            ZerosSent_[z] = off;
        }
    }
    Response_.clear();
    const int64_t now = LineMs();
    if (retry && Exchange_.Open()) {
        Exchange_.Retry(now, written);
    } else {
        Exchange_.Begin(T, SendSeq_++, now, written);
        // The poll's own pace wakes the overdue check once the unit's pace is known; before
        // (the identification and the set-up after it) a timer does.
        if (written && !Exchange_.PaceKnown() && AsksAgain() && !AskTimer_->Enabled()) {
            const int64_t due = Exchange_.Due(OrunTiming::AskAgainFloorMs, OrunTiming::AskAgainCeilingMs, OrunTiming::AskAgainBackoff);
            if (due >= 0) StartAskTimer(due - now);
        }
    }
    if (T.startsWith(QLatin1Char('K')) || T.startsWith(QLatin1Char('W'))) {
        LastPowerSend_ = TickMs();
        // A restart's climb runs from the first power that reached the wire after it, not
        // from the restart: however long the unit was judged, no step is taken at once.
        if (written && ClimbStart_ == kClimbPending) ClimbStart_ = LastPowerSend_;
    }
    // A question of the poll is waited for from its first ask.
    if (const int k = PollQuestion(T); k >= 0 && QuestionAskedAt_(k) < 0) QuestionAskedAt_(k) = TickMs();
    emit ORUNCommand(T);
}

void cORUN::Retry(const QString& T) {
    retrying_ = true;
    ORUNTimer_->setEnabled(true);
    PutOnWire(T, true);
    retrying_ = false;
}

void cORUN::GiveUp(OrunExchange::Outcome outcome) {
    if (!Exchange_.Open()) return;
    const QString lost = Exchange_.Command();
    const bool unwritten = Exchange_.Unwritten();
    EndExchange(outcome);
    if (outcome != OrunExchange::Outcome::Lost) return;
    // Lost over the wire or over no transport at all, the link stalled.
    LostSinceAnswer_ = true;
    if (!unwritten) ++ExchangesLost_;
    if (!unwritten && Exchange_.LastHeard() == 0) {
        ++ExchangesUnanswered_;
        emit ExchangeUnanswered();
    }
    if (!unwritten) NoteOwedUnanswered(lost);
    CommStatus_ = 0;
    // Exchanges in a row whose every ask went unanswered: the unit is out of reach, as
    // after the reply time-out (which stays the outer bound of a silence).
    if (!Terminating() && Exchange_.LostInRow() >= OrunTiming::DownAfterLost) {
        ORUNTimer_Timer();
        return;
    }
    // What the unit was to be given is asked for again behind what waits: a setting until
    // the unit acknowledges it, any other command once; a power is given again by the
    // powers' own pace, a question by the next poll. The identification is asked for until
    // it is answered: nothing the unit holds can be judged, and no power goes out, before
    // it is.
    if (lost == QLatin1String("@")) {
        // Asked again ahead of what waits: nothing goes to a unit before it identified
        // itself, so that what it holds can be judged first.
        if (!Terminating()) {
            setCommand(lost);
            return;
        }
    } else if (!Terminating() && !ReadsOnly(lost) && !lost.startsWith(QLatin1Char('K')) && !lost.startsWith(QLatin1Char('W')) &&
               !Reconciled(lost) && lost != Requeued_ && !LastWaitingOfKind(lost)) {
        Requeued_ = lost;
        QueuePut(lost);
    }
    Reconcile();
    SendWaiting();
    FollowPowers();
}

void cORUN::QueuePut(const QString& T) {
    // A unit that stays silent while the program changes what it holds could fill the
    // ring; the oldest waiting command gives way, so a full queue never reads as empty and
    // the newest commands are kept.
    Queue_.Enqueue(T);
}

bool cORUN::QueueTake(QString& T) { return Queue_.Dequeue(T); }

bool cORUN::TakeNext(QString& T) {
    if (Terminating() || (OwedThisRound_ < OrunTiming::OwedPerRound && LineMs() >= OwedQuietUntil_)) return QueueTake(T);
    QStringList rest;
    QString w;
    bool found = false;
    while (QueueTake(w)) {
        if (!found && !OwedRepeat(w)) {
            T = w;
            found = true;
        } else {
            rest << w;
        }
    }
    for (const QString& c : rest) QueuePut(c);
    return found;
}

bool cORUN::SendWaiting() {
    // A waiting command the link's state holds back leaves the wire to the next one.
    QString T;
    bool took = false;
    while (CommStatus_ != 1 && TakeNext(T)) {
        took = true;
        fromQueue_ = true;
        setCommand(T);
    }
    return took;
}

void cORUN::QueueEmpty() {
    Queue_.Clear();
    ForgetQuestions(true);
}

int cORUN::QueueWaiting() const { return Queue_.Waiting(); }

// An empty queue has no front, also when its slots still hold commands taken earlier.
bool cORUN::Front(QString& varData) const { return Queue_.Front(varData) && !varData.isEmpty(); }

void cORUN::DoResponse(QString R) {
    Answered_ = true;
    const QPointer<cORUN> self(this);
    try {
        // At the end only the stop counts; a disabled link is not polled.
        if (Enabled_ && !Terminating()) NotePace();
        if (Tracing()) {
            // The reply ends the exchange the trace was kept for, and the queue is emptied
            // with the reply's own entry in it: that entry is not written, which leaves the
            // same empty queue without formatting two lines per reply for nothing.
            setTracing(false);
            TraceClear();
        }
        if (R.size() >= 4 && R.startsWith(QLatin1String("ORUN"))) {
            Version_ = VersionFromIdentification(R);
            if (Version_ > 0) {
                ORUNTimer_->setEnabled(false);
                ORUNTimer_->setInterval(Terminating() ? OrunTiming::StopResendMs : OrunTiming::IdentifiedMs);
                ORUNTimer_->setEnabled(true);
                QueueEmpty();
                Readings_.Reset();
                // After an earlier identification the unit may have restarted: its
                // detectors and outputs hold nothing the program knows of until they are
                // sent again and answered, and its outputs climb from 0.
                const bool again = Identified_;
                Identified_ = true;
                if (again && !Terminating()) JudgeIdentified();
                else TakeRestart(false);
                if (!self) return;
            }
        }
        if (!Enabled_) {
            SendGetVersion();
            return;
        }
        try {
            ProcessResponse(R);
        } catch (...) {
            // A reply the model cannot take is reported, but the link goes on: the next
            // command still goes out and the reply still reaches its listeners.
            ReportError("cORUN_ProcessResponse");
        }
        Reconcile();
        if (CommStatus_ == 0) SendWaiting();
        FollowPowers();
        emit ORUNResponse(R);
    } catch (...) {
        ReportError("cORUN_DoResponse");
    }
}

void cORUN::ReplyTimeOut() {
    const int64_t askSpan = Exchange_.AskSpan(OrunTiming::AskAgainFloorMs, OrunTiming::AskAgainCeilingMs, OrunTiming::AskAgainBackoff);
    const bool asked = Version_ > 0 || Exchange_.Command() == QLatin1String("@");
    if (!Terminating() && !TimeOutDeferred_ && asked && CommStatus_ == 1 && Exchange_.Open() && CanWrite() &&
        askSpan > ORUNTimer_->Interval() && Exchange_.SilentSends() <= OrunExchange::kMaxRetries) {
        TimeOutDeferred_ = true;
        return;
    }
    ORUNTimer_Timer();
}

void cORUN::ORUNTimer_Timer() {
    TimeOutDeferred_ = false;
    try {
        if (Terminating()) {
            // No link reset at the end: the stop is sent again until the unit takes it.
            ResendStop();
            return;
        }
        if (Version_ > 0 && Tracing()) {
            TraceLine(QStringLiteral("Received: ") + Response_);
            setTracing(false);
        }
        ORUNTimer_->setInterval(OrunTiming::RepeatReplyMs);
        GiveUp(OrunExchange::Outcome::TimedOut);
        SetState(LinkState::Down);
        CommStatus_ = 2;
        Acked_.clear();
        PowersGiven_ = false;
        Readings_.Reset();
        // A silence explains the settings left unanswered: they get their quick repeats
        // again once the unit answers.
        for (OwedTrack& track : OwedTrack_) track.tries = 0;
        // The unit is out of reach: what it holds is no longer known (it may restart
        // meanwhile), and its pace is not judged until it answers again.
        ForgetHeldPowers();
        ForgetQuestions(false);
        setSlowLink(false);
        emit ORUNError(0, 0);
    } catch (...) {
        ReportError("cORUN_ORUNTimer_Timer");
    }
}

namespace {
// Seconds from t1 to t2, both seconds since midnight, across midnight.
float ElapsedSeconds(float t1, float t2) {
    if (t2 < t1) t2 += 86400.0f;
    return t2 - t1;
}
}  // namespace

void cORUN::CheckMissingReadings(float asked, const bool (&read)[8]) {
    for (int ch = 0; ch <= 7; ++ch) {
        if (!ChanActive(ch) || read[ch]) continue;
        const float silent = ElapsedSeconds(static_cast<float>(LastReadingTime_(ch)), asked);
        // A channel whose last reading came after the request was asked is not silent.
        if (silent <= OrunTiming::MissingReadingSeconds || silent > 43200.0f) continue;
        LastReadingTime_(ch) = asked;
        if ((ChanErrorWord_(ch) & 2) == 0) {
            ChanErrorWord_(ch) |= 2;
            emit ORUNError(20 + ch, 1);
        }
    }
}

// The unit may have been without the program (restarted, or silent while the program
// changed relays, powers or settings), and the commands waiting meanwhile were dropped:
// it gets what the program shows, the detector voltages of every channel the program gave
// them to included (not only those of the step shown). Queued behind the channel request,
// so each goes out in turn.
void cORUN::RestoreUnit() {
    // At the end the stop is all the unit is to get.
    if (Terminating()) {
        PutStopFirst(true);
        return;
    }
    ReassertUnit(true, true);
    for (int s = 0; s <= 3; ++s) {
        if (EmissionSetPt_(s) >= 2.0) {
            SendSetPoints();
            break;
        }
    }
    if (HandCtrlOutput_ >= 0) setHandCtrlOutput(HandCtrlOutput_);
}

void cORUN::ReassertUnit(bool detectors, bool powers) {
    SendRelays();
    if (detectors) {
        for (int ch = 0; ch <= 7; ++ch)
            if (ch != CalChan_ && PMTVolts_(ch) > 0) setPMTVolts(ch, PMTVolts_(ch));
    }
    if (powers) SendPower();
}

void cORUN::setTerminate(bool) {
    try {
        SetState(LinkState::Stopping);
        for (int o = 0; o <= 7; ++o) setPower(o, 0.0);
        EmissionOn_.fill(0);
        ORUNTimer_->setInterval(OrunTiming::StopResendMs);
        PutStopFirst(false);
        // A detector calibration under way ends with the exit, behind the stop: the channel
        // keeps the calibration it had, which the shutdown saves.
        if (CalChan_ >= 0) setCalChan(-1);
    } catch (...) {
        ReportError("cORUN_Terminate");
    }
}

void cORUN::PutStopFirst(bool relays) {
    if (!Enabled_) return;
    // What waits and is not read from the unit stays, after the stop, unless the stop
    // carries its value as it now stands (an older power, relay word or emission state
    // must not follow the stop).
    QStringList rest;
    QString T;
    bool handControl = HandCtrlOutput_ >= 0;
    while (QueueTake(T)) {
        if (ReadsOnly(T)) continue;
        const QChar letter = T.isEmpty() ? QChar() : T.at(0);
        handControl = handControl || letter == u'U';
        if (StopLetter(letter) && (letter != u'N' || relays)) continue;
        rest << T;
    }
    QueueEmpty();
    if (handControl) HandCtrlOutput_ = -1;
    for (const QString& c : StopCommands(relays ? RelayReg_ : -1, handControl) + rest) QueuePut(c);
    // A reply still awaited (perhaps lost) holds the stop back no longer: its late answer
    // is the given-up exchange's, never the stop's.
    EndExchange(OrunExchange::Outcome::Abandoned);
    CommStatus_ = 0;
    SendWaiting();
}

void cORUN::ResendStop() {
    // A TCP link the unit dropped is connected again; the command goes out on the next
    // resend once it is.
    if (CommPort_ == 10 && !Socket_.isNull() && Socket_->State() != Winsock::sckConnected &&
        Socket_->State() != Winsock::sckConnecting && ConnectDue())
        Socket_->Connect();
    if (CommStatus_ == 0) return;
    // At the end the stop is asked for again until the unit takes it, however often.
    if (Exchange_.Open()) Retry(Command_);
    else PutOnWire(Command_, false);
}
