// The readings' pace on a unit that turns late, with or without a silence of the line after
// it: a unit whose steady gap is fine is never taken for too slow, whatever gap a recovery
// or a stall of the link leaves; one whose steady gap is too far apart is, within four of
// its gaps, and the gaps named are gaps it showed.
#include "unit/ReadingPace.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

constexpr double kLimit = 4.0;    // s: the readings' pace a source can be controlled on
constexpr double kQuick = 0.6;    // s: the gap on a unit that answers at once
constexpr double kJitter = 0.15;  // s either way, drawn per gap

struct Line {
    ReadingPace pace;
    std::mt19937 rng;
    int64_t now = 0;
    std::vector<double> measured;  // the gaps that carried no recovery or stall
    std::vector<double> verdict;
    int64_t verdictAt = -1;

    explicit Line(unsigned seed) : rng(seed) {}
    // The next reading reply, gap s after the last (with the jitter when asked).
    void Read(double gap, bool jitter = true, bool counts = true) {
        if (jitter) gap += std::uniform_real_distribution<double>(-kJitter, kJitter)(rng);
        const int64_t ms = static_cast<int64_t>(std::lround(gap * 1000.0));
        now += ms;
        pace.Reading(now);
        if (counts) measured.push_back(static_cast<double>(ms) / 1000.0);
        if (verdictAt >= 0) return;
        verdict = pace.TooSlow(kLimit);
        if (!verdict.empty()) verdictAt = now;
    }
};

TEST(ReadingPace, AFineSteadyPaceRunsOnAndATooSlowOneIsStoppedWithinFourOfItsGaps) {
    // Each lateness of the unit's replies gives its steady gap between readings (seven
    // exchanges of a poll round with the reading).
    const struct {
        double late;  // s
        double gap;   // s
    } units[] = {{0.3, 2.5}, {0.5, 3.8}, {0.6, 4.4}, {0.8, 5.7}, {1.5, 10.7}};
    int cases = 0;
    for (const auto& u : units) {
        for (const double silence : {0.0, 6.0, 20.0}) {
            for (const bool stalls : {false, true}) {
                for (unsigned seed = 1; seed <= 5; ++seed) {
                    ++cases;
                    const std::string name = "late " + std::to_string(u.late) + " s, silence " + std::to_string(silence) +
                                             " s, stalls " + std::to_string(stalls) + ", seed " + std::to_string(seed);
                    SCOPED_TRACE(name);
                    Line line(seed);
                    line.pace.Reset();  // the unit identified itself
                    line.Read(kQuick, false, false);
                    for (int i = 0; i < 12; ++i) line.Read(kQuick);
                    EXPECT_NEAR(line.pace.Steady(), kQuick, kJitter);
                    // The unit turns late halfway through a gap, or as the line goes silent.
                    int64_t start = line.now;
                    double stalled = 0.0;  // time the bound grants to gaps across stalls
                    if (silence == 0.0) {
                        line.Read((kQuick + u.gap) / 2.0);
                    } else {
                        // The link gives up on the silence (a reply time-out) and the unit
                        // identifies itself once the line is back; the gap after its first
                        // reading carries the settings given again, 6 s more than its pace.
                        line.pace.Reset();
                        line.now += static_cast<int64_t>(silence * 1000.0);
                        line.Read(u.gap / 2.0, true, false);
                        start = line.now;
                        line.Read(u.gap + 6.0, false, false);
                        EXPECT_EQ(line.verdictAt, -1) << "the gap after a recovery decided alone";
                        stalled += u.gap + 6.0;
                    }
                    for (int i = 0; i < 40; ++i) {
                        // On a lossy line every fourth gap spans exchanges the unit left
                        // unanswered: three gaps' time, never measured.
                        if (stalls && i % 4 == 1) {
                            line.pace.Stalled();
                            line.Read(3.0 * u.gap, true, false);
                            if (line.verdictAt < 0) stalled += 3.0 * u.gap + kJitter;
                            continue;
                        }
                        line.Read(u.gap);
                    }
                    if (u.gap + kJitter < kLimit) {
                        EXPECT_EQ(line.verdictAt, -1) << "stopped on gaps " << line.verdict.front();
                        EXPECT_NEAR(line.pace.Steady(), u.gap, kJitter);
                        continue;
                    }
                    ASSERT_GE(line.verdictAt, 0);
                    EXPECT_LE(line.verdictAt - start, std::lround((4.0 * (u.gap + kJitter) + stalled) * 1000.0));
                    // The gaps named are two or three of those the unit showed since it turned
                    // late, all too far apart, never one across a recovery or a stall.
                    ASSERT_GE(line.verdict.size(), 2u);
                    ASSERT_LE(line.verdict.size(), 3u);
                    for (const double gap : line.verdict) {
                        EXPECT_GT(gap, kLimit);
                        EXPECT_NE(std::find(line.measured.begin(), line.measured.end(), gap), line.measured.end()) << gap;
                    }
                    EXPECT_GT(line.pace.Steady(), kLimit);
                }
            }
        }
    }
    EXPECT_EQ(cases, 150);
}

}  // namespace
