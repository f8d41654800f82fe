#pragma once
// Whether a crystal's frequency could come from the deposit going on: the check every quartz
// source puts its readings through before they count. A deposit moves the frequency steadily;
// a count with a digit gone wrong on the line (still a number, still in range) jumps away
// from that course and back at the next reading.
//
// The bound: since the last good reading the frequency may move by what the course measured
// so far gives over the time passed, give or take twice that course (at least 2 Hz a second)
// over the time passed but at least one measuring period, plus 1 Hz of counting noise. A
// reading beyond it is no reading. A deposit that really changed its pace (a shutter opened,
// a source switched on) is believed once the next reading keeps to the new course.
#include <cstdint>

class QuartzTrend {
public:
    // Judges the frequency F (Hz) read at ms (the millisecond clock) by a sensor that
    // measures over period seconds; a reading judged good is the new reference.
    bool Plausible(double F, int64_t ms, double period);
    // The crystal may have changed (a sensor that came back, a new crystal): the next
    // reading is taken as it is and starts the course afresh.
    void Forget() { *this = QuartzTrend{}; }

private:
    // Whether F at ms keeps to the course slope (Hz/s) from fromF at fromMs.
    static bool OnCourse(double fromF, int64_t fromMs, double slope, double F, int64_t ms, double period);
    void Take(double F, int64_t ms, double period);

    bool known_ = false;
    double lastF_ = 0.0;
    int64_t lastMs_ = 0;
    // The course: the frequency's change per second, formed over at least a period.
    double slope_ = 0.0;
    double slopeFromF_ = 0.0;
    int64_t slopeFromMs_ = 0;
    // The last reading refused, and the course it would have set from the last good one.
    bool refused_ = false;
    double refusedF_ = 0.0;
    int64_t refusedMs_ = 0;
    double refusedSlope_ = 0.0;
};
