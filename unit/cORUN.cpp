/*
 * Builds the link and reads and sets the unit's model. The port's data and errors go to the reply
 * parser. Four timers drive the port's reopening, the reply time-out, the re-ask of an overdue
 * reply and the schedule's pump. The model's arrays start at their idle values. The accessors
 * check their index: one out of range reads as 0 or false and sets nothing.
 */
#include "unit/cORUN.h"

#include "platform/Clock.h"
#include "platform/LastStop.h"
#include "platform/SPort.h"
#include "platform/ccrpTimer.h"

cORUN::cORUN(QObject* parent) : QObject(parent) {
    Port_ = new SPort(this);
    connect(Port_, &SPort::RxData, this, &cORUN::Port_RxData);
    connect(Port_, &SPort::CommError, this, &cORUN::Port_CommError);
    ReopenTimer_ = new ccrpTimer(this);
    ReopenTimer_->setObjectName(QStringLiteral("PortReopenTimer"));
    ReopenTimer_->setInterval(OrunTiming::ReconnectPaceMs);
    connect(ReopenTimer_, &ccrpTimer::Timer, this, &cORUN::ReopenPort);

    ORUNTimer_ = new ccrpTimer(this);
    ORUNTimer_->setObjectName(QStringLiteral("ORUNTimer"));
    ORUNTimer_->setInterval(OrunTiming::FirstReplyMs);
    // Every command starts it and every reply stops it, several times per poll.
    ORUNTimer_->setRestartsOften(true);
    connect(ORUNTimer_, &ccrpTimer::Timer, this, &cORUN::ReplyTimeOut);
    // Started only once a reply is late, so a sound link keeps no timer running for it.
    AskTimer_ = new ccrpTimer(this);
    AskTimer_->setObjectName(QStringLiteral("AskAgainTimer"));
    connect(AskTimer_, &ccrpTimer::Timer, this, [this] {
        AskTimer_->setEnabled(false);
        // A wake-up after the reply already came finds no reply awaited and does nothing.
        if (CommStatus_ == 1) CheckOverdue();
    });
    PeriodSettle_.fill(0);
    PeriodGiven_.fill(false);
    // -1 marks a period field as not known.
    PeriodTaken_.fill(-1);
    PeriodBefore_.fill(-1);
    Requested_.fill(0.0);
    RestartClimb_.fill(false);
    // The highest count marks a stop item that never went first.
    FirstRound_.fill(UINT64_MAX);
    // Started only while something waits for its share with nothing on the wire.
    DueTimer_ = new ccrpTimer(this);
    DueTimer_->setObjectName(QStringLiteral("LinkDueTimer"));
    DueTimer_->setInterval(250);
    connect(DueTimer_, &ccrpTimer::Timer, this, [this] {
        DueTimer_->setEnabled(false);
        Pump();
    });

    // Bit 0 set marks a channel inactive until the unit's channel reply clears it, so ChanActive
    // is false for every channel at first.
    ChanErrorWord_.fill(1);
    ChanUpdate_.fill(10);
    PMTVoltsSent_.fill(-1);
    // Each channel's missing-reading clock starts now, so no channel is in error before
    // MissingReadingSeconds have passed.
    LastReadingTime_.fill(SteadySeconds());
    SensorMap_.fill(1);
    CalPackets_.fill(10);
    FilterStatus_.fill(1);
    GasCal_(0) = 1.0;
    GasCal_(1) = 0.0;
    PowerCode_.fill(OutputCode::ZeroVolts);
    HeldCode_.fill(OutputCode::ZeroVolts);
    HeldKnown_.fill(false);
    SentCode_.fill(OutputCode::ZeroVolts);
    MayHold_.fill(0.0);
    QuestionAskedAt_.fill(-1);
    // The unit's last stop is given its frames before any command has gone.
    KeepLastStop(true);
}

cORUN::~cORUN() {
    // A link released goes on stopping nothing: the shutdown has stopped the unit.
    if (LastStopFd_ >= 0 && LastStop::Link() == LastStopFd_) LastStop::SetLink(-1);
    Enabled_ = false;
    ORUNTimer_->setEnabled(false);
    // A failure to reset the settings is ignored, so that Close still runs.
    try {
        Port_->SetSettings(QStringLiteral("9600,N,8,1"));
    } catch (const std::exception&) {
    }
    Port_->Close();
}

void cORUN::setEnabled(bool value) {
    Enabled_ = value;
    // Enabling clears the last reply text, so nothing from before is shown again.
    if (value) Response_.clear();
}

bool cORUN::ChanActive(int ch) const { return (ChanErrorWord_(ch) & 1) == 0; }

int32_t cORUN::ChanError(int ch) const {
    if (!PerChannel<int32_t>::inRange(ch)) return 0;
    return ChanErrorWord_(ch);
}

uint32_t cORUN::ReadingsTaken(int ch) const { return PerChannel<uint32_t>::inRange(ch) ? ReadingCount_(ch) : 0; }

// Reading field 1 in units of 2 ms: a field of 500 gives 1.0 s.
double cORUN::ChanPeriod(int ch) const { return Reading_(ch)(1) * 2.0 / 1000.0; }

int32_t cORUN::ChanCounts(int ch, int Rdg) const {
    if (Rdg < 0 || Rdg > 5) return 0;
    return Reading_(ch)(Rdg);
}

bool cORUN::Relay(int n) const {
    if (n < 0 || n > 11) return false;
    return (RelayReg_ & (1 << n)) != 0;
}

void cORUN::setRelay(int n, bool on) {
    if (n < 0 || n > 11) return;
    // Bit n of the 16-bit word, relays 0 to 11, so the cast loses no relay.
    if (on) RelayReg_ = static_cast<int16_t>(RelayReg_ | (1 << n));
    else RelayReg_ = static_cast<int16_t>(RelayReg_ & ~(1 << n));
}

bool cORUN::InputState(int n) const {
    if (n < 0 || n > 11) return false;
    return (InputReg_ & (1 << n)) != 0;
}

int32_t cORUN::Filter(int n) const {
    // Filters count from 1: 0 and below read as 0 and are never set.
    if (n <= 0) return 0;
    return Filter_(n);
}

void cORUN::setFilter(int n, int32_t value) {
    if (n <= 0) return;
    Filter_(n) = value;
}

double cORUN::GasCal(int s) const {
    if (s >= 2) return 0.0;
    return GasCal_(s);
}

void cORUN::setGasCal(int s, double value) {
    // Only a positive factor is taken, and only for sensors 0 and 1. Any other call leaves the
    // factor as it was.
    if (s >= 2 || value <= 0.0) return;
    GasCal_(s) = value;
}

void cORUN::setMaxLeakage(int s, double value) {
    // A value outside 0 to 10 is dropped and the old one kept.
    if (value < 0.0 || value > 10.0) return;
    MaxLeakage_(s) = value;
}

void cORUN::SensorParams(double LeakOffset, double LeakGain, double PowerGain) {
    LeakOffset_ = LeakOffset;
    LeakGain_ = LeakGain;
    PowerGain_ = PowerGain;
}

int16_t cORUN::ORUNSensorOn(int s) const {
    if (s < 0 || s > 31) return 0;
    return (SensorStatus_ & (1 << s)) != 0 ? 1 : 0;
}
