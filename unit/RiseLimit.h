#pragma once
// The one limit where an output's powers meet the wire: it rises at the unit no faster than
// its rate, from the lowest power the unit may hold, over the real time since the unit could
// hold it; a fall is never held back.
//
// The unit holds the power it acknowledged or one sent since whose answer has not come: each
// is a point the next rise is measured from, with the time of its last send (the unit took it
// no later than that). A rise counts its time only while one is wanted and powers may reach
// the unit: the clock stands while the program wants no more than the unit may hold (a steady
// power, a stop) and while the link holds powers back (a break, a restart being judged), so no
// time spent there comes out as a step.
#include <cstdint>
#include <limits>

class RiseLimit {
public:
    static constexpr int kKept = 8;
    // A rise that begins may take one step of the poll's pace at once (what a ramp drawn
    // in commands at that pace gives the unit), so a loop's step within its own slew goes
    // with the next command rather than a step later.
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

private:
    struct Point {
        double percent = 0.0;
        int64_t at = 0;
    };
    // Before anything was acknowledged the unit is taken to hold 0 since long ago: a rise
    // counts from when it was first wanted.
    Point points_[kKept] = {{0.0, std::numeric_limits<int64_t>::min() / 2}};
    int count_ = 1;
    bool rising_ = false;
    int64_t riseFrom_ = std::numeric_limits<int64_t>::min() / 2;
    bool climbPending_ = false;  // restarted, no power sent since
};
