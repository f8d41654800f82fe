// The ORUN_411 program mid-deposit while its transport to the unit breaks: the TCP
// connection closed in order, reset, or refused for 0.5 s and 6 s (the unit's endpoint not
// listening, its connection reset), or the serial cable pulled for 0.5 s and 2 s and
// plugged back at the same path. Behind each break the unit either kept its state or
// restarted (every output at 0, relays off); and the Stop Process input is raised at the
// break or not.
// Each case is a program of its own in a program folder of its own (a few at a time, each
// with its own emulator): layer 1 deposits through output 1 until it is stopped. Once the
// unit deposits and has given 30 readings, the break comes. Then, from what the unit
// received:
//   - the power each output driven at the break held then, and the first power it was
//     given after the break (for a restarted unit, whether that was above a climb's start
//     from 0), and the time from the line being back (the break for a closed or reset
//     connection, the end of the refusal or of the pull otherwise) to that first power;
//   - for a kept unit with no Stop, whether a driven output was given 0 and then a power
//     again (it should go on from what it held);
//   - with the Stop raised, the time from the line being back to the unit holding zero
//     powers and the Process Stopped relay;
//   - the program's exit, asked 1 s after the first power (or after the stop) or 10 s after
//     the line is back when neither came: the time it took, its status, and the unit's
//     powers when it had ended (did it get its zeros).
// Run by hand:
//     build/bench/bench_breaks [--parallel N] [--only TEXT]
// (4 programs at a time unless told; --only runs the cases whose name holds TEXT).
#include "BenchOptions.h"
#include "BenchStation.h"

#include "unit/cORUN.h"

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
constexpr int kReadingsBefore = 30;      // the loop has held the rate a while at the break
constexpr int kNothingCameMs = 10000;    // after the line is back
constexpr int kStopWaitMs = 20000;
constexpr int kExitAfterMs = 1000;
constexpr double kClimbStartPercent = 1.0;  // a climb from 0 starts about there

enum class Break { Closed, Reset, Refused, Pulled };

struct Case {
    Break how;
    int ms = 0;           // how long the endpoint refuses or the cable stays out
    bool restarted = false;
    bool stop = false;
    int comPort = 0;      // the serial port's number (1..9) for a pulled cable

    QString Name() const {
        const char* what[] = {"closed", "reset", "refused", "serial pulled"};
        QString name = QLatin1String(what[static_cast<int>(how)]);
        if (ms > 0) name += QStringLiteral(" %1 s").arg(ms / 1000.0, 0, 'f', 1);
        name += restarted ? QStringLiteral(", restarted") : QStringLiteral(", kept");
        if (stop) name += QStringLiteral(", Stop");
        return name;
    }
};

struct Row {
    QString failure;
    std::array<std::optional<double>, kOutputs> before{};  // the driven outputs' powers at the break
    std::array<std::optional<double>, kOutputs> first{};   // their first powers after it
    std::optional<double> firstMs;       // from the line back to the last driven output's first power
    bool zeroAndBack = false;
    std::optional<double> stopMs;        // from the line back to zeros and Process Stopped
    std::optional<double> exitMs;
    int exitCode = -1;
    bool crashed = false;
    bool endZero = false;                // every output at 0 once the program ended
    std::array<double, kOutputs> end{};  // the driven outputs' powers then
};

double Percent(int32_t code) { return (code - OutputCode::ZeroVolts) * 100.0 / OutputCode::Span; }

// Closed and reset breaks are made on the emulator's TCP port, pulled cables on serial
// ports 1..8, one each.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    int com = 0;
    for (const bool stop : {false, true})
        for (const bool restarted : {false, true}) {
            cases.push_back({Break::Closed, 0, restarted, stop});
            cases.push_back({Break::Reset, 0, restarted, stop});
            cases.push_back({Break::Refused, 500, restarted, stop});
            cases.push_back({Break::Refused, 6000, restarted, stop});
            cases.push_back({Break::Pulled, 500, restarted, stop, ++com});
            cases.push_back({Break::Pulled, 2000, restarted, stop, ++com});
        }
    return cases;
}

QString ComPath(const QTemporaryDir& lines, int port) { return lines.filePath(QStringLiteral("com%1").arg(port)); }

Row RunCase(const Case& c, int index, const QTemporaryDir& lines) {
    Row row;
    StationFolder station;
    UnitSim& sim = station.unit();
    UnitModel& unit = sim.Model();
    // Each case searches its own stretch of ports: the programs running side by side take
    // theirs only as they start.
    if (BenchStation::Prepare(station, me, static_cast<quint16>(23000 + 20 * index)) == 0)
        return row.failure = QStringLiteral("no remote port"), row;
    if (c.how == Break::Pulled) {
        station.write(QStringLiteral("ORUN.CFG"),
                      station.read(QStringLiteral("ORUN.CFG")).replace("CPort=10", "CPort=" + QByteArray::number(c.comPort)));
        if (sim.OpenPty(ComPath(lines, c.comPort)).isEmpty()) return row.failure = QStringLiteral("no pseudo-terminal"), row;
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
    enum Step { Settling, Broken, Exiting } step = Settling;
    int readings = 0;
    std::optional<double> backAt;  // the line back, on the clock
    std::array<bool, kOutputs> driven{};
    std::array<bool, kOutputs> zeroed{};
    const auto heard = QObject::connect(&sim, &UnitSim::CommandReceived, [&](const QString& command) {
        if (command == QLatin1String("G")) ++readings;
        if (step != Broken || command.isEmpty() || (command.at(0) != u'K' && command.at(0) != u'W')) return;
        const int from = command.at(0) == u'K' ? 0 : 6, to = command.at(0) == u'K' ? 6 : 8;
        for (int o = from; o < to; ++o) {
            if (!driven[o]) continue;
            const double p = Percent(unit.powerCode[o]);
            if (!row.first[o]) row.first[o] = p;
            if (!c.stop && !c.restarted && zeroed[o] && p > 0.0) row.zeroAndBack = true;
            zeroed[o] = zeroed[o] || p <= 0.0;
        }
    });
    const auto finish = [&](Row& r) {
        QObject::disconnect(heard);
        return r;
    };
    if (!WaitFor([&] { return readings >= kReadingsBefore; }, 30000)) {
        BenchStation::End(program);
        row.failure = QStringLiteral("no readings while depositing");
        return finish(row);
    }
    for (int o = 0; o < kOutputs; ++o)
        if (unit.powerCode[o] > OutputCode::ZeroVolts) {
            driven[o] = true;
            row.before[o] = Percent(unit.powerCode[o]);
        }

    step = Broken;
    const double brokeAt = clock.nsecsElapsed() * 1e-6;
    switch (c.how) {
    case Break::Closed:
    case Break::Reset: sim.CloseConnections(c.how == Break::Reset); break;
    case Break::Refused:
        sim.setRefusing(true);
        QTimer::singleShot(c.ms, &sim, [&] {
            sim.setRefusing(false);
            backAt = clock.nsecsElapsed() * 1e-6;
        });
        break;
    case Break::Pulled: sim.PullPty(c.ms); break;
    }
    if (c.restarted) unit.PowerCycle();
    if (c.stop) unit.inputs = BenchStation::kStopProcess;
    // The line is back when the emulator serves again: at once for a closed or reset
    // connection, as the refusal ends, or once the cable's new line is served.
    if (c.how == Break::Closed || c.how == Break::Reset) backAt = brokeAt;
    const auto lineBack = [&] {
        if (!backAt && c.how == Break::Pulled && sim.PtyPlugged()) backAt = clock.nsecsElapsed() * 1e-6;
        return backAt.has_value();
    };
    const auto allFirst = [&] {
        for (int o = 0; o < kOutputs; ++o)
            if (driven[o] && !row.first[o]) return false;
        return true;
    };
    const auto stopped = [&] { return unit.PowersZero() && (unit.relays & BenchStation::kStoppedRelay) != 0; };
    std::optional<double> firstAt, stopAt;
    WaitFor([&] {
        const double now = clock.nsecsElapsed() * 1e-6;
        if (!lineBack()) return false;
        if (!firstAt && allFirst()) firstAt = now;
        if (c.stop && !stopAt && stopped()) stopAt = now;
        const double done = c.stop ? stopAt.value_or(-1.0) : firstAt.value_or(-1.0);
        if (done >= 0.0) return now >= done + kExitAfterMs;
        return now >= *backAt + (c.stop ? kStopWaitMs : kNothingCameMs);
    }, c.ms + kStopWaitMs + kExitAfterMs + 5000);
    if (firstAt && backAt) row.firstMs = *firstAt - *backAt;
    if (stopAt && backAt) row.stopMs = *stopAt - *backAt;

    // The exit, asked as the case's waits end.
    step = Exiting;
    const double exitAsked = clock.nsecsElapsed() * 1e-6;
    BenchStation::End(program);
    row.exitMs = clock.nsecsElapsed() * 1e-6 - exitAsked;
    row.crashed = program.exitStatus() != QProcess::NormalExit;
    row.exitCode = program.exitCode();
    row.endZero = unit.PowersZero();
    for (int o = 0; o < kOutputs; ++o) row.end[o] = Percent(unit.powerCode[o]);
    return finish(row);
}

QString Ms(const std::optional<double>& ms) { return ms ? QString::number(*ms, 'f', 0) : QStringLiteral("-"); }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto parallelOption = NumberOption(me, "--parallel", 4, 1, 16, true);
    if (!parallelOption) return 2;
    const QString only = TextOption("--only");
    std::vector<Case> cases;
    for (const Case& c : Cases())
        if (c.Name().contains(only)) cases.push_back(c);
    // Each pulled cable's port is named, before any program starts, at a path of its own
    // where its emulator serves the pseudo-terminal.
    QTemporaryDir lines;
    if (!lines.isValid()) return std::fprintf(stderr, "%s: no folder for the serial lines\n", me), 2;
    for (const Case& c : cases)
        if (c.how == Break::Pulled) qputenv(QByteArray("ORUN_COM") + QByteArray::number(c.comPort), ComPath(lines, c.comPort).toLocal8Bit());
    std::vector<Row> rows(cases.size());

    // Each program has its emulator and its folder in a thread of its own: the thread's
    // events are the only ones its waits run.
    std::atomic<size_t> next{0};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int w = 0; w < static_cast<int>(*parallelOption); ++w) {
        workers.emplace_back(QThread::create([&] {
            for (size_t i = next++; i < cases.size(); i = next++) rows[i] = RunCase(cases[i], static_cast<int>(i), lines);
        }));
        workers.back()->start();
    }
    for (auto& w : workers) w->wait();

    std::printf("ORUN_411 against unitsim mid-deposit (layer 1 through output 1), the transport broken after %d readings; "
                "times in ms from the line back\n",
                kReadingsBefore);
    std::printf("%-38s %-16s %-18s %8s %8s %8s %-20s\n", "case", "held at break %", "first power after %", "to first", "to stop",
                "exit ms", "end: status, last %");
    QStringList restartedFull, keptDropped, stopMissed, exitNotZero, failed;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Row& r = rows[i];
        if (!r.failure.isEmpty()) {
            std::printf("%-38s %s\n", qPrintable(c.Name()), qPrintable(r.failure));
            failed << c.Name();
            continue;
        }
        QStringList held, first, end;
        bool aboveClimb = false;
        for (int o = 0; o < kOutputs; ++o) {
            if (!r.before[o]) continue;
            held << QStringLiteral("%1:%2").arg(o + 1).arg(*r.before[o], 0, 'f', 1);
            const bool above = c.restarted && r.first[o] && *r.first[o] > kClimbStartPercent;
            aboveClimb = aboveClimb || above;
            first << QStringLiteral("%1:%2%3")
                         .arg(o + 1)
                         .arg(r.first[o] ? QString::number(*r.first[o], 'f', 1) : QStringLiteral("none"))
                         .arg(above ? QStringLiteral("!") : QString());
            end << QString::number(r.end[o], 'f', 1);
        }
        if (aboveClimb) restartedFull << c.Name();
        if (r.zeroAndBack) keptDropped << c.Name();
        if (c.stop && !r.stopMs) stopMissed << c.Name();
        if (!r.endZero) exitNotZero << c.Name();
        std::printf("%-38s %-16s %-18s %8s %8s %8s %-20s\n", qPrintable(c.Name()), qPrintable(held.join(' ')),
                    qPrintable(first.join(' ') + (r.zeroAndBack ? QStringLiteral(" 0&back") : QString())), qPrintable(Ms(r.firstMs)),
                    c.stop ? qPrintable(Ms(r.stopMs)) : "", qPrintable(Ms(r.exitMs)),
                    qPrintable((r.crashed ? QStringLiteral("crash") : QString::number(r.exitCode)) + QStringLiteral(", ") +
                               end.join(' ') + (r.endZero ? QString() : QStringLiteral(" NOT ZERO"))));
    }
    std::printf("n:p output n's power in %%; ! a restarted unit's first power above a climb's start from 0 (%.0f %%); "
                "0&back a kept unit's output given 0 and then a power again; to first: the last driven output's first "
                "power; to stop: zero powers and Process Stopped held; exit asked %d ms after that (%d s after the line "
                "was back when neither came)\n",
                kClimbStartPercent, kExitAfterMs, kNothingCameMs / 1000);
    const auto verdict = [](const char* what, const QStringList& cases) {
        std::printf("%-58s %s\n", what, cases.isEmpty() ? "none" : qPrintable(cases.join(QStringLiteral("; "))));
    };
    verdict("a restarted unit first given more than a climb's start:", restartedFull);
    verdict("a kept unit's output to 0 and back:", keptDropped);
    verdict("a Stop raised during the break not reaching the unit:", stopMissed);
    verdict("the exit leaving the unit a power:", exitNotZero);
    if (!failed.isEmpty()) std::printf("cases that could not be measured: %s\n", qPrintable(failed.join(QStringLiteral("; "))));
    return restartedFull.isEmpty() && keptDropped.isEmpty() && stopMissed.isEmpty() && exitNotZero.isEmpty() && failed.isEmpty() ? 0 : 1;
}
