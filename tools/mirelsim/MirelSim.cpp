/*
 * Emulates a frequency sensor on a pseudo-terminal. Plug opens a pty and lists it under a root
 * folder as a USB serial port, with folders, attribute files and links; Unplug removes that
 * listing. Receive cuts the incoming bytes into lines and Answer replies to "!@", "!B", "!C" and
 * "!A". Spoil can corrupt a count reply, Deliver holds replies back in their order when they are
 * late, and Send writes them, whole or in two halves. The crystal's frequency drifts by
 * hzPerSecond: Grow brings the drift up to now, so every setter and every count calls it first.
 */
#include "mirelsim/MirelSim.h"

#include "ptyline/PtyLine.h"

#include "platform/Clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// The clock each count is measured against: a count is gate_ times this over the crystal's
// frequency.
constexpr double kReferenceHz = 199065600.0;
// The sensor's timer clock, and its period before a timer count came.
constexpr double kTimerHz = 50000000.0;
constexpr double kDefaultPeriod = 0.25;
// A line longer than this without its line feed is noise and is dropped.
constexpr int kMaxLine = 512;
// The pause in Send between the two halves of a split reply.
constexpr int kSplitGapMs = 20;

// The emulator's time: the program's clock when its timers follow it (a test on a fixed
// clock), else the real time the emulator's own timers run on.
int64_t NowMs() {
    if (Clock::TimersFollowClock()) return TickMs();
    // Started on the first call that uses real time, so real time counts from that call.
    static QElapsedTimer real;
    if (!real.isValid()) real.start();
    return real.elapsed();
}

// One digit of a count changed, which and to what by the seed; a leading digit never
// becomes 0. A count that does not start with a digit is left alone.
QString FlipDigit(const QString& count, uint32_t seed) {
    if (count.isEmpty() || !count.at(0).isDigit()) return count;
    // The seed is scrambled once: its low bits pick the position and the bits above them pick the
    // new digit.
    const uint32_t h = seed * 2654435761u;
    const int at = static_cast<int>(h % static_cast<uint32_t>(count.size()));
    const int old = count.at(at).digitValue();
    const int lowest = at == 0 ? 1 : 0;
    const int choices = 10 - lowest - 1;
    // The digit is drawn from the choices that are left once the old digit is skipped. For "123"
    // at position 0: lowest is 1 and there are 8 choices, so the draw is 1..8; the increment on
    // the next line turns that into 2..9, which is never 0 and never the old 1.
    int digit = lowest + static_cast<int>((h >> 8) % static_cast<uint32_t>(choices));
    if (digit >= old) ++digit;
    QString changed = count;
    changed[at] = QChar(u'0' + digit);
    return changed;
}

// Replaces the file's content with the value and a line feed. Returns false if the file cannot be
// opened or if nothing was written.
bool WriteAttribute(const QString& path, const QString& value) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(value.toLatin1() + '\n') > 0;
}

}  // namespace

MirelSim::MirelSim(const QString& serial, QObject* parent) : QObject(parent), serial_(serial) {}

MirelSim::~MirelSim() { Unplug(); }

bool MirelSim::Plugged() const { return pty_ && pty_->IsOpen(); }

QString MirelSim::PtyDevice() const { return Plugged() ? pty_->Device() : QString(); }

QString MirelSim::UsbFolder() const {
    return QDir(root_).filePath(QStringLiteral("sys/devices/mirelsim/usb-") + tty_);
}

// Returns true at once if already plugged. Any failure goes through Unplug, which closes the pty
// and removes whatever part of the listing was made.
bool MirelSim::Plug(const QString& root) {
    if (Plugged()) return true;
    root_ = root;
    pty_ = new PtyLine(this);
    const QString device = pty_->Open();
    if (device.isEmpty()) {
        Unplug();
        return false;
    }
    connect(pty_, &PtyLine::Received, this, &MirelSim::Receive);

    const QDir top(root);
    const QString classTty = top.filePath(QStringLiteral("sys/class/tty"));
    // Takes the first ttyUSB number with no entry under sys/class/tty, so emulators that share a
    // root get ttyUSB0, ttyUSB1, and so on.
    int n = 0;
    while (QFileInfo::exists(classTty + QStringLiteral("/ttyUSB") + QString::number(n))) ++n;
    tty_ = QStringLiteral("ttyUSB") + QString::number(n);

    const QString usb = UsbFolder();
    const QString port = usb + u'/' + serial_ + QStringLiteral(":1.0/") + tty_;
    const QString listed = classTty + u'/' + tty_;
    const QString node = top.filePath(QStringLiteral("dev/") + tty_);
    // Builds usb-<tty>/<serial>:1.0/<tty>, a class entry whose device link points to it, and
    // dev/<tty> as a link to the pty. The chain stops at the first step that fails.
    const bool ok = QDir().mkpath(port) && QDir().mkpath(listed) && QDir().mkpath(top.filePath(QStringLiteral("dev"))) &&
                    WriteAttribute(usb + QStringLiteral("/idVendor"), QStringLiteral("10c4")) &&
                    WriteAttribute(usb + QStringLiteral("/idProduct"), productId.toLower()) &&
                    WriteAttribute(usb + QStringLiteral("/serial"), serial_) &&
                    WriteAttribute(usb + QStringLiteral("/product"), QStringLiteral("Mirel")) &&
                    QFile::link(port, listed + QStringLiteral("/device")) && QFile::link(device, node);
    if (!ok) {
        Unplug();
        return false;
    }
    // Drops any partial line left over from an earlier plug.
    pending_.clear();
    return true;
}

void MirelSim::RemoveListing() {
    if (tty_.isEmpty() || root_.isEmpty()) return;
    const QDir top(root_);
    QDir(top.filePath(QStringLiteral("sys/class/tty/") + tty_)).removeRecursively();
    QFile::remove(top.filePath(QStringLiteral("dev/") + tty_));
    QDir(UsbFolder()).removeRecursively();
}

void MirelSim::Unplug() {
    // The listing is removed before tty_ is cleared, because RemoveListing finds its paths through
    // tty_.
    RemoveListing();
    tty_.clear();
    if (pty_) {
        pty_->Close();
        pty_->deleteLater();
        pty_ = nullptr;
    }
}

// Lowers the frequency by the drift since the last call. For example, hzPerSecond 2 over 1500 ms
// takes off 3 Hz. The first call only records the time. If time ran back, only the mark moves.
void MirelSim::Grow() {
    const int64_t now = NowMs();
    if (crystalAtMs_ >= 0 && now > crystalAtMs_) frequency -= hzPerSecond * (now - crystalAtMs_) * 0.001;
    crystalAtMs_ = now;
}

void MirelSim::Age(double hz) {
    Grow();
    frequency -= hz;
}

void MirelSim::SetDeposit(double hzPerSecondFromNow) {
    Grow();
    hzPerSecond = hzPerSecondFromNow;
}

void MirelSim::SetFrequency(double hz) {
    Grow();
    frequency = hz;
}

// The timer count in timer clock ticks; 12500000 gives 0.25 s.
double MirelSim::Period() const { return timer_ > 0 ? timer_ / kTimerHz : kDefaultPeriod; }

// Counts per timer period. With the gate opened at 1000 ms, a 250 ms period and now 1600 ms,
// floor(600/250) is 2, so end is 1500. Requests inside one period get the same text. A new period
// recomputes the count, and the digit flip, while flipGates_ lasts, is spent once per period.
QString MirelSim::PeriodCount() {
    Grow();
    const int64_t now = NowMs();
    const double periodMs = Period() * 1000.0;
    if (gateFromMs_ < 0 || now < gateFromMs_) gateFromMs_ = now;
    const int64_t end = gateFromMs_ + static_cast<int64_t>(std::floor((now - gateFromMs_) / periodMs) * periodMs);
    if (end != gateEndMs_ || gateCount_.isEmpty()) {
        // The frequency the crystal had when the period ended.
        const double hz = frequency + hzPerSecond * (now - end) * 0.001;
        gateCount_ = hz > 0.0 ? QString::number(std::llround(gate_ * kReferenceHz / hz)) : QStringLiteral("-1");
        if (flipGates_ > 0 && hz > 0.0) {
            --flipGates_;
            gateCount_ = FlipDigit(gateCount_, flipGatesSeed_);
            ++flipped_;
        }
        gateEndMs_ = end;
    }
    return gateCount_;
}

// Checked in this order: a fixed countText, no crystal (-1), no gate (-2), a count per period, and
// last a fresh count on each request.
QString MirelSim::Count() {
    if (!countText.isEmpty()) return countText;
    if (!crystal) return QStringLiteral("-1");
    if (gate_ <= 0) return QStringLiteral("-2");
    if (!perRequest) return PeriodCount();
    Grow();
    if (frequency <= 0.0) return QStringLiteral("-1");
    return QString::number(std::llround(gate_ * kReferenceHz / frequency));
}

// Only the first two characters are uppercased. The value is echoed exactly as it was sent. An
// unknown command gives an empty reply, so nothing is sent.
QString MirelSim::Answer(const QString& command) {
    const QString head = command.left(2).toUpper();
    const QString value = command.mid(2);
    if (head == u"!@") return QStringLiteral("!@") + revision;
    if (head == u"!B") {
        gate_ = value.trimmed().toInt();
        return QStringLiteral("!B") + value;
    }
    if (head == u"!C") {
        timer_ = value.trimmed().toInt();
        // The gate starts anew with the new timing, its first period counted at once.
        gateFromMs_ = NowMs();
        gateCount_.clear();
        return QStringLiteral("!C") + value;
    }
    if (head == u"!A") {
        const QString count = Count();
        // Aging comes after the count is taken, so it shows only in the next reading.
        frequency -= agingPerReading;
        return QStringLiteral("!A") + count;
    }
    return {};
}

// Lines end at a line feed, with any carriage return stripped. A remainder longer than kMaxLine
// that has no line feed is dropped. omitEcho_ cuts the two-character head off that many replies.
void MirelSim::Receive(const QByteArray& bytes) {
    pending_ += bytes;
    for (qsizetype lf = pending_.indexOf('\n'); lf >= 0; lf = pending_.indexOf('\n')) {
        QByteArray line = pending_.left(lf);
        pending_.remove(0, lf + 1);
        if (line.endsWith('\r')) line.chop(1);
        const QString command = QString::fromLatin1(line);
        lineRate_ = pty_ ? pty_->LineRate() : 0;
        commands_ << command;
        emit CommandReceived(command);
        QString reply = Answer(command);
        if (reply.isEmpty()) continue;
        if (reply.startsWith(QStringLiteral("!A"))) reply = Spoil(reply);
        if (omitEcho_ > 0) {
            --omitEcho_;
            reply = reply.mid(2);
        }
        Deliver(reply.toLatin1() + "\r\n");
    }
    if (pending_.size() > kMaxLine) pending_.clear();
}

void MirelSim::SilenceFor(int ms) { silentUntilMs_ = NowMs() + ms; }

// flip_ works only once. When the flip leaves the count unchanged, because it does not start with
// a digit, the reply falls through to spoil_. Spoiled replies cycle as cut short, then noise, then
// a letter in the count.
QString MirelSim::Spoil(const QString& reply) {
    if (flip_) {
        flip_ = false;
        const QString count = reply.mid(2);
        const QString changed = FlipDigit(count, flipSeed_);
        if (changed != count) {
            ++flipped_;
            return reply.left(2) + changed;
        }
    }
    if (spoil_ <= 0) return reply;
    --spoil_;
    ++spoiled_;
    switch (spoiled_ % 3) {
    case 0: return reply.left(4) + QStringLiteral("x") + reply.mid(5);  // a letter in the count
    case 1: return reply.left(reply.size() / 2);                          // cut short
    default: return QStringLiteral("#%&!A*");                               // noise
    }
}

// A reply goes out at once only when it is not late and no late reply is still waiting. Otherwise
// due is max(now + lateMs, lastDueMs_). For example, lateMs 100 at 0 ms gives due 100; a prompt
// reply asked for at 50 ms then also waits until 100. The QPointer drops the send if the emulator
// is gone by then.
void MirelSim::Deliver(const QByteArray& line) {
    const int copies = repeatReplies ? 2 : 1;
    const int64_t now = NowMs();
    // A sensor answers in the order it was asked: no reply overtakes a late one.
    if (lateMs <= 0 && now >= lastDueMs_) {
        for (int i = 0; i < copies; ++i) Send(line);
        return;
    }
    const int64_t due = std::max(now + std::max(lateMs, 0), lastDueMs_);
    lastDueMs_ = due;
    const auto send = [guard = QPointer<MirelSim>(this), line, copies] {
        if (!guard) return;
        for (int i = 0; i < copies; ++i) guard->Send(line);
    };
    if (Clock::TimersFollowClock()) Clock::Schedule(due, send);
    else QTimer::singleShot(static_cast<int>(due - now), this, send);
}

// Dropped while the emulator is silent, unplugged, or inside SilenceFor's window. sent_ counts
// each copy that is written. A split reply writes half at once and the rest after kSplitGapMs on a
// QTimer, but only if the emulator is still plugged.
void MirelSim::Send(const QByteArray& line) {
    if (silent || !Plugged()) return;
    if (silentUntilMs_ >= 0 && NowMs() < silentUntilMs_) return;
    ++sent_;
    if (!splitReplies || line.size() < 2) {
        pty_->Write(line);
        return;
    }
    const qsizetype half = line.size() / 2;
    pty_->Write(line.left(half));
    QTimer::singleShot(kSplitGapMs, this, [this, rest = line.mid(half)] {
        if (Plugged()) pty_->Write(rest);
    });
}
