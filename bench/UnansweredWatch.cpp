/*
 * Tracks what the emulated unit receives between Start and Stop. Command counts questions,
 * identifications and watched kinds, and keeps the longest gaps between reading requests and
 * between power commands; Stop copies these into WireCounts. From construction on, a 50 ms timer
 * tallies the emulator's reply counts into a rolling history that ShareOver takes differences of,
 * and every command is logged.
 */
#include "UnansweredWatch.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr int kSampleMs = 50;
constexpr size_t kSamplesKept = 6000;
}  // namespace

UnansweredWatch::UnansweredWatch(UnitSim& sim, const QStringList& kinds) : sim_(sim), kinds_(kinds) {
    clock_.start();
    sinceMade_.start();
    connect(&sim_, &UnitSim::CommandReceived, this, [this](const QString& c) { Command(c); });
    sampler_.setInterval(kSampleMs);
    connect(&sampler_, &QTimer::timeout, this, [this] {
        Driven(Now(), false);
        Sample();
    });
    sampler_.start();
}

void UnansweredWatch::Start() {
    clock_.restart();
    startedMs_ = sinceMade_.nsecsElapsed() * 1e-6;
    measuring_ = true;
    // Start stands as the last reading request and the last power command.
    lastReading_ = lastPower_ = 0.0;
}

void UnansweredWatch::Stop(WireCounts& counts) {
    const double now = Now();
    Reading(now);
    measuring_ = false;
    sampler_.stop();
    counts.measuredMs = now;
    counts.questions = questions_;
    counts.readingGapMs = readingGap_;
    counts.readingGapFromMs = readingGapFrom_;
    counts.powerGapMs = powerGap_;
    counts.powerGapFromMs = powerGapFrom_;
    counts.kindSends = kindSends_;
    counts.identifications = identifications_;
}

UnansweredWatch::Share UnansweredWatch::ShareOver(double spanMs) {
    Sample();
    const Tally& newest = history_.back();
    auto from = history_.rbegin();
    while (std::next(from) != history_.rend() && newest.atMs - from->atMs < spanMs) ++from;
    Share share;
    share.replies = newest.replies - from->replies;
    if (share.replies > 0) share.spoiled = double(newest.spoiled - from->spoiled) / double(share.replies);
    return share;
}

void UnansweredWatch::Sample() {
    const int64_t lost = sim_.RepliesLost(), wrong = sim_.RepliesFaulted(UnitSim::ReplyFault::WrongLetter);
    // These are cumulative counts, so ShareOver takes differences: replies includes the lost ones,
    // and spoiled is lost plus wrong-letter replies. 6000 samples at 50 ms keep about 300 s.
    history_.push_back({sinceMade_.nsecsElapsed() * 1e-6, sim_.RepliesSent() + lost, lost + wrong});
    if (history_.size() > kSamplesKept) history_.pop_front();
}

// The time without a power command counts while the unit drives a power above 0, once a
// command with another value ends it: a power the station held steady (a loop at its
// limit, a hand-set power) owes the unit nothing.
void UnansweredWatch::Driven(double now, bool newValue) {
    if (!measuring_) return;
    if (sim_.Model().PowersZero()) {
        // While every power is zero the gap's start keeps moving, so time at zero never counts.
        lastPower_ = now;
        return;
    }
    if (newValue && now - lastPower_ > powerGap_.value_or(0.0)) {
        powerGap_ = now - lastPower_;
        powerGapFrom_ = lastPower_;
    }
    // Marks that a power was driven: powerGap_ stays unset only if none was.
    if (!powerGap_) powerGap_ = 0.0;
}

// The time since the last reading request, the measured time's end counting as one.
void UnansweredWatch::Reading(double now) {
    if (now - lastReading_ <= readingGap_) return;
    readingGap_ = now - lastReading_;
    readingGapFrom_ = lastReading_;
}

void UnansweredWatch::Command(const QString& c) {
    received_.emplace_back(sinceMade_.nsecsElapsed() * 1e-6, c);
    if (!measuring_ || c.isEmpty()) return;
    const double now = Now();
    const QChar letter = c.at(0);
    if (c == u"D" || c == u"M" || c == u"F") ++questions_;
    if (c == u"F" || c == u"G" || c == u"g") {
        Reading(now);
        lastReading_ = now;
    }
    if (letter == u'K' || letter == u'W') {
        QString& last = letter == u'K' ? lastK_ : lastW_;
        // Driven runs before lastPower_ moves, so the gap ends at this command. The first "K" or
        // "W" differs from the empty last one, and a repeated value restarts the gap without
        // recording it.
        Driven(now, c != last);
        last = c;
        lastPower_ = now;
    }
    if (c == u"@") ++identifications_;
    if (std::any_of(kinds_.begin(), kinds_.end(), [&](const QString& kind) { return c.startsWith(kind); })) ++kindSends_;
}
