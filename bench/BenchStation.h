#pragma once
// The station program as the link benchmarks run it: in a program folder of its own (the
// end-to-end tests' StationFolder) against the unit emulator in-process, with a
// remote-control port, the plant's inputs 1 and 2 starting and stopping the process, and
// relays 1 "Process Stopped", 2 "Process Running", 3 "Channel 1 Shutter" and 4 "Deposit
// Phase". Its first layer deposits until it is stopped; a benchmark may give the recipe
// more.
#include "e2e/StationFolder.h"

#include <QProcess>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace BenchStation {

constexpr int kStartProcess = 1 << 0;  // input 1
constexpr int kStopProcess = 1 << 1;   // input 2
constexpr int kStoppedRelay = 1 << 0;  // relay 1: "Process Stopped"
constexpr int kDepositRelay = 1 << 3;  // relay 4: "Deposit Phase"

// Writes the configuration with a free remote-control port (searched from portBase) and
// maps the relays and inputs; the port, or 0 (said on standard error as me) when none is
// free.
quint16 Prepare(StationFolder& station, const char* me, quint16 portBase = 23000);

// Starts the program and waits until it has ended its start-up and polls the unit; false
// (said on standard error) when it does not within 30 s.
bool StartPolling(StationFolder& station, QProcess& program, const char* me);

// The unit deposits: its Deposit Phase relay is on and it drives a power above 0.
bool Depositing(const UnitModel& unit);

// Holds the Start Process input until the unit deposits (at most timeoutMs, or until
// givesUp holds), then lets it go; false (said on standard error) when the run does not
// get there.
bool RunToDeposit(StationFolder& station, const char* me, int timeoutMs = 60000,
                  const std::function<bool()>& givesUp = {});

// Ends the program: asked to end, killed when it has not within 30 s.
void End(QProcess& program);

// How many programs a benchmark runs side by side: as told, or as many as the cores the
// machine left idle over the last second (by the kernel's account), 1 to most. Each
// program's start-up and its run's start take a core for a while, and programs started
// beyond the idle cores take them from each other and from the emulators.
struct AtOnce {
    int programs = 1;
    bool told = false;
    double idleCores = 0.0;  // measured when not told
    int cores = 0;
    // "N at a time (told)" or "N at a time (I of C cores idle)".
    QString Said() const;
};
// told: the programs asked for, 0 when not asked.
AtOnce ProgramsAtOnce(int told, int most);

}  // namespace BenchStation
