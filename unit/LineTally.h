#pragma once
// The account of what the line did with the link's sends, the one the loss rule acts on and
// the operator is told: per send, when it went, whether any frame at all followed it (the
// line carried its answer) and whether that frame came under another command's letter.
//
// It counts frames against sends, not exchanges' outcomes: an answer that the link could
// not credit to the exchange on the wire (a reply late past the next command, one taken for
// a reply an earlier send still owed) is still an answer the line carried, so a line that
// loses 15 % of its replies reads 15 %, however the link asks again. A frame answers the
// newest send still unanswered, and one of the few older ones when it comes late; a copy of
// the frame just taken, come before anything was sent again, is the line repeating itself
// and answers nothing. A garbled or cut frame was carried, if spoiled.
//
// A silence is no loss: the sends the line carried nothing after for longer than kSilenceMs
// are the silence's (a dead line, a unit out of reach), judged by the link's time-out and
// restart rules; and a span of time is judged from the first send of it the line answered.
// Over a span, one silence that followed a line at work is forgiven, the longest: a break
// after a sound stretch is the silence rules' to judge, while a line whose few answers come
// between silences, one after another, loses most of its replies.
//
// A send the caller does not count (a setting's: the unit may take one and never answer it)
// takes no part either way: a unit that takes a setting and never answers it is named as
// such, not taken for a line that loses its replies.
#include <QString>
#include <cstdint>

class LineTally {
public:
    static constexpr int kKept = 1000;         // the sends kept: the long share is theirs
    static constexpr int64_t kSilenceMs = 1000;

    struct Share {
        double sent = 0.0;    // sends counted over the span
        double lost = 0.0;    // share of them no frame followed
        double wrong = 0.0;   // share answered under another command's letter
        int64_t spanMs = 0;   // the time it spans, 0 when nothing was answered in it
        // What a rule judges: the sends of the span less those of a silence left out, and
        // the share of them lost.
        double judgedSent = 0.0;
        double judgedLost = 0.0;
    };
    // A line at work answered this many of its last sends, or more, of twice as many.
    static constexpr int kAtWorkAnswers = 6;

    // A command went on the wire at now (ms); counted tells whether it takes part.
    void Sent(bool counted, int64_t now);
    // A frame came at now. wrong: a sound frame under the letter of no command in flight or
    // owed. text: the frame's text, to know a copy of the last one.
    void Frame(const QString& text, bool wrong, int64_t now);
    // Nothing sent before can be answered any more (a new transport).
    void Forget();
    // Over the last spanMs up to now, from the first to the last send in it the line
    // answered, the longest silence between them left out when forgive. With leastSends, a
    // span holding fewer sends than that is taken further back, up to longestMs, until it
    // holds them: a line that loses most of its replies is asked slowly, and is judged over
    // its sends, not over a time too short to hold any.
    Share Over(int64_t spanMs, int64_t now, bool forgive = false, int leastSends = 0, int64_t longestMs = 0) const;
    // Over the last kKept sends, those of silences (one going on included) left out of what
    // is judged.
    Share Kept(int64_t now) const;
    // The line proved sound: what it did before from is no longer held against it.
    void JudgeFrom(int64_t from) { judgedFrom_ = from; }

private:
    static constexpr int kPending = 4;  // the unanswered sends a late frame may still answer

    struct Send {
        int64_t at = 0;
        bool heard = false;
        bool wrong = false;
        bool silence = false;
    };
    // The line was at work up to send n.
    bool AtWorkUpTo(uint64_t n) const;
    Send& At(uint64_t n) { return kept_[n % kKept]; }
    const Send& At(uint64_t n) const { return kept_[n % kKept]; }

    Send kept_[kKept];
    uint64_t count_ = 0;  // counted sends so far; the kept ones are the last kKept
    // The unanswered sends, newest last: the number of each counted one, UINT64_MAX not.
    uint64_t pending_[kPending] = {};
    int pendingCount_ = 0;
    uint64_t sends_ = 0;
    uint64_t lastFrameSends_ = UINT64_MAX;  // sends_ when the last frame came
    QString lastFrame_;
    int64_t lastFrameAt_ = INT64_MIN;
    int64_t judgedFrom_ = INT64_MIN;
};
