// The TCP link breaks as a layer starts or as its shutter delay begins, and comes back on a
// line that spoils a tenth of its replies, while both channels of the step bring their rate
// into the capture band and deposit on. The unit behind the link keeps its state all the
// while, so no output it holds may go to 0 and back while the run goes on: judged by what
// the unit held after each power command it received, from START until the run stops (a
// capture that failed, a link too poor: a stop asks for 0) or the layer has deposited a
// while.
#include "ClockedStation.h"

#include "run/modPhases.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <array>
#include <vector>

namespace {

using Fault = UnitSim::ReplyFault;

enum class Moment { LayerStart, ShutterDelay };

class LayerStartBreak : public ClockedStation {
protected:
    // What the unit held on the step's two outputs after a power command, and when.
    struct Held2 {
        int64_t ms;
        std::array<double, 2> power;
        int16_t phase;
    };

    // The first output that went from a power to 0 and up again, told as text; empty when
    // none did.
    static QString ZeroAndBack(const std::vector<Held2>& record) {
        for (int o = 0; o <= 1; ++o) {
            const Held2* up = nullptr;
            const Held2* zero = nullptr;
            for (const Held2& h : record) {
                if (h.power[o] > 0.0 && zero) {
                    return QStringLiteral("output %1: %2 % at %3 ms, 0 at %4 ms (%5), %6 % at %7 ms")
                        .arg(o)
                        .arg(up->power[o])
                        .arg(up->ms)
                        .arg(zero->ms)
                        .arg(modPhases::PhaseName(zero->phase))
                        .arg(h.power[o])
                        .arg(h.ms);
                }
                if (h.power[o] > 0.0) up = &h;
                else if (up && !zero) zero = &h;
            }
        }
        return {};
    }
};

TEST_F(LayerStartBreak, NoOutputGoesToZeroAndBackWhileTheLinkRecoversOnASpoiledLine) {
    const struct Case {
        Break how;
        int refusedMs;
        Moment at;
        Fault spoil;
        uint32_t seed;
    } cases[] = {
        {Break::Dropped, 0, Moment::LayerStart, Fault::Lost, 1},
        {Break::Reset, 0, Moment::ShutterDelay, Fault::Lost, 2},
        {Break::Closed, 0, Moment::ShutterDelay, Fault::Garbled, 3},
        {Break::Dropped, 0, Moment::ShutterDelay, Fault::Lost, 4},
        {Break::Refused, 700, Moment::ShutterDelay, Fault::Cut, 5},
        {Break::Closed, 0, Moment::LayerStart, Fault::WrongLetter, 6},
        {Break::Refused, 4000, Moment::LayerStart, Fault::Lost, 7},
        {Break::Reset, 0, Moment::ShutterDelay, Fault::Late, 8},
    };
    for (const Case& c : cases) {
        const QString name = QStringLiteral("%1 %2 ms at %3, then %4 10 %, seed %5")
                                 .arg(QLatin1String(BreakName(c.how)))
                                 .arg(c.refusedMs)
                                 .arg(c.at == Moment::LayerStart ? "the layer's start" : "the shutter delay's start")
                                 .arg(QLatin1String(UnitSim::FaultName(c.spoil)))
                                 .arg(c.seed);
        SCOPED_TRACE(name.toStdString());
        MakeStation([] {
            for (int16_t f : {1, 2}) {
                gFilm(f).Shutter_Delay = 30;
                gFilm(f).Shutter_Capture = 5.0;
            }
        });
        ASSERT_FALSE(HasFatalFailure());

        std::vector<Held2> record;
        bool running = true;
        const auto heard = QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& command) {
            if (running && (command.startsWith(QLatin1Char('K')) || command.startsWith(QLatin1Char('W'))))
                record.push_back({TickMs(), {Held(0), Held(1)}, gApp->ChanPhase(1)});
        });
        const auto stopped = QObject::connect(gApp, &cApp::PhaseChange, [&](int16_t p) {
            if (p == PhaseCode::Stopped || p == PhaseCode::StopLayer) running = false;
        });
        // The line spoils its replies from the new connection on.
        const auto opened = QObject::connect(sim_.get(), &UnitSim::LinkOpened, [&] { sim_->setFaultShare(c.spoil, 0.10, c.seed); });

        form->cmdFunc(0)->click();
        const int16_t moment = c.at == Moment::LayerStart ? PhaseCode::Ramp1 : PhaseCode::ShutterDelay;
        ASSERT_TRUE(TicksUntil([&] { return gApp->Phase() == moment; }, 200)) << "never reached " << modPhases::PhaseName(moment).toStdString();
        const int64_t brokeAt = TickMs();
        BreakTransport(c.how, c.refusedMs);
        const int accepted = sim_->Accepted();
        // The run goes on through its shutter delay into the deposit, or stops with its
        // reason; either way the unit is judged up to there.
        const bool deposits = TicksUntil([&] { return gApp->Phase() == PhaseCode::Deposit || !running; }, 60000 / kTickMs);
        if (deposits && running) {
            EXPECT_TRUE(Ticks(3000 / kTickMs));
        }
        QObject::disconnect(heard);
        QObject::disconnect(stopped);
        QObject::disconnect(opened);

        EXPECT_TRUE(deposits) << "still in " << modPhases::PhaseName(gApp->Phase()).toStdString() << " a minute after the break";
        EXPECT_GT(sim_->Accepted(), accepted) << "the station never connected again";
        int afterBreak = 0;
        for (const Held2& h : record) afterBreak += h.ms > brokeAt;
        EXPECT_GT(afterBreak, 10) << "too few power commands after the break to judge";
        const QString broken = ZeroAndBack(record);
        EXPECT_TRUE(broken.isEmpty()) << broken.toStdString() << " (the link broke at " << brokeAt << " ms)";
        RecordProperty(name.toStdString(), running ? "deposited" : "stopped");
        EndStation();
    }
}

// A break in a deposit that lasts: the unit's answer to a new period lost in the break,
// another channel measuring at a long period, the unit restarted behind the break or not,
// the line dead again while the unit is judged. The station takes a restart exactly when
// the unit had one (cORUN::UnitRestarted); a unit that kept its state has no output go to
// 0 and back, and one that restarted gets no power above the climb from 0.
TEST_F(LayerStartBreak, TheStationTakesARestartExactlyWhenTheUnitHadOne) {
    const struct Case {
        Break how;
        int refusedMs;
        int period0;      // channel 1's measurement period (ms)
        bool periodLost;  // channel 2 given a new period whose answer the break loses
        bool restarted;   // the unit restarted behind the break
        int deadMs;       // the line dead this long 1 s after the new connection (0: not)
        Fault spoil;
        uint32_t seed;
    } cases[] = {
        {Break::Reset, 0, 550, true, false, 0, Fault::Cut, 1},
        {Break::Dropped, 0, 2000, true, false, 0, Fault::Duplicated, 2},
        {Break::Closed, 0, 2000, false, false, 0, Fault::Late, 3},
        {Break::Refused, 1700, 550, true, false, 0, Fault::Cut, 4},
        {Break::Refused, 3000, 550, true, true, 0, Fault::WrongLetter, 5},
        {Break::Dropped, 0, 2000, false, true, 0, Fault::Lost, 6},
        {Break::Refused, 2000, 1500, true, true, 6000, Fault::Garbled, 7},
        {Break::Closed, 0, 2000, true, true, 6000, Fault::Duplicated, 8},
    };
    for (const Case& c : cases) {
        const QString name = QStringLiteral("%1 %2 ms, channel 1 at %3 ms%4%5%6, then %7 10 %, seed %8")
                                 .arg(QLatin1String(BreakName(c.how)))
                                 .arg(c.refusedMs)
                                 .arg(c.period0)
                                 .arg(c.periodLost ? ", a period's answer lost" : "")
                                 .arg(c.restarted ? ", a restart behind it" : "")
                                 .arg(c.deadMs > 0 ? QStringLiteral(", dead %1 ms while judged").arg(c.deadMs) : QString())
                                 .arg(QLatin1String(UnitSim::FaultName(c.spoil)))
                                 .arg(c.seed);
        SCOPED_TRACE(name.toStdString());
        MakeStation();
        ASSERT_FALSE(HasFatalFailure());
        form->cmdFunc(0)->click();
        ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
        gORUN->setChanUpdate(0, c.period0);
        // The break comes as soon as the unit took it: its readings may not show it yet.
        ASSERT_TRUE(TicksUntil([&] { return UnitDiffers().isEmpty(); }, 3000 / kTickMs));

        std::vector<Held2> record;
        int taken = 0;
        bool broken = false;
        int64_t brokeAt = -1;
        const auto breakLink = [&] {
            broken = true;
            brokeAt = TickMs();
            if (c.restarted) sim_->Model().PowerCycle();
            BreakTransport(c.how, c.refusedMs);
        };
        const auto heard = QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& command) {
            // Right after the unit took the period, before its answer is read.
            if (c.periodLost && !broken && command.startsWith(QLatin1String("B2,"))) {
                broken = true;
                QMetaObject::invokeMethod(sim_.get(), breakLink, Qt::QueuedConnection);
            }
            if (command.startsWith(QLatin1Char('K')) || command.startsWith(QLatin1Char('W')))
                record.push_back({TickMs(), {Held(0), Held(1)}, gApp->ChanPhase(1)});
        });
        const auto restarts = QObject::connect(gORUN, &cORUN::UnitRestarted, [&] { ++taken; });
        const auto opened = QObject::connect(sim_.get(), &UnitSim::LinkOpened, [&] {
            sim_->setFaultShare(c.spoil, 0.10, c.seed);
            if (c.deadMs > 0) scheduled_.push_back(Clock::Schedule(TickMs() + 1000, [this, &c] { sim_->DeadFor(c.deadMs); }));
        });
        if (c.periodLost) gORUN->setChanUpdate(1, 550);
        else breakLink();
        const int accepted = sim_->Accepted();
        EXPECT_TRUE(Ticks(25000 / kTickMs));
        QObject::disconnect(heard);
        QObject::disconnect(restarts);
        QObject::disconnect(opened);

        ASSERT_GE(brokeAt, 0) << "the link never broke";
        EXPECT_GT(sim_->Accepted(), accepted) << "the station never connected again";
        EXPECT_EQ(taken, c.restarted ? 1 : 0) << "restarts the station took";
        std::vector<Held2> after;
        for (const Held2& h : record)
            if (h.ms >= brokeAt) after.push_back(h);
        if (!c.restarted) {
            const QString dropped = ZeroAndBack(record);
            EXPECT_TRUE(dropped.isEmpty()) << dropped.toStdString() << " (the link broke at " << brokeAt << " ms)";
        } else if (!after.empty()) {
            // From the first power command after the break on, at most the climb from 0
            // at the films' 50 %/s (two polls' steps of slack).
            for (const Held2& h : after)
                for (int o = 0; o <= 1; ++o)
                    EXPECT_LE(h.power[o], 50.0 * (h.ms - after.front().ms + 2 * kTickMs) / 1000.0 + kCodeStep)
                        << "output " << o + 1 << " at " << h.ms << " ms";
        }
        EndStation();
    }
}

}  // namespace

namespace {

class ClimbBreak : public ClockedStation {};

// A unit that restarted climbs from 0 at its film's rate. When the climb is cut by a silence
// of the line or a break of the transport, nothing reaches the unit meanwhile; the climb
// then goes on from where the unit is, never by the power the silence would have carried:
// no power command raises the output by more than the rate allows over half a second. A
// unit that restarted again behind the break climbs from 0 again, also when the station
// gives its channels other periods meanwhile (the periods its readings are judged by).
TEST_F(ClimbBreak, AClimbCutByASilenceOrABreakGoesOnFromWhereTheUnitIs) {
    enum class Cut { Silence, Closed, Refused };
    const struct Case {
        Cut how;
        int ms;
        bool restartedAgain;
        bool newPeriods = false;  // the station gives both channels another period meanwhile
    } cases[] = {
        {Cut::Silence, 1000, false}, {Cut::Silence, 3000, false}, {Cut::Silence, 7000, false}, {Cut::Closed, 0, false},
        {Cut::Refused, 2500, false}, {Cut::Silence, 1500, true},  {Cut::Closed, 0, true},       {Cut::Silence, 1500, true, true},
        {Cut::Closed, 0, true, true},
    };
    constexpr double kRate = 20.0;  // % per second
    for (const Case& c : cases) {
        const char* const names[] = {"silent line", "closed", "refused"};
        SCOPED_TRACE(QStringLiteral("%1 %2 ms%3%4")
                         .arg(QLatin1String(names[static_cast<int>(c.how)]))
                         .arg(c.ms)
                         .arg(c.restartedAgain ? ", restarted again" : "")
                         .arg(c.newPeriods ? ", new periods" : "")
                         .toStdString());
        MakeStation([] {
            for (int16_t f = 1; f <= 4; ++f) gFilm(f).SLEW_RATE = kRate;
        });
        ASSERT_FALSE(HasFatalFailure());
        const int o = gApp->ChanOutput(0);
        form->chkManPwr(0)->click();
        form->txtPower(0)->setText(QStringLiteral("35"));
        QTest::keyClick(form->txtPower(0), Qt::Key_Return);
        ASSERT_TRUE(TicksUntil([&] { return std::abs(Held(o) - 35.0) < 0.1; }, 100));

        // Every power the unit took from its restart on, with what it held before.
        struct Step {
            int64_t ms;
            double from, to;
        };
        std::vector<Step> steps;
        double holds = Held(o);
        int64_t last = TickMs();
        const auto heard = QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& command) {
            if (!command.startsWith(QLatin1Char('K'))) return;
            steps.push_back({TickMs() - last, holds, Held(o)});
            holds = Held(o);
            last = TickMs();
        });
        sim_->Brownout(600);
        holds = 0.0;
        ASSERT_TRUE(TicksUntil([&] { return Held(o) > 8.0; }, 200)) << "the climb never began";
        if (c.restartedAgain) sim_->Model().PowerCycle(), holds = 0.0;
        switch (c.how) {
        case Cut::Silence: sim_->DeadFor(c.ms); break;
        case Cut::Closed: sim_->CloseConnections(false); break;
        case Cut::Refused:
            sim_->setRefusing(true);
            scheduled_.push_back(Clock::Schedule(TickMs() + c.ms, [this] { sim_->setRefusing(false); }));
            break;
        }
        if (c.newPeriods) {
            ASSERT_TRUE(Ticks(2));
            for (int ch = 0; ch <= 1; ++ch) gORUN->setChanUpdate(ch, 200);
        }
        EXPECT_TRUE(TicksUntil([&] { return std::abs(Held(o) - 35.0) < 0.1; }, 40000 / kTickMs)) << Held(o) << " % held";
        QObject::disconnect(heard);
        for (const Step& s : steps) {
            EXPECT_GE(s.to, 0.0) << "a power below 0 V";
            EXPECT_LE(s.to - s.from, kRate * std::min<int64_t>(s.ms, 500) / 1000.0 + 0.5)
                << "a power command raised the output from " << s.from << " % to " << s.to << " % after " << s.ms << " ms";
        }
        EndStation();
    }
}

}  // namespace
