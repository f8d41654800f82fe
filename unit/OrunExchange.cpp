#include "unit/OrunExchange.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {
// A reply slower than this says little more of the unit's usual pace.
constexpr double kPaceSampleCeilingMs = 2500.0;
}  // namespace

QChar OrunExchange::Kind(QStringView command) {
    if (command.isEmpty()) return {};
    switch (command.at(0).unicode()) {
    case 'g': return QLatin1Char('G');
    case '@': case 'A': case 'B': case 'C': case 'D': case 'F': case 'G': case 'H': case 'I':
    case 'K': case 'M': case 'N': case 'O': case 'S': case 'U': case 'V': case 'W': return command.at(0);
    default: return {};  // free text
    }
}

QChar OrunExchange::KindAnswered(QStringView reply) {
    if (reply.startsWith(u"ORUN")) return QLatin1Char('@');
    if (reply.isEmpty()) return {};
    if (reply.at(0) == u'g') return QLatin1Char('G');
    return reply.at(0);
}

bool OrunExchange::Answers(QStringView reply) const {
    const QChar kind = Kind(command_);
    if (kind.isNull()) return true;
    if (KindAnswered(reply) != kind) return false;
    if (kind == u'I') {
        // "I" and the channel asked for, or a bare "I" from a unit that has nothing to tell.
        const QStringView channel = QStringView(command_).mid(1);
        return reply.size() == 1 || (reply.mid(1).startsWith(channel) && reply.mid(1 + channel.size()).startsWith(u','));
    }
    return true;
}

void OrunExchange::Begin(const QString& command, uint64_t seq, int64_t now, bool written) {
    open_ = true;
    written_ = written;
    command_ = command;
    seq_ = seq;
    firstSent_ = lastSent_ = now;
    retries_ = 0;
    sends_ = written ? 1 : 0;
    framed_ = false;
    written_sends_ = sends_;
    heard_ = 0;
    if (written && silentSends_++ == 0) silentFrom_ = now;
}

void OrunExchange::Retry(int64_t now, bool written) {
    if (!open_) return;
    ++retries_;
    // Asked a third time with nothing at all come since it began: a reply an earlier
    // exchange of its kind still owed would have come by now (the unit answers in order),
    // so those sends went into a silence (a dead line, a silent unit), and what the unit
    // answers next is this exchange's.
    // A debt of another value of a setting stays: its answer, should it still come, must
    // not be taken for this value's.
    if (retries_ == 2 && sends_ == written_sends_ && written_sends_ > 0) {
        const QChar kind = Kind(command_);
        for (Owed& o : owed_)
            if (o.kind == kind && (o.command == command_ || !LetterOnly(kind))) o.count = 0;
    }
    lastSent_ = now;
    if (written) {
        written_ = true;
        ++sends_;
        framed_ = false;
        ++written_sends_;
        if (silentSends_++ == 0) silentFrom_ = now;
    }
}

void OrunExchange::FrameArrived(uint64_t arrivalSeq) {
    // Whatever the frame was (the answer, one spoiled on the line, another command's
    // letter, an earlier exchange's late reply), the unit sent something after the last
    // send: that send owes no reply any more. A debt counted for a send whose reply came
    // spoiled would take the answer to a later command for it.
    if (!open_ || arrivalSeq <= seq_ || framed_ || sends_ <= 0) return;
    framed_ = true;
    --sends_;
}

void OrunExchange::AnsweredUnread() {
    // The unit answered one of its sends, if unreadably: the unit is there.
    if (!open_) return;
    FrameArrived(seq_ + 1);
    ++heard_;
    silentSends_ = 0;
}

OrunExchange::Verdict OrunExchange::Judge(QStringView reply, uint64_t arrivalSeq, int64_t now) {
    ExpireOwed(now);
    lastPaid_.clear();
    FrameArrived(arrivalSeq);
    const QChar kind = KindAnswered(reply);
    const bool after = open_ && arrivalSeq > seq_;
    const bool answers = after && Answers(reply);
    // A reply the unit still owes an earlier exchange of this kind comes before the answer
    // to this one: one owed for the same text is the same answer, one owed for another text
    // may be what came.
    Owed* same = nullptr;
    Owed* other = nullptr;
    for (Owed& o : owed_) {
        if (o.count <= 0 || o.kind != kind) continue;
        Owed*& slot = open_ && o.command == command_ ? same : other;
        if (!slot) slot = &o;
    }
    // A debt of the letter that lost its slot may be what came: the answer is none of the
    // open exchange's to take.
    if (!other && !kind.isNull() && Unkept(kind) > 0) {
        --Unkept(kind);
        lastPaid_ = QString(kind);
        if (answers) return Verdict::Unsure;
        ++staleDropped_;
        return Verdict::Stale;
    }
    if (answers && !other) {
        if (same) --same->count;
        return Verdict::Answers;
    }
    Owed* paid = other ? other : same;
    if (paid) {
        --paid->count;
        lastPaid_ = paid->command;
        // The unit answers in order: the answer to the last send of the exchange that
        // ended last, come before anything answered the one after it, was that send's own
        // (the first answer was to an earlier send, or the exchange was given up too soon):
        // the unit is slower than it seemed, and its pace is at least that. Any other
        // reply that answers nothing on the wire (one held back past a later answer, a
        // duplicate, another command's letter) sets no pace, nor does one that may as well
        // be the open exchange's own answer (the same command asked again): on a line that
        // loses replies that is what it mostly is, and a pace taken from it would have the
        // link ask ever more slowly on the line that most needs asking.
        // A setting's late answer raises no pace: a unit may take its time over a value it
        // applies while it answers its questions at once, and a value waiting for such an
        // answer must hold the wire no longer than a question would.
        if (paid->seq == lastEndedSeq_ && !answers && !LetterOnly(paid->kind))
            pace_ = std::max(pace_, std::min(static_cast<double>(now - paid->lastSent), kPaceSampleCeilingMs));
        if (answers) return Verdict::Unsure;
    }
    ++staleDropped_;
    if (!paid && after && !kind.isNull() && kind != Kind(command_)) return Verdict::Wrong;
    return Verdict::Stale;
}

void OrunExchange::End(Outcome outcome, int64_t now, bool counts) {
    if (!open_) return;
    open_ = false;
    // The sends after which nothing at all came still owe their replies; one followed by
    // any frame (its answer, spoiled or not, or a reply taken for an earlier debt) owes
    // nothing, so a debt never to be paid does not pass from one exchange to the next.
    const int owed = sends_;
    // An exchange given up for a more urgent command was neither answered nor lost: its
    // sends are judged by nothing.
    const bool judged = outcome != Outcome::Abandoned;
    lastSends_ = judged ? written_sends_ : 0;
    lastHeard_ = std::min(written_sends_, heard_ + (outcome == Outcome::Answered ? 1 : 0));
    if (outcome == Outcome::Answered) {
        silentSends_ = 0;
        lostInRow_ = 0;
        const double took = std::min(static_cast<double>(now - lastSent_), kPaceSampleCeilingMs);
        pace_ = pace_ <= 0.0 ? took : 0.8 * pace_ + 0.2 * took;
        if (paceSamples_ < kPaceAfterReplies) ++paceSamples_;
    } else if (judged && counts && written_sends_ > 0 && heard_ == 0) {
        // Every send of it went unanswered: one more exchange the unit left in silence.
        ++lostInRow_;
    }
    lastEndedSeq_ = seq_;
    Owe(owed, now);
}

void OrunExchange::ForgetOwed() {
    for (Owed& o : owed_) o.count = 0;
    std::fill(std::begin(unkept_), std::end(unkept_), 0);
    silentSends_ = 0;
    lostInRow_ = 0;
}

double OrunExchange::FirstAskMs(int floorMs, int ceilingMs) const {
    // A few times the unit's own usual time; until its pace is known, not less than a
    // short fixed wait.
    const double measured = std::clamp(3.0 * pace_ + 50.0, double(floorMs), double(ceilingMs));
    return PaceKnown() ? measured : std::max(measured, double(kUnmeasuredAskMs));
}

int64_t OrunExchange::Due(int floorMs, int ceilingMs, double backoff) const {
    if (!open_) return -1;
    // Each further ask of the exchange waits longer (a unit that slowed down is given the
    // time to answer), but never more than kMaxBackoffSteps steps longer; the next exchange
    // starts at the unit's pace again: a line that loses most of its replies is asked often
    // enough to be judged in seconds, and a line that went dead for a while has its first
    // live moment caught. Before the unit's pace is known (at start-up) every ask waits the
    // same short while.
    const int steps = PaceKnown() ? std::min(retries_, kMaxBackoffSteps) : 0;
    const double ms = std::min(FirstAskMs(floorMs, ceilingMs) * std::pow(backoff, steps), double(ceilingMs));
    return lastSent_ + static_cast<int64_t>(ms);
}

int64_t OrunExchange::AskSpan(int floorMs, int ceilingMs, double backoff) const {
    const double first = FirstAskMs(floorMs, ceilingMs);
    double span = 0.0;
    for (int k = 0; k <= kMaxRetries; ++k) span += std::min(first * std::pow(backoff, k), double(ceilingMs));
    return static_cast<int64_t>(span);
}

int64_t OrunExchange::SilenceSpan(int floorMs, int ceilingMs, double backoff, int slackMs) const {
    const double first = FirstAskMs(floorMs, ceilingMs);
    return static_cast<int64_t>(first + std::min(first * backoff, double(ceilingMs)) + pace_) + slackMs;
}

void OrunExchange::Owe(int count, int64_t now) {
    const QChar kind = Kind(command_);
    if (count <= 0 || kind.isNull()) return;
    ExpireOwed(now);
    const int64_t until =
        now + std::clamp<int64_t>(static_cast<int64_t>(kPaceSampleCeilingMs + 2.0 * pace_), kOwedFloorMs, kOwedCeilingMs);
    Owed* slot = nullptr;
    for (Owed& o : owed_) {
        if (o.count > 0 && o.kind == kind && o.command == command_) {
            slot = &o;
            break;
        }
        if (!slot && o.count <= 0) slot = &o;
    }
    if (!slot) {
        // Every slot holds a debt. One that lapses with time (a question's) gives way first;
        // one of a setting's letter, which never lapses, is kept as a count of its letter.
        slot = std::min_element(std::begin(owed_), std::end(owed_), [](const Owed& a, const Owed& b) {
            const bool al = LetterOnly(a.kind), bl = LetterOnly(b.kind);
            return al != bl ? !al : a.until < b.until;
        });
        if (LetterOnly(slot->kind)) Unkept(slot->kind) = std::min(Unkept(slot->kind) + slot->count, kMostUnkept);
        slot->count = 0;
    }
    if (slot->count <= 0) {
        slot->kind = kind;
        slot->command = command_;
        slot->lastSent = 0;
    }
    slot->lastSent = std::max(slot->lastSent, lastSent_);
    slot->seq = seq_;
    slot->count = std::min(slot->count + count, kMaxRetries + 1);
    slot->until = until;
}

bool OrunExchange::LetterOnly(QChar kind) {
    return !kind.isNull() && std::u16string_view(kSettingLetters).find(kind.unicode()) != std::u16string_view::npos;
}

void OrunExchange::ExpireOwed(int64_t now) {
    for (Owed& o : owed_)
        if (o.count > 0 && now >= o.until && !LetterOnly(o.kind)) o.count = 0;
}
