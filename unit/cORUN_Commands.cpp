// The commands that change the unit, and the quantities computed from the unit's model.
// Every command goes through the one send path (setCommand).
#include "unit/cORUN.h"

#include "app/VBConv.h"
#include "platform/ccrpTimer.h"
#include "unit/ExitRule.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kRawStep = 1.953e-6;  // one raw step of a sensor value
QString Num(int32_t v) { return vb::CStr(static_cast<int>(v)); }
}  // namespace

void cORUN::SendString(const QString& sText) { setCommand(sText); }

void cORUN::SendGetVersion() {
    // What waited to be read or done is asked anew once the unit identified itself; what the
    // program holds of the unit stays, owed until acknowledged.
    Image_.UnaskAll();
    Image_.ClearOnce();
    ForgetQuestions(true);
    setEnabled(true);
    // The identification starts the exchange afresh: it does not wait behind a command
    // sent before the link was opened again (into a dropped connection, on the port given
    // up), whose reply will never come.
    if (CommStatus_ == 1) EndExchange(OrunExchange::Outcome::Abandoned);
    CommStatus_ = 0;
    setCommand(QStringLiteral("@"));
}

void cORUN::SendReadChannels() { setCommand(QStringLiteral("A")); }
void cORUN::SendReadSensors() { setCommand(QStringLiteral("D")); }
void cORUN::SendReadDigitalInputs() { setCommand(QStringLiteral("M")); }
void cORUN::SendCheckReading() { setCommand(QStringLiteral("F")); }
void cORUN::SendGetReading() { setCommand(QStringLiteral("G")); }

QString cORUN::PeriodCommand(int ch, int32_t ms) const {
    QString t = QLatin1Char('B') + Num(ch + 1) + QLatin1Char(',');
    if (Version_ < 200) return t + Num(ms / 2);
    return t + Num(ms / 3) + (GasCalEnabled_ ? QStringLiteral(",1") : QStringLiteral(",0"));
}

void cORUN::setChanUpdate(int ch, int32_t ms) {
    if (ms < 100 || ms > 2000) return;
    ChanUpdate_(ch) = ms;
    if (!ChanActive(ch) || Version_ == 0) return;
    // While the unit is judged the period waits (the schedule holds it back): its readings
    // are held against the periods it may hold.
    setCommand(PeriodCommand(ch, ms));
}

void cORUN::setPMTVolts(int ch, int32_t volts) {
    if (volts < 0 || volts > 1250) return;
    PMTVolts_(ch) = volts;
    // A channel under detector calibration keeps its PMT off while its points are
    // measured, whoever asks (a run's start, the channel states read again after the link
    // came back); the calibration's end gives it the volts held here.
    if (!ChanActive(ch) || ch == CalChan_) return;
    setCommand(QLatin1Char('H') + Num(ch + 1) + QLatin1Char(',') + Num(volts));
    PMTVoltsSent_(ch) = volts;
}

void cORUN::setPMTCal(int ch, int32_t value) {
    // Values at or below the threshold are volts, not calibration values: not sent here.
    if (value <= OutputCode::PmtCalThreshold || !ChanActive(ch)) return;
    setCommand(QLatin1Char('H') + Num(ch + 1) + QLatin1Char(',') + Num(value));
    setCommand(QLatin1Char('I') + Num(ch + 1));
}

void cORUN::setEmissionOn(int s, int32_t value) {
    if (value > 0 && !ExitRule::Allows(ExitRule::Act::Emission, Terminating())) return;
    if (s != 1 || GasCalEnabled_) {
        EmissionOn_(s) = value;
        if (value > 0) setEmissionSetPt(s, EmissionSetPt_(s));
        setCommand(QLatin1Char('S') + Num(s + 1) + QLatin1Char(';') + Num(value));
    } else {
        // The first gas sensor runs only while gas calibration is on.
        EmissionOn_(1) = 0;
        setCommand(QStringLiteral("S2;0"));
    }
}

void cORUN::setEmissionSetPt(int s, double value) {
    if (value < 2.0 || value > 10.0) return;
    EmissionSetPt_(s) = value;
    SendSetPoints();
}

void cORUN::SendSetPoints() {
    QString t = QStringLiteral("V");
    for (int i = 0; i <= 3; ++i) {
        if (i > 0) t += QLatin1Char(',');
        t += vb::CStr(EmissionSetPt_(i) * 100.0);
    }
    setCommand(t);
}

double cORUN::EmissionCurrent(int s) const {
    const auto& raw = SensorRaw_(s);
    if (Version_ >= 200) {
        if (EmissionOn_(s) < 1) return 0.0;
        return (raw(0) * kRawStep) / 0.1 - (raw(1) * kRawStep) / 0.1;
    }
    return (raw(0) - LeakOffset_) * LeakGain_ - LeakageCurrent(s);
}

double cORUN::LeakageCurrent(int s) const {
    const auto& raw = SensorRaw_(s);
    if (Version_ >= 200) {
        if (EmissionOn_(s) < 1) return 0.0;
        return (raw(1) * kRawStep) / 0.1;
    }
    return (raw(1) - LeakOffset_) * LeakGain_;
}

double cORUN::SensorPower(int s) const {
    if (EmissionOn_(s) > 0) return SensorRaw_(s)(2) * kRawStep * 7.0;
    return 0.0;
}

double cORUN::FilamentCurrent(int s) const {
    if (EmissionOn_(s) < 1) return 0.0;
    return (1.25 - SensorRaw_(s)(3) * kRawStep) * 18.0;
}

double cORUN::BiasVoltage(int s) const {
    if (EmissionOn_(s) < 1) return 0.0;
    return SensorRaw_(s)(4) * kRawStep * 220.0;
}

void cORUN::SendRelays() {
    QString t = QStringLiteral("N");
    for (int n = 0; n <= 11; ++n) {
        if (n > 0) t += QLatin1Char(',');
        t += Relay(n) ? QLatin1Char('1') : QLatin1Char('0');
    }
    setCommand(t);
    // The relays the exit would leave follow the word the unit is given.
    KeepLastStop(true);
}

void cORUN::SendFilter(int n) {
    if (Filter(n) <= 0) return;
    setCommand(QLatin1Char('O') + Num(n) + QLatin1Char(',') + Num(Filter(n)));
    FilterStatus_(n) = 0;
}

void cORUN::setHandCtrlOutput(int o) {
    if (o != -1 && !ExitRule::Allows(ExitRule::Act::HandControl, Terminating())) return;
    HandCtrlOutput_ = o;
    if (o == -1) {
        setCommand(QStringLiteral("U0,") + Num(OutputCode::ZeroVolts));
    } else if (o >= 0 && o <= 7) {
        const int32_t code = FullScale_(o) == OutputCode::OneToFive
                                 ? OutputCode::HandCtrlOneToFive
                                 : OutputCode::ZeroVolts + vb::CLng(FullScale_(o) * OutputCode::HandCtrlSpan) / 10;
        setCommand(QLatin1Char('U') + Num(o + 1) + QLatin1Char(',') + Num(code));
    }
}

void cORUN::setFullScale(int o, double volts) {
    if (o < 0 || o > 7) return;
    FullScale_(o) = volts;
    if (o == HandCtrlOutput_) setHandCtrlOutput(o);
}

void cORUN::setMaxPower(int o, double percent) {
    if (o < 0 || o > 7) return;
    MaxPower_(o) = percent;
}

int32_t cORUN::PowerCode(int o, double p) const {
    // No power lies outside 0..100 %: whatever asks for one, the unit is never driven past
    // its range's ends (below 0 V on a positive scale, above it on a negative one).
    p = p > 0.0 ? std::min(p, 100.0) : 0.0;
    // In the "1-5" V mode 0 % is 1 V and 100 % is 5 V.
    if (FullScale_(o) == OutputCode::OneToFive)
        return vb::CLng(((p * 4.0 / 100.0) + 1.0) * OutputCode::Span / 10.0 + OutputCode::ZeroVolts);
    return vb::CLng(FullScale_(o) / 10.0 * p / 100.0 * OutputCode::Span + OutputCode::ZeroVolts);
}

void cORUN::setPower(int o, double percent) {
    double p = ExitRule::Allows(ExitRule::Act::SourcePower, Terminating()) ? percent : 0.0;
    if (p < 0.0) p = 0.0;
    if (p > MaxPower_(o)) p = MaxPower_(o);
    Requested_(o) = p;
    PowerCode_(o) = PowerCode(o, p);
    Rise_(o).Want(p, LineMs());
}

double cORUN::Power(int o) const {
    // While the rise limit holds what is sent below it, the power is still the one the
    // program set: limits and loops judge that, and the limit only delays it.
    return PercentOfCode(o, PowerCode_(o));
}

double cORUN::PowerHeld(int o) const { return PercentOfCode(o, HeldCode_(o)); }

cORUN::Holding cORUN::OutputHolds(int o) const {
    const bool confirmed = PowerConfirmed(o);
    const double acknowledged = DrivenPercent(o, HeldCode_(o));
    // Confirmed, the unit holds what it acknowledged; else it may hold any power sent since.
    const double held = confirmed ? acknowledged : std::max(acknowledged, MayHold_(o));
    // 0 % rounded to a code, or a voltage below the scale's 0 %, is no power.
    return {IsPower(o, held) ? held : 0.0, confirmed};
}

bool cORUN::PowerConfirmed(int o) const {
    if (!HeldKnown_(o)) return false;
    // While the rise limit holds the output below its power, the unit holding the step last
    // sent holds what the program gives it now.
    if (Climbing(o) && HeldCode_(o) == SentCode_(o)) {
        int32_t code = 0;
        return !(CommStatus_ == 1 && CodeOnWire(o, code) && code != HeldCode_(o));
    }
    return HeldCode_(o) == PowerCode_(o) && !PowerOnItsWay(o);
}

double cORUN::PercentOfCode(int o, int32_t c) const {
    const double fs = FullScale_(o);
    const double code = c;
    if (fs == 0.0) return 0.0;
    if (fs == OutputCode::OneToFive)
        return ((code - OutputCode::ZeroVolts) / OutputCode::Span * 10.0 - 1.0) / 4.0 * 100.0;
    return (code - OutputCode::ZeroVolts) / (fs / 10.0 * OutputCode::Span) * 100.0;
}

double cORUN::DrivenPercent(int o, int32_t code) const {
    if (FullScale_(o) == 0.0) return std::abs(static_cast<double>(code) - OutputCode::ZeroVolts) / OutputCode::Span * 100.0;
    return PercentOfCode(o, code);
}

bool cORUN::IsPower(int o, double percent) const {
    const double step = std::abs(DrivenPercent(o, OutputCode::ZeroVolts + 1) - DrivenPercent(o, OutputCode::ZeroVolts));
    return percent > step / 2.0;
}

void cORUN::SendPower() {
    // The powers as they now stand are given: each output's code is formed where it meets
    // the wire, no higher than its rise allows.
    GiveSetting(LinkImage::kPowers16, SettingText(LinkImage::kPowers16));
    GiveSetting(LinkImage::kPowers78, SettingText(LinkImage::kPowers78));
    Pump();
    if (Enabled_) KeepTimeOut();
}
