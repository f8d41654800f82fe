// A line that changes under a deposition: seeded walks through a line that turns slow,
// goes dead for moments or for many seconds while the unit keeps its state, answers under
// another command's letter or spoils a share of its replies, with a supply dip now and
// then, while the station gives the unit settings. At every tick, judged by what the
// emulated unit holds: no output goes to 0 and back and no restart sequence goes out unless
// the unit's supply dipped; at the end a held Stop Process reaches the unit within the
// bound of the line it then has, and on a sound line the unit holds every setting the
// station holds. A start-up on a
// spoiled line reaches its first reading poll within 3 s without a COMM ERROR, and a unit
// answering only under other letters is taken for gone.
#include "ClockedStation.h"

#include <QLabel>
#include <QPushButton>
#include <cstdlib>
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
    // Every command the unit took, and the restart's burst of channel periods in it (a run
    // of "B" commands for both channels the station uses).
    void Watch() {
        QObject::connect(sim_.get(), &UnitSim::CommandReceived, [this](const QString& c) {
            if (c == QLatin1String("@")) ++identifications_;
            if (!c.startsWith(QLatin1Char('B'))) {
                periods_ = 0;
                return;
            }
            if (++periods_ == 2) ++bursts_;
        });
    }
    int identifications_ = 0, bursts_ = 0, periods_ = 0;
};

// One line behaviour, held for a few seconds.
enum class Line { Sound, Slow, DeadMoments, DeadSpan, WrongLetter, Spoiled, Dip, kCount };

TEST_P(LineWalk, NoOutputDropsWhileTheUnitKeepsItsStateAndAStopAlwaysReachesIt) {
    const char* stepsText = std::getenv("ORUN_LINE_WALK_STEPS");
    const int steps = stepsText ? std::max(1, std::atoi(stepsText)) : 8;
    // ORUN_LINE_WALK_SEED_BASE moves the six seeds, for longer searches by hand.
    const char* baseText = std::getenv("ORUN_LINE_WALK_SEED_BASE");
    const uint32_t seed = static_cast<uint32_t>(GetParam() + (baseText ? std::max(0, std::atoi(baseText)) : 0));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 draw(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(draw); };

    MakeStation();
    Watch();
    form->cmdFunc(0)->click();
    ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
    ASSERT_TRUE(Ticks(20));
    const int o = gApp->ChanOutput(0);
    ASSERT_GT(Held(o), 0.0);

    // Settings the station gives meanwhile, drawn apart from the line's steps: at the end,
    // on a sound line, the unit holds every one of them.
    std::mt19937 gives(seed ^ 0x5e77u);
    const auto give = [&] {
        const bool setPoint = std::uniform_int_distribution<int>(0, 1)(gives) == 0;
        const int which = std::uniform_int_distribution<int>(0, 3)(gives);
        const int value = std::uniform_int_distribution<int>(0, 9)(gives);
        if (setPoint) gORUN->setEmissionSetPt(which, 2.0 + value * 0.75);
        else gORUN->setEmissionOn(which == 1 ? 2 : which, value % 2);
    };

    QStringList walk;
    bool dipped = false;  // a real restart: the climb from 0 is what it must do
    bool fell = false;
    int pulses = 0;
    for (int step = 0; step < steps && gApp->Phase() == PhaseCode::Deposit; ++step) {
        const auto line = static_cast<Line>(pick(0, static_cast<int>(Line::kCount) - 1));
        const int forMs = pick(2000, 8000);
        sim_->ClearFaultShares();
        sim_->setDeadShare(0.0, 500, 2000, seed);
        sim_->setReplyDelay(0);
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
            const Fault kind = UnitSim::kReplyFaults[pick(0, static_cast<int>(std::size(UnitSim::kReplyFaults)) - 1)];
            sim_->setFaultShare(kind, 0.10, seed + step);
            walk << QStringLiteral("%1 10 %").arg(QString::fromLatin1(UnitSim::FaultName(kind)));
            break;
        }
        case Line::Dip:
            sim_->Brownout(pick(300, 1500));
            dipped = true;
            walk << QStringLiteral("supply dip");
            break;
        case Line::kCount: break;
        }
        for (int t = 0; t < forMs / kTickMs && gApp->Phase() == PhaseCode::Deposit; ++t) {
            if (t % 20 == 5) give();
            ASSERT_TRUE(Ticks(1));
            if (Held(o) <= 0.0) fell = true;
            else if (fell && !dipped) ++pulses, fell = false;
        }
        SCOPED_TRACE(walk.join(QStringLiteral(", ")).toStdString());
        ASSERT_EQ(pulses, 0) << "output " << o + 1 << " went to 0 and back on a unit that kept its state";
        if (!dipped) ASSERT_EQ(bursts_, 0) << "the restart sequence went out to a unit that never restarted";
    }
    SCOPED_TRACE(walk.join(QStringLiteral(", ")).toStdString());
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
