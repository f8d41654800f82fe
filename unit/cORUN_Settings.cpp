// What the program holds of each setting of the unit beside what the unit acknowledged.
// A setting is one whole value a command sets (the relay word, the emission set points,
// one channel's detector volts, period or filter, one sensor's emission, the hand
// control). What the unit acknowledged lets a repeat of it yield its turn on a slow link;
// what the program gave and the unit has not acknowledged is owed, and is queued again at
// the end of an exchange until its own answer comes, however often the line loses it: a
// set point the line ate is never left with the station showing one value and the unit
// holding another. A repeat is no question of the poll: it goes a few times at the
// exchanges' pace, then once every few seconds, and only within its share of the wire
// (TakeNext), so a unit that takes a setting and never answers it cannot starve the poll.
// The powers have their own pace (FollowPowers) and are not owed here.
#include "unit/cORUN.h"

#include "unit/ExitRule.h"
#include "platform/Clock.h"

#include <algorithm>

// What a command sets on the unit, for the commands that set a whole value of it: the
// powers ("K", "W"), the relay word ("N"), the emission set points ("V"), the hand control
// ("U"), one channel's detector volts, period or filter ("H", "B", "O" and the channel),
// one sensor's emission ("S" and the sensor). Empty for every other command: the
// identification, the channel request, the calibration steps (their replies drive the
// calibration), a report asked for, free text.
QStringView cORUN::SetsWhat(const QString& T) {
    if (T.isEmpty() || !OrunExchange::LetterOnly(T.at(0))) return {};
    switch (T.at(0).unicode()) {
    case 'K':
    case 'W':
    case 'N':
    case 'V':
    case 'U': return QStringView(T).first(1);
    case 'H':
    case 'B':
    case 'O': {
        const qsizetype comma = T.indexOf(QLatin1Char(','));
        return comma > 1 ? QStringView(T).first(comma) : QStringView();
    }
    case 'S': {
        const qsizetype semicolon = T.indexOf(QLatin1Char(';'));
        return semicolon > 1 ? QStringView(T).first(semicolon) : QStringView();
    }
    default: return {};
    }
}

QString* cORUN::LastWaitingOfKind(const QString& T) {
    const QStringView what = SetsWhat(T);
    if (what.isEmpty()) return nullptr;
    QString* last = nullptr;
    Queue_.ForEachWaiting([&](QString& w) {
        if (SetsWhat(w) == what) last = &w;
    });
    return last;
}

void cORUN::DropWaitingOfKind(const QString& T) {
    if (!LastWaitingOfKind(T)) return;
    const QStringView what = SetsWhat(T);
    QStringList rest;
    QString w;
    while (QueueTake(w))
        if (SetsWhat(w) != what) rest << w;
    for (const QString& c : rest) QueuePut(c);
}

bool cORUN::RepeatsAcknowledged(const QString& T) const {
    // Only what the program gives again at its own pace (the powers every control tick,
    // the relay word and detector volts every few seconds, the emission and its set points
    // at every sensor reply) yields; a setting given once (a period, a filter) always goes.
    if (T.isEmpty() || !QStringView(u"KWNHVS").contains(T.at(0))) return false;
    const QStringView what = SetsWhat(T);
    if (what.isEmpty()) return false;
    const auto acked = Acked_.constFind(what.toString());
    if (acked == Acked_.constEnd() || *acked != T) return false;
    // A different value of the kind on its way needs T after it.
    if (CommStatus_ == 1 && SetsWhat(Command_) == what && Command_ != T) return false;
    bool other = false;
    Queue_.ForEachWaiting([&](const QString& w) { other = other || (SetsWhat(w) == what && w != T); });
    return !other;
}

void cORUN::NoteSettingSent(const QString& T) {
    if (T.startsWith(QLatin1Char('B'))) {
        bool chOk = false;
        const int ch = T.mid(1).section(QLatin1Char(','), 0, 0).toInt(&chOk) - 1;
        if (chOk && PeriodsSent_.inRange(ch)) PeriodsSent_(ch).Add(PeriodField(T));
    }
    // Until its reply comes the unit holds either value: what it acknowledged before is no
    // longer known to be what it holds, and a command giving that value again must go.
    const QStringView what = SetsWhat(T);
    if (what.isEmpty()) return;
    const auto acked = Acked_.find(what.toString());
    if (acked != Acked_.end() && *acked != T) Acked_.erase(acked);
}

void cORUN::NoteAcknowledged() {
    // Called with the good reply to Command_ in hand.
    const QStringView what = SetsWhat(Command_);
    if (what.isEmpty()) return;
    Acked_.insert(what.toString(), Command_);
    // Owed no more once its own value is answered: an older value of the setting answered
    // late leaves the newer one owed.
    if (const auto owed = Owed_.find(what.toString()); owed != Owed_.end() && *owed == Command_) {
        Owed_.erase(owed);
        OwedTrack_.remove(what.toString());
    }
    // A channel's period taken: one more reading may have been measured at the old one.
    if (Command_.startsWith(QLatin1Char('B'))) {
        bool chOk = false;
        const int ch = Command_.mid(1).section(QLatin1Char(','), 0, 0).toInt(&chOk) - 1;
        if (chOk && PeriodSettle_.inRange(ch)) {
            PeriodSettle_(ch) = std::min(PeriodSettle_(ch), 1);
            PeriodBefore_(ch) = PeriodTaken_(ch);
            PeriodsSent_(ch).Clear();
            PeriodTaken_(ch) = PeriodField(Command_);
        }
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

bool cORUN::Reconciled(const QString& T) {
    if (SetsWhat(T).isEmpty() || T.startsWith(QLatin1Char('K')) || T.startsWith(QLatin1Char('W'))) return false;
    // A detector's calibration value goes as "H" too, but is a one-time write the service
    // window reads back, not the volts the channel holds.
    if (T.startsWith(QLatin1Char('H'))) {
        bool ok = false;
        const int value = T.mid(T.indexOf(QLatin1Char(',')) + 1).toInt(&ok);
        return ok && value <= OutputCode::PmtCalThreshold;
    }
    return true;
}

void cORUN::NoteSettingGiven(const QString& T) {
    if (!Reconciled(T)) return;
    const QString what = SetsWhat(T).toString();
    // A new value starts its own account; the same value given again goes on with it.
    if (Owed_.value(what) != T) OwedTrack_.remove(what);
    Owed_.insert(what, T);
}

bool cORUN::OwedValue(const QString& T) const {
    if (T.isEmpty() || !Reconciled(T)) return false;
    const auto owed = Owed_.constFind(SetsWhat(T).toString());
    return owed != Owed_.constEnd() && *owed == T;
}

bool cORUN::OwedRepeat(const QString& T) const {
    return OwedValue(T) && OwedTrack_.value(SetsWhat(T).toString()).tries > 0;
}

bool cORUN::OwedLater(const QString& T) const {
    if (!OwedValue(T)) return false;
    const OwedTrack track = OwedTrack_.value(SetsWhat(T).toString());
    return track.tries >= OrunTiming::OwedFastTries && TickMs() < track.due;
}

void cORUN::NoteOwedSent(const QString& T, bool retry) {
    if (retry || !OwedValue(T)) return;
    OwedTrack& track = OwedTrack_[SetsWhat(T).toString()];
    ++track.tries;
    track.due = TickMs() + OrunTiming::OwedSlowMs;
    track.wrong = false;
}

void cORUN::NoteOwedAnswered(const QString& T) {
    if (!OwedValue(T)) return;
    const auto track = OwedTrack_.find(SetsWhat(T).toString());
    if (track != OwedTrack_.end() && track->tries > 0) --track->tries;
}

void cORUN::NoteOwedUnanswered(const QString& T) {
    if (!OwedValue(T)) return;
    const QString what = SetsWhat(T).toString();
    OwedTrack& track = OwedTrack_[what];
    if (track.named || track.tries < OrunTiming::OwedFastTries) return;
    track.named = true;
    emit SettingUnanswered(SettingName(T), T, track.wrong);
}

QString cORUN::SettingName(const QString& T) {
    const QString n = SetsWhat(T).mid(1).toString();
    switch (T.isEmpty() ? 0 : T.at(0).unicode()) {
    case 'N': return QStringLiteral("the relay word");
    case 'V': return QStringLiteral("the emission set points");
    case 'U': return QStringLiteral("the hand control's output");
    case 'H': return QStringLiteral("the detector volts of channel ") + n;
    case 'B': return QStringLiteral("the measurement period of channel ") + n;
    case 'O': return QStringLiteral("filter ") + n;
    case 'S': return QStringLiteral("the emission of sensor ") + n;
    default: return T;
    }
}

void cORUN::Reconcile() {
    // Nothing is owed to a unit that has not identified itself, nor at the end, when the
    // stop is all it is to get (and is sent until taken).
    if (Owed_.isEmpty() || !LinkAllows(State_, SendKind::Setting) || Terminating() || !Enabled_ || Version_ <= 0 || CommStatus_ == 2) return;
    const QStringView onWire = CommStatus_ == 1 ? SetsWhat(Command_) : QStringView();
    const int64_t now = TickMs();
    for (auto it = Owed_.cbegin(); it != Owed_.cend(); ++it) {
        const QString& T = it.value();
        if (!onWire.isEmpty() && onWire == it.key()) continue;
        if (LastWaitingOfKind(T) || !LinkAllows(State_, KindOf(T))) continue;
        // Past its quick repeats a setting goes once per slow period.
        if (const auto track = OwedTrack_.constFind(it.key());
            track != OwedTrack_.constEnd() && track->tries >= OrunTiming::OwedFastTries && now < track->due)
            continue;
        const QChar letter = T.at(0);
        // What switches something on asks the exit's rule again, as when it was given.
        if (letter == u'S' && !T.endsWith(QLatin1String(";0")) && !ExitRule::Allows(ExitRule::Act::Emission, Terminating())) continue;
        if (letter == u'U' && !T.startsWith(QLatin1String("U0,")) && !ExitRule::Allows(ExitRule::Act::HandControl, Terminating())) continue;
        QueuePut(T);
    }
}
