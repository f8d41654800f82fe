// The one schedule of the wire. Whatever the program asks of the unit goes into the image
// (unit/LinkImage.h): a value of a setting beside the one the unit acknowledged, a question
// of the poll, the identification, anything else in order. Whenever the wire is free one
// function, Choose, picks the next command from the image, and nothing else writes to the
// wire: a stop's zeros and relay word first, once per round of the poll's questions, until
// the unit takes them; then what waits, in the order it was asked, each kind only in a state
// of the link that lets it reach the unit. What is owed is waited for again at the end of
// every exchange until the unit acknowledges it, however often the line loses it; a setting
// the unit already left unacknowledged keeps a bounded share of the wire whatever values the
// program gives it meanwhile, so the questions (which keep a Stop input read) keep their
// turns.
#include "unit/cORUN.h"

#include "app/VBConv.h"
#include "platform/Clock.h"
#include "platform/RuntimeError.h"
#include "platform/ccrpTimer.h"
#include "unit/ExitRule.h"

#include <algorithm>

namespace {
// The longest a waiting item held back for its share is left without a look.
constexpr int kDueLookMs = 250;
}  // namespace

void cORUN::setCommand(QString T) {
    try {
        if (!Enabled_) {
            // A disabled link sends nothing, but its timer runs, so it reports time-outs.
            ORUNTimer_->setEnabled(true);
            return;
        }
        if (T.size() > OrunFrame::kMaxText) throw RuntimeError::InvalidCall();
        // Once the program is ending nothing is read from the unit any more.
        const int ask = LinkImage::AskOf(T);
        if (Terminating() && ask >= 0) return;
        // The poll's pace is what asks an overdue exchange again, whatever becomes of the
        // command that brings it.
        if (CommStatus_ == 1) CheckOverdue();
        if (T == QLatin1String("@")) {
            Image_.identify = true;
        } else if (ask >= 0) {
            const bool onWire = CommStatus_ == 1 && OnWire_.ask == ask;
            // Whether a new reading is ready needs no asking while the reading is asked for.
            const bool readingAsked = Image_.Asked(LinkImage::kReading) || (CommStatus_ == 1 && OnWire_.ask == LinkImage::kReading);
            if (onWire || (ask == LinkImage::kCheckReading && readingAsked)) return;
            if (!Image_.Asked(ask) && ask <= kCheckReading && QuestionAskedAt_(ask) < 0) QuestionAskedAt_(ask) = TickMs();
            Image_.AskFor(ask);
        } else if (const int key = LinkImage::KeyOf(T, OutputCode::PmtCalThreshold); key >= 0) {
            GiveSetting(key, T);
        } else {
            Image_.Once(T);
        }
        Pump();
        KeepTimeOut();
    } catch (...) {
        ReportError("cORUN_Command");
    }
}

void cORUN::KeepTimeOut() {
    // A command on the wire runs the reply timer. One that waits on a link that cannot carry
    // it (down, a connection or port that failed, a unit not yet identified) runs it too, so
    // the link comes round to its time-out and from there to the next attempt; one that
    // only waits for its share on a running link does not, or the silence of a wire that
    // carries nothing would be taken for the unit's.
    if (CommStatus_ == 1 || !LinkRuns(State_) || !CanWrite()) ORUNTimer_->setEnabled(true);
}

void cORUN::GiveSetting(int key, const QString& T) {
    // A new value of a setting past its quick tries goes at the schedule's next share, not
    // at the slow pace its older value kept: the unit is to get the newest the program holds.
    if (Image_.At(key).wanted != T) Image_.At(key).slowDue = 0;
    // The same value on the wire already is on its way: it is owed again only if its
    // exchange ends unacknowledged.
    if (CommStatus_ == 1 && OnWire_.key == key && Command_ == T) Image_.At(key).wanted = T;
    else Image_.Give(key, T);
}

bool cORUN::Owes(int key) const {
    if (LinkImage::IsPowers(key)) return PowersOwed(key == LinkImage::kPowers16 ? 0 : 1);
    return Image_.Owed(key);
}

SendKind cORUN::KindOfKey(int key) {
    // Zeros that stop an output the unit may drive go wherever a stop goes; any other power
    // command waits for a unit that was judged.
    if (LinkImage::IsPowers(key)) return PowersOff(SettingText(key)) && StopFirst(key) ? SendKind::Zeros : SendKind::Power;
    // A stop's relay word (by what made it, cORUN_State.cpp) goes to an identified unit
    // wherever a stop's zeros go: it closes what the stop closes.
    if (key == LinkImage::kRelays)
        return StopsRelays(Image_.At(key).wanted) && Version_ > 0 && State_ != LinkState::Down ? SendKind::Zeros : SendKind::Setting;
    if (key >= LinkImage::kPeriod && key < LinkImage::kFilter) return SendKind::Period;
    return SendKind::Setting;
}

bool cORUN::StopFirst(int key) const {
    // A relay word the unit left unacknowledged through its quick tries is no longer hurried:
    // it is named and goes at the slow pace, and the questions keep their turns.
    if (key == LinkImage::kRelays)
        return Image_.Owed(key) && StopsRelays(Image_.At(key).wanted) && Image_.At(key).tries < OrunTiming::OwedFastTries;
    if (!LinkImage::IsPowers(key) || !PowersOwed(key == LinkImage::kPowers16 ? 0 : 1)) return false;
    // Some output the program stopped may still be driven by the unit.
    const int first = key == LinkImage::kPowers16 ? 0 : 6, last = key == LinkImage::kPowers16 ? 5 : 7;
    for (int o = first; o <= last; ++o)
        if (!IsPower(o, Requested_(o)) && IsPower(o, std::max(DrivenPercent(o, HeldCode_(o)), MayHold_(o)))) return true;
    return false;
}

QString cORUN::SettingText(int key) {
    if (key == LinkImage::kPowers16 || key == LinkImage::kPowers78) {
        const int64_t now = LineMs();
        const bool k = key == LinkImage::kPowers16;
        QString t = k ? QStringLiteral("K") : QStringLiteral("W");
        for (int o = k ? 0 : 6; o <= (k ? 5 : 7); ++o) {
            if (o != (k ? 0 : 6)) t += QLatin1Char(',');
            t += vb::CStr(static_cast<int>(CodeNow(o, now)));
        }
        return t;
    }
    return Image_.At(key).wanted;
}

cORUN::Choice cORUN::Choose() {
    Choice c;
    if (!Enabled_) return c;
    const bool identify = Image_.identify && !Terminating() && LinkAllows(State_, SendKind::Identify);
    bool askWaiting = false;
    for (int ask = 0; ask < LinkImage::kAsks; ++ask) askWaiting = askWaiting || Image_.Asked(ask);
    // A stop's zeros and relay word go ahead of the line once per round of the poll's
    // questions or of the identification (every time when neither waits), until the unit
    // took them: a unit taken for gone is asked who it is between them, never instead.
    if (!Terminating()) {
        for (const int key : {LinkImage::kPowers16, LinkImage::kPowers78, LinkImage::kRelays}) {
            if (!StopFirst(key) || !LinkAllows(State_, KindOfKey(key))) continue;
            if ((askWaiting || identify) && FirstRound_(key) == Round_) continue;
            c.text = SettingText(key);
            c.from.key = key;
            c.from.first = true;
            return c;
        }
    }
    // The identification goes before anything else: what the unit holds is judged from it.
    if (identify) {
        c.text = QStringLiteral("@");
        c.from.ask = -1;
        return c;
    }
    // The exit's stop, until the unit took all of it (cORUN_LastStop.cpp).
    if (Terminating()) return ChooseStop();
    const int64_t now = LineMs();
    const int64_t tick = TickMs();
    uint64_t best = UINT64_MAX;
    if (LinkAllows(State_, SendKind::Question)) {
        for (int ask = 0; ask < LinkImage::kAsks; ++ask) {
            if (!Image_.Asked(ask) || Image_.AskPlace(ask) >= best) continue;
            best = Image_.AskPlace(ask);
            c.text = LinkImage::AskText(ask);
            c.from = WireSource{};
            c.from.ask = ask;
        }
    }
    const bool shareLeft = OwedThisRound_ < OrunTiming::OwedPerRound && now >= OwedQuietUntil_;
    for (int key = 0; key < LinkImage::kSettings; ++key) {
        LinkImage::Setting& s = Image_.At(key);
        if (!s.waiting || s.place >= best) continue;
        if (!LinkAllows(State_, KindOfKey(key))) continue;
        const bool owed = Owes(key);
        const bool powers = LinkImage::IsPowers(key);
        if (!owed) {
            // Given again as the unit acknowledged it: on a slow or spoiled line such a
            // repeat yields its turn to the questions and to real changes.
            if (SlowLink_ || LineSpoiled()) s.waiting = false;
            if (!s.waiting) continue;
        }
        if (owed && s.tries > 0) {
            // The unit left it unacknowledged already: it keeps its share of the wire and,
            // past its quick tries, its slow pace, whatever value it now carries.
            if (!shareLeft) continue;
            if (!powers && s.tries >= OrunTiming::OwedFastTries && tick < s.slowDue) continue;
        }
        if (powers && owed) {
            // A rise held by its limit goes on in steps at the poll's pace; any other change
            // (a fall, a power the program set within the limit) goes at once.
            const int slot = key == LinkImage::kPowers16 ? 0 : 1;
            const int64_t at = LineMs();
            bool stepsOnly = true;
            for (int o = slot == 0 ? 0 : 6; o <= (slot == 0 ? 5 : 7); ++o)
                stepsOnly = stepsOnly && HeldKnown_(o) && (Climbing(o) || CodeNow(o, at) == SentCode_(o));
            if (stepsOnly && now - PowerSentAt_[slot] < OrunTiming::ClimbStepMs) continue;
        }
        // What switches something on asks the exit's rule again, as when it was given.
        if (key >= LinkImage::kEmission && !s.wanted.endsWith(QLatin1String(";0")) &&
            !ExitRule::Allows(ExitRule::Act::Emission, Terminating()))
            continue;
        if (key == LinkImage::kHand && !s.wanted.startsWith(QLatin1String("U0,")) &&
            !ExitRule::Allows(ExitRule::Act::HandControl, Terminating()))
            continue;
        best = s.place;
        c.text = SettingText(key);
        c.from = WireSource{};
        c.from.key = key;
        c.from.repeat = owed && s.tries > 0;
    }
    if (Image_.HasOnce() && Image_.FirstOncePlace() < best && LinkAllows(State_, SendKind::Setting)) {
        c.text = Image_.FirstOnce();
        c.from = WireSource{};
        c.from.once = true;
    }
    return c;
}

void cORUN::Pump() {
    // Putting a command on the wire raises its event, whose handlers may give more (and run
    // events): the wire is taken before the event, so whatever they give waits in the image
    // and goes next, and no flag can be left set by a handler that never returns.
    // Whatever is owed waits: at the end of its line unless it waits already.
    if (!Terminating()) {
        for (int key = 0; key < LinkImage::kSettings; ++key) {
            if (CommStatus_ == 1 && OnWire_.key == key) continue;
            if (!Image_.At(key).waiting && Owes(key)) Image_.Wait(key);
        }
    }
    // A stop's zeros wait for no question: one on the wire is given up for them the first
    // time they go (the poll asks it again, and its late reply answers nothing in flight),
    // so on a slow unit the stop is not left behind a round of questions.
    for (const int key : {LinkImage::kPowers16, LinkImage::kPowers78}) {
        if (!StopFirst(key)) {
            FirstRound_(key) = UINT64_MAX;
            continue;
        }
        if (CommStatus_ == 1 && OnWire_.ask >= 0 && Exchange_.Open() && FirstRound_(key) == UINT64_MAX &&
            LinkAllows(State_, KindOfKey(key))) {
            AskTimer_->setEnabled(false);
            EndExchange(OrunExchange::Outcome::Abandoned);
            CommStatus_ = 0;
        }
    }
    while (Enabled_ && CommStatus_ != 1) {
        const Choice c = Choose();
        if (c.text.isEmpty()) break;
        if (c.text == QLatin1String("@")) Image_.identify = false;
        else if (c.from.ask >= 0) Image_.Unask(c.from.ask);
        else if (c.from.once) Image_.TakeOnce();
        else if (c.from.key >= 0) Image_.At(c.from.key).waiting = false;
        if (c.from.first) FirstRound_(c.from.key) = Round_;
        OnWire_ = c.from;
        PutOnWire(c.text, false);
    }
    // Something waits for its share or its slow pace with nothing on the wire to wake the
    // schedule when it falls due: a look is taken shortly.
    if (Enabled_ && CommStatus_ != 1 && AnythingWaiting() && !DueTimer_->Enabled()) DueTimer_->setEnabled(true);
}

bool cORUN::AnythingWaiting() const {
    if (Image_.identify && !Terminating()) return true;
    if (Terminating()) return StopWaiting();
    for (int ask = 0; ask < LinkImage::kAsks; ++ask)
        if (Image_.Asked(ask)) return true;
    for (int key = 0; key < LinkImage::kSettings; ++key)
        if (Image_.At(key).waiting || Owes(key)) return true;
    return Image_.HasOnce();
}

bool cORUN::Front(QString& varData) {
    varData = Choose().text;
    return !varData.isEmpty();
}

QString cORUN::AskAgainText(bool garbled) {
    // A garbled reading is asked for in its repeat form, so no reading is taken twice.
    if (OnWire_.ask == LinkImage::kReading) return garbled ? QStringLiteral("g") : Command_;
    if (OnWire_.key < 0) return Command_;
    // The newest value of the setting, the powers formed anew: the unit never gets an older
    // value after a newer one.
    if (!Owes(OnWire_.key) && !Image_.At(OnWire_.key).waiting) return Command_;
    return SettingText(OnWire_.key);
}

void cORUN::Settle(OrunExchange::Outcome outcome) {
    const WireSource from = OnWire_;
    OnWire_ = WireSource{};
    const bool lost = outcome == OrunExchange::Outcome::Lost || outcome == OrunExchange::Outcome::TimedOut;
    if (!lost) return;
    const QString command = Exchange_.Command();
    if (command == QLatin1String("@")) {
        // Asked until answered: nothing the unit holds can be judged before.
        if (!Terminating()) Image_.identify = true;
        return;
    }
    if (from.key >= 0) {
        if (outcome == OrunExchange::Outcome::Lost && Exchange_.LastSends() > 0) NoteUnacknowledged(from.key);
        return;
    }
    if (Terminating() || command == OnceAgain_) return;
    // The rest is asked again once, behind what waits (the poll asks its questions anew).
    if (from.ask == LinkImage::kChannels) {
        OnceAgain_ = command;
        Image_.AskFor(LinkImage::kChannels);
    } else if (from.once) {
        OnceAgain_ = command;
        Image_.Once(command);
    }
}

