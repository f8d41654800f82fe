// mirelsim: Mirel USB quartz sensors on pseudo-terminals, for people and for end-to-end
// runs of the station. Lists the sensors under a folder that the station's USB bridge is
// pointed at (ORUN_USB_ROOT), prints that folder and each sensor's line, then one line per
// command received, and runs until interrupted or terminated.
#include "mirelsim/MirelSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Interrupt and terminate end the event loop, so the sensors are unplugged on the way out
// and no listing is left pointing at pseudo-terminals that others may get next.
int gSignalPipe[2] = {-1, -1};

// A signal handler can do little more than write to a descriptor, so it hands the signal over as
// one byte on the pipe; the notifier on the pipe's read end then quits the event loop from
// ordinary code, and the write's result is deliberately discarded.
void OnSignal(int) {
    const char c = 1;
    (void)!::write(gSignalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirelsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Emulates Mirel USB quartz sensors: each answers the revision (!@), gate (!B), timer (!C) "
        "and reading (!A) lines on a pseudo-terminal listed as a USB serial device under ROOT. "
        "Start the station with ORUN_USB_ROOT=ROOT to find them."));
    parser.addHelpOption();
    const QCommandLineOption root(QStringLiteral("root"),
                                  QStringLiteral("Folder to list the sensors under (made when missing; "
                                                 "default: a new temporary folder)."),
                                  QStringLiteral("ROOT"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Serial number of a sensor; repeat for more sensors."),
                                    QStringLiteral("SN"));
    const QCommandLineOption frequency(QStringLiteral("frequency"),
                                       QStringLiteral("Crystal frequency at the start, Hz."), QStringLiteral("HZ"),
                                       QStringLiteral("6000000"));
    const QCommandLineOption aging(QStringLiteral("aging"),
                                   QStringLiteral("Hz the crystal loses at each reading (deposition)."),
                                   QStringLiteral("HZ"), QStringLiteral("0"));
    const QCommandLineOption revision(QStringLiteral("revision"), QStringLiteral("Revision text reported."),
                                      QStringLiteral("TEXT"), QStringLiteral("1.05"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Answer nothing."));
    const QCommandLineOption split(QStringLiteral("split"),
                                   QStringLiteral("Send every reply in two pieces 20 ms apart."));
    const QCommandLineOption late(QStringLiteral("late"),
                                  QStringLiteral("Send every reply this many ms after its command (a late sensor)."),
                                  QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption repeat(QStringLiteral("repeat"), QStringLiteral("Send every reply twice."));
    const QCommandLineOption deposit(QStringLiteral("deposit"),
                                     QStringLiteral("Hz the crystal loses per second (a steady deposit)."),
                                     QStringLiteral("HZ"), QStringLiteral("0"));
    const QCommandLineOption perRequest(QStringLiteral("per-request"),
                                        QStringLiteral("Count anew at every request instead of once per "
                                                       "measuring period (a sensor without a gate)."));
    for (const auto* o : {&root, &serial, &frequency, &aging, &revision, &silent, &split, &late, &repeat, &deposit,
                          &perRequest})
        parser.addOption(*o);
    // Exits the program on its own for the help option or an option it does not know, before any
    // sensor is made.
    parser.process(app);

    // Every number is checked before any sensor exists, and a bad one ends the run with status 2,
    // apart from status 1 for a sensor that cannot be listed.
    bool okF = false, okA = false, okL = false, okD = false;
    const double hz = parser.value(frequency).toDouble(&okF);
    const double loss = parser.value(aging).toDouble(&okA);
    const int lateMs = parser.value(late).toInt(&okL);
    const double pace = parser.value(deposit).toDouble(&okD);
    // The frequency must be above zero and the delay a whole number no less than zero; aging and
    // deposit may be any number, negative included.
    if (!okF || hz <= 0.0 || !okA || !okL || lateMs < 0 || !okD) {
        std::fprintf(stderr, "mirelsim: --frequency wants a positive number, --aging and --deposit a number and "
                             "--late a whole number of ms\n");
        return 2;
    }
    QString folder = parser.value(root);
    std::unique_ptr<QTemporaryDir> temporary;
    // Without a root, a fresh folder under the system's temporary folder is made and kept after
    // the program ends, since auto-removal is turned off.
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/mirelsim-XXXXXX"));
        temporary->setAutoRemove(false);
        folder = temporary->path();
    }
    // A given root is made when missing; the result is not checked here, so an unusable folder
    // shows up as a failed Plug below.
    QDir().mkpath(folder);
    QStringList serials = parser.values(serial);
    // With no serial given there is one sensor, MS0001, the same serial the emulator's constructor
    // defaults to.
    if (serials.isEmpty()) serials << QStringLiteral("MS0001");

    // The output is line based for scripts: first "root <absolute folder>", then one "sensor
    // <serial> <ttyUSBn> <pseudo-terminal>" per sensor, then "<serial> <command>" for each command
    // heard.
    std::printf("root %s\n", qPrintable(QDir(folder).absolutePath()));
    std::vector<std::unique_ptr<MirelSim>> sensors;
    for (const QString& sn : serials) {
        auto sim = std::make_unique<MirelSim>(sn);
        // Every sensor gets the same settings; only the serial differs between them.
        sim->frequency = hz;
        sim->agingPerReading = loss;
        sim->revision = parser.value(revision);
        sim->silent = parser.isSet(silent);
        sim->splitReplies = parser.isSet(split);
        sim->lateMs = lateMs;
        sim->repeatReplies = parser.isSet(repeat);
        sim->hzPerSecond = pace;
        sim->perRequest = parser.isSet(perRequest);
        // A sensor that cannot be plugged ends the whole run, with status 1.
        if (!sim->Plug(folder)) {
            std::fprintf(stderr, "mirelsim: cannot list sensor %s under %s\n", qPrintable(sn), qPrintable(folder));
            return 1;
        }
        std::printf("sensor %s %s %s\n", qPrintable(sn), qPrintable(sim->TtyName()), qPrintable(sim->PtyDevice()));
        // The serial is captured by value because the loop's reference does not outlive the loop,
        // and each line is flushed at once so that a reader on a pipe, where stdout is fully
        // buffered, sees every command as it comes.
        QObject::connect(sim.get(), &MirelSim::CommandReceived, &app, [sn](const QString& command) {
            std::printf("%s %s\n", qPrintable(sn), qPrintable(command));
            std::fflush(stdout);
        });
        sensors.push_back(std::move(sim));
    }
    std::fflush(stdout);

    // The handlers go in only once the pipe exists; if pipe fails, interrupt and terminate keep
    // their default action and end the process without leaving the event loop.
    if (::pipe(gSignalPipe) == 0) {
        // The notifier is a child of the application, so it lives as long as the loop does.
        auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
    }
    const int rc = app.exec();
    // The sensors are destroyed here, once the loop has ended, before main returns.
    sensors.clear();
    return rc;
}
