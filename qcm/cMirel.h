#pragma once
// The driver of the Mirel USB quartz sensors: it finds the sensors behind the USB bridge,
// keeps up to 32 of them open, sends them the measurement timing, polls each for its
// count and turns the count into frequency, crystal life, thickness and rate. The quartz
// facade owns the one instance.
//
// Sensor lines, each ending CR LF both ways: "!@" revision, "!B"gate, "!C"timer and
// "!A"flag reading; the sensor echoes the command's first two characters and its value.
#include "platform/BoundedArray.h"
#include "qcm/QuartzTrend.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <deque>

class ccrpTimer;

// One sensor reading: 0 rate (A/s), 1 thickness (kA), 2 frequency (Hz; -1 when out of
// range), 3 crystal life (%).
using MirelReadingArray = BoundedArray<double, 0, 3>;
// The serials found, by slot - 1.
using MirelSerials = BoundedArray<QString, 0, 31>;

// Results of the driver's operations.
namespace MirelStatus {
constexpr int32_t Success = 0;
constexpr int32_t Busy = 1;              // an exchange is waiting for its reply
constexpr int32_t NoReply = 2;           // no whole reply within 0.1 s, or the write failed
constexpr int32_t NoCrystal = 3;         // the sensor answered the count -1
constexpr int32_t NotMeasuring = 4;      // the sensor answered the count -2
constexpr int32_t BadValue = 5;          // an argument out of range, or a zero material value
constexpr int32_t NoReadingEcho = 6;     // a reading reply without "!A"
constexpr int32_t NotConnected = 7;      // the serial number is not connected
constexpr int32_t FrequencyOutside = 8;  // frequency outside minimum..maximum
constexpr int32_t NoEcho = 9;            // a revision or period reply without its echo
constexpr int32_t BadCount = 153;        // any other count of 0 or below, or no count at all
constexpr int32_t Implausible = 154;     // a count no deposit could give since the last reading
constexpr int32_t Repeated = 155;        // the count of a measuring period already read
}  // namespace MirelStatus

class cMirel : public QObject {
    Q_OBJECT
public:
    explicit cMirel(QObject* parent = nullptr);
    ~cMirel() override;

    // Opens every sensor behind the bridge (product id "82CB"), at most 32. A sensor
    // keeps the slot that holds its serial; a new one takes a free slot. Each found
    // serial is put at SNs(slot - 1) and the slot's period is sent to it. Returns the
    // number found.
    int32_t FindMirels(MirelSerials& SNs);
    // The sensor's revision text ("!@").
    int32_t Revision(const QString& SN, QString& Rev);
    // GetReading's four values as a list of numbers.
    QVariant GetReadingVariant(const QString& SN);
    // One reading ("!A") turned into rate, thickness, frequency and crystal life; Repeated
    // (nothing read) for the count of a measuring period already read.
    int32_t GetReading(const QString& SN, MirelReadingArray& Reading);
    // Measurement period 0.1..2 s: sends the gate count ("!B") and the timer count ("!C").
    int32_t Period(const QString& SN, double period);
    // Density 0.4..99.99, Z-factor 0.1..9.99, tooling 0..999 %; a zeroed sensor keeps its
    // thickness origin.
    int32_t Material(const QString& SN, double density, double zFactor, double tooling);
    // Frequency limits, each 1,000,000..30,000,000 Hz with minimum <= initial <= maximum.
    int32_t InitFreq(double maximum, double minimum, double initial);
    int32_t Zero(const QString& SN);
    int32_t ZeroAll();
    // Polls every open sensor at this interval (ms); 0 stops the polling. Returns 0.
    int32_t SetReadingTimer(int32_t interval);
    int32_t ReadingTimer() const { return ReadingInterval_; }
    void setReadingTimer(int32_t interval) { SetReadingTimer(interval); }
    // The seconds of measurement the rate of the sensor's last reading newly covers: the
    // whole measuring periods since the reading it was taken from when that reading formed a
    // rate; 0 when it formed none (the first after a start, a gap or a failed reading).
    double RateSpan(const QString& SN);

signals:
    // A poll's reading of one sensor (status 0, or 8 with the frequency -1): only the
    // answer to its own request that came within the request's wait.
    void MirelReading(const QString& SN, MirelReadingArray& Reading);

private:
    struct Slot {
        QString serial;
        int32_t handle = 0;
        double density = 1.0;
        double zFactor = 1.0;
        double tooling = 100.0;
        double period = 0.25;
        int32_t timerCount = 0;
        int32_t gateCount = 0;
        double frequency = 0.0;
        double previousThickness = 0.0;
        double zeroFrequency = 0.0;
        double zeroOffset = 0.0;
        // Thickness (A) grown on the crystals before the present one: a crystal changed
        // mid-deposit takes over where the thickness stood.
        double carried = 0.0;
        // The thickness origin before the last crystal change, while it may prove wrong.
        struct Origin {
            double zeroFrequency = 0.0, zeroOffset = 0.0, carried = 0.0;
        } oldOrigin;
        // The sensor counts over a gate: its count renews once per measuring period and
        // repeats between. The count of the last period read, and the moment (the
        // millisecond clock) that period ended, kept in step with the sensor's own clock
        // by each renewal seen; -1 before the first.
        double lastCount = -1.0;
        double periodEndMs = -1.0;
        // The count taken as that period's reading (-1 none yet).
        double takenCount = -1.0;
        // When the last answered reading request went (-1 none).
        int64_t seenMs = -1;
        // The reading the next rate is taken from (the end of its period, -1 none, and its
        // frequency), the last good reading's period end, and the last rate.
        double rateFromMs = -1.0;
        double rateFromFrequency = 0.0;
        double lastGoodMs = -1.0;
        double rate = 0.0;
        double rateSpan = 0.0;
        // The sensor went away (its line failed): the slot keeps its serial and its
        // settings, and the poll opens the sensor again when it comes back.
        bool gone = false;
        // The course its frequencies keep.
        QuartzTrend trend;
        // The requests sent whose answers may still come, oldest first: the sensor answers
        // in the order it is asked, so each line answers the oldest one owed of its kind,
        // and one owed longer than any answer comes is taken as never answered.
        struct Owed {
            char kind;
            int64_t sentMs;
        };
        std::deque<Owed> owed;
        // The request the poll awaits, and when it went.
        bool asking = false;
        bool askingMarker = false;
        int64_t askedMs = 0;
        // A revision answer came that the order gives an older revision request.
        bool markerAnswered = false;
        // What came on the line and was not taken yet.
        QString received;
    };

    void CloseMirels();
    // A sensor whose line failed is closed, so that it can come back under its serial.
    void LoseSensor(int slot);
    // Opens again the sensors that went away and are back behind the bridge.
    void FindLostMirels();
    // The slot 1..32 that holds the serial; 0 when none (not connected).
    int MirelIndex(const QString& SN);
    // One exchange with the sensor, waiting for its answer: the command out, the reply
    // line back (blanks around it removed; empty when the status is not 0). Lines that
    // answer older requests are dropped.
    QString CommMirel(const QString& SN, const QString& command);
    // The same on the slot's line.
    enum class Outcome { Answered, NoAnswer, Gone };
    Outcome Exchange(int slot, const QString& command, QString& reply);
    void MirelTimer_Timer();
    // The poll's requests do not wait: each goes out at a poll and its answer is taken when
    // it comes, within the request's wait, or never.
    void Ask(int slot);
    void ReplyTimer_Timer();
    // Takes the answer of the slot's request out if it came; lapses the request when its
    // wait is over.
    void Collect(int slot);
    // Reads what came on the slot's line; false when the line is gone.
    bool Receive(int slot);
    // Which request a line answers, by the order of the exchange: the newest one sent, an
    // older one (whose answer is dropped), or none owed.
    enum class Answers { Newest, Older, None };
    static Answers Attribute(Slot& s, const QString& line);
    // Forgets the requests owed longer than any answer comes: they went unanswered.
    static void Expire(Slot& s);
    // Reads what came and drops every line answering a request no longer awaited, before a
    // new request goes out (a write discards what waits unread); false when the line is gone.
    bool Drain(int slot);
    // Sends a request and notes it owed; the bridge's status.
    static int32_t Send(Slot& s, const QString& command);
    // The request out is given up: whatever answers it later is dropped.
    void Lapse(Slot& s);
    // The reply timer runs while a request of the poll waits.
    void FollowRequests();
    // The next reading starts the rate afresh: none spans a reading that failed.
    static void RateAfresh(Slot& s);
    // A line just opened to the slot's sensor.
    static void FreshLine(Slot& s);
    // The end of the measuring period whose count the request sent at askedMs got, and
    // whether that period was read before (a count repeated within a period).
    enum class PeriodRead {
        New,     // the count of a period not read before
        Repeat,  // the count of the period read last
        Again,   // another count of the period read last: one of them was spoiled
    };
    PeriodRead PeriodOf(Slot& s, double count, int64_t askedMs, double& endMs) const;
    // The reading in the reply line of the slot's sensor to the request sent at askedMs (the
    // millisecond clock), when the sensor measured (status as GetReading's).
    int32_t TakeReading(int slot, const QString& reply, int64_t askedMs, MirelReadingArray& Reading);
    // The thickness (A) of a crystal at frequency F with the slot's material.
    double Thickness(const Slot& s, double F) const;
    // The thickness from now on counts from the crystal's present state.
    static void ZeroSlot(Slot& s);

    BoundedArray<Slot, 0, 32> Slots_;
    double FreqMin_ = 5000000.0;
    double FreqInit_ = 6000000.0;
    double FreqMax_ = 6100000.0;
    int32_t Status_ = MirelStatus::Success;
    int32_t NumFound_ = 0;
    int32_t ReadingInterval_ = 0;
    QString CachedSerial_ = QStringLiteral("0");
    int CachedSlot_ = 0;
    int32_t ReadingFlag_ = 0;
    bool Exchanging_ = false;
    // When the poll last looked for sensors that went away (the millisecond clock).
    int64_t LookedForLostMs_ = -1;
    ccrpTimer* MirelTimer_ = nullptr;
    ccrpTimer* ReplyTimer_ = nullptr;
};
