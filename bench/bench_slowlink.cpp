// The ORUN_411 program mid-run against a unit that answers every command late (the delay
// changing at set times), and may lose, garble, cut, alter, double, reorder or answer under
// another command's letter a share of its replies, whose line may be dead for a share of
// the time, and whose supply may dip.
// The program is started in a program folder of its own (layer 1 deposits until it is
// stopped), the run is started by its Start Process input, and once it deposits every
// reply of the unit is held back by the delay, spoiled by chance (seeded, each kind its
// share), the line dies for seeded spans, the delay changes at its steps (counted from the
// measured time's start) and the supply dips at even spaces over the measured time. Then,
// over the measured time, what the unit received:
//   - how often it was asked for its sensors ("D"), its inputs ("M"), whether a reading is
//     ready ("F") and for the reading ("G", "g"), how often it got powers ("K", "W") and
//     the relay word and detector volts given again ("N", "H"), and how often it was asked
//     who it is ("@");
//   - the longest time and the most commands between two requests for its inputs, and
//     between two requests for a reading; the readings' interval (median);
//   - how often output 1's power went to zero and back above zero within 10 s (sampled on
//     every command and every 50 ms), and the power it drives at the end;
//   - for each dip, the power output 1 had before it and the first power the restarted
//     unit was given;
//   - the restart sequences it was sent: identifications, and bursts of channel periods
//     ("B" for three channels or more) with no dip before them;
//   - the dead spans and the commands they ate, and the replies under another letter;
//   - each link the station opened (the first at its start-up), and how long after it the
//     station first asked for a reading ("F", "G" or "g");
// then its Stop Process input is held for 10 s (replies still spoiled, no dips): whether
// the program stopped the run (the unit holds zero powers and the "Process Stopped" relay)
// and how long that took. All along, a remote client asks for channel 1's power
// ("@QM;11") every 100 ms: how often what it was told lay further than 1 % from what output
// 1 holds, above it or below it, and how often it was told 0.00 while the unit held more.
// Last, on a sound line, a client sets sensor 1's emission set point and switches it on,
// while the line eats each command 8 times in a row: how soon after the 8th loss the unit
// holds it.
// Run by hand:
//     build/bench/bench_slowlink [--delay MS] [--seconds N] [--lose PERCENT] [--garble PERCENT]
//                                [--cut PERCENT] [--alter PERCENT] [--dup PERCENT]
//                                [--late PERCENT] [--wrong-letter PERCENT] [--seed N]
//                                [--dip MS --dips N] [--dead PERCENT [--dead-span MIN:MAX]]
//                                [--delay-at SECONDS:MS ...]
// (300 ms and 60 s unless told, nothing spoiled, no dips, dead spans of 500 to 2000 ms;
// --delay 0 gives the figures at the unit's own pace).
#include "BenchOptions.h"
#include "BenchStation.h"
#include "EventWait.h"
#include "SlowLinkWatch.h"
#include "unitsim/NumberPair.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

using BenchStation::kStopProcess;
using BenchStation::kStoppedRelay;
constexpr int kStopHeldMs = 10000;
constexpr int kReadingsIntoLayer = 5;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char* const me = "bench_slowlink";
    const auto delayOption = NumberOption(me, "--delay", 300, 0, 60000, true);
    const auto secondsOption = NumberOption(me, "--seconds", 60, 1, 86400, true);
    const auto loseOption = NumberOption(me, "--lose", 0, 0, 100);
    const auto seedOption = NumberOption(me, "--seed", 1, 0, UINT32_MAX, true);
    const auto dipOption = NumberOption(me, "--dip", 0, 0, 60000, true);
    const auto dipsOption = NumberOption(me, "--dips", 0, 0, 1000, true);
    if (!delayOption || !secondsOption || !loseOption || !seedOption || !dipOption || !dipsOption) return 2;
    // The other faults of a bad line, each a share of the replies.
    const struct {
        UnitSim::ReplyFault kind;
        const char* option;
    } kLineFaults[] = {{UnitSim::ReplyFault::Garbled, "--garble"}, {UnitSim::ReplyFault::Cut, "--cut"},
                       {UnitSim::ReplyFault::Altered, "--alter"}, {UnitSim::ReplyFault::Duplicated, "--dup"},
                       {UnitSim::ReplyFault::Late, "--late"}, {UnitSim::ReplyFault::WrongLetter, "--wrong-letter"}};
    std::vector<std::pair<UnitSim::ReplyFault, double>> lineFaults;
    for (const auto& f : kLineFaults) {
        const auto percent = NumberOption(me, f.option, 0, 0, 100);
        if (!percent) return 2;
        lineFaults.emplace_back(f.kind, *percent);
    }
    const auto deadOption = NumberOption(me, "--dead", 0, 0, 100);
    if (!deadOption) return 2;
    const QString deadSpanText = TextOptions("--dead-span").value(0, QStringLiteral("500:2000"));
    const auto deadSpan = NumberPair(deadSpanText);
    if (!deadSpan || deadSpan->first < 1 || deadSpan->first > deadSpan->second || deadSpan->second > 600000 ||
        deadSpan->first != std::floor(deadSpan->first) || deadSpan->second != std::floor(deadSpan->second)) {
        std::fprintf(stderr, "%s: --dead-span wants whole milliseconds MIN:MAX, 1 <= MIN <= MAX <= 600000, got '%s'\n", me,
                     qPrintable(deadSpanText));
        return 2;
    }
    // Each step counted from the measured time's start.
    std::vector<UnitSim::DelayStep> delaySteps;
    for (const QString& text : TextOptions("--delay-at")) {
        const auto step = NumberPair(text);
        if (!step || step->first < 0 || step->first > 86400 || step->second < 0 || step->second > 60000 ||
            step->second != std::floor(step->second)) {
            std::fprintf(stderr, "%s: --delay-at wants SECONDS:MS (0..86400:0..60000, MS whole), got '%s'\n", me,
                         qPrintable(text));
            return 2;
        }
        delaySteps.push_back({static_cast<int>(std::lround(step->first * 1000.0)), static_cast<int>(step->second)});
    }
    const int delay = static_cast<int>(*delayOption);
    const int seconds = static_cast<int>(*secondsOption);
    const double losePercent = *loseOption;
    const auto seed = static_cast<uint32_t>(*seedOption);
    const int dipMs = static_cast<int>(*dipOption);
    const int dips = dipMs > 0 ? static_cast<int>(*dipsOption) : 0;
    if ((dipMs > 0) != (*dipsOption > 0)) {
        std::fprintf(stderr, "%s: --dip MS and --dips N go together\n", me);
        return 2;
    }
    // The dips are spread evenly; each must end before the next one starts.
    const double dipSpacingMs = seconds * 1000.0 / (dips + 1);
    if (dips > 0 && dipMs >= dipSpacingMs) {
        std::fprintf(stderr, "%s: %d dips of %d ms do not fit in %d s with time between them\n", me, dips, dipMs, seconds);
        return 2;
    }

    StationFolder station;
    const quint16 remotePort = BenchStation::Prepare(station, me);
    if (remotePort == 0) return 1;
    QProcess program;
    UnitSim& sim = station.unit();
    UnitModel& unit = sim.Model();
    // Made before the program starts, to see the link it opens at its start-up.
    SlowLinkWatch watch(sim);
    if (!BenchStation::StartPolling(station, program, me) || !BenchStation::RunToDeposit(station, me)) return 1;
    // Into the layer: its loop has had a few readings to control on.
    int readings = 0;
    const auto reading = QObject::connect(&sim, &UnitSim::CommandReceived, [&](const QString& c) { readings += c == u"G"; });
    Await([&] { return readings >= kReadingsIntoLayer; }, 10000);
    QObject::disconnect(reading);

    if (!watch.AskPowers(remotePort)) {
        std::fprintf(stderr, "%s: the program's remote-control port does not take a client\n", me);
        return 1;
    }
    watch.Start();
    for (int k = 1; k <= dips; ++k)
        QTimer::singleShot(static_cast<int>(dipSpacingMs * k), &watch, [&watch, dipMs] { watch.DipNow(dipMs); });
    sim.setReplyDelay(delay);
    sim.setLoseShare(losePercent / 100.0, seed);
    for (const auto& [kind, percent] : lineFaults) sim.setFaultShare(kind, percent / 100.0, seed);
    sim.setDeadShare(*deadOption / 100.0, static_cast<int>(deadSpan->first), static_cast<int>(deadSpan->second), seed);
    sim.setDelaySteps(delaySteps);
    const int64_t deadSpansBefore = sim.DeadSpans(), eatenBefore = sim.CommandsEaten();
    std::map<UnitSim::ReplyFault, int64_t> faultedBefore;
    for (const UnitSim::ReplyFault kind : UnitSim::kReplyFaults) faultedBefore[kind] = sim.RepliesFaulted(kind);
    const int64_t lostBefore = sim.RepliesLost(), sentBefore = sim.RepliesSent();
    RunEventsFor(seconds * 1000);
    watch.Stop();
    const int64_t lost = sim.RepliesLost() - lostBefore, sent = sim.RepliesSent() - sentBefore;
    const int64_t deadSpans = sim.DeadSpans() - deadSpansBefore, eaten = sim.CommandsEaten() - eatenBefore;
    const double measuredMs = watch.MeasuredMs();
    const double driven = PowerPercent(unit.powerCode[0]);

    std::printf("ORUN_411 depositing against unitsim, every reply %d ms late, %.1f %% lost", delay, losePercent);
    for (const auto& [kind, percent] : lineFaults)
        if (percent > 0.0) std::printf(", %.1f %% %s", percent, UnitSim::FaultName(kind));
    for (const UnitSim::DelayStep& step : delaySteps)
        std::printf(", %d ms late from %.1f s", step.delayMs, step.atMs / 1000.0);
    if (*deadOption > 0.0)
        std::printf(", the line dead %.1f %% of the time in spans of %d..%d ms", *deadOption, static_cast<int>(deadSpan->first),
                    static_cast<int>(deadSpan->second));
    std::printf(" (seed %u), %d dips of %d ms, %d s\n", seed, dips, dipMs, seconds);
    std::printf("%-44s %8s %10s\n", "command received", "count", "per minute");
    const struct {
        char letter;
        const char* what;
    } kinds[] = {{'D', "D  sensors"}, {'M', "M  digital inputs"}, {'F', "F  a reading ready?"}, {'G', "G  the reading"},
                 {'g', "g  the reading again"}, {'K', "K  powers of outputs 1-6"}, {'W', "W  powers of outputs 7-8"},
                 {'N', "N  relay word"}, {'H', "H  detector volts"}, {'@', "@  identification"}};
    int total = 0;
    for (const auto& [letter, n] : watch.Received()) total += n;
    for (const auto& k : kinds)
        std::printf("%-44s %8d %10.1f\n", k.what, watch.Received(k.letter), watch.Received(k.letter) * 60000.0 / measuredMs);
    std::printf("%-44s %8d %10.1f\n", "all", total, total * 60000.0 / measuredMs);
    std::printf("replies: %lld sent, %lld lost", static_cast<long long>(sent), static_cast<long long>(lost));
    for (const auto& [kind, percent] : lineFaults)
        if (percent > 0.0)
            std::printf(", %lld %s", static_cast<long long>(sim.RepliesFaulted(kind) - faultedBefore[kind]), UnitSim::FaultName(kind));
    std::printf("\n");
    if (*deadOption > 0.0)
        std::printf("line dead: %lld spans, %lld commands eaten\n", static_cast<long long>(deadSpans),
                    static_cast<long long>(eaten));
    if (!delaySteps.empty()) std::printf("reply delay steps taken: %d of %zu\n", sim.DelayStepsTaken(), delaySteps.size());
    const std::vector<LinkOpening>& openings = watch.Openings();
    // Times from the program's start; the first few links each, the rest summed up.
    constexpr size_t kListed = 6;
    std::printf("links the station opened: %zu", openings.size());
    double longestMs = 0.0;
    int unpolled = 0;
    for (size_t i = 0; i < openings.size(); ++i) {
        const LinkOpening& o = openings[i];
        if (i >= kListed) {
            if (o.firstPollAfterMs) longestMs = std::max(longestMs, *o.firstPollAfterMs);
            else ++unpolled;
            continue;
        }
        std::printf("%s at %.1f s, ", i == 0 ? ";" : ",", o.atMs / 1000.0);
        if (o.firstPollAfterMs) std::printf("first reading poll %.0f ms after", *o.firstPollAfterMs);
        else std::printf("no reading poll after");
        if (i == 0) std::printf(" (start-up)");
    }
    if (openings.size() > kListed)
        std::printf("; %zu more, first reading poll at most %.0f ms after, %d without one", openings.size() - kListed,
                    longestMs, unpolled);
    std::printf("\n");
    std::printf("restart sequences sent: %d identifications, %d bursts of channel periods without a dip (%d after one)\n",
                watch.Received('@'), watch.PeriodBurstsWithoutDip(), watch.PeriodBurstsAfterDip());
    std::printf("longest between two input requests: %.0f ms, %d commands\n", watch.Inputs().longestMs,
                watch.Inputs().mostBetween);
    std::printf("longest between two reading requests: %.0f ms, %d commands; reading interval median %.0f ms\n",
                watch.Readings().longestMs, watch.Readings().mostBetween, watch.Readings().MedianMs());
    std::printf("output 1 fell to 0 and came back within 10 s (dips included): %d times (longest %.0f ms at 0); at %.2f %% at the end\n",
                watch.Pulses().pulses, watch.Pulses().longestMs, driven);
    int n = 0;
    for (const SlowLinkWatch::Dip& d : watch.Dips()) {
        std::printf("dip %d at %.1f s, %d ms: output 1 held %.2f %% before; ", ++n, d.startMs / 1000.0, d.lengthMs,
                    d.heldPercent);
        if (d.firstPercent) std::printf("first power after it %.2f %%, %.0f ms after the dip ended\n", *d.firstPercent,
                                        d.firstAfterMs);
        else if (d.firstUnreadable) std::printf("first power after it unreadable, %.0f ms after the dip ended\n", d.firstAfterMs);
        else std::printf("no power given after it\n");
    }

    // Stop Process held for 10 s.
    QElapsedTimer clock;
    clock.start();
    unit.inputs = kStopProcess;
    const bool stopped = Await([&] { return unit.PowersZero() && (unit.relays & kStoppedRelay) != 0; }, kStopHeldMs);
    const double stopMs = clock.nsecsElapsed() * 1e-6;
    RunEventsFor(static_cast<int>(std::max<qint64>(0, kStopHeldMs - clock.elapsed())));
    unit.inputs = 0;
    if (stopped) std::printf("Stop Process held %d s: seen, the unit held zero powers and Process Stopped after %.0f ms\n",
                             kStopHeldMs / 1000, stopMs);
    else std::printf("Stop Process held %d s: never seen\n", kStopHeldMs / 1000);

    watch.StopAsking();
    const ToldPowers& told = watch.Told();
    const bool neverBelow = told.below == 0 && told.zeroTold == 0 && told.unreadable == 0;
    std::printf("a remote client asked @QM;11 %d times (measured time and Stop held): %s; %d further than 1 %% from output 1 "
                "(worst %.2f at %.1f s; %d above it, %d below it), %d told 0.00 while the unit held more, %d unreadable\n",
                told.samples,
                neverBelow && told.off == 0 ? "matched at every sample"
                : neverBelow                ? "never told less than the unit held"
                                            : "told LESS than the unit held",
                told.off, told.worst, told.worstAtMs / 1000.0, told.off - told.below, told.below, told.zeroTold, told.unreadable);

    sim.setReplyDelay(0);
    sim.setLoseShare(0.0, seed);
    sim.ClearFaultShares();
    sim.setDeadShare(0.0, 1, 1, seed);
    sim.setDelaySteps({});

    // Settings a client gives while the line eats each 8 times in a row (sound otherwise).
    // The program serves one client at a time: the asker's link is let go first.
    QTcpSocket setter;
    const bool setterOn = Await([&] {
        if (setter.state() == QAbstractSocket::UnconnectedState) setter.connectToHost(QHostAddress::LocalHost, remotePort);
        return setter.state() == QAbstractSocket::ConnectedState;
    }, 10000);
    const struct {
        const char* what;
        const char* request;
        const char* prefix;
        std::function<bool()> held;
    } settings[] = {{"set point 1 at 7.5 mA", "@US;11;7.5;00\r", "V", [&] { return std::abs(unit.setPoint[0] - 7.5) < 0.005; }},
                    {"sensor 1 switched on", "@US;02;00\r", "S1;", [&] { return unit.emission[0]; }}};
    bool allHeld = setterOn;
    for (const auto& setting : settings) {
        if (!setterOn) break;
        sim.EatNextCommands(QString::fromLatin1(setting.prefix), 8);
        setter.write(setting.request);
        setter.flush();
        const bool eaten = Await([&] { return sim.CommandsToEat() == 0; }, 30000);
        clock.restart();
        const bool held = Await(setting.held, 10000);
        allHeld = allHeld && held;
        std::printf("%s, its command eaten 8 times in a row: %s", setting.what, eaten ? "eaten" : "NOT SENT 8 TIMES");
        if (held) std::printf(", the unit held it %.0f ms after the 8th was lost\n", clock.nsecsElapsed() * 1e-6);
        else std::printf(", the unit DID NOT HOLD IT within 10 s\n");
    }
    if (!setterOn) std::printf("settings: the remote-control port takes no client again\n");
    BenchStation::End(program);
    return stopped && allHeld ? 0 : 1;
}
