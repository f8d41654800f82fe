// The ORUN_411 program mid-deposit while its transport to the unit breaks: the TCP
// connection closed in order or reset (and taken again at once), refused for 0.5, 6 or
// 20 s (the unit's endpoint not listening, its connection reset), held open with nothing
// passing either way for 1, 4 or 8 s, or the serial cable pulled for 0.5 s or 2 s and
// plugged back at the same path. Behind each break the unit either kept its state or
// restarted (every output at 0, relays off); the Stop Process input is raised at the break
// or not; and the unit answers each command at once or 10-130 ms late (its pace, from the
// start).
// Each case is a program of its own in a program folder of its own (a few at a time, each
// with its own emulator): layer 1 deposits through output 1 until it is stopped. Once the
// unit deposits, a remote client asks the program for channel 1's power ("@QM;11", output
// 1) every 0.2 s until the exit; once the unit has given 30 readings (or, on a slow unit,
// 12 s into the deposit), the break comes.
// Then, from what the unit received:
//   - the power each output driven at the break held then, and the first power it was
//     given after the break (for a restarted unit, whether that was above a climb's start
//     from 0), and the time from the line being back (the break for a closed or reset
//     connection, the end of the refusal, the hold or the pull otherwise) to that first
//     power;
//   - for a restarted unit without the Stop, how far any power it was given lay above a
//     climb from its first power at the film's slew rate, and how long from that first
//     power until every driven output was given 90 % of what it held again;
//   - for a kept unit with no Stop, whether a driven output was given 0 and then a power
//     again (it should go on from what it held);
//   - with the Stop raised, the time from the line being back to the unit holding zero
//     powers and the Process Stopped relay;
//   - the most the client was told below what the unit held on output 1 (when it asked
//     and when the answer came);
//   - the program's exit, asked 1 s after the first power (a restarted unit's outputs back
//     at 90 %, or the stop) or, when that never came, 10 s after the line is back (20 s
//     for a climb back or a stop), or in the exit's own cases 0-300 ms after the cable
//     came back: the time it took, its status, and the unit's powers when it had ended
//     (did it get its zeros).
// Run by hand:
//     build/bench/bench_breaks [--parallel N] [--only TEXT] [--pace MS ...]
// (as many programs at a time as the machine has idle cores, 1 to 4, unless told, at most
// 9: each has a serial port of its own; --only
// runs the cases whose name holds TEXT; --pace, repeatable, runs every case at each pace
// given instead of each at two of 0, 10, 20, 40, 80 and 130 ms).
#include "BenchOptions.h"
#include "BenchStation.h"
#include "BreakCases.h"
#include "EventWait.h"
#include "PowerAsker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

const char* const me = "bench_breaks";
constexpr int kOutputs = 8;
// The loop has held the rate a while at the break: that many readings, or on a slow unit
// that long of the deposit with a few readings in it.
constexpr int kReadingsBefore = 30;
constexpr int kSettleMs = 12000;
constexpr int kFewReadings = 5;
constexpr int kNothingCameMs = 10000;    // after the line is back
// After the line is back, a Stop reaching the unit or a restarted unit's climb back is
// waited for this long (a slow loop takes a while to regain its power).
constexpr int kWatchMs = 20000;
constexpr int kExitAfterMs = 1000;
constexpr int kAskEveryMs = 200;
constexpr double kClimbStartPercent = 1.0;  // a climb from 0 starts about there
constexpr double kRegainedShare = 0.9;      // of the power held at the break: the climb is over
constexpr double kSlewPercentPerS = 50.0;   // the demo recipe's films' slew rate
// A power this far above the climb, or a client told this much less than the unit holds,
// is more than the commands' own timing explains.
constexpr double kClimbSlackPercent = 3.0;
constexpr double kToldSlackPercent = 1.0;
constexpr int kMaxParallel = 9;
// Programs run at once unless told: as many as the machine has idle cores, at most these.
constexpr int kMostAtOnce = 4;

struct Row {
    QString failure;
    std::array<std::optional<double>, kOutputs> before{};  // the driven outputs' powers at the break
    std::array<std::optional<double>, kOutputs> first{};   // their first powers after it
    std::optional<double> firstMs;       // from the line back to the last driven output's first power
    double aboveClimb = 0.0;             // the most a restarted unit's power lay above its climb
    std::optional<double> climbedMs;     // from the last first power to every driven output regained
    bool zeroAndBack = false;
    std::optional<double> stopMs;        // from the line back to zeros and Process Stopped
    ToldPowers told;
    std::optional<double> exitMs;
    int exitCode = -1;
    bool crashed = false;
    bool endZero = false;                // every output at 0 once the program ended
    std::array<double, kOutputs> end{};  // the driven outputs' powers then
};

QString ComPath(const QTemporaryDir& lines, int port) { return lines.filePath(QStringLiteral("com%1").arg(port)); }

// The case runs with a serial port of its own, comPort, for a pulled cable.
Row RunCase(const BreakCase& c, int index, int comPort, const QTemporaryDir& lines) {
    Row row;
    StationFolder station;
    UnitSim& sim = station.unit();
    UnitModel& unit = sim.Model();
    sim.setReplyDelay(c.paceMs);
    // Each case searches its own stretch of ports: the programs running side by side take
    // theirs only as they start.
    const quint16 remotePort = BenchStation::Prepare(station, me, static_cast<quint16>(23000 + 20 * index));
    if (remotePort == 0) return row.failure = QStringLiteral("no remote port"), row;
    if (c.how == Break::Pulled) {
        station.write(QStringLiteral("ORUN.CFG"),
                      station.read(QStringLiteral("ORUN.CFG")).replace("CPort=10", "CPort=" + QByteArray::number(comPort)));
        if (sim.OpenPty(ComPath(lines, comPort)).isEmpty()) return row.failure = QStringLiteral("no pseudo-terminal"), row;
    }
    QProcess program;
    if (!BenchStation::StartPolling(station, program, me)) {
        BenchStation::End(program);
        return row.failure = QStringLiteral("does not poll"), row;
    }
    if (!BenchStation::RunToDeposit(station, me)) {
        BenchStation::End(program);
        return row.failure = QStringLiteral("does not deposit"), row;
    }

    QElapsedTimer clock;
    clock.start();
    const auto now = [&] { return clock.nsecsElapsed() * 1e-6; };
    PowerAsker client(sim, clock);
    if (!client.Start(remotePort, kAskEveryMs)) {
        BenchStation::End(program);
        return row.failure = QStringLiteral("the remote port takes no client"), row;
    }
    enum Step { Settling, Broken, Exiting } step = Settling;
    int readings = 0;
    std::optional<double> backAt;  // the line back, on the clock
    std::array<bool, kOutputs> driven{};
    std::array<bool, kOutputs> zeroed{};
    std::array<double, kOutputs> firstAt{};
    std::array<bool, kOutputs> regained{};
    const auto heard = QObject::connect(&sim, &UnitSim::CommandReceived, [&](const QString& command) {
        if (command == QLatin1String("G")) ++readings;
        if (step != Broken || command.isEmpty() || (command.at(0) != u'K' && command.at(0) != u'W')) return;
        const int from = command.at(0) == u'K' ? 0 : 6, to = command.at(0) == u'K' ? 6 : 8;
        for (int o = from; o < to; ++o) {
            if (!driven[o]) continue;
            const double p = PowerPercent(unit.powerCode[o]);
            if (!row.first[o]) {
                row.first[o] = p;
                firstAt[o] = now();
            }
            if (c.restarted && !c.stop)
                row.aboveClimb = std::max(row.aboveClimb, p - *row.first[o] - kSlewPercentPerS * (now() - firstAt[o]) / 1000.0);
            regained[o] = regained[o] || p >= kRegainedShare * *row.before[o];
            if (!c.stop && !c.restarted && zeroed[o] && p > 0.0) row.zeroAndBack = true;
            zeroed[o] = zeroed[o] || p <= 0.0;
        }
    });
    const auto finish = [&](Row& r) {
        QObject::disconnect(heard);
        client.Stop();
        r.told = client.Told();
        return r;
    };
    if (!Await([&] { return readings >= kReadingsBefore || (clock.elapsed() >= kSettleMs && readings >= kFewReadings); },
                 60000)) {
        BenchStation::End(program);
        row.failure = QStringLiteral("no readings while depositing");
        return finish(row);
    }
    for (int o = 0; o < kOutputs; ++o)
        if (PowerPercent(unit.powerCode[o]) > 0.0) {
            driven[o] = true;
            row.before[o] = PowerPercent(unit.powerCode[o]);
        }

    step = Broken;
    switch (c.how) {
    case Break::Closed:
    case Break::Reset:
        sim.CloseConnections(c.how == Break::Reset);
        backAt = now();
        break;
    case Break::Refused:
    case Break::Held:
        if (c.how == Break::Refused) sim.setRefusing(true);
        else sim.DeadFor(c.ms);
        QTimer::singleShot(c.ms, Qt::PreciseTimer, &sim, [&] {
            if (c.how == Break::Refused) sim.setRefusing(false);
            backAt = now();
        });
        break;
    case Break::Pulled: sim.PullPty(c.ms); break;
    }
    if (c.restarted) unit.PowerCycle();
    if (c.stop) unit.inputs = BenchStation::kStopProcess;
    // The line is back when the emulator serves again: at once for a closed or reset
    // connection, as the refusal or the hold ends, or once the cable's new line is served.
    const auto lineBack = [&] {
        if (!backAt && c.how == Break::Pulled && sim.PtyPlugged()) backAt = now();
        return backAt.has_value();
    };
    const auto allFirst = [&] {
        for (int o = 0; o < kOutputs; ++o)
            if (driven[o] && !row.first[o]) return false;
        return true;
    };
    const auto stopped = [&] { return unit.PowersZero() && (unit.relays & BenchStation::kStoppedRelay) != 0; };
    const auto allRegained = [&] {
        for (int o = 0; o < kOutputs; ++o)
            if (driven[o] && !regained[o]) return false;
        return true;
    };
    // A restarted unit's climb is watched until its outputs are back where they were.
    const bool watchesClimb = c.restarted && !c.stop;
    std::optional<double> allFirstAt, climbedAt, stopAt;
    Await([&] {
        const double t = now();
        if (!lineBack()) return false;
        if (c.exitAfterBackMs) return t >= *backAt + *c.exitAfterBackMs;
        if (!allFirstAt && allFirst()) allFirstAt = t;
        if (watchesClimb && allFirstAt && !climbedAt && allRegained()) climbedAt = t;
        if (c.stop && !stopAt && stopped()) stopAt = t;
        const double done = (c.stop ? stopAt : watchesClimb ? climbedAt : allFirstAt).value_or(-1.0);
        if (done >= 0.0) return t >= done + kExitAfterMs;
        return t >= *backAt + (c.stop || watchesClimb ? kWatchMs : kNothingCameMs);
    }, c.ms + kWatchMs + kExitAfterMs + 5000);
    if (allFirstAt && backAt) row.firstMs = *allFirstAt - *backAt;
    if (stopAt && backAt) row.stopMs = *stopAt - *backAt;
    if (climbedAt && allFirstAt) row.climbedMs = *climbedAt - *allFirstAt;

    // The exit, asked as the case's waits end; the client's questions end with it.
    step = Exiting;
    client.Stop();
    const double exitAsked = now();
    BenchStation::End(program);
    row.exitMs = now() - exitAsked;
    row.crashed = program.exitStatus() != QProcess::NormalExit;
    row.exitCode = program.exitCode();
    row.endZero = unit.PowersZero();
    for (int o = 0; o < kOutputs; ++o) row.end[o] = PowerPercent(unit.powerCode[o]);
    return finish(row);
}

QString Ms(const std::optional<double>& ms) { return ms ? QString::number(*ms, 'f', 0) : QStringLiteral("-"); }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto parallelOption = NumberOption(me, "--parallel", 0, 1, kMaxParallel, true);
    if (!parallelOption) return 2;
    const BenchStation::AtOnce atOnce = BenchStation::ProgramsAtOnce(static_cast<int>(*parallelOption), kMostAtOnce);
    const int parallel = atOnce.programs;
    const QString only = TextOption("--only");
    std::vector<int> paces;
    for (const QString& text : TextOptions("--pace")) {
        bool ok = false;
        const int pace = text.trimmed().toInt(&ok);
        if (!ok || pace < 0 || pace > 5000)
            return std::fprintf(stderr, "%s: --pace wants whole milliseconds 0..5000, got '%s'\n", me, qPrintable(text)), 2;
        paces.push_back(pace);
    }
    std::vector<BreakCase> cases;
    for (const BreakCase& c : BreakCases(paces))
        if (c.Name().contains(only)) cases.push_back(c);
    // Each worker's serial port is named, before any program starts, at a path of its own
    // where the emulator of the case it runs serves the pseudo-terminal.
    QTemporaryDir lines;
    if (!lines.isValid()) return std::fprintf(stderr, "%s: no folder for the serial lines\n", me), 2;
    for (int w = 1; w <= parallel; ++w)
        qputenv(QByteArray("ORUN_COM") + QByteArray::number(w), ComPath(lines, w).toLocal8Bit());
    std::vector<Row> rows(cases.size());

    // Each program has its emulator and its folder in a thread of its own: the thread's
    // events are the only ones its waits run.
    QElapsedTimer took;
    took.start();
    std::atomic<size_t> next{0};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int w = 0; w < parallel; ++w) {
        workers.emplace_back(QThread::create([&, w] {
            for (size_t i = next++; i < cases.size(); i = next++)
                rows[i] = RunCase(cases[i], static_cast<int>(i), w + 1, lines);
        }));
        workers.back()->start();
    }
    for (auto& w : workers) w->wait();

    std::printf("ORUN_411 against unitsim mid-deposit (layer 1 through output 1), the transport broken after %d readings "
                "(or %d s of the deposit); times in ms from the line back; %zu cases in %.0f s, %s\n",
                kReadingsBefore, kSettleMs / 1000, cases.size(), took.elapsed() / 1000.0, qPrintable(atOnce.Said()));
    std::printf("%-50s %-10s %-14s %8s %8s %8s %6s %-12s %7s %-16s\n", "case", "held %", "first after %", "to first", "to stop",
                "climbed", "climb+", "told short", "exit ms", "end: status, %");
    QStringList restartedFull, climbStep, notRegained, keptDropped, stopMissed, toldLess, exitNotZero, exitStatus, failed;
    for (size_t i = 0; i < cases.size(); ++i) {
        const BreakCase& c = cases[i];
        const Row& r = rows[i];
        if (!r.failure.isEmpty()) {
            std::printf("%-50s %s\n", qPrintable(c.Name()), qPrintable(r.failure));
            failed << c.Name();
            continue;
        }
        QStringList held, first, end;
        bool aboveStart = false;
        for (int o = 0; o < kOutputs; ++o) {
            if (!r.before[o]) continue;
            held << QStringLiteral("%1:%2").arg(o + 1).arg(*r.before[o], 0, 'f', 1);
            const bool above = c.restarted && r.first[o] && *r.first[o] > kClimbStartPercent;
            aboveStart = aboveStart || above;
            first << QStringLiteral("%1:%2%3")
                         .arg(o + 1)
                         .arg(r.first[o] ? QString::number(*r.first[o], 'f', 1) : QStringLiteral("none"))
                         .arg(above ? QStringLiteral("!") : QString());
            end << QString::number(r.end[o], 'f', 1);
        }
        const bool steep = r.aboveClimb > kClimbSlackPercent;
        // An answer without a number tells the client nothing it can hold the unit to.
        const bool toldShort = r.told.worstShort > kToldSlackPercent || r.told.unreadable > 0;
        if (aboveStart) restartedFull << c.Name();
        if (steep) climbStep << c.Name();
        const bool climbs = c.restarted && !c.stop && !c.exitAfterBackMs;
        if (climbs && !r.climbedMs) notRegained << c.Name();
        if (r.zeroAndBack) keptDropped << c.Name();
        if (c.stop && !r.stopMs) stopMissed << c.Name();
        if (toldShort) toldLess << c.Name();
        if (!r.endZero) exitNotZero << c.Name();
        if (r.crashed || r.exitCode != 0) exitStatus << c.Name();
        std::printf("%-50s %-10s %-14s %8s %8s %8s %6s %-12s %7s %-16s\n", qPrintable(c.Name()), qPrintable(held.join(' ')),
                    qPrintable(first.join(' ') + (r.zeroAndBack ? QStringLiteral(" 0&back") : QString())),
                    c.exitAfterBackMs ? "" : qPrintable(Ms(r.firstMs)), c.stop ? qPrintable(Ms(r.stopMs)) : "",
                    climbs ? qPrintable(Ms(r.climbedMs)) : "",
                    climbs ? qPrintable(QString::number(r.aboveClimb, 'f', 1) + (steep ? "!" : "")) : "",
                    qPrintable(QStringLiteral("%1 %2/%3%4%5")
                                   .arg(r.told.worstShort, 0, 'f', 1)
                                   .arg(r.told.below)
                                   .arg(r.told.samples)
                                   .arg(r.told.unreadable > 0 ? QStringLiteral(" ?%1").arg(r.told.unreadable) : QString())
                                   .arg(toldShort ? QStringLiteral("!") : QString())),
                    qPrintable(Ms(r.exitMs)),
                    qPrintable((r.crashed ? QStringLiteral("crash") : QString::number(r.exitCode)) + QStringLiteral(", ") +
                               end.join(' ') + (r.endZero ? QString() : QStringLiteral(" NOT ZERO"))));
    }
    std::printf("n:p output n's power in %%; ! a restarted unit's first power above a climb's start from 0 (%.0f %%); "
                "0&back a kept unit's output given 0 and then a power again; to first: the last driven output's first "
                "power; to stop: zero powers and Process Stopped held; climbed: from that first power to a restarted unit's "
                "outputs given %.0f %% of what they held again; climb+: the most a restarted unit's power lay above "
                "a climb from its first power at %.0f %%/s; told short: the most a client asking @QM;11 every %d ms was "
                "told below output 1's power when it asked and when it was answered, then the answers more than %.0f %% "
                "below of all answers (?n: n answers without a number); exit asked %d ms after the first power, the climb back or the stop (%d s after the "
                "line was back when none came, %d s for a climb or a stop), or as the case names it\n",
                kClimbStartPercent, kRegainedShare * 100.0, kSlewPercentPerS, kAskEveryMs, kToldSlackPercent, kExitAfterMs, kNothingCameMs / 1000, kWatchMs / 1000);
    const auto verdict = [](const char* what, const QStringList& cases) {
        std::printf("%-58s %s\n", what, cases.isEmpty() ? "none" : qPrintable(cases.join(QStringLiteral("; "))));
    };
    verdict("a restarted unit first given more than a climb's start:", restartedFull);
    verdict("a restarted unit's power above its climb:", climbStep);
    verdict("a restarted unit not given its power again:", notRegained);
    verdict("a kept unit's output to 0 and back:", keptDropped);
    verdict("a Stop raised during the break not reaching the unit:", stopMissed);
    verdict("a client told less than the unit held (or no number):", toldLess);
    verdict("the exit leaving the unit a power:", exitNotZero);
    verdict("the exit ending other than with status 0:", exitStatus);
    if (!failed.isEmpty()) std::printf("cases that could not be measured: %s\n", qPrintable(failed.join(QStringLiteral("; "))));
    const bool sound = restartedFull.isEmpty() && climbStep.isEmpty() && notRegained.isEmpty() && keptDropped.isEmpty() && stopMissed.isEmpty() &&
                       toldLess.isEmpty() && exitNotZero.isEmpty() && exitStatus.isEmpty() && failed.isEmpty();
    return sound ? 0 : 1;
}
