// Each sensor's reading in a set, judged for the loops that measure with it: a spoiled
// reading, a frequency outside the crystal's window or one no deposit could give is refused;
// a crystal that changed goes on from the thickness where it stood; and no rate spans a gap
// in the sets, a failed measurement or a refused reading.
#include "qcm/cTRV600a.h"

#include <cmath>

namespace {
constexpr size_t kRateAt = 0;
constexpr size_t kThicknessAt = 24;
constexpr size_t kFrequencyAt = 48;
// Two moments on the card's clock closer than this share of a period are one period apart.
constexpr double kOnePeriod = 1.5;
}  // namespace

void cTRV600a::JudgeSensors(const SensorBlock& newest, double at, bool gap) {
    for (int s = 0; s < kSensors; ++s) {
        const size_t i = size_t(s);
        const double rate = newest[kRateAt + i];
        const double thickness = newest[kThicknessAt + i];
        const double frequency = newest[kFrequencyAt + i];
        bool& good = RateGood_(BufferIndex_)[i];
        // The library's rate of the first set after a gap may span it.
        if (gap) AfterFailure_[i] = true;
        OutOfWindow_[i] = false;
        bool afresh = AfterFailure_[i];
        if (!std::isfinite(rate) || !std::isfinite(thickness) || !std::isfinite(frequency)) {
            Refused_[i] = true;
        } else if (frequency < 0.0) {
            // A failed measurement: the crystal's own check counts it.
            Refused_[i] = false;
        } else if (frequency > 0.0 && (frequency < XFMin_ || frequency > XFMax_)) {
            // No crystal of the window measures there: a failed measurement, as the library
            // marks one, however often it comes.
            Refused_[i] = false;
            OutOfWindow_[i] = true;
        } else {
            const QuartzTrend::Verdict verdict =
                Trend_[i].Judge(frequency, at, Period_, QuartzTrend::FastestPace(frequency, Density_(s), Tooling_(s)));
            Refused_[i] = verdict == QuartzTrend::Verdict::Refused;
            if (Refused_[i]) WaitThickness_[i] = thickness;
            if (verdict == QuartzTrend::Verdict::NewCrystal) {
                // The new crystal's first reading stands at the thickness told last; the old
                // carry is kept until the new crystal's course is confirmed.
                OldCarry_[i] = Carry_[i];
                Carry_[i] = LastThickness_[i] - WaitThickness_[i];
            }
            if (verdict == QuartzTrend::Verdict::Restored) {
                // The crystal is the old one after all; no rate spans the wrong counts.
                Carry_[i] = OldCarry_[i];
                afresh = true;
            }
            if (verdict == QuartzTrend::Verdict::NewCrystal || verdict == QuartzTrend::Verdict::NewPace) {
                // The reading refused before this one was the deposit's: the library's rate of
                // this set, formed from it, holds when it is the set just before; none from
                // before it is averaged with it.
                for (int slot = 1; slot <= kFilterSlots; ++slot) RateGood_(slot)[i] = false;
                afresh = at - Trend_[i].FromAt() > kOnePeriod * Period_;
            }
        }
        const bool failed = Refused_[i] || OutOfWindow_[i] || frequency < 0.0 || !std::isfinite(frequency);
        // After a gap every rate before it goes; a failed reading's rate and the next one's
        // (the library forms it over the failed one) take no part, the ones before still do.
        if (gap)
            for (int slot = 1; slot <= kFilterSlots; ++slot) RateGood_(slot)[i] = false;
        good = !failed && !afresh;
        AfterFailure_[i] = failed;
        // The average is formed only while the newest set's rate takes part in it.
        RateFormed_[i] = good;
        if (!failed) LastThickness_[i] = thickness + Carry_[i];
    }
}
