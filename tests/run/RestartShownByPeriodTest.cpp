// A unit that takes every measurement period it is given and never answers the command: its
// readings show the period given, which acknowledges it as an answer would. When it then
// restarts (its outputs at 0, its periods back to its power-on value), in place, through a
// supply dip or behind a reset connection, at any pace, the readings that lost the period
// tell the restart: it is taken and named once, and every output climbs from 0 (in place,
// from the reading that told it; otherwise from the restart). Judged by what the emulated
// unit received.
#include "ClockedStation.h"

#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTest>
#include <vector>

namespace {

enum class Restart { InPlace, SupplyDip, BehindReset };

const char* Name(Restart r) {
    switch (r) {
    case Restart::InPlace: return "in place";
    case Restart::SupplyDip: return "through a supply dip";
    case Restart::BehindReset: return "behind a reset connection";
    }
    return "?";
}

class RestartShownByPeriod : public ClockedStation {};

TEST_F(RestartShownByPeriod, APeriodTheReadingsShowedAndThenLostIsARestartAnsweredOrNot) {
    constexpr double kRate = 20.0;  // % per second, both films
    for (const Restart how : {Restart::InPlace, Restart::SupplyDip, Restart::BehindReset}) {
        for (const int pace : {0, 40, 120}) {
            SCOPED_TRACE(QStringLiteral("restarted %1, the unit %2 ms late").arg(QLatin1String(Name(how))).arg(pace).toStdString());
            MakeStation([] {
                for (int16_t f = 1; f <= 4; ++f) gFilm(f).SLEW_RATE = kRate;
            });
            ASSERT_FALSE(HasFatalFailure());
            int restarts = 0;
            QObject::connect(gORUN, &cORUN::UnitRestarted, form, [&] { ++restarts; });
            // The unit takes every period command and its answer never comes.
            sim_->setFaultScope({QStringLiteral("B")});
            sim_->setLoseShare(1.0, 7);
            sim_->setReplyDelay(pace);
            form->cmdFunc(0)->click();
            ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 400));
            gORUN->setChanUpdate(0, 600);
            gORUN->setChanUpdate(1, 450);
            ASSERT_TRUE(TicksUntil([&] { return sim_->Model().periodMs[0] == 600 && sim_->Model().periodMs[1] == 450; }, 100));
            ASSERT_TRUE(TicksUntil([&] { return Held(0) > 15.0; }, 400)) << Held(0);
            // The readings show the periods given for a while.
            ASSERT_TRUE(Ticks(40));
            ASSERT_EQ(restarts, 0);

            std::vector<std::pair<int64_t, double>> powers;  // what output 1 held after each power command
            const auto heard = QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& c) {
                if (c.startsWith(QLatin1Char('K'))) powers.emplace_back(TickMs(), Held(0));
            });
            // In place nothing tells the restart before a reading does: judged from then on.
            const auto taken = QObject::connect(gORUN, &cORUN::UnitRestarted, form, [&] {
                if (how == Restart::InPlace) powers.clear();
            });
            const int64_t struck = TickMs();
            switch (how) {
            case Restart::InPlace: sim_->Model().PowerCycle(); break;
            case Restart::SupplyDip: sim_->Brownout(600); break;
            case Restart::BehindReset:
                sim_->Model().PowerCycle();
                sim_->CloseConnections(true);
                break;
            }
            EXPECT_TRUE(TicksUntil([&] { return restarts > 0; }, 15000 / kTickMs)) << "the restart was never taken";
            ASSERT_TRUE(Ticks(60));
            QObject::disconnect(heard);
            QObject::disconnect(taken);
            EXPECT_EQ(restarts, 1);
            ASSERT_FALSE(powers.empty());
            // From the restart on the output climbs from 0 at its rate (two polls of slack).
            EXPECT_LE(powers.front().second, kRate * 2 * kTickMs / 1000.0 + kCodeStep)
                << "the first power after the restart, " << powers.front().first - struck << " ms after it";
            for (size_t i = 1; i < powers.size(); ++i)
                EXPECT_LE(powers[i].second - powers[i - 1].second,
                          kRate * static_cast<double>(powers[i].first - powers[i - 1].first + 2 * kTickMs) / 1000.0 + kCodeStep)
                    << "at " << powers[i].first - struck << " ms";
            const QString report = QString::fromUtf8(folder.read(QStringLiteral("ERRORS.TXT")));
            EXPECT_EQ(report.count(QStringLiteral("restarted")), 1) << report.toStdString();
            EndStation();
        }
    }
}

}  // namespace
