// The ORUN_411 program against a unit that takes some of its settings and never answers
// them, answers them under another command's letter, or whose line loses a share of the
// replies: whether the poll keeps its turns on the wire.
// Each case is a program of its own in a program folder of its own (a few at a time, each
// with its own emulator), stopped, or depositing on eight channels at once (process 1's
// one step: channel c deposits layer c + 1 through output c until it is stopped). The
// kinds of setting are the link's own table of the commands that set a value on the unit,
// less the powers, which have their own pace:
//   - sound: the line spoils nothing (the reference of its state);
//   - each kind alone, the first four kinds together, and every kind, never answered: the
//     unit takes each such command and its reply never comes, from the program's start;
//   - every kind answered under another command's letter, from the program's start;
//   - in DEPOSIT, a seeded 30 % of the replies to every setting and power lost, and a
//     seeded 15 % and 30 % of every reply lost, from the measured time's start.
// Once the program polls (stopped) or the unit deposits, a remote client gives sensor 1's
// emission set point, switches sensor 1 on and, mid-run, puts channel 1 under manual power
// (in every case alike, so that the kinds the start-up does not give have a value to give),
// then over the measured time, from what the unit received:
//   - the poll's questions (sensors "D", inputs "M", whether a reading is ready "F") per
//     10 s, and as a share of the sound case's of the same state;
//   - the longest time without a reading request ("F", "G", "g"), and while the unit
//     drives a power above 0, without a power command ("K", "W") up to one with a new
//     value (a power the station holds steady owes the unit nothing);
//   - the commands of the kinds left unanswered, per 10 s (none: the program gave no
//     setting of the kind), and how many settings the program named to the operator as
//     unacknowledged, from its start (each channel's detector volts or period is a setting
//     of its own, and a new value given is named anew);
//   - the identifications asked ("@": the unit taken for lost);
//   - the share of all replies the emulator lost (or answered under another letter), the
//     share the program stated when it first stopped the run for its link and the span it
//     said it judged, beside the line's own share of the replies over that span up to the
//     stop, and the link stops:
//     from the measured time's start, or for a line spoiled from the program's start from
//     the end of its start-up (a run stopped for its link on its way to DEPOSIT is
//     measured as it is).
// The targets: on a line losing under 25 % of its replies, every case keeps at least half
// the sound case's questions, no 3 s pass without a reading request, nor, while a source is
// driven, without a power command, and the run is never stopped for its link.
// Run by hand:
//     build/bench/bench_unanswered [--seconds N] [--parallel N] [--seed N] [--only TEXT]
//                                  [--keep DIR]
// (20 s measured in each case, as many programs at a time as the machine has idle cores (1
// to 4), seed 1 unless told; --only runs the cases whose name and state, "stopped" or
// "DEPOSIT", hold TEXT, beside the sound ones; --keep leaves each case's program folder,
// less its database, in a folder of DIR with every command the unit received and when).
#include "BenchOptions.h"
#include "BenchStation.h"
#include "EventWait.h"
#include "UnansweredWatch.h"

#include "unit/OrunExchange.h"
#include "unit/cORUN.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

const char* const me = "bench_unanswered";
using Fault = UnitSim::ReplyFault;
constexpr double kGapTargetMs = 3000.0;
constexpr double kStopsBelowShare = 0.25;
// Programs run at once unless told: as many as the machine has idle cores, at most these.
constexpr int kMostAtOnce = 4;

struct Case {
    QString name;
    bool deposit = false;
    QStringList scope;        // the replies spoiled, by command prefix; empty: every reply
    Fault fault = Fault::Lost;
    double share = 0.0;       // 0: the sound reference
    bool fromStart = true;    // spoiled from the program's start, else from the measured time's
};

struct Row : WireCounts {
    QString failure;          // why the case could not be measured
    int named = 0;
    double lineLost = 0.0, lineWrong = 0.0;  // shares of every reply
    QString stated;           // what the program said the line lost, when it said it
    std::optional<double> judgedS;      // ... and over how long it said it judged it
    std::optional<double> stopAtMs;     // the first link stop seen, from the measured time's start
    // The share of the replies the line lost or gave under another letter over the span the
    // program said it judged (over its last 4 s when it said none), up to its stop.
    UnansweredWatch::Share lineAtStop;
    int linkStops = 0;
    bool deposited = false;   // the run got to DEPOSIT
    bool stillDeposits = false;
};

// The kinds of setting the link keeps on the unit, less the powers.
QStringList SettingKinds() {
    QStringList kinds;
    for (const char16_t c : std::u16string_view(OrunExchange::kSettingLetters))
        if (c != u'K' && c != u'W') kinds << QString(QChar(c));
    return kinds;
}

std::vector<Case> Cases() {
    const QStringList kinds = SettingKinds();
    std::vector<Case> cases;
    for (const bool deposit : {false, true}) {
        cases.push_back({QStringLiteral("sound"), deposit, {}, Fault::Lost, 0.0});
        for (const QString& kind : kinds) cases.push_back({kind + QStringLiteral(" never answered"), deposit, {kind}, Fault::Lost, 1.0});
        const QStringList four = kinds.mid(0, 4);
        cases.push_back({four.join(QLatin1Char('+')) + QStringLiteral(" never answered"), deposit, four, Fault::Lost, 1.0});
        cases.push_back({QStringLiteral("every kind never answered"), deposit, kinds, Fault::Lost, 1.0});
        cases.push_back({QStringLiteral("every kind, another letter"), deposit, kinds, Fault::WrongLetter, 1.0});
    }
    QStringList settingsAndPowers;
    for (const char16_t c : std::u16string_view(OrunExchange::kSettingLetters)) settingsAndPowers << QString(QChar(c));
    cases.push_back({QStringLiteral("30 % of setting replies lost"), true, settingsAndPowers, Fault::Lost, 0.30, false});
    cases.push_back({QStringLiteral("15 % of all replies lost"), true, {}, Fault::Lost, 0.15, false});
    cases.push_back({QStringLiteral("30 % of all replies lost"), true, {}, Fault::Lost, 0.30, false});
    for (const int percent : {45, 70, 90, 95})
        cases.push_back({QStringLiteral("%1 % of all replies lost").arg(percent), true, {}, Fault::Lost, percent / 100.0, false});
    return cases;
}

// Process 1, one step: channel c deposits layer c + 1 (film 1) through output c until it is
// stopped.
void EightChannels(StationFolder& station) {
    station.Sql(QStringLiteral("UPDATE Processes SET Number_Layers = 1, First_Layer = 1, Number_Act_Layers = 8 WHERE Process_Number = 1"));
    for (int c = 0; c <= 7; ++c)
        station.Sql(QStringLiteral("UPDATE Layers SET Channel = %1, Output = %1, Film_Number = 1, Rate = 5, Thick = 999, "
                                   "Next_Layer = -1, CoDep_Layer = %2 WHERE Layer_Number = %3")
                        .arg(c)
                        .arg(c < 7 ? c + 2 : -1)
                        .arg(c + 1));
}

void Spoil(UnitSim& sim, const Case& c, uint32_t seed) {
    sim.setFaultScope(c.scope);
    if (c.fault == Fault::Lost) sim.setLoseShare(c.share, seed);
    else sim.setFaultShare(c.fault, c.share, seed);
}

// A remote request and its answer; false when none came within 5 s.
bool Ask(QTcpSocket& client, const QByteArray& request) {
    client.write(request + ";00\r");
    QByteArray reply;
    return Await([&] {
        reply += client.readAll();
        return reply.contains('\r');
    }, 5000);
}

int Count(const QString& text, const QString& what) { return static_cast<int>(text.count(what)); }

// What the program said when it stopped the run for its link: the share of its replies
// the line lost (L), the share the unit answered under another letter (W), and the span
// it judged them over.
void Stated(const QString& told, Row& row) {
    static const QRegularExpression lostText(
        QStringLiteral("The link to the unit lost (\\d+) % of its replies over the last ([0-9.]+) s"));
    static const QRegularExpression wrongText(QStringLiteral("answers (\\d+) % of the commands under another"));
    QStringList stated;
    if (const auto m = lostText.match(told); m.hasMatch()) {
        stated << QLatin1Char('L') + m.captured(1);
        bool ok = false;
        const double seconds = m.captured(2).toDouble(&ok);
        if (ok) row.judgedS = seconds;
    }
    if (const auto m = wrongText.match(told); m.hasMatch()) stated << QLatin1Char('W') + m.captured(1);
    row.stated = stated.join(QLatin1Char('+'));
}

// Keeps what a case leaves for a look after the run: the program's folder (but its
// database) and every command the unit received, with its time from the measured time's
// start (negative before it), in dir.
void Keep(const QString& dir, const StationFolder& station, const UnansweredWatch& watch) {
    QDir().mkpath(dir);
    for (const QFileInfo& f : QDir(station.path()).entryInfoList(QDir::Files))
        if (f.suffix().compare(QLatin1String("MDB"), Qt::CaseInsensitive) != 0)
            QFile::copy(f.filePath(), dir + QLatin1Char('/') + f.fileName());
    QFile commands(dir + QStringLiteral("/commands.txt"));
    if (!commands.open(QIODevice::WriteOnly | QIODevice::Text)) return;
    QTextStream out(&commands);
    for (const auto& [atMs, command] : watch.Received())
        out << QString::number((atMs - watch.StartedAtMs()) / 1000.0, 'f', 3) << ' ' << command << '\n';
}

// The last box the program showed, shortened: what it told the operator last.
QString LastBox(const StationFolder& station) {
    const QStringList boxes = station.Automation().filter(QRegularExpression(QStringLiteral("^box: ")));
    return boxes.isEmpty() ? QStringLiteral("no box") : boxes.last().mid(5).left(160);
}

// keep: a folder to leave the case's files and commands in, or empty.
Row RunCase(const Case& c, int index, int seconds, uint32_t seed, const QString& keep) {
    Row row;
    StationFolder station;
    // Each case searches its own stretch of ports: the programs running side by side take
    // theirs only once they have started. The search stays below the setting's 32767.
    const quint16 remotePort = BenchStation::Prepare(station, me, static_cast<quint16>(20000 + 40 * index));
    if (remotePort == 0) return row.failure = QStringLiteral("no remote port"), row;
    EightChannels(station);
    UnitSim& sim = station.unit();
    UnitModel& unit = sim.Model();
    if (c.share > 0.0 && c.fromStart) Spoil(sim, c, seed);
    UnansweredWatch watch(sim, c.share >= 1.0 ? c.scope : QStringList());
    QProcess program;
    // However the case ends, its files and commands are kept: every way out has ended the
    // program by then, and the folder and the watch are still there.
    const auto kept = qScopeGuard([&] {
        if (!keep.isEmpty()) Keep(keep, station, watch);
    });
    if (!BenchStation::StartPolling(station, program, me)) {
        BenchStation::End(program);
        return row.failure = QStringLiteral("does not poll"), row;
    }
    // What the line did and what the program said are counted from here when the line is
    // spoiled from the start (the run's start included), else from the measured time's.
    const QString automation = QStringLiteral("automation.log");
    qsizetype toldBefore = 0;
    int64_t lostBefore = 0, sentBefore = 0, wrongBefore = 0;
    const auto account = [&] {
        toldBefore = station.read(automation).size();
        lostBefore = sim.RepliesLost();
        sentBefore = sim.RepliesSent();
        wrongBefore = sim.RepliesFaulted(Fault::WrongLetter);
    };
    account();
    // The first link stop, when it is seen: its time, what the program said of the line,
    // and the line's own share of the replies over the span the program said it judged
    // (its short span when it named none), up to then.
    qsizetype toldSeen = -1;
    const auto stoppedForLink = [&] {
        if (row.stopAtMs) return true;
        const qsizetype size = QFileInfo(station.file(automation)).size();
        if (size == toldSeen) return false;
        toldSeen = size;
        const QString told = QString::fromUtf8(station.read(automation).mid(toldBefore));
        if (!told.contains(QStringLiteral("The station stopped layer"))) return false;
        row.stopAtMs = watch.Measuring() ? watch.Now() : -1.0;
        Stated(told, row);
        row.lineAtStop = watch.ShareOver(row.judgedS ? *row.judgedS * 1000.0 : double(OrunTiming::LossLongerMs));
        return true;
    };
    if (c.deposit) {
        // A run stopped for its link on its way to DEPOSIT is measured as it is.
        row.deposited = BenchStation::RunToDeposit(station, me, 60000, stoppedForLink);
        if (!row.deposited && !stoppedForLink()) {
            row.failure = QStringLiteral("does not deposit within 60 s; last box: ") + LastBox(station);
            BenchStation::End(program);
            return row;
        }
    }
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, remotePort);
    if (!client.waitForConnected(5000)) {
        BenchStation::End(program);
        return row.failure = QStringLiteral("no remote client"), row;
    }
    if (c.share > 0.0 && !c.fromStart) {
        Spoil(sim, c, seed);
        account();
    }
    watch.Start();
    // Sensor 1's set point and its emission, and mid-run channel 1 under manual power at
    // the power it has (which hands the hand control its output): the values a client gives.
    if (!Ask(client, "@US;11;7.5") || !Ask(client, "@US;02") || (c.deposit && !Ask(client, "@UP;41;0")))
        row.failure = QStringLiteral("the client is not answered");
    Await([&] {
        stoppedForLink();
        return false;
    }, seconds * 1000);
    watch.Stop(row);
    const int64_t lost = sim.RepliesLost() - lostBefore, sent = sim.RepliesSent() - sentBefore;
    const int64_t all = std::max<int64_t>(1, lost + sent);
    row.lineLost = double(lost) / double(all);
    row.lineWrong = double(sim.RepliesFaulted(Fault::WrongLetter) - wrongBefore) / double(all);
    row.stillDeposits = BenchStation::Depositing(unit);
    const QString everything = QString::fromUtf8(station.read(automation));
    const QString told = QString::fromUtf8(station.read(automation).mid(toldBefore));
    row.named = Count(everything, QStringLiteral("has not acknowledged"));
    row.linkStops = Count(told, QStringLiteral("The station stopped layer"));
    client.disconnectFromHost();
    BenchStation::End(program);
    return row;
}

QString Seconds(double ms) { return QString::number(ms / 1000.0, 'f', 1); }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto secondsOption = NumberOption(me, "--seconds", 20, 5, 600, true);
    const auto parallelOption = NumberOption(me, "--parallel", 0, 1, 16, true);
    const auto seedOption = NumberOption(me, "--seed", 1, 0, UINT32_MAX, true);
    if (!secondsOption || !parallelOption || !seedOption) return 2;
    const int seconds = static_cast<int>(*secondsOption);
    const auto seed = static_cast<uint32_t>(*seedOption);
    const QString keep = TextOption("--keep");
    const BenchStation::AtOnce atOnce = BenchStation::ProgramsAtOnce(static_cast<int>(*parallelOption), kMostAtOnce);
    // Only the cases whose name and state hold the text (the sound ones always: the others
    // are measured against them).
    const QString only = TextOption("--only");
    std::vector<Case> cases;
    for (const Case& c : Cases())
        if (c.share == 0.0 || (c.name + (c.deposit ? QStringLiteral(" DEPOSIT") : QStringLiteral(" stopped"))).contains(only))
            cases.push_back(c);
    std::vector<Row> rows(cases.size());

    // Each program has its emulator, its folder and its client in a thread of its own: the
    // thread's events are the only ones its waits run.
    QElapsedTimer took;
    took.start();
    std::atomic<size_t> next{0};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int w = 0; w < atOnce.programs; ++w) {
        workers.emplace_back(QThread::create([&] {
            for (size_t i = next++; i < cases.size(); i = next++) {
                const QString name = cases[i].name + (cases[i].deposit ? QStringLiteral(" DEPOSIT") : QStringLiteral(" stopped"));
                static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
                const QString dir = keep.isEmpty() ? QString()
                                                   : keep + QStringLiteral("/%1-").arg(i, 2, 10, QLatin1Char('0')) +
                                                         QString(name).replace(unsafe, QStringLiteral("-"));
                rows[i] = RunCase(cases[i], static_cast<int>(i), seconds, seed, dir);
            }
        }));
        workers.back()->start();
    }
    for (auto& w : workers) w->wait();

    std::printf("ORUN_411 against unitsim, %d s measured in each case (seed %u); as the measured time starts a client "
                "gives sensor 1's set point, switches it on and, in DEPOSIT, puts channel 1 under manual power; %zu cases "
                "in %.0f s, %s\n",
                seconds, seed, cases.size(), took.elapsed() / 1000.0, qPrintable(atOnce.Said()));
    std::printf("%-34s %-8s %8s %6s %8s %8s %9s %5s %4s %8s %-24s %5s\n", "case", "state", "Q/10 s", "of Q", "reading",
                "power", "kind/10 s", "named", "@", "line %", "stop: said", "stops");
    std::printf("%-34s %-8s %8s %6s %8s %8s %9s %5s %4s %8s %-24s %5s\n", "", "", "(D M F)", "sound", "gap s", "gap s", "",
                "", "", "", "over / line %", "");
    double soundQ[2] = {0.0, 0.0};
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].share == 0.0 && rows[i].failure.isEmpty())
            soundQ[cases[i].deposit] = rows[i].questions * 10000.0 / rows[i].measuredMs;
    QStringList fewQuestions, longGaps, stops, failed, neverDeposited;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Row& r = rows[i];
        const char* state = c.deposit ? "DEPOSIT" : "stopped";
        if (!r.failure.isEmpty()) {
            std::printf("%-34s %-8s %s\n", qPrintable(c.name), state, qPrintable(r.failure));
            failed << c.name;
            continue;
        }
        const double q = r.questions * 10000.0 / r.measuredMs;
        const double ofSound = soundQ[c.deposit] > 0.0 ? q / soundQ[c.deposit] : 0.0;
        const double line = r.lineLost + r.lineWrong;
        const QString label = c.name + QLatin1Char('/') + QLatin1String(state);
        // A line losing a quarter or more is one the station stops the run on: the poll's
        // targets are for the lines it runs on.
        const bool runsOn = line < kStopsBelowShare;
        if (runsOn && ofSound < 0.5) fewQuestions << label;
        if (runsOn && (r.readingGapMs > kGapTargetMs || r.powerGapMs.value_or(0.0) > kGapTargetMs)) longGaps << label;
        if (line < kStopsBelowShare && r.linkStops > 0) stops << label;
        if (c.deposit && !r.deposited) neverDeposited << c.name;
        std::printf("%-34s %-8s %8.0f %5.0f%% %8s %8s %9s %5d %4d %8s %-24s %5s\n", qPrintable(c.name), state, q,
                    ofSound * 100.0, qPrintable(Seconds(r.readingGapMs)),
                    r.powerGapMs ? qPrintable(Seconds(*r.powerGapMs)) : "-",
                    c.share >= 1.0 ? qPrintable(QString::number(r.kindSends * 10000.0 / r.measuredMs, 'f', 1)) : "-", r.named,
                    r.identifications,
                    qPrintable(QString::number(line * 100.0, 'f', 1) + (r.lineWrong > 0.0 ? QStringLiteral("w") : QString())),
                    r.stopAtMs ? qPrintable((r.stated.isEmpty() ? QStringLiteral("?") : r.stated) +
                                            (r.judgedS ? QStringLiteral(" %1s").arg(*r.judgedS, 0, 'f', 1) : QString()) +
                                            QStringLiteral(" / ") + QString::number(r.lineAtStop.spoiled * 100.0, 'f', 0) +
                                            (*r.stopAtMs >= 0.0 ? QStringLiteral(" at %1 s").arg(*r.stopAtMs / 1000.0, 0, 'f', 1)
                                                                : QStringLiteral(" before")))
                               : "-",
                    qPrintable(QString::number(r.linkStops) + (c.deposit && !r.stillDeposits ? QStringLiteral("!") : QString())));
    }
    std::printf("line %%: the share of all replies the emulator lost, or (w) answered under another letter; stop: the "
                "share the program said it lost (L) or got under another letter (W) when it first stopped the run for its "
                "link and the span it said it judged, beside the share of the replies the line lost or gave under another "
                "letter over that span up to the stop (its last %.0f s when it named none); ! the unit no longer deposits at "
                "the end; kind/10 s 0.0: the program gave no setting of the kind\n",
                OrunTiming::LossLongerMs / 1000.0);
    // Where a gap was too long: when it began, against the link stop.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Row& r = rows[i];
        const bool readingLong = r.readingGapMs > kGapTargetMs, powerLong = r.powerGapMs.value_or(0.0) > kGapTargetMs;
        if (!r.failure.isEmpty() || (!readingLong && !powerLong)) continue;
        std::printf("%s/%s:", qPrintable(cases[i].name), cases[i].deposit ? "DEPOSIT" : "stopped");
        if (readingLong)
            std::printf(" no reading request for %s s from %s s;", qPrintable(Seconds(r.readingGapMs)),
                        qPrintable(Seconds(r.readingGapFromMs)));
        if (powerLong)
            std::printf( " no power command for %s s from %s s while a power was driven, up to a new one;", qPrintable(Seconds(*r.powerGapMs)),
                        qPrintable(Seconds(r.powerGapFromMs)));
        if (!r.stopAtMs) std::printf(" no link stop\n");
        else if (*r.stopAtMs < 0.0) std::printf(" link stop before the measured time\n");
        else std::printf(" link stop at %s s\n", qPrintable(Seconds(*r.stopAtMs)));
    }
    const auto verdict = [](const char* target, const QStringList& misses) {
        std::printf("%-72s %s\n", target, misses.isEmpty() ? "met" : qPrintable(QStringLiteral("NOT MET: ") + misses.join(QStringLiteral(", "))));
    };
    verdict("under 25 % lost, the poll keeps at least half its questions:", fewQuestions);
    verdict("under 25 % lost, no 3 s without a reading request or power command:", longGaps);
    verdict("no link stop on a line losing under 25 %:", stops);
    if (!neverDeposited.isEmpty())
        std::printf("runs stopped for their link before DEPOSIT (measured as they were): %s\n",
                    qPrintable(neverDeposited.join(QStringLiteral(", "))));
    if (!failed.isEmpty()) std::printf("cases that could not be measured: %s\n", qPrintable(failed.join(QStringLiteral(", "))));
    return fewQuestions.isEmpty() && longGaps.isEmpty() && stops.isEmpty() && failed.isEmpty() ? 0 : 1;
}
