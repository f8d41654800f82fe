// The transport half of the link: opening a serial port or a TCP connection, putting a
// command frame on the wire, and collecting reply frames byte by byte.
#include "unit/cORUN.h"

#include "app/SettingsGlobals.h"
#include "app/VBConv.h"
#include "app/cErrHandler.h"
#include "app/modFileUtil.h"
#include "app/modWait.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "platform/RuntimeError.h"
#include "platform/SPort.h"
#include "platform/Winsock.h"
#include "platform/ccrpTimer.h"

#include <QPointer>

#include <algorithm>

bool cORUN::CommInit(int lPort, int ePort, const QString& eAddr, Winsock* eCtrl) {
    bool result = false;
    bool connecting = false;
    {
        const ProcTrace trace(Err(), QStringLiteral("cORUN_CommInit"));
        try {
            CommPort_ = lPort;
            ePort_ = ePort;
            EAddress_ = eAddr;
            Command_.clear();
            Response_.clear();
            // Nothing asked over the transport given up is answered over the new one.
            EndExchange(OrunExchange::Outcome::Abandoned);
            Exchange_.ForgetOwed();
            Tally_.Forget();
            Readings_.Reset();
            // The socket stays held until another one is given: a TCP call without a
            // socket goes on sending through it, also after a pick of no port or of a
            // serial port, which only stop using it.
            if (lPort >= 1 && lPort <= 9) {
                // A port opened again may have a unit behind it that restarted meanwhile.
                SetState(LinkState::Opening);
                result = OpenPort();
                SetState(result ? LinkState::Identifying : LinkState::Down);
            } else if (lPort == 10) {
                if (!eCtrl) return true;
                // Inside a connect's wait the peer's close raises the link failure, whose
                // handler asks for the next connect: that attempt is the one still waiting.
                if (State_ == LinkState::Opening) return false;
                if (!ConnectDue()) {
                    // The reply time-out comes round and tries again.
                    if (!ORUNTimer_->Enabled()) ORUNTimer_->setEnabled(true);
                    return false;
                }
                // A new connection may have a unit behind it that restarted meanwhile:
                // nothing goes over it, however long the connect's wait lets the poll
                // run, until the unit has identified itself and been judged.
                SetState(LinkState::Opening);
                HoldSocket(eCtrl);
                eCtrl->setRemotePort(ePort);
                eCtrl->setRemoteHost(eAddr);
                eCtrl->Connect();
                connecting = true;
            }
        } catch (...) {
            ReportError();
        }
    }
    if (!connecting) return result;
    // The wait lets every event run, the end of the program included: the link (and its
    // trace) may be gone when it returns, so it runs outside the traced part.
    const QPointer<cORUN> self(this);
    ++Waiting_;
    modWait::Wait(OrunTiming::TcpConnectMs);
    if (!self) return false;
    --Waiting_;
    const bool connected = !Socket_.isNull() && Socket_->State() == Winsock::sckConnected;
    if (State_ == LinkState::Opening) SetState(connected ? LinkState::Identifying : LinkState::Down);
    return connected;
}

bool cORUN::ConnectDue() {
    const int64_t now = TickMs();
    if (AttemptedConnect_ && now - LastConnectTick_ < OrunTiming::ReconnectPaceMs) return false;
    AttemptedConnect_ = true;
    LastConnectTick_ = now;
    return true;
}

void cORUN::HoldSocket(Winsock* socket) {
    if (Socket_ == socket) return;
    if (Socket_) disconnect(Socket_, &Winsock::Closed, this, &cORUN::Socket_Closed);
    Socket_ = socket;
    connect(socket, &Winsock::Closed, this, &cORUN::Socket_Closed);
}

// The unit closed or reset the connection: no reply can come over it, and the window must
// not show the last reading as current until the reply time-out. The link fails at once,
// as after a time-out, once the socket's own handling of the close is over (the reset
// connects that very socket again).
void cORUN::Socket_Closed() {
    if (CommPort_ != 10 || State_ == LinkState::Down || State_ == LinkState::Opening) return;
    // Whatever comes over the next connection, the unit behind it is unknown until judged.
    // (At the end the state stays Stopping: the stop's resends connect again.)
    const bool stopping = Terminating();
    SetState(LinkState::Down);
    if (!stopping) QMetaObject::invokeMethod(this, &cORUN::LinkLost, Qt::QueuedConnection);
    else QMetaObject::invokeMethod(this, &cORUN::ORUNTimer_Timer, Qt::QueuedConnection);
}

void cORUN::LinkLost() {
    // The link was moved off TCP meanwhile, or is no longer down: nothing is lost now.
    if (CommPort_ != 10 || State_ != LinkState::Down || Socket_.isNull()) return;
    // Connected again meanwhile: the unit identifies itself over the new connection.
    if (Socket_->State() == Winsock::sckConnected) {
        SendGetVersion();
        return;
    }
    ORUNTimer_Timer();
}

bool cORUN::CanWrite() const {
    if (CommPort_ >= 1 && CommPort_ <= 9) return Port_->IsOpen();
    if (CommPort_ == 10) return !Socket_.isNull() && Socket_->State() == Winsock::sckConnected;
    return false;
}

bool cORUN::FinishShutdown(int ms) {
    // A unit that never answered was never driven by this program.
    if (!Enabled_ || !Answered_) return Idle();
    // Without a transport nothing can go out. A TCP link that dropped is connected again by
    // the resends; a serial port that failed is tried again until the deadline, as it may
    // have come back or come back meanwhile.
    if (CommPort_ < 1 || CommPort_ > 10) return Idle();
    SetState(LinkState::Stopping);
    ORUNTimer_->setInterval(OrunTiming::StopResendMs);
    PutStopFirst(true);
    if (CommPort_ <= 9) KeepReopening();
    const QPointer<cORUN> self(this);
    ++Waiting_;
    const bool done = modWait::WaitUntil([&] { return !self || Idle(); }, ms);
    if (!self) return false;
    --Waiting_;
    if (!done) ReportStopGivenUp();
    return done;
}

void cORUN::ReportStopGivenUp() {
    StopGivenUp_ = true;
    // One plain line in the error report (the program did not fail: the unit did not
    // answer); the operator, when there is one, is told by the window that closes.
    const QString text =
        StopWritten_ ? QStringLiteral("The unit did not take the shutdown's stop (zero powers, relay word, "
                                      "emission off) within %1 ms: it may still drive its outputs.")
                     : QStringLiteral("The shutdown's stop (zero powers, relay word, emission off) did not reach the "
                                      "unit: its link could not be opened within %1 ms. It may still drive its outputs.");
    Err().Note(text.arg(OrunTiming::ShutdownStopMs));
}

bool cORUN::WriteFrame(const QString& T) {
    // The text as the unit's one-byte characters (anything else goes as "?"), framed in
    // place: a command costs no allocation on its way to the wire.
    uint8_t text[OrunFrame::kMaxText];
    const qsizetype count = T.size();
    if (count > OrunFrame::kMaxText) return false;
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = T.at(i).unicode();
        text[i] = c < 256 ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?');
    }
    const size_t n = OrunFrame::BuildFrame(text, static_cast<size_t>(count), txFrame_);
    if (n == 0) return false;
    const char* bytes = reinterpret_cast<const char*>(txFrame_);
    if (CommPort_ >= 1 && CommPort_ <= 9) {
        if (!Port_->IsOpen()) return false;
        if (T == QLatin1String("@")) Port_->Purge();
        Port_->Write(bytes, static_cast<qint64>(n));
    } else if (CommPort_ == 10) {
        if (Socket_.isNull() || Socket_->State() != Winsock::sckConnected) return false;
        Socket_->SendData(QByteArrayView(bytes, static_cast<qsizetype>(n)));
    } else {
        return false;
    }
    if (Terminating()) StopWritten_ = true;
    // Whatever ends the program from here, the unit's last stop goes down this link.
    KeepLastStop(false);
    return true;
}

void cORUN::Port_RxData(int count) {
    const QPointer<cORUN> self(this);
    try {
        qint64 left = count;
        while (left > 0) {
            const qint64 want = left < static_cast<qint64>(sizeof rxChunk_) ? left : sizeof rxChunk_;
            const qint64 got = Port_->Read(rxChunk_, want);
            if (got <= 0) break;
            ParseResponses(QByteArrayView(rxChunk_, got));
            if (!self) return;
            left -= got;
        }
    } catch (...) {
        ReportError("cORUN_Port_RxData");
    }
}

QString cORUN::ParseResponse(uint8_t RcvByte) {
    // A byte handed over on its own arrived now.
    if (RcvByte == OrunFrame::kStart) FrameSeq_ = SendSeq_;
    const int cut = Rx_.Interrupted();
    const bool closed = Rx_.Feed(RcvByte);
    if (Rx_.Interrupted() != cut) FrameCut();
    if (closed) FrameReceived();
    return {};
}

void cORUN::ParseResponses(QByteArrayView bytes) {
    const QPointer<cORUN> self(this);
    // Every byte of one read had arrived before any command that its replies make the link
    // send: none of the frames after the first can answer such a command.
    const uint64_t arrived = SendSeq_;
    for (const char c : bytes) {
        if (static_cast<uint8_t>(c) == OrunFrame::kStart) FrameSeq_ = arrived;
        const int cut = Rx_.Interrupted();
        const bool closed = Rx_.Feed(static_cast<uint8_t>(c));
        if (Rx_.Interrupted() != cut) FrameCut();
        if (!closed) continue;
        try {
            FrameReceived();
        } catch (...) {
            // The next frame is taken as usual; the link reports its own faults.
        }
        // A reply handler may have ended the program, and the link with it.
        if (!self) return;
    }
}

void cORUN::FrameReceived() {
    // The reply text: after the acknowledgement, up to the blank.
    const QByteArrayView text = Rx_.Slice(3);
    Response_ = QString::fromLatin1(text.data(), text.size());
    const bool good = Rx_.CheckOk() && Rx_.Bytes()[2] == 'A';
    if (!good) {
        BadFrame();
        return;
    }
    // A reply that answers no command in flight (a duplicate, the late answer to an
    // exchange already answered or given up) is counted and dropped here, and proves
    // nothing: it defers no time-out, ends no silence and counts as no answer. A disabled
    // link takes any reply: it answers it with the identification request.
    OrunExchange::Verdict verdict = OrunExchange::Verdict::Answers;
    if (Enabled_) {
        verdict = Exchange_.Judge(Response_, FrameSeq_, LineMs());
        NoteSilenceSpan();
        Tally_.Frame(Response_, verdict == OrunExchange::Verdict::Wrong, LineMs());
        // Only a setting, which the image gives again until it is acknowledged, can leave an
        // unsure answer behind; any other command is asked again within its exchange.
        if (verdict == OrunExchange::Verdict::Unsure && OnWire_.key < 0) verdict = OrunExchange::Verdict::Stale;
    }
    // The late answer of a setting the link gave up: the unit answers it, if slowly. (An
    // answer that may as well be the open exchange's own tells nothing of the older one.)
    if (Enabled_ && verdict == OrunExchange::Verdict::Stale) NoteLateAnswer(Exchange_.LastPaid());
    // An answer that may be the open exchange's own, or an older value's: the unit answers
    // what is on the wire, if not surely this value, so it is not deaf to it.
    if (Enabled_ && verdict == OrunExchange::Verdict::Unsure && OnWire_.key >= 0) Image_.At(OnWire_.key).unansweredSince = -1;
    if (verdict == OrunExchange::Verdict::Stale) return;
    if (verdict == OrunExchange::Verdict::Wrong) {
        WrongAnswer();
        return;
    }
    ORUNTimer_->setEnabled(false);
    CommStatus_ = 0;
    const QPointer<cORUN> self(this);
    if (verdict == OrunExchange::Verdict::Unsure) {
        // The unit answered, but the answer may be an older value's: the setting stays owed
        // and goes again behind what waits, until an answer can only be its value's. It
        // was answered all the same: that send is no try left unanswered.
        const int judged = NoteAnswered(false);
        Answered_ = true;
        Pump();
        if (self && judged >= 0 && VerdictDue(State_)) EndSuspect(judged == 1, false);
        return;
    }
    const int judged = NoteAnswered();
    DoResponse(Response_);
    // The reply is handled first: an identification among them judges for itself.
    if (self && judged >= 0 && VerdictDue(State_)) EndSuspect(judged == 1, false);
}

void cORUN::NoteSilenceSpan() {
    // At the unit's pace as measured: a slow unit's asks leave longer quiet moments on a
    // line that only loses a reply or two.
    Tally_.SetSilenceMs(std::max<int64_t>(
        OrunTiming::LossSilenceFloorMs, Exchange_.SilenceSpan(OrunTiming::AskAgainFloorMs, OrunTiming::AskAgainCeilingMs,
                                                              OrunTiming::AskAgainBackoff, 2 * OrunTiming::AskAgainFloorMs)));
}

void cORUN::FrameCut() {
    // The unit answered a send of the exchange on the wire, but the line cut the answer
    // short: that send owes no reply any more (one that did would be taken for the answer
    // to a later command), and the unit is there. The exchange is asked again at its pace.
    if (Enabled_) NoteSilenceSpan(), Tally_.Frame(QString(), false, LineMs());
    if (Enabled_ && CommStatus_ == 1 && Exchange_.Open()) {
        Exchange_.AnsweredUnread();
        // The readings it carried are lost with it: the line's silence, not a detector's.
        if (Exchange_.Command() == QLatin1String("G")) Readings_.Stalled();
    }
}

void cORUN::BadFrame() {
    if (Debug == 3) LogBadFrame();
    emit ORUNError(0, 1);
    if (Enabled_) NoteSilenceSpan(), Tally_.Frame(Response_, false, LineMs());
    // Garbled or cut, but the unit answered the exchange on the wire.
    if (!Enabled_ || CommStatus_ != 1 || !Exchange_.Open()) return;
    Exchange_.AnsweredUnread();
    // At the end the unit answered the stop's part, if unreadably: it took the command, and
    // the part goes again in its turn, after the others.
    if (Terminating()) {
        AskTimer_->setEnabled(false);
        EndExchange(OrunExchange::Outcome::Abandoned);
        CommStatus_ = 0;
        Pump();
        return;
    }
    if (RetriesSpent()) {
        // Asked for often enough on a line that garbles every frame: the exchange is
        // given up, and the reply time-out, which runs on from the last good reply, resets
        // a line that never gives one.
        GiveUp(OrunExchange::Outcome::Lost);
        return;
    }
    ORUNTimer_->setEnabled(false);
    ORUNTimer_->setEnabled(true);
    // Ask again at once, from the image; a garbled reading is asked for in its repeat form.
    Retry(AskAgainText(true));
}

void cORUN::WrongAnswer() {
    // The unit took a command but answered another's: no answer to this exchange, and none
    // that tells the unit is there (a unit that answers everything under other letters is
    // taken for gone by the reply time-out). It may as well be the late answer to an
    // earlier send, the exchange's own answer still on its way: the exchange is asked again
    // only once the unit's pace says its answer is overdue (an ask at once would draw one
    // more answer, which would come as a wrong one in the next exchange, and so on), and
    // given up once its asks are spent. At the end the stop's own resends ask.
    if (CommStatus_ != 1 || !Exchange_.Open() || Terminating()) return;
    // A reading request the unit took hands its readings over in that answer: they are lost
    // with it, the line's silence, not a detector's.
    if (Exchange_.Command() == QLatin1String("G")) Readings_.Stalled();
    if (OnWire_.key >= 0) Image_.At(OnWire_.key).wrong = true;
    if (RetriesSpent()) GiveUp(OrunExchange::Outcome::Lost);
}

void cORUN::LogBadFrame() {
    const int stored = Rx_.Stored();
    const uint8_t* b = Rx_.Bytes();
    QString line = vb::Format(Now(), QStringLiteral("Long Time")) + QStringLiteral(", CRC Error: ");
    for (int i = 0; i <= stored - 3; ++i) line += QChar(b[i]);
    for (int i = stored - 2 < 0 ? 0 : stored - 2; i < stored; ++i)
        line += QLatin1Char(' ') + QString::number(b[i]);
    modFileUtil::AppendToTextFile(InProgramFolder(QStringLiteral("CommErrors.txt")), line);
}
