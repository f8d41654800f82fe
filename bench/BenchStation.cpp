/*
 * Prepares, starts, drives and ends a station program for the link benchmarks, and works out how
 * many of them to run side by side. Prepare writes the configuration and the recipe database
 * before StartPolling launches the program and waits until it polls the in-process emulator.
 * RunToDeposit then drives the emulator's shared unit model: it sets the inputs and reads the
 * relays and powers until the unit deposits, and End stops the process. ProgramsAtOnce samples
 * /proc/stat on either side of a one-second span of the thread's own events to estimate how many
 * cores were idle.
 */
#include "BenchStation.h"

#include "EventWait.h"
#include "support/RemotePort.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace BenchStation {

quint16 Prepare(StationFolder& station, const char* me, quint16 portBase) {
    // A port of 0 means no free port was found from portBase upward, and the caller is expected to
    // give up.
    const quint16 remotePort = FreeRemotePort(portBase);
    if (remotePort == 0) {
        std::fprintf(stderr, "%s: no free port for the remote client\n", me);
        return 0;
    }
    station.write(QStringLiteral("ORUN.CFG"),
                  station.Config().replace("EthernetPort=-1", "EthernetPort=" + QByteArray::number(remotePort)));
    station.Sql(QStringLiteral("UPDATE Layers SET Thick = 999 WHERE Layer_Number = 1"));
    station.Sql(QStringLiteral("UPDATE IO SET Out0 = 1, Out1 = 2, Out2 = 20, Out3 = 5, In0 = 1, In1 = 2 WHERE Process_Number = 1"));
    return remotePort;
}

bool StartPolling(StationFolder& station, QProcess& program, const char* me) {
    station.Start(program);
    // Await checks StartedAndPolling after each event of this thread, for at most 30 s.
    if (Await([&] { return station.StartedAndPolling(); }, 30000)) return true;
    std::fprintf(stderr, "%s: the program does not poll the emulator\n", me);
    return false;
}

// The Deposit Phase relay alone is not enough; a power of zero under that relay does not count as
// depositing.
bool Depositing(const UnitModel& unit) { return (unit.relays & kDepositRelay) != 0 && !unit.PowersZero(); }

bool RunToDeposit(StationFolder& station, const char* me, int timeoutMs, const std::function<bool()>& givesUp) {
    UnitModel& unit = station.unit().Model();
    // Setting the inputs to just the start bit also clears any Stop Process bit left over from an
    // earlier step.
    unit.inputs = kStartProcess;
    Await([&] { return Depositing(unit) || (givesUp && givesUp()); }, timeoutMs);
    // Await's result is not used; the state is read again, so a givesUp that fires while the unit
    // already deposits still counts as a success.
    const bool deposits = Depositing(unit);
    // The input is released whether or not deposition was reached, so it acts as a pulse rather
    // than a latch.
    unit.inputs = 0;
    if (!deposits) std::fprintf(stderr, "%s: the run does not deposit\n", me);
    return deposits;
}

namespace {
// The machine's idle time and all its time so far, in the kernel's ticks (the first line
// of /proc/stat: user nice system idle iowait irq softirq steal ...).
struct CpuTicks {
    double idle = 0.0, all = 0.0;
};
std::optional<CpuTicks> ReadCpuTicks() {
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
    // At least six fields are needed because idle and iowait, fields 4 and 5, are read below;
    // "cpu" is the aggregate line.
    if (fields.size() < 6 || fields[0] != "cpu") return std::nullopt;
    CpuTicks ticks;
    // Guest time is counted in user time already.
    for (qsizetype i = 1; i < std::min<qsizetype>(fields.size(), 9); ++i) ticks.all += fields[i].toDouble();
    // iowait counts as idle, since a core that waits on input or output is free for another
    // program.
    ticks.idle = fields[4].toDouble() + fields[5].toDouble();
    return ticks;
}
}  // namespace

QString AtOnce::Said() const {
    if (told) return QStringLiteral("%1 at a time (told)").arg(programs);
    return QStringLiteral("%1 at a time (%2 of %3 cores idle)").arg(programs).arg(idleCores, 0, 'f', 1).arg(cores);
}

AtOnce ProgramsAtOnce(int told, int most) {
    AtOnce a;
    a.cores = std::max(1, QThread::idealThreadCount());
    // A positive told skips the measurement, and idleCores stays 0.
    if (told > 0) {
        a.programs = told;
        a.told = true;
        return a;
    }
    const std::optional<CpuTicks> before = ReadCpuTicks();
    RunEventsFor(1000);
    const std::optional<CpuTicks> after = ReadCpuTicks();
    // The guard avoids dividing by zero; an unreadable /proc/stat leaves idleCores at 0, which
    // gives 1 program.
    if (before && after && after->all > before->all)
        a.idleCores = (after->idle - before->idle) / (after->all - before->all) * a.cores;
    // Rounds up from .75: with 8 cores at 40 % idle, 3.2 gives floor(3.45) = 3, while 3.8 gives
    // floor(4.05) = 4; std::clamp requires most to be at least 1.
    a.programs = std::clamp(static_cast<int>(std::floor(a.idleCores + 0.25)), 1, most);
    return a;
}

void End(QProcess& program) {
    program.terminate();
    // Await keeps this thread's events running during the 30 s grace period, and the process is
    // killed only after that.
    if (!Await([&] { return program.state() == QProcess::NotRunning; }, 30000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

}  // namespace BenchStation
