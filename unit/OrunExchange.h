#pragma once
// One exchange with the unit at a time, as a fieldbus master keeps it: the command on the
// wire, when it was first sent, one count of the times it went out again (a reply that came
// garbled, cut short or not at all), one deadline taken from the one measured pace, and the
// replies the unit may still owe for earlier exchanges.
//
// The protocol carries no sequence number, so a reply is matched to its command by what it
// can show: it must have arrived after the command went out, start with the letter (and for
// a few commands the content) that answers that command, and not be a reply the unit still
// owes an earlier exchange of the same letter but another text. Anything else is a
// duplicate or the late answer to an exchange already answered or given up: it is counted
// and dropped here, and never taken as the answer to another command.
//
// Each exchange ends with one outcome: answered, lost (its retries ran out while the line
// carried other bytes), or timed out (the unit stayed silent for the reply time-out).
#include <QString>
#include <QStringView>
#include <cstdint>

class OrunExchange {
public:
    // Abandoned: given up on purpose for a more urgent command (a stop's zero powers, a
    // power held back), which says nothing of the line.
    enum class Outcome { Answered, Lost, TimedOut, Abandoned };
    // Answers: the reply answers the open exchange. Unsure: it answers the open exchange's
    // letter, but the unit still owes a reply of that letter to an earlier command of
    // another text (another value of a setting): it may be either's, and acknowledges
    // neither. Wrong: a sound reply, after the open exchange was sent, under a letter that
    // answers neither it nor anything the unit still owes. Stale: anything else (a
    // duplicate, a reply owed for an earlier exchange, one come before the command).
    enum class Verdict { Answers, Unsure, Wrong, Stale };

    // The letters of the commands that set a value of the unit (powers, relay word,
    // emission set points, hand control, a detector's volts, a channel's period, a filter,
    // a sensor's emission): their reply carries only the letter and stands for any value
    // the command of that letter set, so a debt of another value stays until it is paid,
    // however long.
    static constexpr char16_t kSettingLetters[] = u"KWNVUHBOS";
    static bool LetterOnly(QChar kind);

    // How often one exchange goes out again before it is given up as lost.
    static constexpr int kMaxRetries = 3;
    // The pace is judged by only once this many replies measured it.
    static constexpr int kPaceAfterReplies = 16;
    // Until the pace is known a reply is asked for again after kUnmeasuredAskMs at the
    // soonest: a reply lost at start-up costs a moment, not a reply time-out.
    static constexpr int kUnmeasuredAskMs = 200;
    // Each further ask of an exchange waits longer, at most this many backoff steps.
    static constexpr int kMaxBackoffSteps = 3;
    // A reply owed for an earlier exchange is expected no longer than the slowest ask
    // after it, and twice the unit's pace on top.
    static constexpr int kOwedFloorMs = 500;
    static constexpr int kOwedCeilingMs = 5000;

    // A new exchange: the command went out (or was meant to: written is false when no
    // transport took it) as the seq-th exchange.
    void Begin(const QString& command, uint64_t seq, int64_t now, bool written);
    // The command of the open exchange went out again.
    void Retry(int64_t now, bool written);
    // A frame came for the open exchange that could not be read (garbled, cut): the unit
    // answered one of its sends, so that send owes nothing any more.
    void AnsweredUnread();
    // A frame whose first byte came when arrivalSeq exchanges had begun (Judge calls it).
    void FrameArrived(uint64_t arrivalSeq);
    bool Open() const { return open_; }
    const QString& Command() const { return command_; }
    int Retries() const { return retries_; }
    bool RetriesLeft() const { return retries_ < kMaxRetries; }
    // The open exchange has not reached the wire yet (no transport took it).
    bool Unwritten() const { return open_ && !written_; }
    int64_t FirstSent() const { return firstSent_; }
    int64_t LastSent() const { return lastSent_; }

    // Whether a good reply answers the open exchange. arrivalSeq is the number of exchanges
    // begun when the reply's first byte arrived: a reply already on its way when the
    // command went out cannot answer it. A stale reply is counted and proves nothing: it
    // sets no pace and does not end a silence; only an exchange's outcome says anything of
    // the unit (but the answer to the last send of the exchange that ended last, come
    // before anything answered the next one, raises the pace to its age: the unit answers
    // in order, so it is slower than it seemed).
    Verdict Judge(QStringView reply, uint64_t arrivalSeq, int64_t now);
    // Ends the open exchange. An answered one measures the pace; any send of it that was
    // not answered leaves a reply the unit may still owe. A setting's exchange left
    // unanswered (counts false) says nothing of whether the unit is there: the settings a
    // unit takes without answering must not make it out of reach while it answers its
    // questions.
    void End(Outcome outcome, int64_t now, bool counts = true);

    // The unit's usual reply time (ms), as measured; 0 before the first.
    double Pace() const { return pace_; }
    bool PaceKnown() const { return paceSamples_ >= kPaceAfterReplies; }
    // A new transport: nothing sent over the old one can be answered any more.
    void ForgetOwed();

    // When the open exchange's reply is overdue on the line's clock, from its last send
    // and the pace (floorMs..ceilingMs, each retry backoff times later); -1 while the pace
    // is not known. While the unit stays silent the backoff runs on from one exchange to
    // the next, so a silence is asked into ever more slowly, not at the first ask's pace
    // for every command given up in turn.
    int64_t Due(int floorMs, int ceilingMs, double backoff) const;

    // Sends in a row, over one exchange or more, that the unit answered with nothing at all.
    int SilentSends() const { return silentSends_; }
    // When the first of those went out (whatever exchanges they were), -1 without any.
    int64_t SilentFrom() const { return silentSends_ > 0 ? silentFrom_ : -1; }
    // Exchanges in a row whose every send went unanswered (answered: 0).
    int LostInRow() const { return lostInRow_; }
    // The last ended exchange: its sends that reached a transport (0 when it was
    // abandoned), and how many of them the unit answered, readably or not.
    int LastSends() const { return lastSends_; }
    int LastHeard() const { return lastHeard_; }
    // How long one exchange is asked for at the measured pace, from its first send until
    // it is given up.
    int64_t AskSpan(int floorMs, int ceilingMs, double backoff) const;
    // How long the line may carry nothing after a send before that is a silence rather than
    // a reply or two lost: two asks at the measured pace and the answer to the second, and
    // slackMs for the moments the asks wait to go.
    int64_t SilenceSpan(int floorMs, int ceilingMs, double backoff, int slackMs) const;

    // The command whose debt the reply Judge took last paid: its text, only its letter when
    // what the debt was for is no longer kept, empty when it paid none.
    const QString& LastPaid() const { return lastPaid_; }

    // Replies dropped as stale since the program started.
    int StaleDropped() const { return staleDropped_; }

private:
    // The kind of command a command text is, and the kind a reply answers: its first
    // letter, the reading's repeat form as the reading, the identification as "@".
    static QChar Kind(QStringView command);
    static QChar KindAnswered(QStringView reply);
    // The wait from a send to the first ask again.
    double FirstAskMs(int floorMs, int ceilingMs) const;
    bool Answers(QStringView reply) const;
    void Owe(int count, int64_t now);
    void ExpireOwed(int64_t now);

    struct Owed {
        QChar kind;
        QString command;
        int count = 0;
        int64_t until = 0;
        int64_t lastSent = 0;  // the last send of the exchange that owes it
        uint64_t seq = 0;      // ... and its number
    };
    static constexpr int kOwedSlots = 8;
    Owed owed_[kOwedSlots];
    // Debts of a letter that no slot could keep, by letter: never dropped, but what they were
    // for is no longer known, so an answer of that letter may be theirs and acknowledges
    // nothing until they are paid.
    static constexpr int kLetters = 128;
    static constexpr int kMostUnkept = 1000;
    int unkept_[kLetters] = {};
    int& Unkept(QChar kind) { return unkept_[kind.unicode() < kLetters ? kind.unicode() : 0]; }

    QString lastPaid_;
    bool open_ = false;
    bool written_ = false;
    QString command_;
    uint64_t seq_ = 0;
    uint64_t lastEndedSeq_ = UINT64_MAX;
    int64_t firstSent_ = 0;
    int64_t lastSent_ = 0;
    int retries_ = 0;
    int silentSends_ = 0;  // sends since the unit last answered one
    int64_t silentFrom_ = 0;
    int sends_ = 0;        // sends that reached a transport and that nothing came after
    bool framed_ = false;  // a frame came after the last send
    int written_sends_ = 0;  // sends that reached a transport, answered or not
    int lostInRow_ = 0;
    int lastSends_ = 0;
    int lastHeard_ = 0;
    int heard_ = 0;  // sends of the open exchange answered unreadably
    double pace_ = 0.0;
    int paceSamples_ = 0;
    int staleDropped_ = 0;
};
