// A line that changes under a deposition: seeded walks through a line that turns slow,
// goes dead for moments or for many seconds while the unit keeps its state, answers under
// another command's letter or spoils a share of its replies, breaks its connection (closed,
// reset, dropped, refused for a while; now and then right after the unit took a new
// measurement period, or as a layer or its shutter delay starts) and comes back spoiling a
// tenth of its replies, with a supply dip or a restart behind a break now and then, while
// the station gives the unit settings and periods. Judged by what the emulated unit
// received: no output it holds goes to 0 and back, and the station takes no restart,
// unless the unit really restarted; at the end a
// held Stop Process reaches the unit within the bound of the line it then has, and on a
// sound line the unit holds every setting the station holds. A start-up on a spoiled line
// reaches its first reading poll within 3 s without a COMM ERROR, and a unit answering
// only under other letters is taken for gone.
#include "ClockedStation.h"

#include "run/modPhases.h"

#include <QLabel>
#include <QPushButton>
#include <array>
#include <cstdlib>
#include <optional>
#include <random>

namespace {

constexpr int kStopProcessInput = 1;  // input 1 of the station's map: "Stop Process"
constexpr int kStoppedRelay = 1 << 0;  // relay 0: "Process Stopped"
using Fault = UnitSim::ReplyFault;

class LineWalk : public ClockedStation, public ::testing::WithParamInterface<int> {
protected:
    bool StopActed() const {
        for (int o = 0; o <= 7; ++o)
            if (sim_->Model().powerCode[o] != OutputCode::ZeroVolts) return false;
        return (sim_->Model().relays & kStoppedRelay) != 0;
    }
    // After each power command the unit took, whether an output it holds went from a power
    // to 0 and up again with no restart of the unit between; and each restart the station
    // took.
    void Watch() {
        QObject::connect(sim_.get(), &UnitSim::CommandReceived, [this](const QString& c) {
            if (c.startsWith(QLatin1Char('B')) && breakAfterPeriod_) {
                // Right after the unit took it, before its answer is read.
                const Break how = *breakAfterPeriod_;
                breakAfterPeriod_.reset();
                QMetaObject::invokeMethod(sim_.get(), [this, how] { BreakLink(how, 0); }, Qt::QueuedConnection);
            }
            if (judging_ && (c.startsWith(QLatin1Char('K')) || c.startsWith(QLatin1Char('W')))) {
                if (climbFrom0_) {
                    climbFrom0_ = false;
                    climbSince_ = TickMs();
                }
                for (int o = 0; o <= 7; ++o) {
                    Trace& t = trace_[static_cast<size_t>(o)];
                    const double h = Held(o);
                    // A unit that restarted behind a break is judged before any power
                    // reaches it: from the first power command on, its outputs climb from 0
                    // at the films' rate (two polls' steps and a code of slack: the climb's
                    // clock starts with the first power sent, which the line may lose).
                    if (climbSince_ >= 0 && TickMs() - climbSince_ <= 2000 && stepped_.isEmpty() &&
                        h > kClimbRate * (TickMs() - climbSince_ + 2 * kTickMs) / 1000.0 + kCodeStep)
                        stepped_ = QStringLiteral("output %1 held %2 % %3 ms after the first power").arg(o + 1).arg(h).arg(TickMs() - climbSince_);
                    if (h > 0.0 && t.zeroMs >= 0 && pulse_.isEmpty())
                        pulse_ = QStringLiteral("output %1: %2 % at %3 ms, 0 at %4 ms, %5 % at %6 ms")
                                     .arg(o + 1)
                                     .arg(t.up)
                                     .arg(t.upMs)
                                     .arg(t.zeroMs)
                                     .arg(h)
                                     .arg(TickMs());
                    if (h > 0.0) t = {h, TickMs(), -1};
                    else if (t.upMs >= 0 && t.zeroMs < 0) t.zeroMs = TickMs();
                }
            }
        });
        // A restart the unit had, once the station takes it, sets every output to climb
        // from 0 whatever it was given since.
        QObject::connect(gORUN, &cORUN::UnitRestarted, [this] {
            if (++restartsTaken_ <= restarts_) trace_.fill({});
        });
        // The line spoils a share of its replies from a new connection on.
        QObject::connect(sim_.get(), &UnitSim::LinkOpened, [this] {
            if (spoil_) sim_->setFaultShare(*spoil_, 0.10, spoilSeed_);
        });
    }
    // The unit restarted: it holds 0 V of itself, and a climb from there is what it needs.
    void Restarted() {
        ++restarts_;
        trace_.fill({});
    }
    void BreakLink(Break how, int refusedMs) {
        refusedMs = std::max(500, refusedMs);
        if (how == Break::Refused) refusedUntil_ = std::max(refusedUntil_, TickMs() + refusedMs);
        BreakTransport(how, refusedMs);
    }

    struct Trace {
        double up = 0.0;
        int64_t upMs = -1, zeroMs = -1;
    };
    std::array<Trace, 8> trace_{};
    QString pulse_;  // the first output that went to 0 and back, told
    // The films' climb from 0 (%/s), and when the first power command after a restart
    // behind a break reached the unit.
    static constexpr double kClimbRate = 50.0;
    bool climbFrom0_ = false;
    int64_t climbSince_ = -1;
    QString stepped_;  // an output that stepped up from 0 after it, told
    bool judging_ = false;
    int64_t refusedUntil_ = 0;
    std::optional<Fault> spoil_;
    uint32_t spoilSeed_ = 0;
    std::optional<Break> breakAfterPeriod_;
    int restarts_ = 0, restartsTaken_ = 0;
};

// One line behaviour, held for a few seconds.
enum class Line { Sound, Slow, DeadMoments, DeadSpan, WrongLetter, Spoiled, Dip, Break, kCount };

TEST_P(LineWalk, NoOutputDropsWhileTheUnitKeepsItsStateAndAStopAlwaysReachesIt) {
    const char* stepsText = std::getenv("ORUN_LINE_WALK_STEPS");
    const int steps = stepsText ? std::max(1, std::atoi(stepsText)) : 8;
    // ORUN_LINE_WALK_SEED_BASE moves the six seeds, for longer searches by hand.
    const char* baseText = std::getenv("ORUN_LINE_WALK_SEED_BASE");
    const uint32_t seed = static_cast<uint32_t>(GetParam() + (baseText ? std::max(0, std::atoi(baseText)) : 0));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 draw(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(draw); };
    const auto anyFault = [&] { return UnitSim::kReplyFaults[pick(0, static_cast<int>(std::size(UnitSim::kReplyFaults)) - 1)]; };
    QStringList walk;

    // Half the walks break the link as the layer starts or as its shutter delay begins.
    const int startBreak = pick(0, 3);
    MakeStation([startBreak] {
        if (startBreak < 2) return;
        for (int16_t f : {1, 2}) {
            gFilm(f).Shutter_Delay = 30;
            gFilm(f).Shutter_Capture = 5.0;
        }
    });
    Watch();
    judging_ = true;
    form->cmdFunc(0)->click();
    if (startBreak >= 2) {
        const int16_t moment = startBreak == 2 ? PhaseCode::Ramp1 : PhaseCode::ShutterDelay;
        ASSERT_TRUE(TicksUntil([&] { return gApp->Phase() == moment; }, 200));
        const auto how = static_cast<Break>(pick(0, static_cast<int>(Break::kCount) - 1));
        const int refusedMs = pick(500, 20000);
        spoil_ = anyFault();
        spoilSeed_ = seed;
        BreakLink(how, refusedMs);
        walk << QStringLiteral("%1%2 at %3, then %4 10 %")
                    .arg(QLatin1String(BreakName(how)))
                    .arg(how == Break::Refused ? QStringLiteral(" %1 ms").arg(refusedMs) : QString())
                    .arg(modPhases::PhaseName(moment))
                    .arg(QLatin1String(UnitSim::FaultName(*spoil_)));
    }
    ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit || gApp->Phase() == PhaseCode::Stopped; }, 90000 / kTickMs));
    if (gApp->Phase() == PhaseCode::Deposit) {
        ASSERT_TRUE(Ticks(20));
        ASSERT_GT(Held(gApp->ChanOutput(0)), 0.0);
    }

    // Settings the station gives meanwhile, drawn apart from the line's steps: at the end,
    // on a sound line, the unit holds every one of them.
    std::mt19937 gives(seed ^ 0x5e77u);
    const auto give = [&] {
        const int what = std::uniform_int_distribution<int>(0, 4)(gives);
        const int which = std::uniform_int_distribution<int>(0, 3)(gives);
        const int value = std::uniform_int_distribution<int>(0, 9)(gives);
        if (what <= 1) gORUN->setEmissionSetPt(which, 2.0 + value * 0.75);
        else if (what <= 3) gORUN->setEmissionOn(which == 1 ? 2 : which, value % 2);
        else gORUN->setChanUpdate(which % 2, 100 + value * 50);
    };

    for (int step = 0; step < steps && gApp->Phase() == PhaseCode::Deposit; ++step) {
        const auto line = static_cast<Line>(pick(0, static_cast<int>(Line::kCount) - 1));
        const int forMs = pick(2000, 8000);
        spoil_.reset();
        sim_->ClearFaultShares();
        sim_->setDeadShare(0.0, 500, 2000, seed);
        sim_->setReplyDelay(0);
        int breakTick = -1;
        Break how = Break::Dropped;
        int refusedMs = 0;
        bool restartBehind = false;
        switch (line) {
        case Line::Sound: walk << QStringLiteral("sound"); break;
        case Line::Slow: {
            const int ms = pick(0, 1) ? 500 : 300;
            sim_->setReplyDelay(ms);
            walk << QStringLiteral("%1 ms slow").arg(ms);
            break;
        }
        case Line::DeadMoments:
            sim_->setDeadShare(0.3, 500, 2000, seed + step);
            walk << QStringLiteral("dead 0.5-2 s at 30 %");
            break;
        case Line::DeadSpan: {
            const int ms = pick(3000, 20000);
            sim_->DeadFor(ms);
            walk << QStringLiteral("dead %1 ms").arg(ms);
            ASSERT_TRUE(Ticks(ms / kTickMs + 1));
            break;
        }
        case Line::WrongLetter:
            sim_->setFaultShare(Fault::WrongLetter, 0.10, seed + step);
            walk << QStringLiteral("wrong letter 10 %");
            break;
        case Line::Spoiled: {
            const Fault kind = anyFault();
            sim_->setFaultShare(kind, 0.10, seed + step);
            walk << QStringLiteral("%1 10 %").arg(QString::fromLatin1(UnitSim::FaultName(kind)));
            break;
        }
        case Line::Dip:
            sim_->Brownout(pick(300, 1500));
            Restarted();
            walk << QStringLiteral("supply dip");
            break;
        case Line::Break: {
            how = static_cast<Break>(pick(0, static_cast<int>(Break::kCount) - 1));
            refusedMs = pick(500, 20000);
            spoil_ = anyFault();
            spoilSeed_ = seed + step;
            restartBehind = pick(0, 4) == 0;
            QString when;
            if (!restartBehind && pick(0, 2) == 0) {
                // Right after the unit takes a new period, whose answer the break loses.
                const int ch = pick(0, 1);
                breakAfterPeriod_ = how;
                gORUN->setChanUpdate(ch, gORUN->ChanUpdate(ch) == 100 ? 550 : 100);
                when = QStringLiteral(" after period %1 of channel %2").arg(gORUN->ChanUpdate(ch)).arg(ch + 1);
            } else {
                breakTick = pick(0, forMs / kTickMs - 1);
                when = QStringLiteral(" at %1 ms").arg(breakTick * kTickMs);
            }
            walk << QStringLiteral("%1%2%3%4, then %5 10 %")
                        .arg(QLatin1String(BreakName(how)))
                        .arg(how == Break::Refused ? QStringLiteral(" %1 ms").arg(refusedMs) : QString())
                        .arg(when)
                        .arg(restartBehind ? QStringLiteral(" with a restart behind it") : QString())
                        .arg(QLatin1String(UnitSim::FaultName(*spoil_)));
            break;
        }
        case Line::kCount: break;
        }
        for (int t = 0; t < forMs / kTickMs && gApp->Phase() == PhaseCode::Deposit; ++t) {
            if (t == breakTick) {
                if (restartBehind) {
                    sim_->Model().PowerCycle();
                    Restarted();
                    climbFrom0_ = true;
                }
                BreakLink(how, refusedMs);
            }
            if (t % 20 == 5) give();
            ASSERT_TRUE(Ticks(1));
        }
        breakAfterPeriod_.reset();
        if (gApp->Phase() != PhaseCode::Deposit) judging_ = false;
        SCOPED_TRACE(walk.join(QStringLiteral(", ")).toStdString());
        ASSERT_TRUE(pulse_.isEmpty()) << pulse_.toStdString() << " on a unit that kept its state";
        ASSERT_LE(restartsTaken_, restarts_) << "the station took a restart the unit never had";
        ASSERT_TRUE(stepped_.isEmpty()) << stepped_.toStdString() << " after it restarted behind a break";
    }
    judging_ = false;
    spoil_.reset();
    // The end is judged on a unit that listens again.
    ASSERT_TRUE(TicksUntil([&] { return TickMs() > refusedUntil_; }, 20000 / kTickMs + 2));
    SCOPED_TRACE(walk.join(QStringLiteral(", ")).toStdString());
    ASSERT_TRUE(pulse_.isEmpty()) << pulse_.toStdString() << " on a unit that kept its state";
    ASSERT_LE(restartsTaken_, restarts_) << "the station took a restart the unit never had";
    const auto settingsHeld = [&] {
        sim_->ClearFaultShares();
        sim_->setDeadShare(0.0, 500, 2000, seed);
        sim_->setReplyDelay(0);
        EXPECT_TRUE(TicksUntil([&] { return UnitDiffers().isEmpty(); }, 10000 / kTickMs))
            << "on a sound line the unit still differs from the station: " << UnitDiffers().join(QStringLiteral(", ")).toStdString();
    };
    // A run the station stopped for its link says why; one that deposits on stops at the
    // operator's input within the bound of the line it has.
    if (gApp->Phase() != PhaseCode::Deposit) {
        EXPECT_FALSE(boxes.prompts().isEmpty()) << "the run left DEPOSIT without a word";
        settingsHeld();
        return;
    }
    sim_->setDeadShare(0.0, 500, 2000, seed);
    const int64_t raised = TickMs();
    sim_->Model().inputs = 1 << kStopProcessInput;
    EXPECT_TRUE(TicksUntil([&] { return StopActed(); }, 10000 / kTickMs)) << "no stop within 10 s";
    RecordProperty("walk", walk.join(QStringLiteral(", ")).toStdString());
    RecordProperty("stop_ms", std::to_string(TickMs() - raised));
    settingsHeld();
}

INSTANTIATE_TEST_SUITE_P(Seeds, LineWalk, ::testing::Range(0, 6));
// A walk that once ended the judgement of a unit restarted behind a break as it identified
// itself again, and gave it its full power at once.
INSTANTIATE_TEST_SUITE_P(Found, LineWalk, ::testing::Values(811));

class LineStart : public ClockedStation {};

// The identification and the set-up after it are exchanges like any other: a reply lost or
// spoiled at start-up is asked for again at once, so the poll begins within 3 s of the
// connection and the window never shows COMM ERROR while the unit answers. A unit whose
// every answer comes under another letter answers nothing: it is taken for gone.
TEST_F(LineStart, ASpoiledLineStartsPollingAtOnceAndAUnitAnsweringNothingIsGone) {
    for (const Fault kind : {Fault::Lost, Fault::Garbled, Fault::WrongLetter, Fault::Cut}) {
        for (const double share : {0.10, 0.30}) {
            for (uint32_t seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %, seed %3").arg(QString::fromLatin1(UnitSim::FaultName(kind))).arg(share * 100).arg(seed).toStdString());
                int64_t polled = -1, connected = -1;
                bool commError = false;
                MakeStation({}, [&] {
                    sim_->setFaultShare(kind, share, seed);
                    // From the first identification request on the new connection.
                    QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& c) {
                        if (connected < 0 && c == QLatin1String("@")) connected = TickMs();
                        if (polled < 0 && (c == QLatin1String("F") || c == QLatin1String("G"))) polled = TickMs();
                    });
                    QObject::connect(gORUN, &cORUN::ORUNError, [&](int type, int number) { commError = commError || (type == 0 && number == 0); });
                });
                ASSERT_TRUE(Ticks(4000 / kTickMs));
                ASSERT_GE(polled, 0) << "never polled";
                EXPECT_LE(polled - connected, 3000);
                EXPECT_FALSE(commError);
                EndStation();
            }
        }
    }
    MakeStation();
    sim_->setReplyDelay(400);
    ASSERT_TRUE(Ticks(40));
    sim_->setFaultShare(Fault::WrongLetter, 1.0, 7);
    // Gone 10 s after its last answer, which may still be on its way (0.4 s) as it turns.
    EXPECT_TRUE(TicksUntil([&] { return form->lblStatus->text() == QLatin1String("COMM ERROR"); }, (10000 + 400) / kTickMs + 2))
        << "a unit answering nothing was not taken for gone within 10 s of its last answer";
}

class LineStop : public ClockedStation {};

// After a Stop the line loses every answer to a power command (the unit takes the zeros,
// the station never hears so): the zeros are sent again at a steady pace, and the poll's
// question for the inputs keeps its turn, at least once a second.
TEST_F(LineStop, ZerosWhoseAnswersNeverComeStarveNoQuestion) {
    MakeStation();
    form->cmdFunc(0)->click();
    ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
    ASSERT_TRUE(Ticks(20));
    bool stopped = false;
    int64_t lastInputs = -1, longestInputs = 0, lastZero = -1, longestZero = 0;
    int zeros = 0;
    QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& c) {
        if (!stopped) return;
        const int64_t now = TickMs();
        if (c == QLatin1String("M")) {
            if (lastInputs >= 0) longestInputs = std::max(longestInputs, now - lastInputs);
            lastInputs = now;
        }
        if (c.startsWith(QLatin1Char('K'))) {
            sim_->LoseNextReplies(1);
            if (c.startsWith(QStringLiteral("K%1,").arg(OutputCode::ZeroVolts))) {
                if (lastZero >= 0) longestZero = std::max(longestZero, now - lastZero);
                lastZero = now, ++zeros;
            }
        }
    });
    stopped = true;
    sim_->Model().inputs = 1 << kStopProcessInput;
    ASSERT_TRUE(Ticks(10000 / kTickMs));
    EXPECT_EQ(sim_->Model().powerCode[gApp->ChanOutput(0) < 0 ? 0 : gApp->ChanOutput(0)], OutputCode::ZeroVolts);
    EXPECT_GT(zeros, 5) << "the unanswered zeros were not sent again";
    EXPECT_LE(longestZero, 1000);
    EXPECT_LE(longestInputs, 1000);
    RecordProperty("inputs_gap_ms", std::to_string(longestInputs));
    RecordProperty("zero_gap_ms", std::to_string(longestZero));
}

}  // namespace
