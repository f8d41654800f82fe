// A layer measured by a quartz source while the whole station runs on the fixed clock: the
// crystal is the plant (its frequency falls with the power the unit emulator holds), the
// loop settles, then the source fails in one way, and the powers the unit received judge
// the station. Per source (the Mirel sensor emulator, the card behind its library's
// entry points), per fault and per film error action:
// - a fault shorter than the source's failure rule changes nothing at the unit: no 0, no
//   step larger than the loop's own steps before it, no error;
// - a longer one goes to the film's error action: Hold keeps the power the unit had, never
//   through 0; Stop stops the layer with its box; Ignore holds the source at 0 while the
//   reading is missing and drives it again once readings return;
// - in no case does a count no deposit could give end the layer or move the thickness.
#include "ClockedStation.h"

#include "app/SettingsGlobals.h"

#include "../qcm/FakeTrvApi.h"
#include "mirelsim/MirelSim.h"
#include "platform/TtyUsbBridge.h"
#include "qcm/QCMReadings.h"
#include "qcm/TrvApi.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

enum class Source { Mirel, Card };
enum class Fault { Late, LongLate, Silent, LongSilent, LongerSilent, Repeated, Spoiled, Vanished, FailedCrystal, Flipped };
enum Action : int32_t { Ignore = 0, Stop = 1, Hold = 2 };

struct FaultCase {
    const char* name;
    Fault fault;
    bool beyondRule;  // longer than the source's failure rule (three periods of 0.5 s)
};

const FaultCase kFaults[] = {
    {"late 0.3 s for 0.6 s", Fault::Late, false},
    {"late 0.5 s for 3 s", Fault::LongLate, true},
    {"silent 0.5 s", Fault::Silent, false},
    {"silent 3 s", Fault::LongSilent, true},
    {"silent 6 s", Fault::LongerSilent, true},
    {"every reply twice for 3 s", Fault::Repeated, false},
    {"two spoiled replies", Fault::Spoiled, false},
    {"vanished for 6 s", Fault::Vanished, true},
    {"crystal failed for 3 s", Fault::FailedCrystal, true},
    {"a digit changed in three counts", Fault::Flipped, false},
};

// Hz the crystal loses per second and per percent of power (about 14.7 A/s at full power
// with the sensor's default material).
constexpr double kHzPerPercentSecond = 0.12;
constexpr double kStartHz = 5900000.0;
// Angstrom per Hz near 5.9 MHz at density 1.
constexpr double kAngstromPerHz = 1.2284;
constexpr int kSettleTicks = 130;  // about 12 s
constexpr int kWatchTicks = 170;   // about 15 s from the fault on
constexpr int kToldAt = 24;        // 2.25 s into the fault

class QuartzStation : public OpenStation {
public:
    // The plant and the source's feed, after every tick.
    std::function<void()> afterTick;
    void AfterTick() override {
        if (afterTick) afterTick();
    }
    // Runs f once the clock is ms further on.
    void After(int ms, std::function<void()> f) { scheduled_.push_back(Clock::Schedule(TickMs() + ms, std::move(f))); }
};

// The card's library: one reading set per measuring period with the crystal's frequency,
// its thickness and rate, as the faults let them through.
struct CardFeed {
    FakeTrv& fake;
    double period = 0.5;
    int64_t due = 0;
    double lastThickness = 0.0;
    int64_t heldUntil = -1;   // sets are kept back until then (late), then all go
    int64_t droppedUntil = -1;  // sets are lost until then (silent, vanished)
    int64_t failedUntil = -1;   // the crystal's measurement fails until then
    bool repeat = false;
    int spoil = 0;
    int flips = 0;
    uint32_t seed = 1;
    std::deque<FakeReadingSet> kept;

    void Tick(double hz) {
        const int64_t now = TickMs();
        for (; due <= now; due += std::lround(period * 1000.0)) {
            // The library works the thickness and rate out of the frequency it measured.
            double measured = hz;
            if (due < failedUntil) measured = -1.0;
            if (spoil > 0) {
                --spoil;
                measured = std::nan("");
            } else if (flips > 0) {
                --flips;
                // One digit of the frequency's whole number changed.
                const QString digits = QString::number(std::llround(hz));
                const uint32_t h = (seed++) * 2654435761u;
                const int at = 1 + int(h % uint32_t(digits.size() - 1));
                const int old = digits.at(at).digitValue();
                const int digit = (old + 1 + int((h >> 8) % 9u)) % 10;
                QString changed = digits;
                changed[at] = QChar(u'0' + digit);
                measured = changed.toDouble();
            }
            FakeReadingSet set;
            const double thickness = measured > 0.0 ? (kStartHz - measured) * kAngstromPerHz : lastThickness;
            set.frequency(0) = measured;
            set.thickness(0) = thickness;
            set.rate(0) = (thickness - lastThickness) / period;
            if (std::isfinite(thickness)) lastThickness = thickness;
            if (due < droppedUntil) continue;
            kept.push_back(set);
            if (repeat) kept.push_back(set);
        }
        if (now < heldUntil) return;
        while (!kept.empty()) {
            fake.readings.push_back(kept.front());
            kept.pop_front();
        }
    }
};

struct Outcome {
    double before = 0.0;       // the settled power when the fault began
    double largestStepBefore = 0.0;
    double lowest = 100.0, highest = 0.0, largestRise = 0.0;
    bool zeroSent = false;     // a power command of 0 for output 0 after the fault began
    bool zeroHeld = false;
    // How far the thickness told ran ahead of what the crystal gained since the fault began,
    // and the most it fell between two ticks (kA).
    double thicknessAhead = 0.0;
    double thicknessFall = 0.0;
    bool deposited = true;     // the run stayed in DEPOSIT
    int16_t chanPhase = 0;
    double last = 0.0;
    // What a client (@QM;21) and the channel's row were told of the rate 2.25 s into the
    // fault: past the failure rule for a long fault, after a short one's end.
    QString clientRate, rowRate;
    QStringList boxes;
};

class QuartzFaults : public ::testing::TestWithParam<Source> {};

// How the main window is looked at: the view (0 Process, 1 Ratio, 2 Readings) and the meter
// damping. Neither may change what the run does.
struct Look {
    int16_t view;
    double damping;
};

Outcome RunOne(Source source, const FaultCase& c, Action action, const Look& look, QString& failure) {
    Outcome run;
    QTemporaryDir root;
    TtyUsbBridge::Instance().setRoot(root.path());
    MirelSim sensor{QStringLiteral("MS21")};
    std::unique_ptr<FakeTrv> fake;
    if (source == Source::Mirel) {
        if (!sensor.Plug(root.path())) {
            failure = QStringLiteral("no pseudo-terminal");
            return run;
        }
        sensor.SetFrequency(kStartHz);
    } else {
        fake = std::make_unique<FakeTrv>();
        fake->versions[1] = 210;  // one card
        fake->status = 0;
        TrvLibrary::Install(fake->api());
    }
    QuartzStation t;
    // The station, the card's stand-in and the sensors' folder go, however the run ends.
    struct Ending {
        QuartzStation& t;
        MirelSim& sensor;
        ~Ending() {
            t.EndStation();
            sensor.Unplug();
            TrvLibrary::Install(nullptr);
            TtyUsbBridge::Instance().setRoot(QString());
        }
    } ending{t, sensor};
    t.MakeStation([&] {
        FilmRec& film = gFilm(1);
        film.Input_Type = 1;  // quartz monitor 1
        film.PTerm = 30.0;
        film.ITerm = 1.0;
        film.DTerm = 0.0;
        film.ERROR_ACTION = action;
        gLayer(1).Rate = 5.0;
        gLayer(1).Thick = 5.0;  // kA: far beyond what the window deposits
    });
    if (::testing::Test::HasFatalFailure()) return run;
    if (look.view == 1) t.form->mnuViewRatio_Click();
    else if (look.view == 2) t.form->mnuViewRaw_Click();
    MeterDamping = look.damping;

    double hz = kStartHz;
    std::unique_ptr<CardFeed> feed;
    gQCM->setQCMSensorEnabled(0, true);
    if (source == Source::Mirel) {
        gQCM->setMirelSN(0, sensor.Serial());
        gQCM->setQCMType(2);
    } else {
        gQCM->setQCMType(1);
        feed = std::make_unique<CardFeed>(CardFeed{*fake, 0.5, 0, 0.0, -1, -1, -1, false, 0, 0, 1, {}});
        feed->due = TickMs();
    }
    const double period = gQCM->Period();
    if (feed) feed->period = period;
    // The crystal follows the power the unit holds, falling steadily at the pace the power
    // gives until the next tick; the source reads it.
    t.afterTick = [&] {
        hz -= kHzPerPercentSecond * t.Held(0) * QuartzStation::kTickMs * 0.001;
        if (source == Source::Mirel) sensor.SetDeposit(kHzPerPercentSecond * t.Held(0));
        else feed->Tick(hz);
    };
    bool watching = false;
    QObject::connect(t.sim_.get(), &UnitSim::CommandReceived, gQCM, [&](const QString& command) {
        static const QRegularExpression code(QStringLiteral("^K(\\d+)"));
        const auto m = code.match(command);
        if (watching && m.hasMatch() && m.captured(1).toInt() == OutputCode::ZeroVolts) run.zeroSent = true;
    });

    if (t.Remote(QStringLiteral("@UP;2")) != QString() || !t.TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 400)) {
        failure = QStringLiteral("no DEPOSIT");
        return run;
    }
    double previous = t.Held(0);
    for (int i = 0; i < kSettleTicks; ++i) {
        if (!t.Ticks(1)) return run;
        if (i > kSettleTicks - 40) run.largestStepBefore = std::max(run.largestStepBefore, std::fabs(t.Held(0) - previous));
        previous = t.Held(0);
    }
    run.before = t.Held(0);
    if (run.before < 10.0 || run.before > 80.0 || std::fabs(gChanUser(0) - 5.0) > 1.5) {
        failure = QStringLiteral("the loop did not settle: %1 % at %2 A/s").arg(run.before).arg(gChanUser(0));
        return run;
    }

    // The fault.
    switch (c.fault) {
    case Fault::Late:
    case Fault::LongLate: {
        const int stretch = c.fault == Fault::Late ? 600 : 3000;
        if (source == Source::Mirel) {
            sensor.lateMs = c.fault == Fault::Late ? 300 : 500;
            t.After(stretch, [&] { sensor.lateMs = 0; });
        } else {
            feed->heldUntil = TickMs() + stretch;
        }
        break;
    }
    case Fault::Silent:
    case Fault::LongSilent:
    case Fault::LongerSilent: {
        const int ms = c.fault == Fault::Silent ? 500 : c.fault == Fault::LongSilent ? 3000 : 6000;
        if (source == Source::Mirel) sensor.SilenceFor(ms);
        else feed->droppedUntil = TickMs() + ms;
        break;
    }
    case Fault::Repeated:
        if (source == Source::Mirel) {
            sensor.repeatReplies = true;
            t.After(3000, [&] { sensor.repeatReplies = false; });
        } else {
            feed->repeat = true;
            t.After(3000, [&] { feed->repeat = false; });
        }
        break;
    case Fault::Spoiled:
        if (source == Source::Mirel) sensor.SpoilNextReadings(2);
        else feed->spoil = 2;
        break;
    case Fault::Vanished:
        if (source == Source::Mirel) {
            sensor.Unplug();
            t.After(6000, [&] { sensor.Plug(root.path()); });
        } else {
            feed->droppedUntil = TickMs() + 6000;
        }
        break;
    case Fault::FailedCrystal:
        if (source == Source::Mirel) {
            sensor.crystal = false;
            t.After(3000, [&] { sensor.crystal = true; });
        } else {
            feed->failedUntil = TickMs() + 3000;
        }
        break;
    case Fault::Flipped:
        for (int k = 0; k < 3; ++k) {
            t.After(1500 * k, [&, k] {
                if (source == Source::Mirel) sensor.FlipNextCount(7 + 31 * k);
                else {
                    feed->seed = 7 + 31 * k;
                    feed->flips = 1;
                }
            });
        }
        break;
    }

    watching = true;
    previous = t.Held(0);
    double thickness = gChanTotal(0);
    const double toldFrom = thickness;
    const double crystalFrom = hz;
    for (int i = 0; i < kWatchTicks && run.deposited; ++i) {
        if (!t.Ticks(1)) return run;
        const double held = t.Held(0);
        run.lowest = std::min(run.lowest, held);
        run.highest = std::max(run.highest, held);
        run.largestRise = std::max(run.largestRise, held - previous);
        run.zeroHeld = run.zeroHeld || held == 0.0;
        // The crystal's own gain since the fault began (kA).
        const double gained = (crystalFrom - hz) * kAngstromPerHz * 0.001;
        run.thicknessAhead = std::max(run.thicknessAhead, gChanTotal(0) - toldFrom - gained);
        run.thicknessFall = std::max(run.thicknessFall, thickness - gChanTotal(0));
        thickness = gChanTotal(0);
        previous = held;
        if (i == kToldAt) {
            run.clientRate = t.Remote(QStringLiteral("@QM;21"));
            run.rowRate = t.form->lblRdg(0)->text();
        }
        run.deposited = gApp->Phase() == PhaseCode::Deposit;
    }
    run.chanPhase = gApp->ChanPhase(0);
    run.last = t.Held(0);
    run.boxes = t.boxes.prompts();
    return run;
}

// What the station did wrong in one run; nothing when it behaved.
QString Judge(const FaultCase& c, Action action, const Outcome& r) {
    // The thickness told is the crystal's: it may lag behind it (a silence, then caught up
    // at once), never run ahead of it or fall. A deposit at 5 A/s adds about 0.0005 kA per
    // tick: a count no deposit could give moves it by far more.
    if (r.thicknessAhead > 0.01) return QStringLiteral("the thickness ran %1 kA ahead of the crystal").arg(r.thicknessAhead);
    if (r.thicknessFall > 0.001) return QStringLiteral("the thickness fell %1 kA").arg(r.thicknessFall);
    // No rate is blank or 0, as the first reading after a gap tells it.
    const bool toldNone = r.clientRate == QLatin1String("0.0000") && r.rowRate.toDouble() == 0.0;
    // A layer stopped before then is told nothing more of.
    if (c.beyondRule && (action != Stop || r.deposited) && !toldNone)
        return QStringLiteral("told a rate the source did not measure: client %1, row \"%2\"").arg(r.clientRate, r.rowRate);
    if (!c.beyondRule && (r.clientRate.toDouble() < 2.0 || r.rowRate.isEmpty()))
        return QStringLiteral("told no rate once the source read again: client %1, row \"%2\"").arg(r.clientRate, r.rowRate);
    if (!c.beyondRule) {
        if (!r.deposited) return QStringLiteral("the layer left DEPOSIT");
        if (r.chanPhase != PhaseCode::Deposit) return QStringLiteral("channel phase %1").arg(r.chanPhase);
        if (r.zeroSent || r.zeroHeld) return QStringLiteral("0 reached the unit");
        if (!r.boxes.isEmpty()) return QStringLiteral("a box: ") + r.boxes.join('|');
        const double step = std::max(r.largestStepBefore, 1.0) + 2.0 * QuartzStation::kCodeStep;
        if (r.largestRise > step) return QStringLiteral("a step of %1 % (the loop's own at most %2 %)").arg(r.largestRise).arg(step);
        if (r.lowest < r.before - 12.0 || r.highest > r.before + 12.0)
            return QStringLiteral("the power swung %1..%2 % from %3 %").arg(r.lowest).arg(r.highest).arg(r.before);
        return {};
    }
    switch (action) {
    case Hold:
        if (r.zeroSent || r.zeroHeld) return QStringLiteral("0 reached the unit under Hold");
        if (!r.deposited) return QStringLiteral("the layer left DEPOSIT under Hold");
        if (r.chanPhase != PhaseCode::HoldPower) return QStringLiteral("not held: channel phase %1").arg(r.chanPhase);
        if (r.largestRise > 2.0 * QuartzStation::kCodeStep) return QStringLiteral("a step of %1 % under Hold").arg(r.largestRise);
        if (std::fabs(r.last - r.before) > 6.0) return QStringLiteral("held at %1 %, the unit had %2 %").arg(r.last).arg(r.before);
        return {};
    case Stop:
        if (r.deposited) return QStringLiteral("the layer did not stop");
        if (!r.boxes.contains(QStringLiteral("Channel 1 error. Layer stopped."))) return QStringLiteral("no stop box: ") + r.boxes.join('|');
        return {};
    default:
        if (!r.deposited) return QStringLiteral("the layer left DEPOSIT under Ignore");
        if (!r.zeroHeld) return QStringLiteral("the source was driven without its reading");
        if (r.last <= 0.0) return QStringLiteral("the loop never drove the source again");
        return {};
    }
}

TEST_P(QuartzFaults, TheUnitGetsOnlyWhatTheSourceMeasuredOrTheFilmsErrorAction) {
    const Source source = GetParam();
    for (const FaultCase& c : kFaults) {
        for (Action action : {Hold, Stop, Ignore}) {
            // A fault within the rule acts alike under every action.
            if (!c.beyondRule && action != Hold) continue;
            // Each run looked at in the process view and in the readings view with a long
            // damping: the run is the same.
            for (const Look look : {Look{0, 0.0}, Look{2, 10.0}}) {
                SCOPED_TRACE(QStringLiteral("%1, action %2, view %3, damping %4 s")
                                 .arg(QLatin1String(c.name))
                                 .arg(action)
                                 .arg(look.view)
                                 .arg(look.damping)
                                 .toStdString());
                QString failure;
                const Outcome r = RunOne(source, c, action, look, failure);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
                const QString wrong = Judge(c, action, r);
                EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString() << " (before " << r.before << " %, " << r.lowest
                                             << ".." << r.highest << " %, last " << r.last << " %)";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, QuartzFaults, ::testing::Values(Source::Mirel, Source::Card),
                         [](const ::testing::TestParamInfo<Source>& i) {
                             return i.param == Source::Mirel ? std::string("MirelSensor") : std::string("Card");
                         });

}  // namespace
