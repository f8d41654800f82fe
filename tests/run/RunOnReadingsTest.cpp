// The run is computed from each reading of a channel's source on a clock that never steps,
// whatever the window shows: a whole station on the fixed clock against the unit emulator,
// run through its layer in each view of the main window, at several meter dampings and with
// the time of day stepped an hour either way during the deposit. Judged by when the layer
// ends, the thickness the station tells, the thickness the plant laid (the rate the unit's
// readings gave, summed over the fixed clock's ticks) and what the unit emulator holds.
#include "ClockedStation.h"

#include "app/SettingsGlobals.h"

#include <QLabel>
#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace {

enum View { Process = 0, Ratio = 1, Readings = 2 };
enum Action : int32_t { Ignore = 0, Stop = 1, Hold = 2 };

const char* ViewName(View v) { return v == Process ? "Process" : v == Ratio ? "Ratio" : "Readings"; }

class RunStation : public OpenStation {
public:
    // The thickness the plant laid on channel 0 while the layer deposits (kA): the rate its
    // readings give, over each tick of the fixed clock.
    double laid = 0.0;
    int depositTicks = 0;
    void AfterTick() override {
        if (gApp->Phase() != PhaseCode::Deposit) return;
        ++depositTicks;
        laid += gChanUser(0) * kTickMs / 1000.0 * 0.001;
    }

    void ShowView(View v) {
        if (v == Process) form->mnuViewProcess_Click();
        else if (v == Ratio) form->mnuViewRatio_Click();
        else form->mnuViewRaw_Click();
    }
    // The time of day stepped by ms, stepMs after now.
    void StepTimeOfDayAfter(int afterMs, int64_t stepMs) {
        if (stepMs == 0) return;
        scheduled_.push_back(Clock::Schedule(TickMs() + afterMs, [stepMs] { Clock::StepTimeOfDay(stepMs); }));
    }
};

struct Ended {
    double seconds = 0.0;  // from DEPOSIT to its end
    double told = 0.0;     // the thickness the station told at the end (kA)
    double laid = 0.0;
    int16_t status = 0;
};

// Runs layer 1 (channel 0 ends it at kThick, channel 1 deposits beside it) in the view, at the
// damping, with the time of day stepped 3 s into the deposit.
constexpr double kThick = 0.012;  // kA: 6 s at the layer's 2 A/s
std::optional<Ended> RunLayer(View view, double damping, int64_t stepMs) {
    RunStation t;
    t.MakeStation([&] {
        gLayer(1).Thick = kThick;
        gLayer(2).Thick = 999.0;
    });
    if (::testing::Test::HasFatalFailure()) return std::nullopt;
    MeterDamping = damping;
    t.ShowView(view);
    if (!t.Remote(QStringLiteral("@UP;2")).isEmpty()) return std::nullopt;
    if (!t.TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 400)) return std::nullopt;
    const int64_t start = TickMs();
    t.StepTimeOfDayAfter(3000, stepMs);
    if (!t.TicksUntil([] { return gApp->Phase() != PhaseCode::Deposit; }, 600)) return std::nullopt;
    Ended e;
    e.seconds = (TickMs() - start) / 1000.0;
    e.told = gChanTotalCarry(0) + gChanTotal(0);
    e.laid = t.laid;
    e.status = gApp->StatusMsg();
    // The powers go on from the end of the deposit at the unit: never a run left driving.
    EXPECT_EQ(t.boxes.count(), 0) << t.boxes.prompts().join(" | ").toStdString();
    return e;
}

// Every view x damping x step of the time of day: the layer ends at its thickness at the
// same moment as in the process view without damping, telling what the plant laid.
TEST(RunOnReadings, ALayerEndsAtItsThicknessInEveryViewAtAnyDampingAcrossAClockStep) {
    const std::optional<Ended> base = RunLayer(Process, 0.0, 0);
    ASSERT_TRUE(base.has_value());
    ASSERT_EQ(base->status, StatusMsgCode::EndLayerTotal);
    ASSERT_GT(base->seconds, 4.0);
    ASSERT_LT(base->seconds, 12.0);
    const struct {
        View view;
        double damping;
        int64_t stepMs;
    } cases[] = {
        {Readings, 0.0, 0},        {Readings, 10.0, 0},       {Ratio, 1.0, 0},
        {Process, 10.0, 0},        {Process, 0.0, 3600000},   {Process, 0.0, -3600000},
        {Readings, 1.0, 3600000},  {Ratio, 10.0, -3600000},   {Process, 2.5, -86400000 + 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << ViewName(c.view) << ", damping " << c.damping << " s, clock stepped "
                                          << c.stepMs / 1000 << " s");
        const std::optional<Ended> e = RunLayer(c.view, c.damping, c.stepMs);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->status, StatusMsgCode::EndLayerTotal);
        EXPECT_NEAR(e->seconds, base->seconds, 0.5);
        // Told at its thickness, within one reading's growth; the plant laid the same.
        EXPECT_GE(e->told, kThick * 0.99);
        EXPECT_LE(e->told, kThick * 1.05);
        EXPECT_NEAR(e->laid, e->told, kThick * 0.05);
    }
}

// The phases that run on time (ramps and soaks) run on the clock that never steps: START to
// DEPOSIT takes as long whatever the time of day does meanwhile.
TEST(RunOnReadings, RampsAndSoaksTakeTheirTimeWhateverTheTimeOfDayDoes) {
    std::optional<double> base;
    for (int64_t step : {int64_t{0}, int64_t{3600000}, int64_t{-3600000}, int64_t{-86400000 + 500}}) {
        SCOPED_TRACE(step);
        RunStation t;
        t.MakeStation();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        t.ShowView(step == 0 ? Process : Readings);
        ASSERT_EQ(t.Remote(QStringLiteral("@UP;2")), QString());
        const int64_t start = TickMs();
        t.StepTimeOfDayAfter(1500, step);
        ASSERT_TRUE(t.TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 400));
        const double took = (TickMs() - start) / 1000.0;
        if (!base) base = took;
        EXPECT_NEAR(took, *base, 0.2);
        EXPECT_GT(took, 4.0);  // the films' ramps and soaks: 2 + 1 + 1 + 1 s
    }
}

// A control error (the source's light never reaches its detector) under each of the film's
// error actions, in each view and at each damping: it acts when it is met, 5 s after the
// deviation left its limit, and what it does reaches the unit. The status line names the
// channel's stop; HOLD POWER shows the power the unit holds.
TEST(RunOnReadings, AFilmsErrorActionActsWhenTheErrorIsMetWhateverIsShown) {
    const struct {
        View view;
        double damping;
        Action action;
    } cases[] = {
        {Readings, 0.0, Stop}, {Process, 10.0, Stop}, {Ratio, 1.0, Stop},
        {Readings, 10.0, Hold}, {Process, 0.0, Hold}, {Readings, 1.0, Ignore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << ViewName(c.view) << ", damping " << c.damping << " s, action " << c.action);
        RunStation t;
        t.MakeStation([&] {
            gFilm(1).CTRLERR_PERCENT = 10;
            gFilm(1).ERROR_ACTION = c.action;
        });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        MeterDamping = c.damping;
        t.ShowView(c.view);
        ASSERT_EQ(t.Remote(QStringLiteral("@UP;2")), QString());
        ASSERT_TRUE(t.TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 400));
        // From here on channel 0's source lights nothing its detector sees: its deviation
        // stays beyond the film's 10 %.
        t.sim_->Model().plant.params.signalFull = 0.0;
        t.StepTimeOfDayAfter(1000, 3600000);
        const int64_t start = TickMs();
        const auto acted = [&] {
            return gApp->Phase() != PhaseCode::Deposit || gApp->ChanPhase(0) == PhaseCode::HoldPower;
        };
        const bool didAct = t.TicksUntil(acted, 120);  // about 11 s
        const double after = (TickMs() - start) / 1000.0;
        if (c.action == Ignore) {
            EXPECT_FALSE(didAct);
            EXPECT_EQ(gApp->Phase(), PhaseCode::Deposit);
            continue;
        }
        ASSERT_TRUE(didAct);
        EXPECT_GT(after, 5.0);
        EXPECT_LT(after, 7.5);
        if (c.action == Stop) {
            EXPECT_EQ(gApp->Phase(), PhaseCode::StopLayer);
            ASSERT_TRUE(t.Ticks(20));
            EXPECT_EQ(t.Held(0), 0.0);
            EXPECT_EQ(t.form->lblStatus->text(), QStringLiteral("Stop Layer 1 - Channel 1 error"));
        } else {
            EXPECT_EQ(gApp->Phase(), PhaseCode::Deposit);
            const double held = t.Held(0);
            ASSERT_TRUE(t.Ticks(30));
            EXPECT_NEAR(t.Held(0), held, 1.0) << "Hold keeps the power the unit had";
            EXPECT_GT(t.Held(0), 0.0);
            const QString label = t.form->lblSubPhase(0)->text();
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^HOLD POWER: ([0-9.]+) %$")).match(label);
            ASSERT_TRUE(m.hasMatch()) << label.toStdString();
            EXPECT_NEAR(m.captured(1).toDouble(), t.Held(0), 0.05);
        }
    }
}

}  // namespace
