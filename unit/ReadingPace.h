#pragma once
// The pace of the unit's readings, judged on its steady gaps between reading replies, not
// on one gap: the few last gaps are kept, and the readings are too far apart to control on
// only when several in a row say so.
//
// A gap is measured only while the link carries the unit's answers as usual. Across a
// stall (exchanges the unit left unanswered) no gap is measured. A recovery of the link (a
// reply time-out, a new transport, the unit's identification, a restart given its settings
// again) forgets every gap, and the first gap after it is not kept either: it carries the
// settings given to the unit again, so it is longer than the unit's pace. A gap spanning a
// recovery thus never decides; the gaps that come after it do, within a few of them.
#include <cstdint>
#include <vector>

class ReadingPace {
public:
    static constexpr int kKept = 3;
    // Gaps in a row above the limit that make the readings too far apart, and the fewer
    // that do when each is above kWellAbove times the limit.
    static constexpr int kAbove = 3;
    static constexpr int kWellAboveCount = 2;
    static constexpr double kWellAbove = 1.25;

    // A reading reply came at ms (the link's clock).
    void Reading(int64_t ms);
    // The unit left exchanges unanswered since the last reading reply: the gap up to the
    // next one is not the readings' pace.
    void Stalled() {
        last_ = -1;
        ++stalls_;
    }
    // The link recovered: every gap is forgotten and the one after the next reading is
    // not kept.
    void Reset();

    // Stalls and recoveries so far: readings may have been lost with the answers.
    uint32_t Stalls() const { return stalls_; }

    // The unit's steady gap (s): the median of the gaps kept, 0 before one was.
    double Steady() const;
    // The gaps (s, oldest first) that show the readings too far apart to control on at
    // limit s: the last kAbove all above it, or the last kWellAboveCount all above
    // kWellAbove times it. Empty when the pace is fine.
    std::vector<double> TooSlow(double limit) const;

private:
    double gaps_[kKept] = {};  // oldest first
    int count_ = 0;
    int64_t last_ = -1;      // the last reading reply, -1 none to measure from
    bool skipNext_ = false;  // the next gap follows a recovery
    uint32_t stalls_ = 0;
};
