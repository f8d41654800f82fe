// The ORUN_411 executable on a serial line to the unit emulator (a pseudo-terminal named at
// a path of the station's folder, as an adapter's stable name), mid-deposit: the cable
// pulled and plugged back at the same path, and the exit asked with the port back or still
// gone, the unit kept or restarted behind the break. Judged by what reached the unit, and by
// what the program said at its end.
#include "e2e/StationFolder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The unit's code for 0 V; output 1 of the demonstration station spans 0..10 V for 0..100 %.
constexpr int32_t kZeroVolts = 32767;

// Output 1's power (%) in a power command to outputs 1..6, or -1 for another command.
double FirstOutputPercent(const QString& command) {
    if (!command.startsWith(QLatin1Char('K'))) return -1.0;
    bool ok = false;
    const int code = command.mid(1).section(QLatin1Char(','), 0, 0).toInt(&ok);
    return ok ? (code - kZeroVolts) * 100.0 / kZeroVolts : -1.0;
}

double PercentOf(int32_t code) { return (code - kZeroVolts) * 100.0 / kZeroVolts; }

// One program on a serial line, driven through its steps by Advance.
struct SerialTrial {
    struct Case {
        const char* what;
        int pullMs;         // how long the cable stays out
        int exitAfterMs;    // the exit asked this long after the cable is back (>= 0) or out (< 0: -ms)
        bool stopReaches;   // the exit's stop reaches the unit
        bool keptJudged;    // the power held after the cable came back is read before the exit
        bool restarted = false;  // the unit's supply dipped while the cable was out
        int paceMs = 0;          // the unit answers this late from the pull on
    };
    const Case* c;
    std::unique_ptr<StationFolder> station = std::make_unique<StationFolder>();
    std::unique_ptr<QProcess> program = std::make_unique<QProcess>();
    QString line;
    QElapsedTimer clock;
    enum Step { Starting, Depositing, Pulled, Back, Exiting, Ended } step = Starting;
    int readings = 0;          // reading requests ("G") the unit took
    int readingsAt = 0;        // ... when the step began
    qint64 pulledAt = -1, backAt = -1, heardAt = -1, exitAt = -1, endedAt = -1;
    double before = 0.0;       // output 1's power held when the cable was pulled
    double lowest = 1e9;       // the lowest power output 1 was given from then on until the exit
    double after = -1.0;       // output 1's power held once the line is back and read again
    double firstBack = -1.0;   // the first power output 1 was given once the line is back

    explicit SerialTrial(const Case& which) : c(&which) {
        station->MapRelaysAndStartInput();
        // Layer 1 deposits for minutes: the cable goes and comes while it runs.
        station->Sql(QStringLiteral("UPDATE Layers SET Thick = 2 WHERE Layer_Number = 1"));
        station->write(QStringLiteral("ORUN.CFG"), station->Config().replace("CPort=10", "CPort=3"));
        line = station->unit().OpenPty(station->file(QStringLiteral("com3")));
        QObject::connect(&station->unit(), &UnitSim::CommandReceived, [this](const QString& command) {
            if (command == QLatin1String("G")) ++readings;
            if ((step == Back || (step == Exiting && backAt >= 0)) && heardAt < 0) heardAt = clock.elapsed();
            const double p = FirstOutputPercent(command);
            if (p >= 0.0 && (step == Pulled || step == Back)) lowest = std::min(lowest, p);
            if (p >= 0.0 && step == Back && firstBack < 0.0) firstBack = p;
        });
    }

    void Start() {
        qputenv("ORUN_COM3", line.toLocal8Bit());
        station->Start(*program, {.answered = false, .display = {}, .through = {}, .standardError = "stderr.txt", .crashSignalsToProgram = false});
        clock.start();
    }

    UnitModel& Unit() { return station->unit().Model(); }

    // One step further when the program allows it; true once the trial is over.
    bool Advance() {
        const qint64 now = clock.elapsed();
        switch (step) {
        case Starting:
            station->PushStart();
            if (Unit().powerCode[0] > kZeroVolts && Unit().relays == 0b1110) {
                step = Depositing;
                readingsAt = readings;
            }
            return false;
        case Depositing:
            // The loop has held the rate a while: the source sits near its working power.
            if (readings - readingsAt < 30) return false;
            before = PercentOf(Unit().powerCode[0]);
            station->unit().PullPty(c->pullMs);
            station->unit().setReplyDelay(c->paceMs);
            if (c->restarted) Unit().PowerCycle();
            pulledAt = now;
            step = Pulled;
            return false;
        case Pulled:
            if (c->exitAfterMs < 0 && now - pulledAt >= -c->exitAfterMs) return Exit(now);
            if (!station->unit().PtyPlugged()) return false;
            backAt = now;
            readingsAt = readings;
            step = Back;
            return false;
        case Back:
            if (readings - readingsAt >= 15 && after < 0.0) after = PercentOf(Unit().powerCode[0]);
            if (now - backAt < c->exitAfterMs) return false;
            return Exit(now);
        case Exiting: return Finish(now);
        case Ended: return true;
        }
        return true;
    }

    bool Exit(qint64 now) {
        ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
        exitAt = now;
        step = Exiting;
        return false;
    }

    bool Finish(qint64 now) {
        if (program->state() != QProcess::NotRunning) return false;
        endedAt = now;
        step = Ended;
        return true;
    }

    QStringList Said() const {
        QStringList lines;
        for (const QString& l : QString::fromLocal8Bit(station->read("stderr.txt")).split('\n'))
            if (l.startsWith("ORUN_411: ")) lines << l;
        return lines;
    }
};

}  // namespace

// The unit's cable is pulled mid-deposit (source 1 near half power under the rate loop) and
// plugged back at the same path. The station hears the port hang up and opens it again at
// once and then at a steady pace, so the unit hears from it within a pace of the cable
// being back, not at the reply time-out (5 s); the unit kept its state, and the station goes
// on driving it from the power it held, never from 0. The exit then asked is one the unit
// takes: zero powers, emission off, the stop's relays, status 0, nothing said. With the
// cable still out at the exit, the exit's stop goes on trying the port until the exit's own
// deadline: a cable back within it carries the stop; one that stays out leaves the unit at
// its power, and the program ends by the deadline saying that the stop never reached it.
TEST(SerialLine, APulledCableIsTakenBackAtOnceTheKeptUnitHoldsItsPowerAndTheExitsStopGoesThroughAPortThatCameBack) {
    const SerialTrial::Case cases[] = {
        {"cable out 0.5 s, exit 2 s after it is back", 500, 2000, true, false},
        {"cable out 1.2 s, exit 4 s after it is back", 1200, 4000, true, true},
        {"cable out 2 s, exit 4 s after it is back", 2000, 4000, true, true},
        {"cable out 3.5 s, exit asked 1 s after it went", 3500, -1000, true, false},
        {"cable out for good, exit asked 1 s after it went", 600000, -1000, false, false},
        {"cable out 0.8 s, exit asked as it is back", 800, 0, true, false},
        {"cable out 1 s, unit restarted, replies 40 ms late, exit 5 s after it is back", 1000, 5000, true, false, true, 40},
        {"cable out 1.5 s, unit restarted, replies 80 ms late, exit 0.2 s after it is back", 1500, 200, true, false, true, 80},
    };
    std::vector<std::unique_ptr<SerialTrial>> trials;
    for (const auto& c : cases) trials.push_back(std::make_unique<SerialTrial>(c));
    for (auto& t : trials) {
        ASSERT_FALSE(t->line.isEmpty()) << "no pseudo-terminal";
        t->Start();
    }
    const bool over = WaitFor(
        [&] {
            bool all = true;
            for (auto& t : trials) all = t->Advance() && all;
            return all;
        },
        180000);
    qunsetenv("ORUN_COM3");
    for (auto& t : trials) {
        const SerialTrial::Case& c = *t->c;
        SCOPED_TRACE(c.what);
        if (!over && t->program->state() != QProcess::NotRunning) {
            ADD_FAILURE() << "still running at step " << t->step << ", power " << PercentOf(t->Unit().powerCode[0]);
            t->program->kill();
            t->program->waitForFinished(5000);
            continue;
        }
        EXPECT_GT(t->before, 20.0) << "the source was driven when the cable went";
        if (c.exitAfterMs >= 0) {
            // Heard within a reopening pace (1 s) of the cable being back, with room for a
            // busy machine; at the reply time-out it would be 3-4.5 s.
            ASSERT_GE(t->heardAt, 0) << "the station never came back on the line";
            EXPECT_LT(t->heardAt - t->backAt, 2500);
            if (c.restarted) {
                // It came back at 0 V: the source climbs from 0, never stepping to its power.
                EXPECT_LE(t->firstBack, 1.0) << "the restarted unit's first power";
            } else {
                // The unit kept its state: the station went on from the power it held.
                EXPECT_GT(t->lowest, t->before - 15.0) << "a power command took output 1 down after the cable came back";
                if (c.keptJudged) EXPECT_NEAR(t->after, t->before, 15.0);
            }
        }
        const UnitModel& unit = t->Unit();
        const QStringList said = t->Said();
        EXPECT_EQ(t->program->exitStatus(), QProcess::NormalExit);
        if (c.stopReaches) {
            for (int o = 0; o <= 7; ++o) EXPECT_EQ(unit.powerCode[o], kZeroVolts) << "output " << o;
            for (int s = 0; s <= 3; ++s) EXPECT_FALSE(unit.emission[s]) << "sensor " << s;
            EXPECT_EQ(unit.relays, 0b0001);
            EXPECT_EQ(t->program->exitCode(), 0);
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        } else {
            // The stop never got out: the unit holds what it held, and the program says so.
            EXPECT_GT(unit.powerCode[0], kZeroVolts);
            EXPECT_EQ(t->program->exitCode(), 2);
            EXPECT_TRUE(said.join('\n').contains("did not reach the unit")) << said.join('\n').toStdString();
            EXPECT_TRUE(t->station->read("ERRORS.TXT").contains("did not reach the unit")) << t->station->read("ERRORS.TXT").data();
            // It tried the port until the exit's deadline (6 s), and ended by it.
            EXPECT_GE(t->endedAt - t->exitAt, 5000);
            EXPECT_LT(t->endedAt - t->exitAt, 30000);
        }
    }
}
