#pragma once
// What the unit emulator receives over a measured time, as bench_unanswered counts it: the
// poll's questions, the longest times without a reading request and, while the unit drives
// a power, without a power command (one that gives it a new value ends such a time), the commands of given kinds, the identifications; and
// what the line did with the replies from the watch's making.
#include "unitsim/UnitSim.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

struct WireCounts {
    double measuredMs = 0.0;
    int questions = 0;        // "D", "M", "F"
    double readingGapMs = 0.0, readingGapFromMs = 0.0;
    std::optional<double> powerGapMs;  // none when no power was driven
    double powerGapFromMs = 0.0;
    int kindSends = 0;        // commands starting with one of the kinds watched
    int identifications = 0;
};

// What the unit receives from Start to Stop, and what the line did with its replies from
// the watch's making.
class UnansweredWatch : public QObject {
public:
    // Counts the commands that start with one of kinds apart.
    UnansweredWatch(UnitSim& sim, const QStringList& kinds);
    void Start();
    void Stop(WireCounts& counts);
    // Since Start (before it: since the watch was made).
    double Now() const { return clock_.nsecsElapsed() * 1e-6; }
    bool Measuring() const { return measuring_; }
    // The share of the replies to the commands of the last spanMs (to 50 ms) the line lost
    // or answered under another letter, and how many replies that was.
    struct Share {
        double spoiled = 0.0;
        int64_t replies = 0;
    };
    Share ShareOver(double spanMs);
    // Every command the unit received from the watch's making, with its time since then,
    // and when Start came on that clock.
    const std::vector<std::pair<double, QString>>& Received() const { return received_; }
    double StartedAtMs() const { return startedMs_; }

private:
    struct Tally {
        double atMs = 0.0;  // since the watch was made
        int64_t replies = 0, spoiled = 0;
    };
    void Sample();
    void Driven(double now, bool newValue);
    void Reading(double now);
    void Command(const QString& c);

    UnitSim& sim_;
    const QStringList kinds_;
    QElapsedTimer clock_;
    QElapsedTimer sinceMade_;
    double startedMs_ = 0.0;  // Start, since the watch was made
    QTimer sampler_;
    bool measuring_ = false;
    int questions_ = 0, kindSends_ = 0, identifications_ = 0;
    double lastReading_ = 0.0, readingGap_ = 0.0, readingGapFrom_ = 0.0, lastPower_ = 0.0, powerGapFrom_ = 0.0;
    std::optional<double> powerGap_;
    QString lastK_, lastW_;  // the last power commands received
    std::deque<Tally> history_;  // sampled every 50 ms, the newest few minutes
    std::vector<std::pair<double, QString>> received_;
};
