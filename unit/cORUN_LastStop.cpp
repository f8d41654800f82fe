// The exit's stop: its commands, shared by the shutdown's exchange and the unit's last stop,
// the order its parts go in over a line that loses the unit's answers, and what the last
// stop is given to write when the program ends in a way it did not choose.
//
// The exit has a deadline (OrunTiming::ShutdownStopMs), and a line may lose most of the
// unit's answers while each command still reaches it. So no part of the stop waits for the
// others' answers: each goes once, waits for its answer only as long as the unit's pace
// says, and gives way to the next; a part goes again only once every part has gone as often,
// so the repeats are shared within the deadline. What may be on at the unit (a driven output,
// a sensor switched on, the hand control, a relay word other than the stop's) goes before
// what is off already (a sensor never switched on).
#include "unit/cORUN.h"

#include "app/Hooks.h"
#include "app/VBConv.h"
#include "platform/LastStop.h"
#include "platform/SPort.h"
#include "platform/Winsock.h"
#include "platform/ccrpTimer.h"

#include <algorithm>

QStringList cORUN::StopCommands(int32_t relayWord, bool handControl) {
    const QString zero = vb::CStr(static_cast<int>(OutputCode::ZeroVolts));
    QStringList stop;
    stop << QStringLiteral("K") + QStringList(6, zero).join(QLatin1Char(','))
         << QStringLiteral("W") + zero + QLatin1Char(',') + zero;
    if (relayWord >= 0) {
        QString n = QStringLiteral("N");
        for (int i = 0; i <= 11; ++i) n += (i > 0 ? QStringLiteral(",") : QString()) + ((relayWord >> i) & 1 ? u'1' : u'0');
        stop << n;
    }
    for (int s = 1; s <= 4; ++s) stop << QStringLiteral("S%1;0").arg(s);
    // The unit's hand control is taken back from the output it drives (or was about to):
    // a program that is gone must leave no output to it.
    if (handControl) stop << QStringLiteral("U0,") + zero;
    return stop;
}

void cORUN::KeepLastStop(bool frames) {
    if (frames) {
        // The relay word as the exit would leave it; without the phase machine (a link on
        // its own) the relays are left as they are.
        const int32_t word = Hooks::ExitRelayWord ? Hooks::ExitRelayWord(RelayReg_) : -1;
        QList<QByteArray> bytes;
        for (const QString& c : StopCommands(word, true)) bytes << OrunFrame::BuildFrame(c.toLatin1());
        LastStop::SetFrames(bytes);
    }
    int fd = -1;
    if (CommPort_ >= 1 && CommPort_ <= 9) fd = Port_->Handle();
    else if (CommPort_ == 10 && !Socket_.isNull() && Socket_->State() == Winsock::sckConnected)
        fd = static_cast<int>(Socket_->SocketHandle());
    // Given again with every command: a connection made again may have the number of the
    // one before.
    LastStop::SetLink(fd);
    LastStopFd_ = fd;
}

void cORUN::NoteStopOn() {
    for (const int key : LinkImage::kStopParts) {
        LinkImage::Setting& s = Image_.At(key);
        bool on = false;
        if (LinkImage::IsPowers(key)) {
            for (int o = key == LinkImage::kPowers16 ? 0 : 6; o <= (key == LinkImage::kPowers16 ? 5 : 7); ++o)
                on = on || IsPower(o, Requested_(o)) || IsPower(o, DrivenPercent(o, HeldCode_(o))) || IsPower(o, MayHold_(o));
        } else if (key >= LinkImage::kEmission) {
            const int sensor = key - LinkImage::kEmission;
            const auto switchesOn = [](const QString& t) { return !t.isEmpty() && !t.endsWith(QLatin1String(";0")); };
            on = EmissionOn_(sensor) > 0 || ORUNSensorOn(sensor) != 0 || switchesOn(s.wanted) || switchesOn(s.acked);
        } else if (key == LinkImage::kHand) {
            on = HandCtrlOutput_ >= 0 || (!s.wanted.isEmpty() && !s.wanted.startsWith(QLatin1String("U0,")));
        } else {
            // The relay word the unit holds is not known to be the one it is to have.
            on = s.acked != RelayText(RelayReg_);
        }
        s.stopOn = s.stopOn || on;
    }
}

void cORUN::GiveStop(int key, const QString& T) {
    LinkImage::Setting& s = Image_.At(key);
    // Taken by the unit as it stands: it does not go again for a second call of the stop.
    if (s.stopSends > 0 && s.wanted == T && !Owes(key)) return;
    Image_.Give(key, T);
}

void cORUN::PutStopFirst(bool relays) {
    if (!Enabled_) return;
    NoteStopOn();
    // A reply still awaited (perhaps lost) holds the stop back no longer: its late answer is
    // the given-up exchange's, never the stop's. (A part of the stop on the wire already
    // waits out its answer.)
    if (CommStatus_ == 1 && !(OnWire_.key >= 0 && Image_.At(OnWire_.key).stopSends > 0)) {
        AskTimer_->setEnabled(false);
        EndExchange(OrunExchange::Outcome::Abandoned);
        CommStatus_ = 0;
    }
    // Nothing is read any more, and nothing but the stop is to go.
    if (StopPlace_ == 0) StopPlace_ = Image_.NextPlace();
    Image_.UnaskAll();
    Image_.ClearOnce();
    ForgetQuestions(false);
    for (int o = 0; o <= 7; ++o) setPower(o, 0.0);
    GiveStop(LinkImage::kPowers16, SettingText(LinkImage::kPowers16));
    GiveStop(LinkImage::kPowers78, SettingText(LinkImage::kPowers78));
    for (int s = 0; s <= 3; ++s) {
        EmissionOn_(s) = 0;
        GiveStop(LinkImage::kEmission + s, QStringLiteral("S%1;0").arg(s + 1));
    }
    // The unit's hand control is taken back from the output it drives (or was about to).
    const QString& hand = Image_.At(LinkImage::kHand).wanted;
    if (HandCtrlOutput_ >= 0 || (!hand.isEmpty() && !hand.startsWith(QLatin1String("U0,")))) {
        HandCtrlOutput_ = -1;
        GiveStop(LinkImage::kHand, QStringLiteral("U0,") + vb::CStr(static_cast<int>(OutputCode::ZeroVolts)));
    }
    // Last, as giving it lets the wire take the stop's first part.
    if (relays) {
        // The relays go to the word the exit leaves the unit with from the first of the stop
        // on, not only once the run's phases have come round to it; a link on its own leaves
        // them as they are.
        if (Hooks::ExitRelayWord) RelayReg_ = Hooks::ExitRelayWord(RelayReg_);
        NoteStopOn();
        SendRelays();
    }
    Pump();
}

cORUN::Choice cORUN::ChooseStop() {
    Choice c;
    int best = -1;
    for (const int key : LinkImage::kStopParts) {
        const LinkImage::Setting& s = Image_.At(key);
        if (!s.waiting && !Owes(key)) continue;
        // Only what switches off: a value given before the stop that switches something on
        // waits for the stop's own, which takes its place.
        if (key >= LinkImage::kEmission && !s.wanted.endsWith(QLatin1String(";0"))) continue;
        if (key == LinkImage::kHand && !s.wanted.startsWith(QLatin1String("U0,"))) continue;
        if (best >= 0) {
            const LinkImage::Setting& b = Image_.At(best);
            // The fewest sends first, then what may be on, then the parts' order.
            if (s.stopSends > b.stopSends || (s.stopSends == b.stopSends && (!s.stopOn || b.stopOn))) continue;
        }
        best = key;
    }
    if (best >= 0) {
        c.text = SettingText(best);
        c.from.key = best;
        return c;
    }
    // Then only what the program gave since the stop began (a detector's volts given back as
    // its calibration ends with the exit).
    uint64_t first = UINT64_MAX;
    for (int key = 0; key < LinkImage::kSettings; ++key) {
        const LinkImage::Setting& s = Image_.At(key);
        if (!s.waiting || s.place <= StopPlace_ || s.place >= first || LinkImage::IsPowers(key)) continue;
        first = s.place;
        c.text = s.wanted;
        c.from.key = key;
    }
    return c;
}

bool cORUN::StopWaiting() const {
    for (const int key : LinkImage::kStopParts)
        if (Image_.At(key).waiting || Owes(key)) return true;
    for (int key = 0; key < LinkImage::kSettings; ++key)
        if (Image_.At(key).waiting && Image_.At(key).place > StopPlace_) return true;
    return false;
}

int64_t cORUN::StopAnswerDue() const {
    const int64_t due = Exchange_.Due(OrunTiming::AskAgainFloorMs, OrunTiming::StopResendMs, 1.0);
    return due >= 0 ? due : Exchange_.LastSent() + OrunTiming::StopResendMs;
}
