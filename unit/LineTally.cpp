#include "unit/LineTally.h"

#include <algorithm>

void LineTally::Sent(bool counted, int64_t now) {
    ++sends_;
    if (firstSendAt_ == INT64_MIN) firstSendAt_ = now;
    if (counted && unansweredFrom_ < 0) {
        // The first send that judges the line it has yet to carry anything after: a silence,
        // should one follow, runs from here (a setting's sends, which a unit may take and
        // never answer, begin none). Whether the line was at work is told by what came before.
        unansweredFrom_ = now;
        unansweredAfterWork_ = count_ > 0 && AtWorkUpTo(count_ - 1);
    }
    uint64_t number = UINT64_MAX;
    if (counted) {
        number = count_++;
        At(number) = Send{now};
    }
    if (pendingCount_ == kPending) {
        // The oldest unanswered send is lost for good.
        std::copy(pending_ + 1, pending_ + kPending, pending_);
        --pendingCount_;
    }
    pending_[pendingCount_++] = number;
}

void LineTally::Frame(const QString& text, bool wrong, int64_t now) {
    // The same frame again before anything was sent: the line doubled it.
    const bool copy = sends_ == lastFrameSends_ && text == lastFrame_;
    lastFrameSends_ = sends_;
    lastFrame_ = text;
    if (copy) return;
    // The line carried nothing after a send for longer than a silence: that time is the
    // silence's, judged as time, and the sends that went into it are not a share of sends
    // the line loses.
    if (unansweredFrom_ >= 0 && now - unansweredFrom_ > silenceMs_) {
        for (uint64_t n = count_; n-- > 0 && count_ - n <= kKept;) {
            Send& s = At(n);
            if (s.at < unansweredFrom_) break;
            if (!s.heard) s.silence = true;
        }
        spells_[spellCount_++ % kSpellsKept] = Spell{unansweredFrom_, now, unansweredAfterWork_};
    }
    unansweredFrom_ = -1;
    lastFrameAt_ = now;
    if (pendingCount_ == 0) return;
    // Replies come in order, so a frame answers the newest send unless a later one came for
    // it already: then it is an older send's, come late.
    const uint64_t number = pending_[--pendingCount_];
    if (number == UINT64_MAX || count_ - number > kKept) return;
    Send& s = At(number);
    s.heard = true;
    s.silence = false;
    s.wrong = wrong;
}

void LineTally::Forget() {
    // What went over the old transport is answered by nothing any more; a silence that began
    // on it goes on until the line carries something again.
    pendingCount_ = 0;
    lastFrameSends_ = UINT64_MAX;
    lastFrame_.clear();
}

bool LineTally::SilentNow(int64_t now, Spell& spell) const {
    if (unansweredFrom_ < 0 || now - unansweredFrom_ <= silenceMs_) return false;
    spell = Spell{unansweredFrom_, now, unansweredAfterWork_};
    return true;
}

namespace {
// The shares of a count of sends, heard and wrong among them.
void Shares(LineTally::Share& share, double heard, double wrong, double judgedHeard) {
    if (share.sent > 0.0) {
        share.lost = std::clamp(1.0 - heard / share.sent, 0.0, 1.0);
        share.wrong = std::clamp(wrong / share.sent, 0.0, 1.0);
    }
    if (share.judgedSent > 0.0) share.judgedLost = std::clamp(1.0 - judgedHeard / share.judgedSent, 0.0, 1.0);
}
}  // namespace

bool LineTally::AtWorkUpTo(uint64_t n) const {
    int sends = 0, heard = 0;
    for (uint64_t m = n + 1; m-- > 0 && count_ - m <= kKept && sends < 2 * kAtWorkAnswers; ++sends) heard += At(m).heard ? 1 : 0;
    return heard >= kAtWorkAnswers;
}

LineTally::Share LineTally::Over(int64_t spanMs, int64_t now, int leastSends, int64_t longestMs) const {
    const int64_t from = now - spanMs;
    const int64_t furthest = std::max(now - std::max(spanMs, longestMs), judgedFrom_);
    // The oldest and newest kept sends of the span the line answered bound it: what went
    // after the last answer is on its way, or in a silence going on. The sends of a silence
    // are its time's, not the share's.
    uint64_t first = count_, last = count_;
    int judged = 0;
    for (uint64_t n = count_; n-- > 0 && count_ - n <= kKept;) {
        const Send& s = At(n);
        if (s.at < furthest) break;
        if (last == count_) {
            if (!s.heard) continue;
            last = n;
        }
        if (s.at < from && judged >= leastSends) break;
        if (!s.silence) ++judged;
        if (s.heard) first = n;
    }
    Share share;
    if (first == count_) return share;
    const Spell quiet = Longest(At(first).at, At(last).at);
    double heard = 0.0, wrong = 0.0, judgedHeard = 0.0;
    for (uint64_t n = first; n <= last; ++n) {
        const Send& s = At(n);
        share.sent += 1.0;
        heard += s.heard ? 1.0 : 0.0;
        wrong += s.wrong ? 1.0 : 0.0;
        if (s.silence && s.at >= quiet.from && s.at < quiet.to) continue;
        share.judgedSent += 1.0;
        judgedHeard += s.heard ? 1.0 : 0.0;
    }
    share.spanMs = At(last).at - At(first).at;
    Shares(share, heard, wrong, judgedHeard);
    return share;
}

LineTally::Spell LineTally::Longest(int64_t from, int64_t to) const {
    Spell longest{0, 0, false};
    const uint64_t kept = std::min<uint64_t>(spellCount_, kSpellsKept);
    for (uint64_t k = 0; k < kept; ++k) {
        const Spell& spell = spells_[(spellCount_ - 1 - k) % kSpellsKept];
        if (!spell.afterWork || spell.to < from || spell.from > to) continue;
        if (spell.to - spell.from > longest.to - longest.from) longest = spell;
    }
    return longest;
}

LineTally::Share LineTally::Kept(int64_t now) const {
    Share share;
    double heard = 0.0, wrong = 0.0, judgedHeard = 0.0;
    int64_t oldest = now;
    // A silence going on: the sends since the line last carried anything are its own.
    Spell going;
    const bool silent = SilentNow(now, going);
    const Spell quiet = Longest(count_ > kKept ? At(count_ - kKept).at : INT64_MIN, now);
    for (uint64_t n = count_; n-- > 0 && count_ - n <= kKept;) {
        const Send& s = At(n);
        if (s.at < judgedFrom_) break;
        share.sent += 1.0;
        heard += s.heard ? 1.0 : 0.0;
        wrong += s.wrong ? 1.0 : 0.0;
        oldest = s.at;
        if ((s.silence && s.at >= quiet.from && s.at < quiet.to) || (silent && !s.heard && s.at >= going.from)) continue;
        share.judgedSent += 1.0;
        judgedHeard += s.heard ? 1.0 : 0.0;
    }
    if (share.judgedSent <= 0.0) return Share{};
    share.spanMs = now - oldest;
    Shares(share, heard, wrong, judgedHeard);
    return share;
}

LineTally::Time LineTally::DeadOver(int64_t spanMs, int64_t now, bool forgive) const {
    Time time;
    if (firstSendAt_ == INT64_MIN) return time;
    const int64_t from = std::max({now - spanMs, judgedFrom_, firstSendAt_});
    if (from >= now) return time;
    int64_t dead = 0, forgiven = 0;
    const auto take = [&](const Spell& spell) {
        const int64_t overlap = std::min(spell.to, now) - std::max(spell.from, from);
        if (overlap <= 0) return;
        dead += overlap;
        ++time.spells;
        if (forgive && spell.afterWork && overlap > forgiven) forgiven = overlap;
    };
    const uint64_t kept = std::min<uint64_t>(spellCount_, kSpellsKept);
    for (uint64_t k = 0; k < kept; ++k) take(spells_[(spellCount_ - 1 - k) % kSpellsKept]);
    Spell going;
    if (SilentNow(now, going)) take(going);
    if (forgiven > 0) --time.spells;
    time.spanMs = now - from - forgiven;
    time.deadMs = dead - forgiven;
    return time;
}

LineTally::Share LineTally::Throughout(int64_t spanMs, int64_t now, Time& time) const {
    time = DeadOver(spanMs, now, false);
    Share share;
    const int64_t from = std::max(now - spanMs, judgedFrom_);
    // Every send of the span up to the last one the line answered: what went after it is on
    // its way, or in a silence going on, which is the time's.
    uint64_t last = count_;
    for (uint64_t n = count_; n-- > 0 && count_ - n <= kKept;) {
        const Send& s = At(n);
        if (s.at < from) break;
        if (s.heard) {
            last = n;
            break;
        }
    }
    if (last == count_) return share;
    double heard = 0.0, wrong = 0.0;
    int64_t oldest = At(last).at;
    for (uint64_t n = last + 1; n-- > 0 && count_ - n <= kKept;) {
        const Send& s = At(n);
        if (s.at < from) break;
        share.sent += 1.0;
        heard += s.heard ? 1.0 : 0.0;
        wrong += s.wrong ? 1.0 : 0.0;
        oldest = s.at;
    }
    share.judgedSent = share.sent;
    share.spanMs = now - oldest;
    Shares(share, heard, wrong, heard);
    return share;
}
