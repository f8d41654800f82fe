#pragma once
// An emulated Mirel USB quartz sensor on a pseudo-terminal. Plugging it in lists it, as
// the kernel lists a USB serial device, under a file-system root that stands for "/":
//   <root>/sys/devices/mirelsim/<serial>/{idVendor,idProduct,serial,product}
//   <root>/sys/devices/mirelsim/<serial>/<serial>:1.0/ttyUSBn
//   <root>/sys/class/tty/ttyUSBn/device -> that tty folder
//   <root>/dev/ttyUSBn -> the pseudo-terminal
// so the station's USB bridge, pointed at that root, finds and opens it.
//
// It answers the sensor's lines, each ending CR LF:
//   "!@"      -> "!@" revision
//   "!B"gate  -> "!B"gate   (gate: crystal cycles counted per reading)
//   "!C"timer -> "!C"timer
//   "!A"flag  -> "!A"count  count = gate x 199,065,600 / frequency, rounded; -1 without a
//                           crystal, -2 before a gate count was set
// Anything else goes unanswered.
//
// As the sensor does, it counts over a gate: the count is renewed once per measuring period
// (the timer count of "!C" over its 50 MHz clock; 0.25 s before one came), from the
// crystal's frequency at the period's end, and every request within the period gets the
// same count. A sensor without a gate (perRequest) counts anew at every request.
//
// The crystal can be aged: a test sets its frequency, lowers it by hand, lets it fall at a
// steady pace on the program's clock (a deposit), or lets each reading lower it. Faults: silence (for good, or for a while), replies without their
// echo, replies split in two pieces sent 20 ms apart, replies sent late, replies sent
// twice, spoiled reading replies, a reading count with one digit changed, a crystal that
// failed, and unplugging (the listing goes and the line hangs up). Every delay runs on the
// program's clock, so a test on a fixed clock sees them at the same moments every time.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

class PtyLine;

class MirelSim : public QObject {
    Q_OBJECT
public:
    explicit MirelSim(const QString& serial = QStringLiteral("MS0001"), QObject* parent = nullptr);
    ~MirelSim() override;

    QString Serial() const { return serial_; }

    // ---- plugging ----
    // Opens a pseudo-terminal and lists it under root as the next free ttyUSBn; false when
    // no pseudo-terminal can be had or the listing cannot be written. Plugging a plugged
    // sensor does nothing.
    bool Plug(const QString& root);
    // Removes the listing and hangs the line up.
    void Unplug();
    bool Plugged() const;
    // "ttyUSB0", and the pseudo-terminal behind it; empty when unplugged.
    QString TtyName() const { return tty_; }
    QString PtyDevice() const;
    // The baud rate the station set on its end at the last command (0 when unknown).
    int32_t LineRate() const { return lineRate_; }

    // ---- the sensor ----
    QString revision = QStringLiteral("1.05");
    QString productId = QStringLiteral("82CB");
    // The crystal's frequency (Hz), and what each reading takes off it. While the crystal
    // falls at a pace (hzPerSecond), set it through SetFrequency, which notes the moment.
    double frequency = 6000000.0;
    double agingPerReading = 0.0;
    void Age(double hz);
    void SetFrequency(double hz);
    // Hz the crystal loses per second of the program's clock: a steady deposit. A pace that
    // changes goes through SetDeposit, so the crystal falls at the old one until then.
    double hzPerSecond = 0.0;
    void SetDeposit(double hzPerSecondFromNow);
    // Counts anew at every request instead of once per measuring period.
    bool perRequest = false;
    // Without a crystal the count is -1.
    bool crystal = true;
    // When not empty, sent as the count of every reading in place of the crystal's.
    QString countText;
    // The count the sensor would answer now.
    QString Count();
    // The measuring period (s) its timer count sets.
    double Period() const;

    // ---- faults ----
    bool silent = false;
    // The next n replies lose their two-character echo.
    void OmitEchoNextReplies(int n) { omitEcho_ = n; }
    // Each reply goes out in two pieces, the second 20 ms after the first.
    bool splitReplies = false;
    // Each reply goes out this long after its command came (0: at once).
    int lateMs = 0;
    // Each reply goes out twice.
    bool repeatReplies = false;
    // Answers nothing for the next ms (of the program's clock).
    void SilenceFor(int ms);
    // The next n reading replies come spoiled: by turns a count with a letter in it, a line
    // cut short and a line of noise.
    void SpoilNextReadings(int n) { spoil_ = n; }
    // The next reading's count comes with one digit changed (which digit, and to what, by
    // the seed), still a number.
    void FlipNextCount(uint32_t seed) {
        flip_ = true;
        flipSeed_ = seed;
    }
    // The counts of the next n measuring periods come with the same digit changed the same
    // way (the seed's): a count wrong for whole periods, every request in them alike.
    void FlipNextGates(int n, uint32_t seed) {
        flipGates_ = n;
        flipGatesSeed_ = seed;
    }
    // Reply lines put on the line so far (each copy of a repeated one counts).
    int RepliesSent() const { return sent_; }
    // Replies spoiled and counts flipped so far.
    int Spoiled() const { return spoiled_; }
    int Flipped() const { return flipped_; }

    // ---- what it heard ----
    // Every command line, oldest first ("!A1", "!B1250000"...).
    const QStringList& Commands() const { return commands_; }
    void ClearCommands() { commands_.clear(); }
    int32_t GateCount() const { return gate_; }
    int32_t TimerCount() const { return timer_; }

    // The reply line (without CR LF) to one command line; empty when it goes unanswered.
    // Readings age the crystal.
    QString Answer(const QString& command);

signals:
    void CommandReceived(const QString& command);

private:
    void Receive(const QByteArray& bytes);
    // A reply on its way: late, twice, as the faults say.
    void Deliver(const QByteArray& line);
    void Send(const QByteArray& line);
    // The reading reply as the faults spoil it.
    QString Spoil(const QString& reply);
    QString UsbFolder() const;
    void RemoveListing();

    QString serial_;
    PtyLine* pty_ = nullptr;
    QString root_;
    QString tty_;
    QByteArray pending_;
    QStringList commands_;
    int32_t gate_ = 0;
    int32_t timer_ = 0;
    int32_t lineRate_ = 0;
    int omitEcho_ = 0;
    int64_t silentUntilMs_ = -1;
    int spoil_ = 0;
    int spoiled_ = 0;
    bool flip_ = false;
    uint32_t flipSeed_ = 0;
    int flipped_ = 0;
    int sent_ = 0;
    // When the last late reply goes out.
    int64_t lastDueMs_ = -1;
    // The crystal's frequency holds at this moment (ms of the emulator's clock, -1 unset).
    int64_t crystalAtMs_ = -1;
    // The gate: when its periods started, and the count of the period that ended last.
    int64_t gateFromMs_ = -1;
    int64_t gateEndMs_ = -1;
    QString gateCount_;
    int flipGates_ = 0;
    uint32_t flipGatesSeed_ = 0;
    // Brings the crystal's frequency up to now.
    void Grow();
    // The count of the period that ended last, counted when it ended.
    QString PeriodCount();
};
