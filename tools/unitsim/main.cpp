// unitsim: the controller unit's emulator as a program, for people and for end-to-end
// tests. Serves the unit protocol over TCP (default 127.0.0.1:4001) or a pseudo-terminal,
// at once or each reply late (the delay changing at set times), optionally losing,
// garbling, cutting, altering, doubling, reordering or answering under another letter a
// share of its replies (or of its replies to given commands only), its line dead for a share of the time, and dipping its supply now
// and then; its transport broken on SIGUSR1 or at set times (the pseudo-terminal's cable
// pulled, or TCP connections refused, for a while); prints one line when ready and runs
// until killed.
#include "unitsim/NumberPair.h"
#include "unitsim/UnitSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <random>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The option's value as a number in lo..hi; a message on standard error and nothing when
// it is not one (text, NaN, out of range).
std::optional<double> NumberIn(const QCommandLineParser& parser, const QCommandLineOption& option, double lo, double hi,
                               const char* what) {
    bool ok = false;
    const QString text = parser.value(option);
    const double v = text.trimmed().toDouble(&ok);
    // The isfinite test is needed because NaN fails both range comparisons and would pass them.
    // For example, --lose 150 against 0..100 gives v = 150 > hi, so a message and nothing; " 25 "
    // is trimmed and taken as 25.
    if (!ok || !std::isfinite(v) || v < lo || v > hi) {
        // The name printed is the option's first name, so the message reads as the flag was typed,
        // e.g. "--lose wants a percentage 0..100, got 'x'".
        std::fprintf(stderr, "unitsim: --%s wants %s %g..%g, got '%s'\n", qPrintable(option.names().first()), what, lo, hi,
                     qPrintable(text));
        return std::nullopt;
    }
    return v;
}

// The pair "A:B" of an option's value, A in lo1..hi1 and B a whole number in lo2..hi2; a
// message on standard error and nothing when it is not one.
std::optional<std::pair<double, int>> PairIn(const QString& text, const char* name, double lo1, double hi1, int lo2, int hi2,
                                             const char* what) {
    // An empty result from NumberPair rejects the text as it stands. The second number must also
    // equal its floor, so "3:250" passes and "3:250.5" fails.
    const auto pair = NumberPair(text);
    if (!pair || pair->first < lo1 || pair->first > hi1 || pair->second < lo2 || pair->second > hi2 ||
        pair->second != std::floor(pair->second)) {
        std::fprintf(stderr, "unitsim: --%s wants %s (%g..%g:%d..%d, the second whole), got '%s'\n", name, what, lo1, hi1, lo2, hi2,
                     qPrintable(text));
        return std::nullopt;
    }
    // By now the second number is whole and within lo2..hi2, so the cast to int keeps its value.
    return std::pair{pair->first, static_cast<int>(pair->second)};
}

// A supply dip of dipMs every everyMs, each wait moved by up to jitterMs either way (drawn
// from the seed), for as long as the program runs.
void DipNow(UnitSim& sim, int dipMs, double everyMs, double jitterMs, std::mt19937& draw) {
    // The wait is drawn evenly in everyMs ± jitterMs. For example, 10000 ± 2000 gives 8000..12000
    // ms. Main's check (every − jitter > dip) keeps it above the dip's length, so it is never
    // negative.
    const double wait = everyMs + std::uniform_real_distribution<double>(-jitterMs, jitterMs)(draw);
    // Each timer schedules the next dip from inside itself, so a wait counts from the start of the
    // previous dip. The generator is held by reference, so main's dipDraw must outlive the timers.
    // The timers are tied to sim and end with it.
    QTimer::singleShot(static_cast<int>(std::lround(wait)), &sim, [&sim, dipMs, everyMs, jitterMs, &draw] {
        std::fprintf(stderr, "unitsim: supply dip of %d ms\n", dipMs);
        sim.Brownout(dipMs);
        DipNow(sim, dipMs, everyMs, jitterMs, draw);
    });
}

// The transport broken for a while, as --pull or --refuse says.
class Breaker {
public:
    // At most one of pullMs and refuseMs is above 0. Main needs --pty-at for --pull and forbids
    // --refuse with a pseudo-terminal.
    Breaker(UnitSim& sim, int pullMs, int refuseMs) : sim_(sim), pullMs_(pullMs), refuseMs_(refuseMs) {}

    void Now() {
        if (pullMs_ > 0) {
            // A break during a pull is dropped rather than lengthening it. A break during a
            // refusal, by contrast, restarts the refusal's span.
            if (!sim_.PtyPlugged()) {
                std::fprintf(stderr, "unitsim: the cable is already out\n");
                return;
            }
            std::fprintf(stderr, "unitsim: cable pulled for %d ms\n", pullMs_);
            sim_.PullPty(pullMs_);
        } else if (refuseMs_ > 0) {
            // A break that comes while refusing makes the refusal last from now.
            const uint64_t mine = ++refusals_;
            std::fprintf(stderr, "unitsim: refusing connections for %d ms\n", refuseMs_);
            sim_.setRefusing(true);
            // Only the timer of the latest break may listen again. For example, with 5000 ms, a
            // break at 0 s and another at 3 s raise refusals_ to 2. The first timer (mine 1)
            // returns at 5 s, and the second ends the refusal at 8 s.
            QTimer::singleShot(refuseMs_, Qt::PreciseTimer, &sim_, [this, mine] {
                if (mine != refusals_) return;
                sim_.setRefusing(false);
                std::fprintf(stderr, "unitsim: listening again\n");
            });
        }
    }

private:
    UnitSim& sim_;
    int pullMs_, refuseMs_;
    // The count of refusals begun. A timer compares it with its own number to know whether it is
    // still the latest.
    uint64_t refusals_ = 0;
};

// SIGUSR1 calls onSignal from the event loop (a byte through a socket pair: a handler may
// do nothing else).
int gSignalPair[2] = {-1, -1};

// If socketpair fails, nothing is installed and SIGUSR1 keeps its default action, which ends the
// process.
void OnUsr1(std::function<void()> onSignal) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPair) != 0) return;
    ::fcntl(gSignalPair[0], F_SETFL, ::fcntl(gSignalPair[0], F_GETFL) | O_NONBLOCK);
    // The notifier watches the read end. Parented to the application object, it lives as long as
    // the event loop.
    auto* notifier = new QSocketNotifier(gSignalPair[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
        char byte = 0;
        // Each activation takes one byte off the pair, so the notifier does not keep firing for
        // the same signal, and then runs onSignal on the main thread.
        [[maybe_unused]] const ssize_t n = ::read(gSignalPair[1], &byte, 1);
        onSignal();
    });
    struct sigaction action = {};
    // A lambda without captures converts to the plain function pointer sa_handler needs. It only
    // calls write, which may be called from a signal handler.
    action.sa_handler = [](int) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(gSignalPair[0], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, a system call the signal interrupts is restarted instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace

// Options are checked in turn. A bad one ends the program with 2, and a transport that cannot be
// opened with 1. The ready line goes out only once the unit is served, and then the event loop
// runs until the process is killed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("unitsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Emulates the controller unit: answers every command with one frame and runs a "
        "plant in which source power raises the counts of its channel."));
    parser.addHelpOption();
    // Port 0 makes ListenTcp pick a free port; the ready line then prints the port it got.
    QCommandLineOption listen(QStringList{QStringLiteral("listen")},
                              QStringLiteral("Serve TCP on HOST:PORT (port 0 picks a free one)."),
                              QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:4001"));
    QCommandLineOption pty(QStringList{QStringLiteral("pty")},
                           QStringLiteral("Serve a pseudo-terminal instead; prints its device."));
    QCommandLineOption ptyAt(QStringList{QStringLiteral("pty-at")},
                             QStringLiteral("Serve the pseudo-terminal at PATH too (a symbolic link to its device, made "
                                            "again when the cable is plugged back); prints PATH. Implies --pty."),
                             QStringLiteral("PATH"));
    QCommandLineOption pull(QStringList{QStringLiteral("pull")},
                            QStringLiteral("On SIGUSR1 and at each --break-at, pull the pseudo-terminal's cable for MS "
                                           "milliseconds (1..600000; with --pty-at): the program's port hangs up, PATH "
                                           "names nothing, then a new device is served at PATH. The unit keeps its state."),
                            QStringLiteral("MS"));
    QCommandLineOption refuse(QStringList{QStringLiteral("refuse")},
                              QStringLiteral("On SIGUSR1 and at each --break-at, stop listening for MS milliseconds "
                                             "(1..600000; TCP only): the connections open are reset and new ones refused. "
                                             "The unit keeps its state."),
                              QStringLiteral("MS"));
    QCommandLineOption breakAt(QStringList{QStringLiteral("break-at")},
                               QStringLiteral("Break the transport SECONDS after the start, as --pull or --refuse says "
                                              "(repeatable)."),
                               QStringLiteral("SECONDS"));
    // The firmware text goes into the model as given, without any check of its form.
    QCommandLineOption firmware(QStringList{QStringLiteral("firmware")},
                                QStringLiteral("Firmware version reported (default 4.11)."),
                                QStringLiteral("X.YY"), QStringLiteral("4.11"));
    QCommandLineOption endConnections(
        QStringList{QStringLiteral("end-connections")},
        QStringLiteral("Accept each TCP connection and end it at once, as a unit whose firmware is not up: "
                       "'close' in order, 'reset' with a reset."),
        QStringLiteral("close|reset"));
    QCommandLineOption replyDelay(QStringList{QStringLiteral("reply-delay")},
                                  QStringLiteral("Send each reply MS milliseconds after its command arrived, as a slow unit "
                                                 "or link does (default 0)."),
                                  QStringLiteral("MS"), QStringLiteral("0"));
    // All the percentages are turned into shares of 0..1 after parsing: 25 becomes 0.25.
    QCommandLineOption lose(QStringList{QStringLiteral("lose")},
                            QStringLiteral("Lose each reply with a chance of PERCENT (0..100, default 0): the command "
                                           "still acts, its reply never leaves. Repeatable by --seed."),
                            QStringLiteral("PERCENT"), QStringLiteral("0"));
    // The faults of a bad line, each a share of the replies, as --lose is.
    const struct {
        UnitSim::ReplyFault kind;
        const char* name;
        const char* what;
    } kLineFaults[] = {
        {UnitSim::ReplyFault::Garbled, "garble", "Garble each reply with a chance of PERCENT (0..100, default 0): one byte "
                                                 "changed, so its check characters fail."},
        {UnitSim::ReplyFault::Cut, "cut", "Cut each reply with a chance of PERCENT (0..100, default 0): only the first half "
                                          "of its frame is sent, without its LF."},
        {UnitSim::ReplyFault::Altered, "alter", "Alter each reply with a chance of PERCENT (0..100, default 0): a digit of "
                                                "its text changed under the old check characters."},
        {UnitSim::ReplyFault::Duplicated, "dup", "Send each reply twice, back to back, with a chance of PERCENT (0..100, "
                                                 "default 0)."},
        {UnitSim::ReplyFault::Late, "late", "Hold each reply back with a chance of PERCENT (0..100, default 0) and send it "
                                            "right after the reply to the next command: out of order."},
        {UnitSim::ReplyFault::WrongLetter, "wrong-letter",
         "Answer each command with a chance of PERCENT (0..100, default 0) with the reply to another command, in a "
         "sound frame: the command still acts. 100 answers every command so."},
    };
    // The options are built in the same order as kLineFaults. Index i later pairs each option with
    // its fault kind when the shares are set.
    std::vector<QCommandLineOption> lineFaults;
    for (const auto& f : kLineFaults)
        lineFaults.emplace_back(QStringList{QString::fromLatin1(f.name)}, QString::fromLatin1(f.what),
                                QStringLiteral("PERCENT"), QStringLiteral("0"));
    // One seed feeds the lost share, every fault kind, the dead spans and the dip jitter. Each of
    // them draws from its own generator.
    QCommandLineOption seed(QStringList{QStringLiteral("seed")},
                            QStringLiteral("Seed of the replies' faults and of the dips' jitter (0..4294967295, default 1)."),
                            QStringLiteral("N"), QStringLiteral("1"));
    QCommandLineOption scope(QStringList{QStringLiteral("scope")},
                             QStringLiteral("Keep --lose and the other reply faults to the replies to commands whose text "
                                            "starts with one of PREFIXES (comma-separated, e.g. N,H2,S1;); the other "
                                            "replies are sound and draw nothing. With 100 a unit that takes those commands "
                                            "and never answers them (or always under another letter)."),
                             QStringLiteral("PREFIXES"));
    QCommandLineOption dipEvery(QStringList{QStringLiteral("dip-every")},
                                QStringLiteral("Dip the unit's supply every SECONDS (with --dip): it drops its outputs, "
                                               "relays and settings, reads nothing while dark, then runs again from power-on."),
                                QStringLiteral("SECONDS"));
    QCommandLineOption dip(QStringList{QStringLiteral("dip")},
                           QStringLiteral("How long each supply dip lasts, MS milliseconds (1..60000; with --dip-every)."),
                           QStringLiteral("MS"));
    QCommandLineOption dipJitter(QStringList{QStringLiteral("dip-jitter")},
                                 QStringLiteral("Move each dip by up to SECONDS earlier or later, drawn from --seed "
                                                "(default 0)."),
                                 QStringLiteral("SECONDS"), QStringLiteral("0"));
    QCommandLineOption dead(QStringList{QStringLiteral("dead")},
                            QStringLiteral("Make the line dead for about PERCENT of the time (0..100, default 0), in spans "
                                           "of --dead-span drawn from --seed: commands on it never reach the unit (which "
                                           "keeps its state), replies on their way are lost."),
                            QStringLiteral("PERCENT"), QStringLiteral("0"));
    QCommandLineOption deadSpan(QStringList{QStringLiteral("dead-span")},
                                QStringLiteral("The shortest and longest dead span, milliseconds (with --dead; default "
                                               "500:2000)."),
                                QStringLiteral("MIN:MAX"), QStringLiteral("500:2000"));
    QCommandLineOption delayAt(QStringList{QStringLiteral("delay-at")},
                               QStringLiteral("From SECONDS after the start, send each reply MS milliseconds late "
                                              "(0..60000; repeatable: the unit turns slow, or fast again, at each)."),
                               QStringLiteral("SECONDS:MS"));
    // Options are added in this order, which is the order --help lists them in.
    parser.addOption(listen);
    parser.addOption(replyDelay);
    parser.addOption(lose);
    for (const QCommandLineOption& o : lineFaults) parser.addOption(o);
    parser.addOption(dead);
    parser.addOption(deadSpan);
    parser.addOption(delayAt);
    parser.addOption(scope);
    parser.addOption(seed);
    parser.addOption(dipEvery);
    parser.addOption(dip);
    parser.addOption(dipJitter);
    parser.addOption(pty);
    parser.addOption(ptyAt);
    parser.addOption(pull);
    parser.addOption(refuse);
    parser.addOption(breakAt);
    parser.addOption(firmware);
    parser.addOption(endConnections);
    // process() handles --help and ends the program on an unknown option or a missing value, so
    // everything below sees only known options.
    parser.process(app);

    UnitSim sim;
    sim.Model().firmware = parser.value(firmware);
    bool delayOk = false;
    // toInt rejects a fraction, so "1.5" fails here, as does anything outside 0..60000.
    const int delay = parser.value(replyDelay).toInt(&delayOk);
    if (!delayOk || delay < 0 || delay > 60000) {
        std::fprintf(stderr, "unitsim: --reply-delay wants milliseconds 0..60000, got %s\n", qPrintable(parser.value(replyDelay)));
        return 2;
    }
    sim.setReplyDelay(delay);
    std::vector<UnitSim::DelayStep> delaySteps;
    for (const QString& step : parser.values(delayAt)) {
        const auto at = PairIn(step, "delay-at", 0.0, 86400.0, 0, 60000, "SECONDS:MS");
        if (!at) return 2;
        // The seconds become rounded milliseconds. For example, "2.5:300" gives a step at 2500 ms
        // to a delay of 300 ms.
        delaySteps.push_back({static_cast<int>(std::lround(at->first * 1000.0)), at->second});
    }
    // The steps count from this call, so they run from just before the unit starts serving, not
    // from its first link.
    sim.setDelaySteps(delaySteps);

    bool seedOk = false;
    // toULongLong rejects a sign or text. The upper bound keeps the value within the 32 bits the
    // generators are seeded with.
    const qulonglong seedValue = parser.value(seed).trimmed().toULongLong(&seedOk);
    if (!seedOk || seedValue > UINT32_MAX) {
        std::fprintf(stderr, "unitsim: --seed wants a whole number 0..4294967295, got '%s'\n", qPrintable(parser.value(seed)));
        return 2;
    }
    const auto losePercent = NumberIn(parser, lose, 0.0, 100.0, "a percentage");
    if (!losePercent) return 2;
    sim.setLoseShare(*losePercent / 100.0, static_cast<uint32_t>(seedValue));
    for (size_t i = 0; i < lineFaults.size(); ++i) {
        const auto percent = NumberIn(parser, lineFaults[i], 0.0, 100.0, "a percentage");
        if (!percent) return 2;
        // Every kind is given the same seed. Per UnitSim, kinds with the same seed still hit
        // different replies.
        sim.setFaultShare(kLineFaults[i].kind, *percent / 100.0, static_cast<uint32_t>(seedValue));
    }

    if (parser.isSet(scope)) {
        // split keeps empty parts, so "N,,H2" or a trailing comma yields an empty prefix that the
        // check below rejects.
        const QStringList prefixes = parser.value(scope).split(QLatin1Char(','));
        for (const QString& prefix : prefixes) {
            // An empty prefix would match every command: the scope would keep nothing out.
            if (prefix.isEmpty() || prefix.size() > 16) {
                std::fprintf(stderr, "unitsim: --scope wants comma-separated command prefixes of 1..16 characters, got '%s'\n",
                             qPrintable(parser.value(scope)));
                return 2;
            }
        }
        sim.setFaultScope(prefixes);
    }

    // The default of "0" is parsed too, so an unset --dead gives a share of 0, which stops the
    // dead spans.
    const auto deadPercent = NumberIn(parser, dead, 0.0, 100.0, "a percentage");
    if (!deadPercent) return 2;
    if (parser.isSet(deadSpan) && !parser.isSet(dead)) {
        std::fprintf(stderr, "unitsim: --dead-span needs --dead\n");
        return 2;
    }
    // The default "500:2000" goes through the same checks as a given value. PairIn bounds both
    // numbers to 1..600000 and makes the second whole; the first is checked below.
    const auto span = PairIn(parser.value(deadSpan), "dead-span", 1, 600000, 1, 600000, "milliseconds MIN:MAX");
    if (!span) return 2;
    // "800:300" fails because MIN > MAX, and "500.5:2000" fails because MIN is not whole.
    if (span->first != std::floor(span->first) || span->first > span->second) {
        std::fprintf(stderr, "unitsim: --dead-span wants whole milliseconds MIN:MAX with MIN <= MAX, got '%s'\n",
                     qPrintable(parser.value(deadSpan)));
        return 2;
    }
    sim.setDeadShare(*deadPercent / 100.0, static_cast<int>(span->first), span->second, static_cast<uint32_t>(seedValue));

    // The dips' own generator, apart from the replies' one: dipping does not change which
    // replies are lost.
    std::mt19937 dipDraw(static_cast<uint32_t>(seedValue));
    // Either both options are set or neither is; one alone is refused.
    if (parser.isSet(dipEvery) != parser.isSet(dip)) {
        std::fprintf(stderr, "unitsim: --dip-every and --dip go together\n");
        return 2;
    }
    if (parser.isSet(dipEvery)) {
        // The period is at least 0.1 s. --dip-jitter defaults to "0", so it always parses here.
        const auto every = NumberIn(parser, dipEvery, 0.1, 86400.0, "seconds");
        const auto dipMs = NumberIn(parser, dip, 1.0, 60000.0, "milliseconds");
        const auto jitter = NumberIn(parser, dipJitter, 0.0, 86400.0, "seconds");
        if (!every || !dipMs || !jitter) return 2;
        // Each dip ends before the next one can start.
        if (*every - *jitter <= *dipMs / 1000.0) {
            // For example, with --dip-every 1 --dip-jitter 0.5 --dip 600, 1 − 0.5 = 0.5 s is not
            // over 0.6 s, so this refuses it; with --dip 400 it runs.
            std::fprintf(stderr, "unitsim: a dip of %g ms does not fit %g s apart less %g s of jitter\n", *dipMs, *every,
                         *jitter);
            return 2;
        }
        // Seconds become milliseconds for DipNow. The first dip comes one drawn wait after this
        // point.
        DipNow(sim, static_cast<int>(std::lround(*dipMs)), *every * 1000.0, *jitter * 1000.0, dipDraw);
    } else if (parser.isSet(dipJitter)) {
        std::fprintf(stderr, "unitsim: --dip-jitter needs --dip-every and --dip\n");
        return 2;
    }
    if (parser.isSet(endConnections)) {
        const QString how = parser.value(endConnections);
        if (how != QLatin1String("close") && how != QLatin1String("reset")) {
            std::fprintf(stderr, "unitsim: --end-connections wants close or reset, got %s\n", qPrintable(how));
            return 2;
        }
        sim.setAccepting(how == QLatin1String("close") ? UnitSim::Accepting::Close : UnitSim::Accepting::Reset);
    }

    // --pty-at implies --pty. With --pty alone, the path passed to OpenPty below is empty, and
    // only the device is served.
    const bool onPty = parser.isSet(pty) || parser.isSet(ptyAt);
    if (parser.isSet(pull) && !parser.isSet(ptyAt)) {
        std::fprintf(stderr, "unitsim: --pull needs --pty-at: a cable plugged back is found at its path\n");
        return 2;
    }
    if (parser.isSet(refuse) && onPty) {
        std::fprintf(stderr, "unitsim: --refuse is for TCP, not with --pty or --pty-at\n");
        return 2;
    }
    if (parser.isSet(breakAt) && !parser.isSet(pull) && !parser.isSet(refuse)) {
        std::fprintf(stderr, "unitsim: --break-at needs --pull or --refuse\n");
        return 2;
    }
    int pullMs = 0, refuseMs = 0;
    // Each option that is set fills its own variable with whole milliseconds. One that is not set
    // leaves 0, which Breaker reads as "not this kind".
    for (const auto& [option, ms] : {std::pair{&pull, &pullMs}, std::pair{&refuse, &refuseMs}}) {
        if (!parser.isSet(*option)) continue;
        const auto value = NumberIn(parser, *option, 1.0, 600000.0, "milliseconds");
        if (!value) return 2;
        *ms = static_cast<int>(std::lround(*value));
    }
    // The breaker lives in main's frame until exec returns. The signal handler's callback and the
    // break timers hold it by reference.
    Breaker breaker(sim, pullMs, refuseMs);
    if (pullMs > 0 || refuseMs > 0) {
        // SIGUSR1 is caught only when a break kind is set. Otherwise it keeps its default action.
        OnUsr1([&breaker] { breaker.Now(); });
        for (const QString& at : parser.values(breakAt)) {
            bool ok = false;
            const double seconds = at.trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(seconds) || seconds < 0.0 || seconds > 86400.0) {
                std::fprintf(stderr, "unitsim: --break-at wants seconds 0..86400, got '%s'\n", qPrintable(at));
                return 2;
            }
            // Break times count from here, just before the transport opens. For example, "1.5"
            // breaks 1500 ms later.
            QTimer::singleShot(static_cast<int>(std::lround(seconds * 1000.0)), Qt::PreciseTimer, &sim,
                               [&breaker] { breaker.Now(); });
        }
    }

    if (onPty) {
        // On an empty result, no device was served and the program ends with 1.
        const QString device = sim.OpenPty(parser.value(ptyAt));
        if (device.isEmpty()) {
            std::fprintf(stderr, "unitsim: no pseudo-terminal available\n");
            return 1;
        }
        // The ready line names the device, or the PATH when --pty-at was given.
        std::printf("pty %s\n", qPrintable(device));
    } else {
        const QString where = parser.value(listen);
        // Splitting at the last colon keeps an IPv6 host whole. For example, "::1:4001" gives host
        // "::1" and port 4001. A leading colon (":4001") gives colon 0 and is refused for having
        // no host.
        const int colon = where.lastIndexOf(QLatin1Char(':'));
        bool ok = colon > 0;
        const QString host = ok ? where.left(colon) : QString();
        const int port = ok ? where.mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port < 0 || port > 65535) {
            std::fprintf(stderr, "unitsim: --listen wants HOST:PORT, got %s\n", qPrintable(where));
            return 2;
        }
        const QHostAddress address(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host);
        if (address.isNull() || !sim.ListenTcp(address, static_cast<quint16>(port))) {
            std::fprintf(stderr, "unitsim: cannot listen on %s\n", qPrintable(where));
            return 1;
        }
        // With port 0 this prints the port actually bound, which a test reads to connect.
        std::printf("listening on %s:%u\n", qPrintable(sim.TcpHost()), sim.TcpPort());
    }
    // When stdout is a pipe it is fully buffered. Without this flush, a test waiting for the ready
    // line would not see it while the event loop runs.
    std::fflush(stdout);
    // Nothing in main calls quit, so exec runs until a signal ends the process.
    return app.exec();
}
