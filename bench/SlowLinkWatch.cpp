/*
 * Counts what the emulated unit receives and holds while measuring. Each received command goes
 * through Command, which updates the per-letter counts, the two RequestGaps, the "B" runs and the
 * latest dip's answer, then samples output 1 into PowerPulses; a 50 ms timer also samples output 1
 * between commands. Link openings, and the first poll after each one, are recorded from
 * construction on a clock of their own.
 */
#include "SlowLinkWatch.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int32_t kZeroCode = 32767;
constexpr int kSampleMs = 50;
}  // namespace

void RequestGaps::Asked(double nowMs) {
    // lastMs starts at 0, so a first "M" at 800 ms makes longestMs 800 but keeps no interval.
    longestMs = std::max(longestMs, nowMs - lastMs);
    if (any) {
        intervalsMs.push_back(nowMs - lastMs);
        mostBetween = std::max(mostBetween, since);
    }
    any = true;
    lastMs = nowMs;
    since = 0;
}

void RequestGaps::End(double nowMs) { longestMs = std::max(longestMs, nowMs - lastMs); }

double RequestGaps::MedianMs() const {
    if (intervalsMs.empty()) return 0.0;
    std::vector<double> v = intervalsMs;
    // With an even count this takes the higher middle value: 100, 300, 200, 400 give 300.
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void PowerPulses::Sample(double nowMs, int32_t code) {
    const bool up = code > kZeroCode;
    // The first sample only sets where the power is: a fall counts when it is seen.
    if (above && *above && !up) fellAtMs = nowMs;
    if (above && !*above && up) {
        // A fall at 1000 ms and a rise at 1400 ms make one 400 ms pulse. A rise later than
        // windowMs after the fall counts nothing, and either way the fall is forgotten.
        if (fellAtMs && nowMs - *fellAtMs <= windowMs) {
            ++pulses;
            longestMs = std::max(longestMs, nowMs - *fellAtMs);
        }
        fellAtMs.reset();
    }
    above = up;
}

SlowLinkWatch::SlowLinkWatch(UnitSim& sim) : sim_(sim) {
    sinceMade_.start();
    connect(&sim_, &UnitSim::LinkOpened, this, [this] { openings_.push_back({sinceMade_.nsecsElapsed() * 1e-6, {}}); });
    sampler_.setInterval(kSampleMs);
    connect(&sampler_, &QTimer::timeout, this, [this] {
        if (measuring_) pulses_.Sample(ElapsedMs(), sim_.Model().powerCode[0]);
    });
    connect(&sim_, &UnitSim::CommandReceived, this, [this](const QString& c) { Command(c); });
}

bool SlowLinkWatch::AskPowers(quint16 port) { return asker_.Start(port, 100); }

void SlowLinkWatch::Start() {
    clock_.start();
    measuring_ = true;
    pulses_.Sample(ElapsedMs(), sim_.Model().powerCode[0]);
    sampler_.start();
}

void SlowLinkWatch::Stop() {
    measuredMs_ = ElapsedMs();
    measuring_ = false;
    sampler_.stop();
    inputs_.End(measuredMs_);
    readings_.End(measuredMs_);
}

int SlowLinkWatch::Received(char letter) const {
    const auto it = received_.find(letter);
    return it == received_.end() ? 0 : it->second;
}

void SlowLinkWatch::DipNow(int ms) {
    Dip dip;
    dip.startMs = ElapsedMs();
    dip.lengthMs = ms;
    dip.heldPercent = PowerPercent(sim_.Model().powerCode[0]);
    dips_.push_back(dip);
    dipSinceBurst_ = true;
    sim_.Brownout(ms);
    // Sampled right after Brownout so that a change it makes to output 1 is seen at the dip's
    // time, not at the next tick.
    if (measuring_) pulses_.Sample(ElapsedMs(), sim_.Model().powerCode[0]);
}

void SlowLinkWatch::Command(const QString& c) {
    if (c.isEmpty()) return;
    const char first = c.at(0).toLatin1();
    // This comes before the measuring check, and only the first F, G or g after the latest opening
    // sets that opening's delay.
    if ((first == 'F' || first == 'G' || first == 'g') && !openings_.empty() && !openings_.back().firstPollAfterMs)
        openings_.back().firstPollAfterMs = sinceMade_.nsecsElapsed() * 1e-6 - openings_.back().atMs;
    if (!measuring_) return;
    const double now = ElapsedMs();
    const char letter = c.at(0).toLatin1();
    ++received_[letter];
    if (letter == 'M') inputs_.Asked(now);
    else inputs_.Other();
    if (letter == 'G' || letter == 'g') readings_.Asked(now);
    else readings_.Other();
    if (letter != 'B') {
        burstChannels_.clear();
    } else if (const QChar ch = c.size() > 1 ? c.at(1) : QChar(); std::find(burstChannels_.begin(), burstChannels_.end(), ch) == burstChannels_.end()) {
        burstChannels_.push_back(ch);
        if (burstChannels_.size() == 3) {
            ++(dipSinceBurst_ ? burstsAfterDip_ : burstsWithoutDip_);
            dipSinceBurst_ = false;
        }
    }
    // The unit takes no command while dark, so a "K" after a dip's start comes after its end.
    if (letter == 'K' && !dips_.empty() && !dips_.back().answered()) {
        Dip& dip = dips_.back();
        bool ok = false;
        const int32_t code = c.mid(1).section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
        // Only the first "K" after the latest dip is kept, and its field is the text up to the
        // first comma.
        dip.firstAfterMs = now - (dip.startMs + dip.lengthMs);
        if (ok) dip.firstPercent = PowerPercent(code);
        else dip.firstUnreadable = true;
    }
    pulses_.Sample(now, sim_.Model().powerCode[0]);
}
