// A link too poor to control the plant is a state of the run: its stop leaves the unit
// holding 0 on every output whatever drove it and in whatever phase it came, and until
// the line is sound again no start (the window's, a digital input's, a remote client's)
// drives anything. Judged by the powers the emulated unit holds, on a line that keeps
// losing its replies.
#include "ClockedStation.h"

#include "run/modPhases.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <map>
#include <set>

namespace {

// Input 0 of the station's map is "Start Process", input 2 "Start Film".
constexpr int kStartProcessInput = 0;
constexpr int kStartFilmInput = 2;
// A share of lost replies the loss rule stops on, and ticks enough for it to do so.
constexpr double kPoorLine = 0.45;
constexpr int kTicksToJudge = 700;
const QString kStillPoor = QStringLiteral("The link to the unit is still too poor to control the plant: ");

class LinkStop : public ClockedStation {
protected:
    enum class Path { Button, Input, Remote };
    static const char* PathName(Path p) { return p == Path::Button ? "button" : p == Path::Input ? "input" : "remote"; }

    bool AnyHeld() const {
        for (int o = 0; o <= 7; ++o)
            if (Held(o) > 0.0) return true;
        return false;
    }
    QString HeldText() const {
        QStringList held;
        for (int o = 0; o <= 7; ++o) held << QString::number(Held(o), 'f', 2);
        return held.join(QLatin1Char(' '));
    }
    void Start() { form->cmdFunc(0)->click(); }
    bool Reach(int16_t phase, int16_t chanPhase = -1) {
        return TicksUntil([&] { return gApp->Phase() == phase && (chanPhase < 0 || gApp->ChanPhase(0) == chanPhase) && AnyHeld(); },
                          400);
    }
    // The operator's manual power on channel ch, a power typed into its box.
    bool HandPower(int16_t ch, const QString& power) {
        form->chkManPwr(ch)->click();
        form->txtPower(ch)->setText(power);
        QTest::keyClick(form->txtPower(ch), Qt::Key_Return);
        return TicksUntil([&] { return Held(gApp->ChanOutput(ch)) > 0.0; }, 40);
    }
    // The digital input switched on until the station has seen it, then off again.
    bool Pulse(int input) {
        sim_->Model().inputs = 1 << input;
        const bool seen = TicksUntil([&] { return (gORUN->InputReg() & (1 << input)) != 0; }, 40);
        sim_->Model().inputs = 0;
        return seen && TicksUntil([&] { return (gORUN->InputReg() & (1 << input)) == 0; }, 40);
    }
    QStringList Report() const {
        return QString::fromUtf8(folder.read(QStringLiteral("ERRORS.TXT"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // The boxes that refused a start for the link.
    QStringList Refusals() const { return boxes.prompts().filter(QStringLiteral("was not started")); }
    int LinkBoxes() const { return static_cast<int>(boxes.prompts().filter(QStringLiteral("set the outputs to 0")).size()); }

    // How the station is brought into a phase with a source driven. A phase that lasts one
    // tick (the start of a run or of a layer) is met by the link found too poor as it is
    // entered; the others stand while the line is spoiled and the loss rule finds it so.
    struct Way {
        std::function<void()> records;  // before the station is made
        std::function<bool(LinkStop&)> drive;
        std::function<bool()> stands;  // the phase still stands (checked at every tick)
        std::function<void(LinkStop&)> enter = {};  // a phase of one tick: what enters it
    };

    // Layer 1 runs in CONSTANT from its start, beside layer 2's normal run.
    static void ConstantLayer() { gLayer(1).StartMode = 2; }
    // Film f's warm-up times, in seconds.
    static void Times(int16_t f, int32_t ramp1, int32_t soak1, int32_t ramp2, int32_t soak2) {
        gFilm(f).RAMP1_TIME = ramp1, gFilm(f).Soak1_Time = soak1, gFilm(f).RAMP2_TIME = ramp2, gFilm(f).Soak2_Time = soak2;
    }
    static bool Chan0(int16_t p) { return gApp->ChanPhase(0) == p; }

    // Brings the station into phase code the given way, turns the line poor and judges the
    // link's stop by what the unit holds.
    void StopIn(int16_t code, const Way& way) {
        MakeStation(way.records);
        stops_ = 0;
        QObject::connect(gORUN, &cORUN::LinkTooPoor, form, [this](bool poor) { stops_ += poor; });
        if (way.enter) {
            ASSERT_TRUE(way.drive(*this)) << HeldText().toStdString();
            ASSERT_TRUE(AnyHeld());
            enteredWith_ = -1;
            QObject::connect(gApp, &cApp::PhaseChange, form, [this, code](int16_t p) {
                if (p != code || enteredWith_ >= 0) return;
                enteredWith_ = AnyHeld() ? 1 : 0;
                sim_->setLoseShare(kPoorLine, 7);
                emit gORUN->LinkTooPoor(true);
            });
            way.enter(*this);
            ASSERT_GE(enteredWith_, 0) << "the phase was not entered";
            EXPECT_EQ(enteredWith_, 1) << "no source was driven as it was entered";
        } else {
            ASSERT_TRUE(way.drive(*this)) << HeldText().toStdString();
            ASSERT_TRUE(way.stands());
            sim_->setLoseShare(kPoorLine, 7);
            for (int i = 0; i < kTicksToJudge && stops_ == 0; ++i) {
                ASSERT_TRUE(way.stands()) << "the phase ended before the link was judged, tick " << i;
                ASSERT_TRUE(AnyHeld()) << "no source driven, tick " << i;
                ASSERT_TRUE(Ticks(1));
            }
            ASSERT_GT(stops_, 0) << "the link was never found too poor";
        }
        // The zeros reach the unit through the poor line, and nothing is driven again.
        ASSERT_TRUE(TicksUntil([&] { return !AnyHeld(); }, 60)) << HeldText().toStdString();
        for (int i = 0; i < 60; ++i) {
            ASSERT_TRUE(Ticks(1));
            ASSERT_FALSE(AnyHeld()) << "tick " << i << ": " << HeldText().toStdString();
        }
        EXPECT_TRUE(PhaseCode::NoLayerRuns(gApp->Phase())) << PhaseCode::PhaseName(gApp->Phase()).toStdString();
        for (int16_t ch = 0; ch <= 7; ++ch) {
            EXPECT_TRUE(PhaseCode::NoLayerRuns(gApp->ChanPhase(ch))) << ch << " " << PhaseCode::PhaseName(gApp->ChanPhase(ch)).toStdString();
            EXPECT_FALSE(form->chkManPwr(ch)->isChecked()) << ch;
        }
        EXPECT_EQ(LinkBoxes(), 1) << boxes.prompts().join(QStringLiteral(" | ")).toStdString();
    }

    // A start by the given path: the reply of a remote client, empty for the others.
    QString StartBy(Path path) {
        switch (path) {
        case Path::Button: Start(); break;
        case Path::Input:
            EXPECT_TRUE(Pulse(gApp->Phase() == PhaseCode::StopLayer ? kStartFilmInput : kStartProcessInput));
            break;
        case Path::Remote: return Remote(QStringLiteral("@UP;2"));
        }
        return QString();
    }

    // The line turns poor after the link's stop of a running layer (afterStop), or while the
    // run is stopped; every start is refused while it stays poor, and the one by accepted
    // runs the layer once it is sound.
    void StartWhilePoor(bool afterStop, Path accepted) {
        MakeStation();
        mustHoldNone_ = false, heldSome_ = false;
        QObject::connect(sim_.get(), &UnitSim::CommandReceived, form, [this](const QString&) {
            heldSome_ = heldSome_ || (mustHoldNone_ && AnyHeld());
        });
        if (afterStop) {
            Start();
            ASSERT_TRUE(Reach(PhaseCode::Deposit, PhaseCode::Deposit));
        }
        sim_->setLoseShare(kPoorLine, 9);
        ASSERT_TRUE(TicksUntil([] { return gORUN->TooPoor(); }, kTicksToJudge));
        ASSERT_TRUE(TicksUntil([&] { return !AnyHeld(); }, 60)) << HeldText().toStdString();
        const int16_t stoppedIn = afterStop ? PhaseCode::StopLayer : PhaseCode::Stopped;
        ASSERT_EQ(gApp->Phase(), stoppedIn);
        EXPECT_EQ(LinkBoxes(), afterStop ? 1 : 0);
        boxes.clear();
        mustHoldNone_ = true;
        for (const Path path : {Path::Button, Path::Input, Path::Remote}) {
            SCOPED_TRACE(PathName(path));
            ASSERT_TRUE(gORUN->TooPoor());
            const QString reply = StartBy(path);
            if (path == Path::Remote) {
                EXPECT_EQ(reply, "NAK;05");
            }
            ASSERT_TRUE(Ticks(20));
            EXPECT_EQ(gApp->Phase(), stoppedIn);
            EXPECT_FALSE(heldSome_) << HeldText().toStdString();
            const QStringList told = Refusals();
            ASSERT_EQ(told.size(), 1) << boxes.prompts().join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(told.first().startsWith(kStillPoor)) << told.first().toStdString();
            EXPECT_TRUE(told.first().endsWith(QStringLiteral("\r\nLayer 1 was not started: START starts it once the link is sound.")))
                << told.first().toStdString();
            boxes.clear();
        }
        // One line each in the error report: which start, and why.
        const QStringList noted = Report().filter(QStringLiteral("refused"));
        ASSERT_EQ(noted.size(), 3) << Report().join(QStringLiteral(" | ")).toStdString();
        for (const QString& line : noted)
            EXPECT_TRUE(line.contains(QStringLiteral("  Start Layer 1 refused - Link: ") + kStillPoor)) << line.toStdString();

        // The line sound again: the start runs the layer, its sources driven again.
        sim_->setLoseShare(0.0, 0);
        ASSERT_TRUE(TicksUntil([] { return !gORUN->TooPoor(); }, kTicksToJudge));
        mustHoldNone_ = false;
        const QString reply = StartBy(accepted);
        if (accepted == Path::Remote) {
            EXPECT_EQ(reply, "");
        }
        EXPECT_TRUE(Reach(PhaseCode::Deposit, PhaseCode::Deposit)) << PhaseCode::PhaseName(gApp->Phase()).toStdString();
        EXPECT_TRUE(Refusals().isEmpty()) << boxes.prompts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(Report().filter(QStringLiteral("refused")).size(), 3) << Report().join(QStringLiteral(" | ")).toStdString();
    }

    static std::map<int16_t, Way> Ways() {
        using P = int16_t;
        std::map<int16_t, Way> r;
        r[PhaseCode::InitRun] = {{}, [](LinkStop& t) { return t.HandPower(0, QStringLiteral("30")); }, {}, [](LinkStop& t) { t.Start(); }};
        r[PhaseCode::Stopped] = {{},
                                 [](LinkStop& t) { return t.HandPower(0, QStringLiteral("30")); },
                                 [] { return gApp->Phase() == PhaseCode::Stopped && Chan0(PhaseCode::ManPower); }};
        r[PhaseCode::Ramp1] = {[] { Times(1, 60, 1, 1, 1), Times(2, 60, 1, 1, 1); },
                               [](LinkStop& t) { return t.Start(), t.Reach(PhaseCode::Ramp1, PhaseCode::Ramp1); },
                               [] { return gApp->Phase() == PhaseCode::Ramp1 && Chan0(PhaseCode::Ramp1); }};
        r[PhaseCode::Soak1] = {[] { Times(1, 1, 600, 1, 1), Times(2, 1, 600, 1, 1); },
                               [](LinkStop& t) { return t.Start(), t.Reach(PhaseCode::Ramp1, PhaseCode::Soak1); },
                               [] { return Chan0(PhaseCode::Soak1); }};
        r[PhaseCode::Ramp2] = {[] { Times(1, 1, 1, 60, 1), Times(2, 1, 1, 60, 1); },
                               [](LinkStop& t) { return t.Start(), t.Reach(PhaseCode::Ramp1, PhaseCode::Ramp2); },
                               [] { return Chan0(PhaseCode::Ramp2); }};
        r[PhaseCode::Soak2] = {[] { Times(1, 1, 1, 1, 600), Times(2, 1, 1, 1, 600); },
                               [](LinkStop& t) { return t.Start(), t.Reach(PhaseCode::Soak2); },
                               [] { return gApp->Phase() == PhaseCode::Soak2; }};
        // A capture band no rate stays in keeps the shutters' delay going.
        r[PhaseCode::ShutterDelay] = {[] {
                                          for (P f : {1, 2}) gFilm(f).Shutter_Delay = 600, gFilm(f).Shutter_Capture = 0.0;
                                      },
                                      [](LinkStop& t) { return t.Start(), t.Reach(PhaseCode::ShutterDelay); },
                                      [] { return gApp->Phase() == PhaseCode::ShutterDelay; }};
        r[PhaseCode::Deposit] = {{},
                                 [](LinkStop& t) { return t.Start(), t.Reach(PhaseCode::Deposit, PhaseCode::Deposit); },
                                 [] { return gApp->Phase() == PhaseCode::Deposit; }};
        // The calibration against a quartz monitor samples for longer than the test runs.
        r[PhaseCode::QcmCal] = {[] { gFilm(1).QCM_NUMBER = 0, gFilm(1).QCM_SAMPLE = 600; },
                                [](LinkStop& t) {
                                    // The run may send the channel there itself.
                                    if (!(t.Start(), t.Reach(PhaseCode::Deposit))) return false;
                                    if (!Chan0(PhaseCode::QcmCal)) gApp->setChanPhase(0, PhaseCode::QcmCal);
                                    return Chan0(PhaseCode::QcmCal);
                                },
                                [] { return Chan0(PhaseCode::QcmCal); }};
        // Nothing to deposit: the layer goes on to its idle ramp at once.
        r[PhaseCode::IdleRamp] = {[] {
                                      for (P L : {1, 2}) gLayer(L).Thick = 0.0;
                                      for (P f : {1, 2}) gFilm(f).IDLE_Ramp = 600;
                                  },
                                  [](LinkStop& t) { return t.Start(), t.Reach(PhaseCode::IdleRamp, PhaseCode::IdleRamp); },
                                  [] { return gApp->Phase() == PhaseCode::IdleRamp; }};
        r[PhaseCode::Idle] = {[] {
                                  for (P L : {1, 2}) gLayer(L).Thick = 0.0;
                                  gFilm(1).IDLE_Ramp = 1, gFilm(2).IDLE_Ramp = 600;
                              },
                              [](LinkStop& t) { return t.Start(), t.Reach(PhaseCode::IdleRamp, PhaseCode::Idle); },
                              [] { return Chan0(PhaseCode::Idle); }};
        // The operator stopped the layer; its CONSTANT channel runs on.
        r[PhaseCode::StopLayer] = {ConstantLayer,
                                   [](LinkStop& t) {
                                       if (!(t.Start(), t.Reach(PhaseCode::Deposit, PhaseCode::Constant))) return false;
                                       t.Start();
                                       return t.Reach(PhaseCode::StopLayer, PhaseCode::Constant);
                                   },
                                   [] { return gApp->Phase() == PhaseCode::StopLayer && Chan0(PhaseCode::Constant); }};
        // START again: the layer starts while its CONSTANT channel runs on.
        r[PhaseCode::StartLayer] = {ConstantLayer,
                                    [](LinkStop& t) {
                                        if (!(t.Start(), t.Reach(PhaseCode::Deposit, PhaseCode::Constant))) return false;
                                        t.Start();
                                        return t.Reach(PhaseCode::StopLayer, PhaseCode::Constant);
                                    },
                                    {},
                                    [](LinkStop& t) { t.Start(); }};
        // A caller sets INDEX while the sources deposit; they keep their powers.
        r[PhaseCode::Index] = {{},
                               [](LinkStop& t) {
                                   if (!(t.Start(), t.Reach(PhaseCode::Deposit, PhaseCode::Deposit))) return false;
                                   gApp->setPhase(PhaseCode::Index);
                                   return gApp->Phase() == PhaseCode::Index && t.AnyHeld();
                               },
                               [] { return gApp->Phase() == PhaseCode::Index; }};
        // Manual power given after the operator stopped the layer.
        r[PhaseCode::ManPower] = {{},
                                  [](LinkStop& t) {
                                      if (!(t.Start(), t.Reach(PhaseCode::Deposit, PhaseCode::Deposit))) return false;
                                      t.Start();
                                      if (!t.TicksUntil([] { return gApp->Phase() == PhaseCode::StopLayer; }, 10)) return false;
                                      return t.HandPower(0, QStringLiteral("25"));
                                  },
                                  [] { return gApp->Phase() == PhaseCode::StopLayer && Chan0(PhaseCode::ManPower); }};
        r[PhaseCode::ManRamp] = {{},
                                 [](LinkStop& t) {
                                     if (!(t.Start(), t.Reach(PhaseCode::Deposit, PhaseCode::Deposit))) return false;
                                     // A ramp slow enough to last the test.
                                     return t.Remote(QStringLiteral("@UV;31;0.01")).isEmpty() &&
                                            t.Remote(QStringLiteral("@UV;11;3")).isEmpty() && Chan0(PhaseCode::ManRamp);
                                 },
                                 [] { return Chan0(PhaseCode::ManRamp); }};
        r[PhaseCode::Constant] = {ConstantLayer,
                                  [](LinkStop& t) { return t.Start(), t.Reach(PhaseCode::Deposit, PhaseCode::Constant); },
                                  [] { return Chan0(PhaseCode::Constant); }};
        // Manual power on and off again while the layer warms up: the channel holds its power.
        r[PhaseCode::HoldPower] = {[] { Times(1, 1, 1, 1, 600), Times(2, 1, 1, 1, 600); },
                                   [](LinkStop& t) {
                                       if (!(t.Start(), t.Reach(PhaseCode::Soak2))) return false;
                                       t.form->chkManPwr(0)->click();
                                       t.form->chkManPwr(0)->click();
                                       return Chan0(PhaseCode::HoldPower) && t.AnyHeld();
                                   },
                                   [] { return Chan0(PhaseCode::HoldPower); }};
        return r;
    }

    int stops_ = 0;
    int enteredWith_ = -1;  // whether a source was driven as the phase was entered; -1 before
    bool mustHoldNone_ = false, heldSome_ = false;
};

// Every phase of the system's own list in which a source may be driven: the station
// reaches it with a source driven, the line turns poor, and the link's stop leaves the unit
// with every output at 0 (on the line still losing its replies), no channel driving any
// more, the layer stopped, and one box saying the outputs were set to 0.
TEST_F(LinkStop, TheStopZeroesEveryOutputInEveryPhaseASourceMayBeDrivenIn) {
    // The start-up drives nothing; the link's own name is no phase the run is in.
    const std::set<int16_t> driveNothing = {PhaseCode::Startup, PhaseCode::CommError};
    const std::map<int16_t, Way> ways = Ways();
    for (int16_t code = 0; code < PhaseCode::Shutdown; ++code) {
        const QString name = PhaseCode::PhaseName(code);
        if (name.isEmpty() || driveNothing.count(code)) continue;
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(ways.count(code)) << "no way to drive a source in " << name.toStdString();
        StopIn(code, ways.at(code));
        EndStation();
    }
}

// START while the line still loses too many replies, after the link's stop of a running
// layer and on a line that turned poor while the run was stopped: the window's button, the
// start input and a remote client's start are each refused with the reason (a box, a line
// in the error report, NAK 05) and the unit is given no power above 0. Once the line is
// sound again, each start runs the layer.
TEST_F(LinkStop, StartOnALineStillPoorIsRefusedWithItsReasonAndWorksOnceItIsSound) {
    for (const bool afterStop : {true, false}) {
        for (const Path accepted : {Path::Button, Path::Input, Path::Remote}) {
            SCOPED_TRACE(std::string(afterStop ? "after the link's stop" : "stopped") + ", then " + PathName(accepted));
            StartWhilePoor(afterStop, accepted);
            EndStation();
        }
    }
}

}  // namespace
