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
// A silence is judged by its time, not by its sends: the link asks into a silence ever more
// slowly, so a line dead two seconds in three carries few sends into its dead spells and
// would read as one losing a fifth. A silence is a spell in which the line carried nothing
// after a send for longer than the caller's silence span (what the asks at the unit's pace
// take to tell a silence from a lost reply or two): its sends take no part in the share of
// sends, and its time is the dead time of the span it falls in. Over a span, one silence
// that followed a line at work is forgiven, the longest, its sends and its time alike: a
// break after a sound stretch is the silence rules' to judge (the reply time-out, a
// restart), while a line whose sound moments come between silences, one after another, is
// dead most of its time, and the sends of those silences are its losses too.
//
// A send the caller does not count (a setting's: the unit may take one and never answer it)
// takes no part either way: a unit that takes a setting and never answers it is named as
// such, not taken for a line that loses its replies.
#include <QString>
#include <cstdint>

class LineTally {
public:
    static constexpr int kKept = 1000;         // the sends kept: the long share is theirs
    static constexpr int64_t kSilenceMs = 1000;  // the shortest silence span
    static constexpr int kSpellsKept = 64;      // the silences kept: the time share is theirs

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

    // The time a span of the line was dead: its silences (a silence going on included), the
    // longest one that followed a line at work left out.
    struct Time {
        int64_t spanMs = 0;      // the time judged (the span, less the silence left out)
        int64_t deadMs = 0;      // ... of which the line was silent
        int spells = 0;          // silences counted
        double Dead() const { return spanMs > 0 ? static_cast<double>(deadMs) / static_cast<double>(spanMs) : 0.0; }
    };

    // What the line carries nothing after for longer than ms (at least kSilenceMs) is a
    // silence. The caller sets it from the unit's pace before each frame.
    void SetSilenceMs(int64_t ms) { silenceMs_ = ms < kSilenceMs ? kSilenceMs : ms; }
    int64_t SilenceMs() const { return silenceMs_; }

    // A command went on the wire at now (ms); counted tells whether it takes part.
    void Sent(bool counted, int64_t now);
    // A frame came at now. wrong: a sound frame under the letter of no command in flight or
    // owed. text: the frame's text, to know a copy of the last one.
    void Frame(const QString& text, bool wrong, int64_t now);
    // Nothing sent before can be answered any more (a new transport).
    void Forget();
    // Over the last spanMs up to now, from the first to the last send in it the line
    // answered, the sends of its longest silence after a line at work left out of what is
    // judged. With leastSends, a
    // span holding fewer judged sends than that is taken further back, up to longestMs, until
    // it holds them: a line that loses most of its replies is asked slowly, and is judged
    // over its sends, not over a time too short to hold any.
    Share Over(int64_t spanMs, int64_t now, int leastSends = 0, int64_t longestMs = 0) const;
    // Over the last kKept sends, those of the longest silence after a line at work and of
    // one going on left out of what is judged.
    Share Kept(int64_t now) const;
    // The line's dead time over the last spanMs up to now (from when it is judged, at
    // most), the longest silence left out when forgive and it followed a line at work.
    Time DeadOver(int64_t spanMs, int64_t now, bool forgive) const;
    // Over the whole of the last spanMs, time and sends alike: the sends that went in it,
    // answered or not (none left out for being before the first answer), and the time of
    // its silences, a silence going on and one begun before it included. What a line
    // proven sound again must show for the whole span.
    Share Throughout(int64_t spanMs, int64_t now, Time& time) const;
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

    struct Spell {
        int64_t from = 0, to = 0;
        bool afterWork = false;  // it followed a line at work
    };
    // The silence going on, if any: from the first send the line carried nothing after.
    bool SilentNow(int64_t now, Spell& spell) const;
    // The longest silence between from and to that followed a line at work (empty: none).
    Spell Longest(int64_t from, int64_t to) const;

    Send kept_[kKept];
    Spell spells_[kSpellsKept];
    uint64_t spellCount_ = 0;
    int64_t silenceMs_ = kSilenceMs;
    int64_t unansweredFrom_ = -1;  // the first send since the last frame, -1 none
    bool unansweredAfterWork_ = false;  // ... and the line was at work before it
    int64_t firstSendAt_ = INT64_MIN;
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
