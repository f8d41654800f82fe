#pragma once
// What the run-phase machine holds of the channels' readings and of the unit's replies that
// bring them. Only run/modPhases_Reading.cpp keeps and changes this state; it is a header
// of its own so that file stays readable.
#include "run/modPhasesDetail.h"

#include <cstdint>

namespace modPhases {

// The quartz or analog readings a source formed, each as the step its loop takes on it. A
// source that forms more than one between two control ticks gets a step for each, each over
// its own time, so the loop's gains mean the same at any pace of the ticks.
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
    // The unit's detector, whose readings the unit counts (cORUN::ReadingsTaken). A new
    // reading is one the count moved past since a consumer's position. The consumers keep
    // positions of their own because they ask at different times and forget differently:
    struct {
        // The intake's: it takes a reading only for a film that reads the detector through
        // a calibration, and takes every one, also while no control tick runs (STOPPED) and
        // across a stall of the link, which spends the readings only for the loops.
        uint32_t taken = 0;
        // The control tick's: the count when the last tick began, and whether a reading came
        // between that tick and the one before that the loop has not stepped on. A loop
        // steps only on a reading of its own tick: a tick without one leaves the power where
        // it is, so nothing is integrated on an old value.
        uint32_t ticked = 0;
        bool unstepped = false;
        // The loop's: the count when its layer started or it last restarted. A reading past
        // it is fresh for the rest of the layer, and whenever it is asked, between ticks too.
        // The unit tells of a detector that never reads only two seconds on; until then a
        // reading that is not there must not look live.
        uint32_t loopStart = 0;
    } detector;
    // The last quartz or analog reading: its film's input type (-1 none) and timer value;
    // the readings its source formed since the last control tick, and those of this tick
    // the loop has not stepped on.
    struct {
        int32_t input = -1;
        float time = 0.0f;
        FormedReadings formed;
        FormedReadings thisTick;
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
// What the replies of the unit tell of its readings: the timer values of its last good
// reply and last reading reply, and whether it said it has no reading ready ("F0") since
// that reading reply.
struct ReadingReplies {
    float last = 0.0f;
    float lastReading = 0.0f;
    bool noReadingSince = false;
};

}  // namespace modPhases
