#pragma once
// The account of what the line did with the link's sends, the one the loss rule acts on
// and the operator is told: over about the last kWindow sends, the share that no frame at
// all followed (lost on the line), and the share answered under another command's letter.
//
// It counts frames against sends, not exchanges' outcomes: an answer that the link could
// not credit to the exchange on the wire (a reply late past the next command, one taken for
// a reply an earlier send still owed) is still an answer the line carried, so a line that
// loses 15 % of its replies reads 15 %, however the link asks again. A frame answers the
// newest send still unanswered, and one of the few older ones when it comes late; a copy
// of the frame just taken, come before anything was sent again, is the line repeating
// itself and answers nothing. A garbled or cut frame was carried, if spoiled.
//
// A send the caller does not count (a repeat of a setting the unit already left
// unanswered) takes no part either way: a unit that takes a setting and never answers it
// is named as such, not taken for a line that loses its replies.
#include <QString>
#include <cstdint>

class LineTally {
public:
    static constexpr double kWindow = 300.0;

    // A command went on the wire; counted tells whether it takes part in the shares.
    void Sent(bool counted);
    // A frame came. wrong: a sound frame under the letter of no command in flight or owed.
    // text: the frame's text, to know a copy of the last one.
    void Frame(const QString& text, bool wrong);
    // Nothing sent before can be answered any more (a new transport).
    void Forget();

    double LostShare() const;
    double WrongShare() const;
    // Weight of the sends counted: the shares mean something once it is a good part of the
    // window.
    double Weight() const { return sent_; }

private:
    static constexpr int kPending = 4;  // the unanswered sends a late frame may still answer

    double sent_ = 0.0;
    double heard_ = 0.0;
    double wrong_ = 0.0;
    // The unanswered sends, newest last: whether each counts.
    bool pending_[kPending] = {};
    int pendingCount_ = 0;
    uint64_t sends_ = 0;
    uint64_t lastFrameSends_ = UINT64_MAX;  // sends_ when the last frame came
    QString lastFrame_;
};
