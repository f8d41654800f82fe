#pragma once
// What the run-phase machine holds of the channels' readings and of the unit's replies that
// bring them. Only run/modPhases_Reading.cpp keeps and changes this state; it is a header
// of its own so that file stays readable.
#include "run/modPhasesDetail.h"

#include <cstdint>

namespace modPhases {

// The readings a channel's source formed, each as the step its loop takes on it. A quartz
// or analog source that forms more than one between two control ticks gets a step for
// each, each over its own time, so the loop's gains mean the same at any pace of the ticks.
struct FormedReadings {
    LoopStep steps[kMaxLoopSteps];
    int count = 0;

    void Add(const LoopStep& step) {
        if (count == kMaxLoopSteps) {
            // Ticks held back this long: the oldest reading is dropped rather than any step
            // made longer than its own reading.
            for (int i = 1; i < kMaxLoopSteps; ++i) steps[i - 1] = steps[i];
            --count;
        }
        steps[count++] = step;
    }
};

// All the program holds of one channel's readings.
struct ChannelReadings {
    // The channel's new readings, whatever their source: the unit's detector, a quartz
    // monitor or an analog input. Every source's readings come in here, and the control
    // tick, the loop and the check for a live reading ask only this:
    struct {
        // The steps formed since the last control tick, and those of this tick the loop has
        // not stepped on. A loop steps only on readings of its own tick: a tick without one
        // leaves the power where it is, so nothing is integrated on an old value.
        FormedReadings formed;
        FormedReadings thisTick;
        // A reading came since the loop's layer started or the loop last restarted. For a
        // detector that is what makes its reading live for the rest of the layer: the unit
        // tells of a detector that never reads only two seconds on, and until then a
        // reading that is not there must not look live.
        bool sinceLoopStart = false;
    } news;
    // The intake of the detector's readings, the one place that reads the unit's count of
    // them (cORUN::ReadingsTaken). It looks on every reading reply, control tick or not
    // (STOPPED), and before the readings are asked for, started afresh or spent, so a
    // reading the unit counted whose reply is still being handled is judged as come. It
    // takes a reading only for a film that reads the detector through a calibration; one
    // that comes while it cannot is still a reading that came, and is taken once it can.
    struct {
        // The unit's count when the intake last looked.
        uint32_t seen = 0;
        // A reading came that the intake has not taken yet.
        bool waiting = false;
        // A reading came since the last control tick, or since the readings were spent:
        // taken, it is the next tick's step.
        bool sinceTick = false;
        // When the intake saw the last reading come (SteadySeconds; 0 none yet).
        double time = 0.0;
    } intake;
    // The last quartz or analog reading: its film's input type (-1 none) and SteadySeconds.
    // The detector's readings leave it alone: they are live by their own rule.
    struct {
        int32_t input = -1;
        double time = 0.0;
    } measured;
    // The layer record the loop belongs to, and whether it has set a power on a reading in
    // that layer.
    int16_t loopLayer = 0;
    bool loopRan = false;
    // The last reading's calculation, or the loop's step on it, gave no number; and whether
    // that was named since the channel last went through whole.
    bool readingNotNumber = false;
    bool stepNotNumber = false;
    bool notNumberNamed = false;
};
// What the replies of the unit tell of its readings: the moments (SteadySeconds) of its last good
// reply and last reading reply, whether it said it has no reading ready ("F0") since that
// reading reply, and when the last such question was first asked.
struct ReadingReplies {
    double last = 0.0;
    double lastReading = 0.0;
    bool noReadingSince = false;
    double noReadingAsked = 0.0;
    // When the link was last seen not running, lapsed or stalled (0 never): a detector's
    // silence is counted from then at the earliest. The link's count of stalls then.
    double linkBack = 0.0;
    uint32_t stalls = 0;
};

}  // namespace modPhases
