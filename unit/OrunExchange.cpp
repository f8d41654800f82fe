#include "unit/OrunExchange.h"

#include <algorithm>
#include <cmath>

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
    eaten_ = 0;
    if (written) ++silentSends_;
}

void OrunExchange::Retry(int64_t now, bool written) {
    if (!open_) return;
    ++retries_;
    lastSent_ = now;
    if (written) {
        written_ = true;
        ++sends_;
        ++silentSends_;
    }
}

void OrunExchange::AnsweredUnread() {
    silentSends_ = 0;
    if (open_ && sends_ > 0) --sends_;
}

OrunExchange::Verdict OrunExchange::Judge(QStringView reply, uint64_t arrivalSeq, int64_t now) {
    ExpireOwed(now);
    silentSends_ = 0;
    const QChar kind = KindAnswered(reply);
    const bool answers = open_ && arrivalSeq > seq_ && Answers(reply);
    // A reply the unit still owes an earlier exchange of this kind comes before the answer
    // to this one; when the two commands differ it cannot stand for this one's answer.
    for (Owed& o : owed_) {
        if (o.count <= 0 || o.kind != kind) continue;
        --o.count;
        if (answers && o.command == command_) return Verdict::Answers;
        // The answer to an exchange's last send, come after the exchange ended, tells the
        // unit's pace (the first answer was to an earlier send); only one that cannot be
        // the open exchange's own does.
        if (!answers) pace_ = std::max(pace_, static_cast<double>(now - o.lastSent));
        if (answers) ++eaten_;
        ++staleDropped_;
        return Verdict::Stale;
    }
    if (answers) return Verdict::Answers;
    ++staleDropped_;
    return Verdict::Stale;
}

void OrunExchange::End(Outcome outcome, int64_t now) {
    if (!open_) return;
    open_ = false;
    // A reply taken for an earlier exchange's debt may have been this one's own answer:
    // its send is owed no more, so a debt that was never to be paid does not pass from
    // one exchange to the next.
    int owed = sends_ - eaten_;
    if (outcome == Outcome::Answered) {
        silentSends_ = 0;
        --owed;
        const double took = static_cast<double>(now - lastSent_);
        pace_ = pace_ <= 0.0 ? took : 0.8 * pace_ + 0.2 * std::min(took, kPaceSampleCeilingMs);
        if (paceSamples_ < kPaceAfterReplies) ++paceSamples_;
    }
    Owe(owed, now);
}

void OrunExchange::ForgetOwed() {
    for (Owed& o : owed_) o.count = 0;
    silentSends_ = 0;
}

int64_t OrunExchange::Due(int floorMs, int ceilingMs, double backoff) const {
    if (!open_ || !PaceKnown()) return -1;
    double ms = std::clamp(3.0 * pace_ + 50.0, double(floorMs), double(ceilingMs));
    ms = std::min(ms * std::pow(backoff, std::max(retries_, silentSends_ - 1)), double(ceilingMs));
    return lastSent_ + static_cast<int64_t>(ms);
}

int64_t OrunExchange::AskSpan(int floorMs, int ceilingMs, double backoff) const {
    if (!PaceKnown()) return -1;
    const double first = std::clamp(3.0 * pace_ + 50.0, double(floorMs), double(ceilingMs));
    double span = 0.0;
    for (int k = 0; k <= kMaxRetries; ++k) span += std::min(first * std::pow(backoff, k), double(ceilingMs));
    return static_cast<int64_t>(span);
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
        // Every slot holds a debt: the one due to lapse first gives way.
        slot = std::min_element(std::begin(owed_), std::end(owed_), [](const Owed& a, const Owed& b) { return a.until < b.until; });
        slot->count = 0;
    }
    if (slot->count <= 0) {
        slot->kind = kind;
        slot->command = command_;
        slot->lastSent = 0;
    }
    slot->lastSent = std::max(slot->lastSent, lastSent_);
    slot->count = std::min(slot->count + count, kMaxRetries + 1);
    slot->until = until;
}

void OrunExchange::ExpireOwed(int64_t now) {
    for (Owed& o : owed_)
        if (o.count > 0 && now >= o.until) o.count = 0;
}
