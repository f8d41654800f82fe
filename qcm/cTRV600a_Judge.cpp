// Each sensor's reading in a set, judged for the loops that measure with it: a spoiled
// reading or one no deposit could give is refused, and no rate spans a gap in the sets, a
// failed measurement or a refused reading.
#include "qcm/cTRV600a.h"

#include <cmath>

namespace {
constexpr size_t kRateAt = 0;
constexpr size_t kThicknessAt = 24;
constexpr size_t kFrequencyAt = 48;
}  // namespace

void cTRV600a::JudgeSensors(const SensorBlock& newest, int64_t tick, bool gap) {
    for (int s = 0; s < kSensors; ++s) {
        const size_t i = size_t(s);
        const double rate = newest[kRateAt + i];
        const double thickness = newest[kThicknessAt + i];
        const double frequency = newest[kFrequencyAt + i];
        bool& good = RateGood_(BufferIndex_)[i];
        // The library's rate of the first set after a gap may span it.
        if (gap) AfterFailure_[i] = true;
        if (!std::isfinite(rate) || !std::isfinite(thickness) || !std::isfinite(frequency)) {
            Refused_[i] = true;
        } else if (frequency < 0.0) {
            // A failed measurement: the crystal's own check counts it.
            Refused_[i] = false;
        } else {
            Refused_[i] = !Trend_[i].Plausible(frequency, tick, Period_);
        }
        const bool failed = Refused_[i] || frequency < 0.0 || !std::isfinite(frequency);
        // After a gap or a failure the average starts afresh: no rate from before it stays.
        if (failed || AfterFailure_[i])
            for (int slot = 1; slot <= kFilterSlots; ++slot) RateGood_(slot)[i] = false;
        good = !failed && !AfterFailure_[i];
        AfterFailure_[i] = failed;
        // The average is formed only while the newest set's rate takes part in it.
        RateFormed_[i] = good;
    }
}
