// A unit that turns late in the middle of a layer, and a line that goes silent for a while
// after it: judged by what the emulated unit holds, on the fixed clock. A unit whose steady
// gap between readings is fine deposits on, also after a silence whose recovery lengthens
// the first gaps; one whose readings come too far apart is stopped within four of its gaps,
// counted from when it turned late or, after a silence, from its first reading once the
// line is back, and the box names gaps the station saw.
#include "ClockedStation.h"

#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr double kSlowestControl = 4.0;  // s between readings a source can be controlled on

class ReadingPaceRun : public ClockedStation {};

TEST_F(ReadingPaceRun, AFineSteadyPaceDepositsOnAndATooSlowOneIsStoppedWithinFourOfItsGaps) {
    const QString pattern = QStringLiteral("^The unit's readings come (.+) s apart: too far apart to control the sources on\\.\r\n");
    for (const int late : {300, 500, 800, 1500}) {
        for (const int silence : {0, 6000, 20000}) {
            const bool tooSlow = late >= 800;
            SCOPED_TRACE(QStringLiteral("late %1 ms, silent %2 ms").arg(late).arg(silence).toStdString());
            MakeStation();
            form->cmdFunc(0)->click();
            ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
            ASSERT_TRUE(Ticks(40));
            std::vector<int64_t> readings;  // when the station took each reading reply
            int64_t stoppedAt = -1;
            QObject::connect(gORUN, &cORUN::ORUNResponse, form, [&](const QString& r) {
                if (r.startsWith(QLatin1Char('G')) || r.startsWith(QLatin1Char('g'))) readings.push_back(TickMs());
            });
            QObject::connect(gApp, &cApp::PhaseChange, form, [&](int16_t p) {
                if (p != PhaseCode::Deposit && stoppedAt < 0) stoppedAt = TickMs();
            });
            sim_->setReplyDelay(late);
            int64_t start = TickMs();
            if (silence > 0) {
                // The link learns the unit's pace for a while (too short for any stop).
                ASSERT_TRUE(Ticks(3000 / kTickMs));
                ASSERT_LT(stoppedAt, 0);
                sim_->setSilent(true);
                ASSERT_TRUE(Ticks(silence / kTickMs));
                sim_->setSilent(false);
                const int64_t back = TickMs();
                ASSERT_TRUE(TicksUntil([&] { return !readings.empty() && readings.back() >= back; }, 30000 / kTickMs));
                start = readings.back();
            }
            for (int i = 0; i < 60000 / kTickMs && stoppedAt < 0; ++i) ASSERT_TRUE(Ticks(1));
            // The gaps the station saw since start, and the unit's steady one among them.
            std::vector<double> gaps;
            for (size_t i = 1; i < readings.size(); ++i)
                if (readings[i - 1] >= start) gaps.push_back(static_cast<double>(readings[i] - readings[i - 1]) / 1000.0);
            ASSERT_GE(gaps.size(), 2u) << "stopped " << stoppedAt - start << " ms on";
            std::vector<double> sorted = gaps;
            std::sort(sorted.begin(), sorted.end());
            const double steady = sorted[sorted.size() / 2];
            EXPECT_EQ(steady > kSlowestControl, tooSlow) << steady;
            if (!tooSlow) {
                EXPECT_EQ(stoppedAt, -1);
                EXPECT_EQ(gApp->Phase(), PhaseCode::Deposit);
                EXPECT_GT(Held(0), 0.0);
                EXPECT_EQ(boxes.count(), 0) << boxes.prompts().join('|').toStdString();
                EXPECT_TRUE(folder.read(QStringLiteral("ERRORS.TXT")).isEmpty());
                EndStation();
                continue;
            }
            ASSERT_GE(stoppedAt, 0);
            EXPECT_LE(stoppedAt - start, static_cast<int64_t>(4.0 * steady * 1000.0) + kTickMs) << steady;
            ASSERT_TRUE(TicksUntil([&] { return ZeroPowers() && !boxes.prompts().isEmpty(); }, 2000 / kTickMs));
            ASSERT_EQ(boxes.count(), 1) << boxes.prompts().join('|').toStdString();
            const QRegularExpressionMatch told = QRegularExpression(pattern).match(boxes.last().prompt);
            ASSERT_TRUE(told.hasMatch()) << boxes.last().prompt.toStdString();
            // Two or three gaps, each one the station saw and too far apart.
            const QStringList named = told.captured(1).split(QRegularExpression(QStringLiteral(", | and ")));
            EXPECT_TRUE(named.size() == 2 || named.size() == 3) << told.captured(1).toStdString();
            for (const QString& text : named) {
                bool number = false;
                const double gap = text.toDouble(&number);
                ASSERT_TRUE(number) << text.toStdString();
                EXPECT_GT(gap, kSlowestControl);
                EXPECT_TRUE(std::any_of(gaps.begin(), gaps.end(), [&](double seen) { return std::abs(seen - gap) < 0.051; }))
                    << text.toStdString();
            }
            const QString report = QString::fromUtf8(folder.read(QStringLiteral("ERRORS.TXT")));
            EXPECT_TRUE(report.contains(QStringLiteral(": The unit's readings come ") + told.captured(1) + QStringLiteral(" s apart")))
                << report.toStdString();
            EndStation();
        }
    }
}

}  // namespace
