// The sensor driver's commands and the conversion of a count into frequency, crystal
// life, thickness and rate.
#include "qcm/cMirel.h"

#include "app/VBConv.h"
#include "app/cErrHandler.h"
#include "platform/Clock.h"

#include <QVariantList>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kPi = 3.14159265358979;
// The sensor's reference clock: the count is its ticks over `gate` crystal cycles.
constexpr double kReferenceHz = 199065600.0;
// The sensor's timer clock, for the timer count of a period.
constexpr double kTimerHz = 50000000.0;
constexpr double kFreqLow = 1000000.0;
constexpr double kFreqHigh = 30000000.0;
// The reading request's echo.
const QString kReadingCommand = QStringLiteral("!A");
// The sensors' usual poll, for a driver asked by hand.
constexpr int64_t kPollWhenIdleMs = 100;

bool Within(double v, double low, double high) { return v >= low && v <= high; }

// The most digits a count has: the sensor's counts stay well below this.
constexpr int kMaxCountDigits = 12;

// The count after a reply's echo: a whole number, nothing else on the line. A spoiled line
// is no count, not the number its first digits make.
std::optional<double> CountOf(const QString& text) {
    const QString t = text.trimmed();
    const qsizetype digitsFrom = t.startsWith(u'-') ? 1 : 0;
    if (t.size() <= digitsFrom || t.size() - digitsFrom > kMaxCountDigits) return std::nullopt;
    for (qsizetype i = digitsFrom; i < t.size(); ++i)
        if (!t.at(i).isDigit() || t.at(i).unicode() > u'9') return std::nullopt;
    return t.toDouble();
}

}  // namespace

double cMirel::Thickness(const Slot& s, double F) const {
    return 4.416864e13 / (kPi * s.density * F * s.zFactor) *
           std::atan(s.zFactor * std::tan(kPi * (FreqInit_ - F) / FreqInit_)) * s.tooling * 0.01;
}

void cMirel::ZeroSlot(Slot& s) {
    s.zeroFrequency = s.frequency;
    // The origin moves to the present thickness, the crystals before this one included.
    s.zeroOffset += s.previousThickness - s.carried;
    s.carried = 0.0;
    s.previousThickness = 0.0;
}

int32_t cMirel::Revision(const QString& SN, QString& Rev) {
    ORUN_PROC("cMirel_Revision");
    try {
        const QString reply = CommMirel(SN, QStringLiteral("!@"));
        if (Status_ != MirelStatus::Success) return Status_;
        if (reply.size() >= 2 && vb::UCase(reply.left(2)) == u"!@") {
            // The text between the echo and the line end.
            Rev = reply.mid(2, std::max<qsizetype>(0, reply.size() - 4));
            Status_ = MirelStatus::Success;
        } else {
            Status_ = MirelStatus::NoEcho;
        }
    } catch (...) {
        gErr.HandleError();
    }
    return Status_;
}

QVariant cMirel::GetReadingVariant(const QString& SN) {
    ORUN_PROC("cMirel_GetReadingVariant");
    QVariantList values;
    try {
        MirelReadingArray reading;
        GetReading(SN, reading);
        for (double v : reading) values << v;
    } catch (...) {
        gErr.HandleError();
    }
    return values;
}

int32_t cMirel::GetReading(const QString& SN, MirelReadingArray& Reading) {
    ORUN_PROC("cMirel_GetReading");
    try {
        const int k = MirelIndex(SN);
        const int64_t asked = TickMs();
        const QString reply = CommMirel(SN, kReadingCommand + QString::number(ReadingFlag_));
        if (Status_ != MirelStatus::Success) {
            // No answer in time: no rate spans this request.
            if (Status_ == MirelStatus::NoReply && k >= 1) RateAfresh(Slots_(k));
            return Status_;
        }
        if (MirelIndex(SN) < 1) return Status_ = MirelStatus::NotConnected;
        Status_ = TakeReading(MirelIndex(SN), reply, asked, Reading);
    } catch (...) {
        gErr.HandleError();
    }
    return Status_;
}

cMirel::PeriodRead cMirel::PeriodOf(Slot& s, double count, int64_t askedMs, double& endMs) const {
    const double periodMs = s.period * 1000.0;
    // How far the moment a period ended is known: to within the poll's pace.
    const double poll = static_cast<double>(std::max<int64_t>(ReadingInterval_, kPollWhenIdleMs));
    const double asked = static_cast<double>(askedMs);
    // The count of the period read last, asked again.
    const bool same = count == s.lastCount || count == s.takenCount;
    PeriodRead read = PeriodRead::New;
    if (s.periodEndMs < 0.0 || asked < s.periodEndMs || s.seenMs < 0) {
        // Nothing known of the sensor's clock yet: the period ended about now.
        endMs = asked;
    } else if (asked < s.periodEndMs + periodMs - poll) {
        // Surely before the sensor renewed its count. Another count than the period's: one of
        // the two was spoiled on the line.
        endMs = s.periodEndMs;
        read = same ? PeriodRead::Repeat : PeriodRead::Again;
    } else if (same) {
        if (asked - s.periodEndMs >= periodMs + poll) {
            // The same count surely a whole period on: a period that grew nothing.
            endMs = s.periodEndMs + std::max(1.0, std::floor((asked - s.periodEndMs) / periodMs)) * periodMs;
        } else {
            read = PeriodRead::Repeat;
        }
    } else {
        // A new count: the sensor answers the count of the period that ended last, after the
        // last request that still got the old one and before this one. The sensor's periods
        // follow each other exactly, so it is the last end whole periods on from the one
        // known, and the sensor's clock is pulled into that span when it drifted out of it.
        const double seen = static_cast<double>(s.seenMs);
        const double k = std::max(1.0, std::floor((asked - s.periodEndMs) / periodMs));
        endMs = std::clamp(s.periodEndMs + k * periodMs, std::min(seen, asked), asked);
    }
    s.seenMs = askedMs;
    s.lastCount = count;
    if (read == PeriodRead::New) {
        s.periodEndMs = endMs;
        s.takenCount = -1.0;
    }
    return read;
}

int32_t cMirel::TakeReading(int k, const QString& reply, int64_t askedMs, MirelReadingArray& Reading) {
    Slot& s = Slots_(k);
    // A reading forms no new rate unless it is found to below; one that fails is no reading
    // and the next starts the rate afresh.
    s.rateSpan = 0.0;
    const auto failed = [&s](int32_t status) {
        RateAfresh(s);
        return status;
    };
    // A reply too short to hold the echo is no reading either.
    if (reply.size() < 2 || vb::UCase(reply.left(2)) != kReadingCommand) return failed(MirelStatus::NoReadingEcho);
    const std::optional<double> count = CountOf(reply.mid(2));
    if (!count || *count <= 0.0) {
        const double c = count.value_or(0.0);
        return failed(c == -1.0 ? MirelStatus::NoCrystal : c == -2.0 ? MirelStatus::NotMeasuring : MirelStatus::BadCount);
    }
    // Each measuring period is one reading, however often its count is asked for.
    double endMs = 0.0;
    const PeriodRead period = PeriodOf(s, *count, askedMs, endMs);
    // A period already read gives no second reading: another count in it was spoiled on the
    // line, and changes nothing.
    if (period == PeriodRead::Repeat || (period == PeriodRead::Again && s.takenCount >= 0.0))
        return MirelStatus::Repeated;
    const double F = s.gateCount * kReferenceHz / *count;
    if (F > FreqMax_ || F < FreqMin_) {
        s.frequency = F;
        Reading(2) = -1.0;
        ReadingFlag_ = 0;
        return failed(MirelStatus::FrequencyOutside);
    }
    const QuartzTrend::Verdict verdict =
        s.trend.Judge(F, endMs * 0.001, s.period, QuartzTrend::FastestPace(F, s.density, s.tooling));
    if (verdict == QuartzTrend::Verdict::Refused) return failed(MirelStatus::Implausible);
    // The period's count taken (a copy of it in the period is no new reading).
    s.takenCount = *count;
    s.frequency = F;
    Reading(2) = F;
    ReadingFlag_ = 1;
    Reading(3) = FreqInit_ != FreqMin_ ? 100.0 - (FreqInit_ - F) * 100.0 / (FreqInit_ - FreqMin_) : 0.0;
    if (s.density == 0.0 || s.zFactor == 0.0 || s.period == 0.0 || F == 0.0 || FreqInit_ == 0.0) {
        Reading(0) = 0.0;
        Reading(1) = 0.0;
        return failed(MirelStatus::BadValue);
    }
    const double T = Thickness(s, F);
    // The first reading of a sensor never zeroed is its thickness origin.
    if (s.zeroOffset == 0.0) {
        s.zeroOffset = T;
        s.zeroFrequency = F;
    }
    if (verdict == QuartzTrend::Verdict::NewCrystal) {
        // A new crystal: its first reading stands at the thickness told last, and its rate
        // is formed from its own readings alone. The old origin is kept until the new
        // crystal's course is confirmed.
        s.oldOrigin = {s.zeroFrequency, s.zeroOffset, s.carried};
        s.carried = s.previousThickness;
        s.zeroFrequency = s.trend.FromF();
        s.zeroOffset = Thickness(s, s.zeroFrequency);
    }
    if (verdict == QuartzTrend::Verdict::Restored) {
        // The crystal is the old one after all: its thickness is what it grew, and no rate
        // spans the wrong counts.
        s.zeroFrequency = s.oldOrigin.zeroFrequency;
        s.zeroOffset = s.oldOrigin.zeroOffset;
        s.carried = s.oldOrigin.carried;
        RateAfresh(s);
    }
    if (verdict == QuartzTrend::Verdict::NewCrystal || verdict == QuartzTrend::Verdict::NewPace) {
        // The reading refused before this one was the deposit's (a new pace, or the new
        // crystal's first): the rate runs from it.
        s.rateFromMs = s.trend.FromAt() * 1000.0;
        s.rateFromFrequency = s.trend.FromF();
    }
    const double thickness = T - s.zeroOffset + s.carried;
    Reading(1) = thickness * 0.001;
    // The rate is the thickness grown over the measuring periods between the reading it is
    // taken from and this one: whole periods of the sensor's own clock, never the poll's
    // time between two changes. Both ends are taken in the present material, so a zeroing or
    // a new material between them changes nothing. Only readings of consecutive periods
    // form a rate: after a reading that failed the rate starts afresh (the last one stands
    // until then), and after a silence longer than a period and two polls there is none.
    const double poll = static_cast<double>(std::max<int64_t>(ReadingInterval_, kPollWhenIdleMs));
    const double gapMs = s.period * 1000.0 + 2.0 * poll;
    const bool formed = s.rateFromMs >= 0.0 && endMs > s.rateFromMs && endMs - s.rateFromMs <= gapMs;
    if (formed) {
        s.rateSpan = (endMs - s.rateFromMs) * 0.001;
        s.rate = (T - Thickness(s, s.rateFromFrequency)) / s.rateSpan;
    } else if (s.lastGoodMs < 0.0 || endMs < s.lastGoodMs || endMs - s.lastGoodMs > gapMs) {
        s.rate = 0.0;
    }
    s.rateFromMs = endMs;
    s.rateFromFrequency = F;
    s.lastGoodMs = endMs;
    Reading(0) = s.rate;
    s.previousThickness = thickness;
    return MirelStatus::Success;
}

double cMirel::RateSpan(const QString& SN) {
    const int k = MirelIndex(SN);
    return k >= 1 ? Slots_(k).rateSpan : 0.0;
}

int32_t cMirel::Period(const QString& SN, double period) {
    ORUN_PROC("cMirel_Period");
    try {
        if (!Within(period, 0.1, 2.0)) return Status_ = MirelStatus::BadValue;
        const int k = MirelIndex(SN);
        if (k < 1) return Status_ = MirelStatus::NotConnected;
        if (!Within(FreqMin_, kFreqLow, kFreqHigh)) return Status_ = MirelStatus::BadValue;

        const int32_t gate = vb::CLng(period * FreqMin_);
        QString reply = CommMirel(SN, QStringLiteral("!B") + QString::number(gate));
        if (Status_ != MirelStatus::Success) return Status_;
        if (!reply.startsWith(QStringLiteral("!B"))) return Status_ = MirelStatus::NoEcho;
        Slots_(k).gateCount = gate;

        const int32_t timer = vb::CLng(period * kTimerHz);
        reply = CommMirel(SN, QStringLiteral("!C") + QString::number(timer));
        if (Status_ != MirelStatus::Success) return Status_;
        if (!reply.startsWith(QStringLiteral("!C"))) return Status_ = MirelStatus::NoEcho;
        Slots_(k).timerCount = timer;
        Slots_(k).period = period;
        Status_ = MirelStatus::Success;
    } catch (...) {
        gErr.HandleError();
    }
    return Status_;
}

int32_t cMirel::Material(const QString& SN, double density, double zFactor, double tooling) {
    ORUN_PROC("cMirel_Material");
    try {
        const bool ok = Within(density, 0.4, 99.99) && Within(zFactor, 0.1, 9.99) && Within(tooling, 0.0, 999.0);
        if (!ok) return Status_ = MirelStatus::BadValue;
        const int k = MirelIndex(SN);
        if (k < 1) return Status_ = MirelStatus::NotConnected;
        Slot& s = Slots_(k);
        s.density = density;
        s.zFactor = zFactor;
        s.tooling = tooling;
        // The thickness keeps its origin: both ends are worked out again in the new
        // material.
        if (s.zeroFrequency != 0.0) {
            s.zeroOffset = Thickness(s, s.zeroFrequency);
            s.previousThickness = Thickness(s, s.frequency) - s.zeroOffset + s.carried;
        }
        Status_ = MirelStatus::Success;
    } catch (...) {
        gErr.HandleError();
    }
    return Status_;
}

int32_t cMirel::InitFreq(double maximum, double minimum, double initial) {
    ORUN_PROC("cMirel_InitFreq");
    try {
        Status_ = MirelStatus::Success;
        const bool ok = Within(maximum, kFreqLow, kFreqHigh) && Within(minimum, kFreqLow, kFreqHigh) &&
                        Within(initial, kFreqLow, kFreqHigh) && minimum <= initial && initial <= maximum;
        if (!ok) return Status_ = MirelStatus::BadValue;
        FreqMax_ = maximum;
        FreqMin_ = minimum;
        FreqInit_ = initial;
    } catch (...) {
        gErr.HandleError();
    }
    return Status_;
}

int32_t cMirel::Zero(const QString& SN) {
    ORUN_PROC("cMirel_Zero");
    try {
        const int k = MirelIndex(SN);
        if (k < 1) return Status_ = MirelStatus::NotConnected;
        ZeroSlot(Slots_(k));
        Status_ = MirelStatus::Success;
    } catch (...) {
        gErr.HandleError();
    }
    return Status_;
}

int32_t cMirel::ZeroAll() {
    ORUN_PROC("cMirel_ZeroAll");
    try {
        for (Slot& s : Slots_) ZeroSlot(s);
        Status_ = MirelStatus::Success;
    } catch (...) {
        gErr.HandleError();
    }
    return 0;
}
