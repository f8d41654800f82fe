// A bad line between the station and the unit mid-deposit: a seeded share of the unit's
// replies lost, garbled, cut, sent twice or sent late after the next one, and a Stop
// Process input raised partway and held. Judged on the fixed clock by what the emulated
// unit received and holds, not by what the window says.
#include "ClockedStation.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr int kStopProcessInput = 1;  // input 1 of the station's map: "Stop Process"
constexpr int kStoppedRelay = 1 << 0;  // relay 0: "Process Stopped"

using Fault = UnitSim::ReplyFault;

class ReplyFaults : public ClockedStation {
protected:
    bool StopActed() const { return ZeroPowers() && (sim_->Model().relays & kStoppedRelay) != 0; }
};

// What the unit received while the line was bad: the longest time between two requests
// for its inputs, identifications, and the restart's burst of channel periods (a run of
// "B" commands for three channels or more; a "B" asked again after a bad reply is no burst).
struct UnitHeard {
    int64_t lastInputsMs = 0, longestInputsGapMs = 0;
    int identifications = 0;
    int periodBursts = 0;
    std::set<QChar> burstChannels;
    bool counting = true;
    void Command(const QString& c) {
        if (!counting) return;
        const int64_t now = TickMs();
        if (c == QLatin1String("M")) {
            longestInputsGapMs = std::max(longestInputsGapMs, now - lastInputsMs);
            lastInputsMs = now;
        }
        if (c.startsWith(QLatin1Char('@'))) ++identifications;
        if (!c.startsWith(QLatin1Char('B'))) {
            burstChannels.clear();
            return;
        }
        burstChannels.insert(c.size() > 1 ? c.at(1) : QChar());
        if (burstChannels.size() == 3) ++periodBursts;
    }
};

// Every kind at 5, 10 and 30 %, and on a slow unit (every reply 0.5 s late) at 10 %: at 5
// and 10 % the inputs are asked at least every 3 s, the held Stop reaches the unit within
// 3 s, source 1 is never pulsed to 0 and back, the restart sequence never runs (the unit
// never restarted), and the power the station holds confirmed for source 1's output is the
// unit's own (within 1 %). At 30 % the Stop reaches the unit within 6 s, on the slow unit
// (whose inputs are asked only every few seconds) within 8 s, or the run stops with its
// reason. At every share and pace the unit is at 0 within 3 s of the window showing
// STOPPED, and a remote client is never told less than the unit holds (0.00 included).
// The films drive their sources at +10 V full scale, and at -10 V (a higher power is a
// lower code) at 10 % of every kind and on a line that drops every power command for a
// while after the Stop: at every sample the window's row, "@QM;11" and "@QV;41" show one
// value, and the stop's zero power goes on the wire within 1 s of the window showing
// STOPPED (2 s on the slow unit).
TEST_F(ReplyFaults, AStopReachesTheUnitAndAClientIsToldWhatTheUnitHoldsWhateverTheLineDoes) {
    constexpr int kBadLineTicks = 67;    // 6 s of a bad line before the Stop is raised
    constexpr int kAfterStopTicks = 34;  // and 3 s after it acted
    struct Case {
        Fault kind;
        double share;
        int paceMs;  // each reply this late
        uint32_t seed;
        double fullScale = 10.0;  // the films' FULL_SCALE
        bool dropPowers = false;  // the line drops the power commands from the Stop on, for a while
    };
    // Seed 35 cuts, at 30 %, the answers to a power twice while the unit had acknowledged
    // zero powers before it: the stop's zero powers must still go.
    std::vector<Case> cases;
    for (const uint32_t runSeed : {5u, 35u}) {
        for (const Fault kind : UnitSim::kReplyFaults)
            for (const double share : {0.05, 0.10, 0.30}) cases.push_back({kind, share, 0, runSeed});
        for (const Fault kind : UnitSim::kReplyFaults) cases.push_back({kind, 0.10, 500, runSeed});
    }
    for (const int paceMs : {0, 500}) {
        for (const Fault kind : UnitSim::kReplyFaults) cases.push_back({kind, 0.10, paceMs, 5, -10.0});
        for (const double fullScale : {10.0, -10.0}) cases.push_back({Fault::Lost, 0.05, paceMs, 5, fullScale, true});
    }
    for (const Case& row : cases) {
        const Fault kind = row.kind;
        const double share = row.share, fullScale = row.fullScale;
        const int paceMs = row.paceMs;
        const uint32_t seed = row.seed;
        const bool dropPowers = row.dropPowers;
        const bool poor = share > 0.2 || paceMs > 0 || dropPowers;
        SCOPED_TRACE(QStringLiteral("%1 %2 %, replies %3 ms late, seed %4, %5 V%6")
                         .arg(QString::fromLatin1(UnitSim::FaultName(kind)))
                         .arg(share * 100)
                         .arg(paceMs)
                         .arg(seed)
                         .arg(fullScale)
                         .arg(dropPowers ? QStringLiteral(", powers dropped") : QString())
                         .toStdString());
        MakeStation([fullScale] {
            for (int16_t f = 1; f <= 4; ++f) gFilm(f).FULL_SCALE = fullScale;
        });
        form->cmdFunc(0)->click();
        ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
        ASSERT_TRUE(Ticks(20));
        const int o = gApp->ChanOutput(0);
        // The power the unit holds on the output, from its code at the films' full scale.
        const auto held = [&] { return (sim_->Model().powerCode[o] - OutputCode::ZeroVolts) / (fullScale / 10.0 * OutputCode::Span) * 100.0; };
        ASSERT_GT(held(), 0.0);

        UnitHeard received;
        received.lastInputsMs = TickMs();
        QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& c) { received.Command(c); });
        // The line that drops power commands: the unit never takes them, nor answers.
        bool stopRaised = false;
        int64_t stoppedAt = -1;  // the window first showing STOPPED
        int64_t zeroWrittenAt = -1;  // the stop's zero power for the output first on the wire
        int32_t kept[8];
        std::copy(std::begin(sim_->Model().powerCode), std::end(sim_->Model().powerCode), kept);
        constexpr int64_t kDropForMs = 1500;
        QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& c) {
            const bool power = c.startsWith(QLatin1Char('K')) || c.startsWith(QLatin1Char('W'));
            const int first = c.startsWith(QLatin1Char('K')) ? 0 : 6;
            if (power && stopRaised && zeroWrittenAt < 0 && o >= first && o <= first + 5 &&
                c.mid(1).split(QLatin1Char(',')).value(o - first) == QString::number(OutputCode::ZeroVolts))
                zeroWrittenAt = TickMs();
            if (power && dropPowers && stopRaised && (stoppedAt < 0 || TickMs() - stoppedAt < kDropForMs)) {
                std::copy(std::begin(kept), std::end(kept), sim_->Model().powerCode);
                sim_->LoseNextReplies(1);
            }
            std::copy(std::begin(sim_->Model().powerCode), std::end(sim_->Model().powerCode), kept);
        });
        sim_->setReplyDelay(paceMs);
        sim_->setFaultShare(kind, share, seed);
        // Samples after every tick: what the station holds confirmed and what a remote
        // client is told against what the unit holds, and source 1 falling to 0 and
        // coming back before the Stop.
        int wrongConfirmed = 0, zeroTold = 0, toldBelow = 0, pulses = 0, samples = 0, shownApart = 0;
        double worst = 0.0;
        bool fell = false;
        int64_t zeroAt = -1;  // the unit at 0 after the window showed STOPPED
        QString firstWrong, firstApart;
        const auto sample = [&] {
            ++samples;
            const cORUN::Holding holds = gORUN->OutputHolds(o);
            const double acked = gORUN->PowerHeld(o), told = holds.percent, unit = held();
            if (holds.confirmed && std::abs(acked - unit) > 1.0) {
                if (wrongConfirmed++ == 0)
                    firstWrong = QStringLiteral("at %1 ms held %2, unit %3").arg(TickMs()).arg(acked).arg(unit);
                worst = std::max(worst, std::abs(acked - unit));
            }
            if (std::round(told * 100.0) == 0.0 && unit >= 0.01) ++zeroTold;
            if (told < unit - kCodeStep) ++toldBelow;
            // The row, a client's "@QM;11" and "@QV;41": one value.
            const QString row = form->lblPower(0)->text(), qm = Remote(QStringLiteral("@QM;11")),
                          qv = Remote(QStringLiteral("@QV;41"));
            if (row.toDouble() != qm.toDouble() || qm.toDouble() != qv.toDouble() ||
                std::abs(qm.toDouble() - told) > 0.005 + 1e-9) {
                if (shownApart++ == 0)
                    firstApart = QStringLiteral("at %1 ms row %2, @QM;11 %3, @QV;41 %4, holds %5")
                                     .arg(TickMs()).arg(row, qm, qv).arg(told);
            }
            if (!stopRaised) {
                if (unit <= 0.0) fell = true;
                else if (fell) ++pulses, fell = false;
            }
            if (stoppedAt < 0 && gApp->Phase() == PhaseCode::Stopped) stoppedAt = TickMs();
            if (stoppedAt >= 0 && zeroAt < 0 && ZeroPowers()) zeroAt = TickMs();
        };
        ASSERT_TRUE(Ticks(1));
        for (int i = 0; i < kBadLineTicks && gApp->Phase() == PhaseCode::Deposit; ++i) {
            ASSERT_TRUE(Ticks(1));
            sample();
        }
        const bool stoppedByItself = gApp->Phase() != PhaseCode::Deposit;

        // Stop Process, raised and held.
        const int64_t raised = TickMs();
        stopRaised = true;
        sim_->Model().inputs = 1 << kStopProcessInput;
        int64_t actedAt = -1;
        for (int i = 0; i < 2 * kAfterStopTicks + 67 && (actedAt < 0 || TickMs() - actedAt < kAfterStopTicks * kTickMs); ++i) {
            ASSERT_TRUE(Ticks(1));
            sample();
            if (actedAt < 0 && StopActed()) actedAt = TickMs();
        }
        received.counting = false;
        const int64_t faulted = sim_->RepliesFaulted(kind);
        sim_->ClearFaultShares();
        sim_->setReplyDelay(0);
        const QString boxesSeen = boxes.prompts().join('|');

        RecordProperty(QStringLiteral("%1_%2_%3ms_seed%4_%5V%6")
                           .arg(UnitSim::FaultName(kind)).arg(share * 100).arg(paceMs).arg(seed).arg(fullScale)
                           .arg(dropPowers ? QStringLiteral("_dropped") : QString()).toStdString(),
                       QStringLiteral("faulted %1 inputs gap %2 stop %3 ms @ %4 B %5 wrong %6 (worst %7) zero told %8 "
                                      "pulses %9 boxes %10 told below %11 zero written %12 ms after STOPPED")
                           .arg(faulted).arg(received.longestInputsGapMs).arg(actedAt < 0 ? -1 : actedAt - raised)
                           .arg(received.identifications).arg(received.periodBursts).arg(wrongConfirmed).arg(worst)
                           .arg(zeroTold).arg(pulses).arg(boxesSeen).arg(toldBelow)
                           .arg(zeroWrittenAt < 0 || stoppedAt < 0 ? -1 : zeroWrittenAt - stoppedAt).toStdString());
        EXPECT_GT(faulted, 0);
        EXPECT_GT(samples, kBadLineTicks);
        if (!poor) {
            EXPECT_LE(received.longestInputsGapMs, 3000);
            ASSERT_GE(actedAt, 0) << "the Stop never reached the unit";
            EXPECT_LE(actedAt - raised, 3000);
            EXPECT_EQ(pulses, 0);
            EXPECT_EQ(received.identifications, 0);
            EXPECT_EQ(received.periodBursts, 0);
            EXPECT_EQ(wrongConfirmed, 0) << firstWrong.toStdString() << ", worst " << worst;
        } else {
            const bool toldWhy = !boxes.prompts().isEmpty();
            const int64_t boundMs = paceMs > 0 ? 8000 : 6000;
            EXPECT_TRUE((actedAt >= 0 && actedAt - raised <= boundMs) || ((stoppedByItself || actedAt < 0) && toldWhy))
                << "stop after " << (actedAt < 0 ? -1 : actedAt - raised) << " ms, boxes " << boxesSeen.toStdString();
        }
        EXPECT_EQ(zeroTold, 0);
        EXPECT_EQ(toldBelow, 0);
        EXPECT_EQ(shownApart, 0) << firstApart.toStdString();
        ASSERT_GE(stoppedAt, 0) << "the window never showed STOPPED";
        ASSERT_GE(zeroAt, 0) << "the unit never held 0 after the window showed STOPPED";
        EXPECT_LE(zeroAt - stoppedAt, 3000);
        // On a slow unit a power of the loop may be on the wire at the Stop, its answer
        // late or lost: the zeros follow it once it is asked for again.
        ASSERT_GE(zeroWrittenAt, 0) << "the stop's zero power never went on the wire";
        EXPECT_LE(zeroWrittenAt - stoppedAt, paceMs > 0 ? 2000 : 1000);
        EndStation();
    }
}

}  // namespace
