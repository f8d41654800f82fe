#include "BenchStation.h"

#include "EventWait.h"
#include "support/RemotePort.h"

#include <cstdio>

namespace BenchStation {

quint16 Prepare(StationFolder& station, const char* me, quint16 portBase) {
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
    if (Await([&] { return station.StartedAndPolling(); }, 30000)) return true;
    std::fprintf(stderr, "%s: the program does not poll the emulator\n", me);
    return false;
}

bool Depositing(const UnitModel& unit) { return (unit.relays & kDepositRelay) != 0 && !unit.PowersZero(); }

bool RunToDeposit(StationFolder& station, const char* me, int timeoutMs, const std::function<bool()>& givesUp) {
    UnitModel& unit = station.unit().Model();
    unit.inputs = kStartProcess;
    Await([&] { return Depositing(unit) || (givesUp && givesUp()); }, timeoutMs);
    const bool deposits = Depositing(unit);
    unit.inputs = 0;
    if (!deposits) std::fprintf(stderr, "%s: the run does not deposit\n", me);
    return deposits;
}

void End(QProcess& program) {
    program.terminate();
    if (!Await([&] { return program.state() == QProcess::NotRunning; }, 30000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

}  // namespace BenchStation
