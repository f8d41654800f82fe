#pragma once
// Whether a crystal's frequency could come from the deposit going on: the check every quartz
// source puts its readings through before they count. Readings are judged on the sensor's
// own clock: each is the frequency its count measured over one measuring period, stamped
// with the moment that period ended, so two readings lie whole periods apart.
//
// A deposit moves the frequency along a course (Hz per second, learned from good readings
// whole periods apart, never from the poll's time between them). A reading may lie off
// where the course puts it by that course again over the time since the last one taken (at
// least 2 Hz a second), plus 1 Hz of counting noise. A reading beyond is refused, alone it
// changes nothing. What the readings after it do says what it was:
// - back on the old course: it was a wrong count (a digit spoiled on the line); the true one
//   is taken, judged against the last good reading however many bad ones came between;
// - on from it at a pace a deposit can keep, the jump to it lying between the old pace and
//   the new one: the deposit changed its pace (a shutter opened or closed);
// - on from it at the old course (closely: the deposit goes on at its pace): the crystal
//   changed (a crystal switched, a level step). It is taken as a new crystal: the caller
//   keeps the thickness where it was and forms the rate afresh from the new readings.
// Anything else keeps refusing: the newest reading waits to be confirmed by the next one. A
// count repeated within one period is one reading, so the same wrong count twice in a
// period confirms nothing; the same digit wrong in two periods in a row looks like a new
// crystal until the next reading comes back on the old course, and the old crystal is
// restored.
#include <cstdint>

class QuartzTrend {
public:
    enum class Verdict {
        Taken,       // on the course: a reading
        Refused,     // no deposit could give it: no reading
        NewPace,     // a reading; the one refused before it was the deposit's new pace
        NewCrystal,  // a reading of a new crystal that began at the one refused before it
        Restored,    // a reading back on the course before the new crystal: the readings
                     // taken for a new crystal were wrong counts, and the crystal is the old one
    };

    // Judges the frequency F (Hz) measured over the period (s) that ended at `at` (s, on the
    // sensor's own clock). fastest: the fastest a deposit can move this crystal (Hz/s).
    Verdict Judge(double F, double at, double period, double fastest);
    // The sensor was replaced or restarted: the next reading starts the course afresh.
    void Forget() { *this = QuartzTrend{}; }
    // After NewPace or NewCrystal: the reading confirmed by the one just judged, from which
    // the new pace or crystal runs.
    double FromF() const { return fromF_; }
    double FromAt() const { return fromAt_; }

    // Hz/s a deposit of rate A/s at most moves a crystal at F (Hz) of that density and
    // tooling (%): the fastest pace a real deposit gives.
    static double FastestPace(double F, double density, double tooling);

private:
    // The last good readings, oldest first: the course is the median of the paces between
    // every two of them, and where it stands at a moment the median of where each of them
    // puts it, so a reading taken a little off (a middle digit wrong, still within the
    // allowance) moves neither; a deposit whose pace really changed soon leaves the
    // allowance and is taken as a new pace.
    static constexpr int kKept = 8;
    struct Good {
        double F = 0.0, at = 0.0;
    };
    struct Course {
        Good good[kKept];
        int count = 0;
        double slope = 0.0;
        void Add(double F, double at);
        // The frequency the course gives at `at`.
        double At(double at) const;
    };
    // Takes a good reading.
    void Take(double F, double at);

    bool known_ = false;
    bool coursed_ = false;  // the course was learned from two good readings
    double prevF_ = 0.0, prevAt_ = 0.0;  // the reading taken before it
    double lastF_ = 0.0;  // the last reading taken
    double lastOff_ = 0.0;  // how far off the course it lay, a share of the allowance
    double lastAt_ = 0.0;
    Course course_;
    // The course before a new crystal was taken, until a reading confirms the new one.
    bool mayRestore_ = false;
    Course old_;
    // The newest reading refused, waiting for the next to say what it was.
    bool waiting_ = false;
    double waitF_ = 0.0;
    double waitAt_ = 0.0;
    double fromF_ = 0.0;
    double fromAt_ = 0.0;
};
