// One command in flight: putting the chosen command on the wire and asking it again, the
// handling of a good reply, the reply time-out, the missing-reading watch and the shutdown
// commands.
#include "unit/cORUN.h"

#include "app/VBConv.h"
#include "platform/Clock.h"
#include "platform/Winsock.h"
#include "platform/ccrpTimer.h"

#include <QStringList>

void cORUN::PutOnWire(const QString& T, bool retry) {
    CommStatus_ = 1;
    // Every command on the wire starts the reply timer (it runs on from the first one sent
    // since the last reply).
    ORUNTimer_->setEnabled(true);
    if (T == QLatin1String("@")) {
        Version_ = 0;
        SetState(LinkState::Identifying);
    }
    if (!Tracing()) setTracing(true);
    TraceCommand(T);
    const bool written = WriteFrame(T);
    Command_ = T;
    const int64_t now = LineMs();
    // A power or setting that reached the wire may be what the unit now holds, answered or
    // not.
    if (written) {
        // Every send counts on the line's account but a setting's: a unit may take a setting
        // and never answer it, each ask of it alike, which is named on its own and says
        // nothing of the line. The questions, powers, stops and identifications the line
        // carries judge it (powers the unit already left unanswered go as repeats, which
        // count no more).
        const bool setting = OnWire_.key >= 0 && !LinkImage::IsPowers(OnWire_.key);
        Tally_.Sent(!OnWire_.repeat && !setting, now);
        if (ReadsOnly(T)) OwedThisRound_ = 0;
        // A round of the poll begins with its first question.
        if ((T == QLatin1String("D") || T == QLatin1String("@")) && !retry) ++Round_;
        if (OnWire_.repeat && !retry) ++OwedThisRound_;
        NotePowerSent(T);
        NoteSettingSent(T);
        if (OnWire_.key >= 0 && !retry) Image_.At(OnWire_.key).slowDue = TickMs() + OrunTiming::OwedSlowMs;
    }
    // A part of the exit's stop takes its turn whether or not a transport took it (one
    // broken at the end is opened again meanwhile).
    if (Terminating() && OnWire_.key >= 0 && !retry) ++Image_.At(OnWire_.key).stopSends;
    if (T.startsWith(QLatin1Char('K'))) PowerSentAt_[0] = now;
    if (T.startsWith(QLatin1Char('W'))) PowerSentAt_[1] = now;
    Response_.clear();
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
    // A question of the poll is waited for from its first ask.
    if (const int k = PollQuestion(T); k >= 0 && QuestionAskedAt_(k) < 0) QuestionAskedAt_(k) = TickMs();
    // At the end each part of the stop waits for its answer at the unit's pace, then gives
    // way to the next.
    if (Terminating()) StartAskTimer(StopAnswerDue() - now);
    emit ORUNCommand(T);
}

void cORUN::Retry(const QString& T) {
    // Asked again as the image now stands, the command is judged again: stop's zeros on the
    // wire whose newest powers are no longer zeros, or anything asked for before a break of
    // the transport, go no further until the unit is judged.
    if (Exchange_.Open() && !LinkAllows(State_, KindOf(T))) {
        AskTimer_->setEnabled(false);
        EndExchange(OrunExchange::Outcome::Abandoned);
        CommStatus_ = 0;
        Pump();
        return;
    }
    if (!Exchange_.Open() || T == Exchange_.Command() || (T == QLatin1String("g") && OnWire_.ask == LinkImage::kReading)) {
        PutOnWire(T, true);
        return;
    }
    // The image holds a newer value of what is on the wire: the exchange of the older one
    // ends (an answer of it that still comes may be either's and acknowledges neither), and
    // the newer one goes in its place.
    WireSource from = OnWire_;
    EndExchange(OrunExchange::Outcome::Abandoned);
    if (from.key >= 0) Image_.At(from.key).waiting = false;
    if (from.key >= 0 && !Terminating()) {
        // A setting (or a power) the unit left unanswered is one more exchange of it left
        // unacknowledged, whatever value the next carries, and the newer value waits for its
        // turn in the schedule (its share of the wire, past its quick tries its slow pace): a
        // value given again and again never holds the wire from the poll's questions.
        // Once the unit has answered nothing of its letter for a while: a slow unit's answer
        // to an older value may still be on its way.
        const int64_t since = Image_.At(from.key).unansweredSince;
        if (since >= 0 && LineMs() - since >= OrunTiming::UnansweredForMs) NoteUnacknowledged(from.key);
        CommStatus_ = 0;
        Pump();
        return;
    }
    OnWire_ = from;
    PutOnWire(T, false);
}

void cORUN::GiveUp(OrunExchange::Outcome outcome) {
    if (!Exchange_.Open()) return;
    const bool unwritten = Exchange_.Unwritten();
    // What it was to give the unit waits again (Settle).
    EndExchange(outcome);
    if (outcome != OrunExchange::Outcome::Lost) return;
    // Lost over the wire or over no transport at all, the link stalled.
    LostSinceAnswer_ = true;
    if (!unwritten) ++ExchangesLost_;
    if (!unwritten && Exchange_.LastHeard() == 0) {
        ++ExchangesUnanswered_;
        emit ExchangeUnanswered();
    }
    CommStatus_ = 0;
    // Exchanges in a row whose every ask went unanswered: the unit is out of reach, as
    // after the reply time-out (which stays the outer bound of a silence).
    if (!Terminating() && Exchange_.LostInRow() >= OrunTiming::DownAfterLost) {
        ORUNTimer_Timer();
        return;
    }
    Pump();
}

void cORUN::DoResponse(QString R) {
    Answered_ = true;
    const QPointer<cORUN> self(this);
    try {
        // At the end only the stop counts; a disabled link is not polled.
        if (Enabled_ && !Terminating()) NotePace();
        if (Tracing()) {
            // The reply ends the exchange the trace was kept for, and the trace queue is
            // emptied with the reply's own entry in it: that entry is not written, which
            // leaves the same empty trace without formatting two lines per reply for nothing.
            setTracing(false);
            TraceClear();
        }
        if (R.size() >= 4 && R.startsWith(QLatin1String("ORUN"))) {
            Version_ = VersionFromIdentification(R);
            if (Version_ > 0) {
                ORUNTimer_->setEnabled(false);
                ORUNTimer_->setInterval(Terminating() ? OrunTiming::StopResendMs : OrunTiming::IdentifiedMs);
                ORUNTimer_->setEnabled(true);
                // What waited to be read or done over the link before is asked anew.
                Image_.UnaskAll();
                Image_.ClearOnce();
                ForgetQuestions(true);
                Readings_.Reset();
                // After an earlier identification the unit may have restarted: its
                // detectors and outputs hold nothing the program knows of until they are
                // sent again and answered, and its outputs climb from 0.
                const bool again = Identified_;
                Identified_ = true;
                if (again && !Terminating()) JudgeIdentified();
                else TakeRestart(false, false);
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
        Pump();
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
        Readings_.Reset();
        // A silence explains the settings left unanswered: they get their quick repeats
        // again once the unit answers.
        for (int key = 0; key < LinkImage::kSettings; ++key) Image_.At(key).tries = 0, Image_.At(key).unansweredSince = -1;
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

void cORUN::CheckMissingReadings(double asked, const bool (&read)[8]) {
    // On the clock that never steps: a step of the time of day (a daylight-saving change, a
    // time server's correction, midnight) neither raises nor hides a channel's silence.
    for (int ch = 0; ch <= 7; ++ch) {
        if (!ChanActive(ch) || read[ch]) continue;
        const double silent = asked - LastReadingTime_(ch);
        // A channel whose last reading came after the request was asked is not silent.
        if (silent <= OrunTiming::MissingReadingSeconds) continue;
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
// them to included (not only those of the step shown). Given behind the channel request,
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
        // What is on goes first: noted before the program's own values are zeroed.
        NoteStopOn();
        SetState(LinkState::Stopping);
        for (int o = 0; o <= 7; ++o) setPower(o, 0.0);
        EmissionOn_.fill(0);
        ORUNTimer_->setInterval(OrunTiming::StopResendMs);
        PutStopFirst(true);
        // A detector calibration under way ends with the exit, behind the stop: the channel
        // keeps the calibration it had, which the shutdown saves.
        if (CalChan_ >= 0) setCalChan(-1);
    } catch (...) {
        ReportError("cORUN_Terminate");
    }
}

void cORUN::ResendStop() {
    // A TCP link the unit dropped is connected again; the command goes out on the next
    // resend once it is.
    if (CommPort_ == 10 && !Socket_.isNull() && Socket_->State() != Winsock::sckConnected &&
        Socket_->State() != Winsock::sckConnecting && ConnectDue())
        Socket_->Connect();
    if (CommStatus_ != 1) {
        Pump();
        return;
    }
    if (Exchange_.Open()) {
        // Its answer may still come at the unit's pace; past that the next part goes, and
        // this one again once every part has gone as often.
        const int64_t left = StopAnswerDue() - LineMs();
        if (left > 0) {
            StartAskTimer(left);
            return;
        }
        AskTimer_->setEnabled(false);
        EndExchange(OrunExchange::Outcome::Abandoned);
    }
    CommStatus_ = 0;
    Pump();
}
