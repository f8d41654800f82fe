// What the unit acknowledged of each setting, and what it leaves unacknowledged. A setting
// (unit/LinkImage.h) is owed while the value the program holds differs from the one the unit
// acknowledged; the schedule (cORUN_Chooser.cpp) sends it until its own answer comes. One
// the unit leaves unacknowledged through a few exchanges is named to the operator once, in
// the window's own words, and goes at a slow pace from then on, whatever values the program
// gives it meanwhile.
#include "unit/cORUN.h"

#include "platform/Clock.h"

#include <algorithm>

namespace {
// The channel a "B" command gives its period, 0-based; -1 none.
int PeriodChannel(const QString& T) {
    if (!T.startsWith(QLatin1Char('B'))) return -1;
    bool ok = false;
    const int ch = T.mid(1).section(QLatin1Char(','), 0, 0).toInt(&ok) - 1;
    return ok && ch >= 0 && ch <= 7 ? ch : -1;
}
}  // namespace

void cORUN::NoteSettingSent(const QString& T) {
    if (const int ch = PeriodChannel(T); ch >= 0) {
        PeriodsSent_(ch).Add(PeriodField(T));
        PeriodGiven_(ch) = true;
        // Until the unit has taken it, and for the one reading after that, the readings may
        // still report the old period.
        PeriodSettle_(ch) = kSettleReadings;
    }
    // Until its reply comes the unit holds either value: what it acknowledged before is no
    // longer known to be what it holds.
    const int key = LinkImage::KeyOf(T, OutputCode::PmtCalThreshold);
    if (key < 0) return;
    LinkImage::Setting& s = Image_.At(key);
    if (s.unansweredSince < 0) s.unansweredSince = LineMs();
    if (LinkImage::IsPowers(key)) return;
    if (s.acked != T) s.acked.clear();
}

void cORUN::NoteAcknowledged() {
    // Called with the good reply to Command_ in hand.
    const int key = LinkImage::KeyOf(Command_, OutputCode::PmtCalThreshold);
    if (Command_ == OnceAgain_) OnceAgain_.clear();
    if (key < 0) return;
    LinkImage::Setting& s = Image_.At(key);
    s.tries = 0;
    s.unansweredSince = -1;
    s.named = false;
    s.wrong = false;
    if (!LinkImage::IsPowers(key)) s.acked = Command_;
    // A channel's period taken: one more reading may have been measured at the old one.
    if (const int ch = PeriodChannel(Command_); ch >= 0) {
        PeriodSettle_(ch) = std::min(PeriodSettle_(ch), 1);
        PeriodBefore_(ch) = PeriodTaken_(ch);
        PeriodsSent_(ch).Clear();
        PeriodTaken_(ch) = PeriodField(Command_);
    }
}

int32_t cORUN::PeriodField(const QString& T) const {
    // The readings report half the period in ms; the unit keeps the command's value times
    // two (firmware before 2.00) or three.
    if (!T.startsWith(QLatin1Char('B'))) return -1;
    bool ok = false;
    const int value = T.mid(1).section(QLatin1Char(','), 1, 1).toInt(&ok);
    if (!ok || value <= 0 || value > 100000) return -1;
    return Version_ < 200 ? value : value * 3 / 2;
}

void cORUN::NoteLateAnswer(const QString& paid) {
    // The setting whose send the late answer paid (any of its letter when that is no longer
    // known) was left unanswered for the answer's slowness, not by a unit that never answers
    // it: it is not named while such answers come. Its tries stand: a value whose exchange
    // ended before its answer came keeps its share of the wire like any other owed, or a
    // value given again and again would hold the wire for a late answer at every turn.
    if (paid.isEmpty()) return;
    const int paidKey = paid.size() > 1 ? LinkImage::KeyOf(paid, OutputCode::PmtCalThreshold) : -1;
    const int64_t now = LineMs();
    for (int key = 0; key < LinkImage::kSettings; ++key) {
        LinkImage::Setting& s = Image_.At(key);
        if (LinkImage::IsPowers(key) || (paidKey >= 0 ? key != paidKey : !s.wanted.startsWith(paid.at(0)))) continue;
        s.unansweredSince = -1;
        LateAnswerAt_[key] = now;
    }
}

void cORUN::NoteUnacknowledged(int key) {
    LinkImage::Setting& s = Image_.At(key);
    ++s.tries;
    if (s.named || s.tries < OrunTiming::OwedFastTries || !Owes(key)) return;
    // Named only once the unit has left it unanswered for a while as it answers its
    // questions: a line that loses a reply now and then leaves a few exchanges of it
    // unanswered in a row, and a unit that answers it, if late, is slow, not deaf to it.
    if (s.unansweredSince < 0 || LineMs() - s.unansweredSince < OrunTiming::UnansweredNamedMs) return;
    if (LateAnswerAt_[key] != 0 && LineMs() - LateAnswerAt_[key] < OrunTiming::OwedSlowMs) return;
    s.named = true;
    emit SettingUnanswered(SettingName(s.wanted), s.wanted, s.wrong);
}

QString cORUN::SettingName(const QString& T) {
    // As the window numbers them: channels 1..8, the sensors in the order the sensor panel
    // shows them (the unit's sensor 1 is "Sensor 1", 2 "Gas 1", 3 "Sensor 2", 4 "Gas 2").
    static const char* const kSensors[] = {"Sensor 1", "Gas 1", "Sensor 2", "Gas 2"};
    const int key = LinkImage::KeyOf(T, OutputCode::PmtCalThreshold);
    if (key == LinkImage::kPowers16) return QStringLiteral("the powers of outputs 1-6");
    if (key == LinkImage::kPowers78) return QStringLiteral("the powers of outputs 7-8");
    if (key == LinkImage::kRelays) return QStringLiteral("the relay word");
    if (key == LinkImage::kSetPoints) return QStringLiteral("the emission set points");
    if (key == LinkImage::kHand) return QStringLiteral("the hand control's output");
    if (key >= LinkImage::kVolts && key < LinkImage::kPeriod)
        return QStringLiteral("the detector volts of Channel %1").arg(key - LinkImage::kVolts + 1);
    if (key >= LinkImage::kPeriod && key < LinkImage::kFilter)
        return QStringLiteral("the measurement period of Channel %1").arg(key - LinkImage::kPeriod + 1);
    if (key >= LinkImage::kFilter && key < LinkImage::kEmission)
        return QStringLiteral("filter %1").arg(key - LinkImage::kFilter + 1);
    if (key >= LinkImage::kEmission && key < LinkImage::kSettings)
        return QStringLiteral("the emission of %1").arg(QLatin1String(kSensors[key - LinkImage::kEmission]));
    return T;
}
