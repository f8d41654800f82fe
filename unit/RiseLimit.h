#pragma once
// The one limit where an output's powers meet the wire: it rises at the unit no faster than
// its rate, from the lowest power the unit may hold, at the pace powers reach the unit; a fall
// is never held back.
//
// The unit holds the power it acknowledged or one sent since whose answer has not come: each
// is a point the next rise is measured from, with the time of its last send (the unit took it
// no later than that). A rise is measured on its own clock, which runs only while powers
// reach the unit: from one power sent to the next it runs with real time, but never further
// than the usual gap between two powers sent. So a pause of the powers (the
// settings given again after a restart, a judgement, a silence, a break of the transport)
// earns no step: the first power after it goes on from where the unit is by one usual step,
// as on a live line. The clock also stands while the program wants no more than the unit may
// hold (a steady power, a stop) and while the link holds powers back.
#include <cstdint>
#include <limits>

class RiseLimit {
public:
    static constexpr int kKept = 8;
    // A rise that begins may take one step of the poll's pace at once (what a ramp drawn
    // in commands at that pace gives the unit), so a loop's step within its own slew goes
    // with the next command rather than a step later. It is also the usual gap between two
    // powers until gaps were measured.
    static constexpr int64_t kStepCreditMs = 90;
    static constexpr double kNone = std::numeric_limits<double>::infinity();

    // The most that may be sent now (ms) towards wanted (%), rising at rate (% per second).
    double Allowed(double wanted, double rate, int64_t now) const;
    // The program wants wanted (%) now: a rise begins when it is above all the unit may hold.
    void Want(double wanted, int64_t now);
    // A power (%) went on the wire at now: the unit may hold it from then on.
    void Sent(double percent, int64_t now);
    // The unit acknowledged percent, the answer to the send at sentAt: it holds that alone.
    void Acknowledged(double percent, int64_t sentAt);
    // The unit came back at 0 (a restart): it holds 0, and its climb from there starts with
    // the first power sent to it.
    void Restarted();
    // Powers may reach the unit again from now: the time they were held back does not count.
    void Freed(int64_t now);
    // The lowest power the unit may hold.
    double Floor() const;
    // The usual gap (ms) between two powers sent, as measured.
    double UsualGap() const { return gap_; }

private:
    // The rise's clock at real time now.
    int64_t RiseTime(int64_t now) const;
    // The rise's clock at the send made at real time sentAt (the latest send not after it).
    int64_t RiseTimeOfSend(int64_t sentAt) const;

    struct Point {
        double percent = 0.0;
        int64_t at = 0;  // rise time
    };
    // Before anything was acknowledged the unit is taken to hold 0 since long ago: a rise
    // counts from when it was first wanted.
    Point points_[kKept] = {{0.0, std::numeric_limits<int64_t>::min() / 4}};
    int count_ = 1;
    bool rising_ = false;
    int64_t riseFrom_ = std::numeric_limits<int64_t>::min() / 4;  // rise time
    bool climbPending_ = false;  // restarted, no power sent since

    // The rise's clock: its time at the last send (or since powers were freed), and the real
    // time of that moment.
    int64_t clock_ = 0;
    int64_t lastReal_ = 0;
    bool started_ = false;     // a send or a freeing set the clock going
    bool gapCounts_ = false;   // a send was made, with nothing held back since
    double gap_ = kStepCreditMs;
    struct SendTime {
        int64_t real = 0, rise = 0;
    };
    SendTime sends_[kKept] = {};
    int sendCount_ = 0;
};
