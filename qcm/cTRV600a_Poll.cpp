// The reading poll: one reading set per tick from the library's ring, averaged over the
// filter window, with the sensors of each output combined and the crystal checks run.
#include "qcm/cTRV600a.h"

#include "platform/Clock.h"
#include "platform/Events.h"

#include <algorithm>
#include <cmath>

namespace {

// What the poll may add to a measuring period before a set is late, ms.
constexpr double kSetSlackMs = 50.0;
// Offsets of the three tables in a sensor block.
constexpr size_t kRateAt = 0;
constexpr size_t kThicknessAt = 24;
constexpr size_t kFrequencyAt = 48;

// Clears a flag when the scope ends, whichever way it is left.
struct BusyScope {
    bool& flag;
    explicit BusyScope(bool& f) : flag(f) { flag = true; }
    ~BusyScope() { flag = false; }
};

}  // namespace

void cTRV600a::TRVTimer_Timer() {
    const double t = Timer();
    const int32_t n = GetReadings(SensorReadings_, OutputReadings_);
    if (n < 1) return;
    // Each tick takes one set, so a backlog drains one set per tick: the set taken now is
    // n - 1 periods older than the tick.
    emit TRVReading(SensorReadings_, OutputReadings_, n == 1 ? t : t - (n - 1) * Period_);
    // Analog sets are only wanted at their newest.
    int32_t m = GetAnalog(AnalogReadings_);
    while (m > 1) {
        DoEvents();
        m = GetAnalog(AnalogReadings_);
    }
    emit TRVAnalog(AnalogReadings_, t);
}

int32_t cTRV600a::GetReadings(TrvSensorReadings& Sensors, TrvOutputReadings& Outputs) {
    if (Polling_) return 0;
    BusyScope busy(Polling_);
    const int32_t n = Api().Kor500GetReadings(SensorRing_(BufferIndex_).data(), OutputRing_(BufferIndex_).data());
    if (n < 1) return n;
    // After a gap in the sets (the card or its library silent for more than a period and a
    // half) the averages start afresh with this set: no average spans the gap.
    const int64_t tick = TickMs();
    const bool gap = LastSetMs_ >= 0 && (tick < LastSetMs_ || tick - LastSetMs_ > Period_ * 1500.0 + kSetSlackMs);
    if (gap) {
        if (BufferIndex_ != 1) {
            SensorRing_(1) = SensorRing_(BufferIndex_);
            OutputRing_(1) = OutputRing_(BufferIndex_);
        }
        BufferIndex_ = 1;
        BufferCount_ = 1;
    }
    LastSetMs_ = tick;
    // The moment the set's period ended: a set n - 1 periods old waits in a backlog. On the
    // card's own clock sets lie whole periods apart, however the poll came to take them.
    const double ended = tick * 0.001 - (n - 1) * Period_;
    if (LastSetSeconds_ >= 0.0) SetClock_ += std::max(1.0, std::round((ended - LastSetSeconds_) / Period_)) * Period_;
    LastSetSeconds_ = ended;
    JudgeSensors(SensorRing_(BufferIndex_), SetClock_, gap);

    std::array<int, kOutputs> count{};
    std::array<double, kOutputs> rateSum{}, thicknessSum{}, deviationSum{};
    const SensorBlock& newest = SensorRing_(BufferIndex_);
    double now = 0.0;  // asking the clock costs more than the rest of the pass
    for (int s = 0; s < kSensors; ++s) {
        // Only the rates of sets that came for consecutive periods with good readings of the
        // sensor are averaged; none when there is none.
        double sum = 0.0;
        int taken = 0;
        for (int slot = 1; slot <= BufferCount_; ++slot) {
            if (!RateGood_(slot)[size_t(s)]) continue;
            sum += SensorRing_(slot)[kRateAt + size_t(s)];
            ++taken;
        }
        Sensors(s, 0) = taken > 0 ? sum / taken : 0.0;
        Sensors(s, 3) = RateDeviation(s, Sensors(s, 0));
        // A frequency outside the crystal's window is no measurement: its thickness is the
        // one told last, its frequency a failed one's.
        const bool outside = OutOfWindow_[size_t(s)];
        Sensors(s, 1) = outside ? LastThickness_[size_t(s)] : newest[kThicknessAt + size_t(s)] + Carry_[size_t(s)];
        Sensors(s, 2) = outside ? -1.0 : newest[kFrequencyAt + size_t(s)];

        const int out = LoopOf(s);
        if (out >= 0 && Enabled(s) && NumSensorValid(s) && Tooling_(s) > 0) {
            ++count[size_t(out)];
            rateSum[size_t(out)] += Sensors(s, 0);
            deviationSum[size_t(out)] += Sensors(s, 3);
            thicknessSum[size_t(out)] += Sensors(s, 1);
        }
        CrystalCheck(s, Sensors(s, 2));
        StabilityCheck(s, Sensors(s, 2));
        if (Enabled(s) && out >= 0 && OutputMode_(out) == kAutomatic) {
            QualityCheck(s, Sensors(s, 3));
            ControlErrorCheck(out, Sensors(s, 3), now);
        }
    }

    for (int o = 0; o < kOutputs; ++o) {
        const size_t i = size_t(o);
        Outputs(o, 0) = count[i] == 0 ? 0.0 : rateSum[i] / count[i];
        Outputs(o, 1) = count[i] == 0 ? 0.0 : thicknessSum[i] / count[i];
        Outputs(o, 3) = count[i] == 0 ? 0.0 : deviationSum[i] / count[i];
        double power = 0.0;
        for (int slot = 1; slot <= BufferCount_; ++slot) power += OutputRing_(slot)[i];
        Outputs(o, 2) = 100 * power / BufferCount_;
    }

    if (BufferIndex_ != FilterSize_) {
        ++BufferIndex_;
        if (BufferCount_ < FilterSize_) BufferCount_ = BufferIndex_;
    } else {
        BufferIndex_ = 1;
    }
    return n;
}

int32_t cTRV600a::GetAnalog(TrvAnalogReadings& Analog) {
    // The output values that come with it belong to the slot after the last reading set
    // and are overwritten by the next one.
    const int32_t r = Api().Kor500GetAnReadings(AnalogRing_(BufferIndex_).data(), OutputRing_(BufferIndex_).data());
    if (r > 0) {
        for (int a = 0; a < kAnalogs; ++a) {
            double sum = 0.0;
            for (int slot = 1; slot <= BufferCount_; ++slot) sum += AnalogRing_(slot)[size_t(a)];
            Analog(a) = sum / BufferCount_;
        }
    }
    return r;
}

double cTRV600a::RateDeviation(int s, double rate) const {
    const int out = LoopOf(s);
    if (out < 0) return 0.0;
    const double setPoint = Rate_(out);
    if (setPoint != 0.0) return (rate - setPoint) * 100 / setPoint;
    return std::min(rate, 100.0);
}
