// The unit restarts mid-deposit (switched off and on behind a broken connection, or its supply
// dips with the connection standing), answering at once or 40 or 120 ms late: with settings
// given just before it still owed, inside the climb of an earlier restart (a break the unit
// keeps its state through), and right after it took a new measurement period whose answer
// was lost. And the same breaks and periods with a unit that kept its state. Judged by the
// powers the emulated unit received: after a restart the first is 0 on every output and each
// next one rises no faster than the films' rate over the time since the one before (time the
// link held powers back not counted), and a unit that kept its state never sees an output go
// to 0 and back; each restart is one line in the error report, and in the end the unit holds
// every setting the station holds.
#include "ClockedStation.h"

#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <array>
#include <cstdio>
#include <vector>

namespace {

// % per second: the slew rates of the films outputs 1 (a loop) and 2 (a power held by hand)
// serve; output 2 climbs for seconds to its power.
constexpr double kRate[2] = {50.0, 5.0};

enum class Hit { CycledBehindClose, CycledBehindReset, SupplyDip, KeptBehindClose, KeptBehindReset, KeptThroughSilence };
enum class When { SettingsWaiting, InsideAClimb, PeriodOwed };

const char* Name(Hit h) {
    switch (h) {
    case Hit::CycledBehindClose: return "switched off and on behind a closed connection";
    case Hit::CycledBehindReset: return "switched off and on behind a reset connection";
    case Hit::SupplyDip: return "supply dip";
    case Hit::KeptBehindClose: return "kept its state behind a closed connection";
    case Hit::KeptBehindReset: return "kept its state behind a reset connection";
    case Hit::KeptThroughSilence: return "kept its state through a dead line";
    }
    return "?";
}
const char* Name(When w) {
    switch (w) {
    case When::SettingsWaiting: return "settings waiting";
    case When::InsideAClimb: return "inside a climb";
    case When::PeriodOwed: return "a period's answer lost";
    }
    return "?";
}
bool Restarts(Hit h) { return h == Hit::CycledBehindClose || h == Hit::CycledBehindReset || h == Hit::SupplyDip; }

class RestartClimb : public ClockedStation {
protected:
    // The unit is hit: what it holds now is what it will have after.
    void Strike(Hit how) {
        switch (how) {
        case Hit::CycledBehindClose: sim_->Model().PowerCycle(); sim_->CloseConnections(false); break;
        case Hit::CycledBehindReset: sim_->Model().PowerCycle(); sim_->CloseConnections(true); break;
        case Hit::SupplyDip: sim_->Brownout(700); break;
        case Hit::KeptBehindClose: sim_->CloseConnections(false); break;
        case Hit::KeptBehindReset: sim_->CloseConnections(true); break;
        case Hit::KeptThroughSilence: sim_->DeadFor(1500); break;
        }
        restarted_ = Restarts(how);
        firstAfterRestart_ = Restarts(how);
        heldFrom_ = TickMs();
        zeroAt_.fill(-1);
    }

    // Every power command the unit receives, held against the rules.
    void Watch() {
        QObject::connect(sim_.get(), &UnitSim::CommandReceived, form, [this](const QString& c) {
            if (strikeAfterPeriod_ && c.startsWith(QLatin1String("B1,"))) {
                // The unit took the period; its answer is lost with the strike that follows.
                strikeAfterPeriod_ = false;
                sim_->LoseNextReplies(1);
                const Hit how = strikeHow_;
                QMetaObject::invokeMethod(form, [this, how] { Strike(how); }, Qt::QueuedConnection);
            }
            if (!c.startsWith(QLatin1Char('K'))) return;
            const int64_t now = TickMs();
            const double h[2] = {Held(0), Held(1)};
            if (firstAfterRestart_) {
                firstAfterRestart_ = false;
                if ((h[0] > 0.0 || h[1] > 0.0) && broken_.isEmpty())
                    broken_ = QStringLiteral("the first power after the restart was %1 %, %2 %").arg(h[0]).arg(h[1]);
            }
            // The time the link held powers back (from the strike to the first power after it)
            // is no time to rise in. A rise that begins may take a poll's step at once, and the
            // step a reading brings may go in the poll after the power before it: two steps
            // of slack.
            int64_t rising = now - lastAt_;
            if (heldFrom_ >= 0) {
                rising = std::max<int64_t>(0, heldFrom_ - lastAt_);
                heldFrom_ = -1;
            }
            for (int o = 0; o <= 1; ++o) {
                const double most = last_[o] + kRate[o] * static_cast<double>(rising + 2 * kTickMs) / 1000.0 + kCodeStep;
                if (lastAt_ >= 0 && h[o] > most && broken_.isEmpty())
                    broken_ = QStringLiteral("output %1 rose from %2 % to %3 % in %4 ms (%5 ms of it rising)")
                                  .arg(o + 1)
                                  .arg(last_[o])
                                  .arg(h[o])
                                  .arg(now - lastAt_)
                                  .arg(rising);
                // Kept: never from a power to 0 and back.
                if (!restarted_ && h[o] > 0.0 && zeroAt_[o] >= 0 && broken_.isEmpty())
                    broken_ = QStringLiteral("output %1 went to 0 at %2 ms and back to %3 % with the unit keeping its state")
                                  .arg(o + 1)
                                  .arg(zeroAt_[o])
                                  .arg(h[o]);
                if (h[o] <= 0.0 && last_[o] > 0.0) zeroAt_[o] = now;
                last_[o] = h[o];
            }
            lastAt_ = now;
        });
    }

    // Settings given just before the strike, owed while it hits.
    static void GiveSettings() {
        gORUN->setPMTVolts(0, 820);
        gORUN->setEmissionSetPt(0, 4.5);
        gORUN->setEmissionOn(0, 1);
        gORUN->setHandCtrlOutput(4);
        gORUN->setRelay(11, true);
        gORUN->SendRelays();
        gORUN->setFilter(3, 7);
        gORUN->SendFilter(3);
    }

    bool restarted_ = false, firstAfterRestart_ = false, strikeAfterPeriod_ = false;
    Hit strikeHow_ = Hit::SupplyDip;
    int64_t heldFrom_ = -1, lastAt_ = -1;
    double last_[2] = {};
    std::array<int64_t, 2> zeroAt_{-1, -1};
    QString broken_;
};

// Every strike x reply pace 0, 40, 120 ms x what goes on as it hits. A restart's climb is
// judged from its first power to the run's powers again; a kept unit until it has its powers.
TEST_F(RestartClimb, AfterARestartTheFirstPowerIs0AndTheClimbKeepsItsRateAndAKeptUnitIsNever0AndBack) {
    for (const Hit how : {Hit::CycledBehindClose, Hit::CycledBehindReset, Hit::SupplyDip, Hit::KeptBehindClose, Hit::KeptBehindReset,
                          Hit::KeptThroughSilence}) {
        for (const int pace : {0, 40, 120}) {
            for (const When when : {When::SettingsWaiting, When::InsideAClimb, When::PeriodOwed}) {
                // A kept unit is not climbing: the climb is a restart's.
                if (!Restarts(how) && when == When::InsideAClimb) continue;
                SCOPED_TRACE(QStringLiteral("%1, replies %2 ms late, %3").arg(QLatin1String(Name(how))).arg(pace).arg(QLatin1String(Name(when))).toStdString());
                restarted_ = firstAfterRestart_ = strikeAfterPeriod_ = false;
                heldFrom_ = lastAt_ = -1;
                last_[0] = last_[1] = 0.0;
                zeroAt_.fill(-1);
                broken_.clear();
                MakeStation([] {
                    // Film 2 rises at 5 %/s, its warm-up ramps too (20 % in 4 s, 10 % more in 2 s).
                    gFilm(2).SLEW_RATE = kRate[1];
                    gFilm(2).RAMP1_TIME = 4;
                    gFilm(2).RAMP2_TIME = 2;
                });
                int restartsTaken = 0;
                QObject::connect(gORUN, &cORUN::UnitRestarted, form, [&] { ++restartsTaken; });
                form->cmdFunc(0)->click();
                ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
                // Channel 1's source is held by hand: after a restart only the rise limit keeps
                // it from stepping back to its power.
                form->chkManPwr(1)->click();
                form->txtPower(1)->setText(QStringLiteral("35"));
                QTest::keyClick(form->txtPower(1), Qt::Key_Return);
                sim_->setReplyDelay(pace);
                ASSERT_TRUE(Ticks(60));
                ASSERT_GT(Held(0), 20.0);
                ASSERT_NEAR(Held(1), 35.0, kCodeStep);
                Watch();
                switch (when) {
                case When::SettingsWaiting:
                    GiveSettings();
                    Strike(how);
                    break;
                case When::InsideAClimb: {
                    Strike(how);
                    // Well into the climb after it, the connection breaks and the unit keeps what
                    // it holds: the climb goes on from there, the break's time no time to rise in.
                    ASSERT_TRUE(TicksUntil([&] { return restartsTaken > 0 && Held(1) > 5.0; }, 30000 / kTickMs)) << broken_.toStdString();
                    ASSERT_TRUE(gORUN->Climbing(1));
                    Strike(Hit::KeptBehindReset);
                    break;
                }
                case When::PeriodOwed:
                    strikeHow_ = how;
                    strikeAfterPeriod_ = true;
                    gORUN->setChanUpdate(0, 400);
                    ASSERT_TRUE(TicksUntil([&] { return !strikeAfterPeriod_; }, 40));
                    break;
                }
                // Until the run drives both outputs at its own powers again, no longer held by
                // a climb.
                ASSERT_TRUE(TicksUntil([&] { return heldFrom_ < 0 && lastAt_ >= 0 && !gORUN->Climbing(0) && !gORUN->Climbing(1) && Held(0) > 0.0 &&
                                                    std::abs(Held(1) - 35.0) < kCodeStep; },
                                       40000 / kTickMs))
                    << Held(0) << " %, " << Held(1) << " %";
                ASSERT_TRUE(Ticks(30));
                EXPECT_TRUE(broken_.isEmpty()) << broken_.toStdString();
                EXPECT_EQ(restartsTaken, Restarts(how) ? 1 : 0);
                EXPECT_EQ(gApp->Phase(), PhaseCode::Deposit) << boxes.prompts().join('|').toStdString();
                const QStringList report =
                    QString::fromUtf8(folder.read(QStringLiteral("ERRORS.TXT"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
                EXPECT_EQ(report.filter(QStringLiteral("restarted")).size(), Restarts(how) ? 1 : 0) << report.join('|').toStdString();
                sim_->setReplyDelay(0);
                EXPECT_TRUE(TicksUntil([&] { return UnitDiffers({3}).isEmpty(); }, 10000 / kTickMs))
                    << UnitDiffers({3}).join(QStringLiteral(", ")).toStdString();
                EndStation();
            }
        }
    }
}

}  // namespace
