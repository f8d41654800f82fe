#pragma once
// The program's link to the controller unit: the frames on the wire, one command in flight
// chosen from the image of what the program holds beside what the unit acknowledged, the
// reply time-out, the unit's data model kept from its replies, and the commands that change
// the unit. One instance, gORUN.
//
// Channels 0..7, sensors 0..3, outputs 0..7, relays 0..11 and inputs 0..12 are counted
// from 0 here and from 1 in the unit's command texts. The firmware version is kept
// times 100 (411 for 4.11).
#include "app/Globals.h"
#include "platform/BoundedArray.h"
#include "unit/FrameCollector.h"
#include "unit/LineTally.h"
#include "unit/LinkImage.h"
#include "unit/LinkState.h"
#include "unit/RiseLimit.h"
#include "unit/PeriodsSent.h"
#include "unit/OrunExchange.h"
#include "unit/ReadingPace.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The reading states of the link (cORUN::RdgType): readings feed the channels' flux, or
// they measure one point of a channel's two-point calibration.
namespace RdgType {
constexpr int32_t Normal = 0;
constexpr int32_t HighPoint = 2;     // measuring at the high bias
constexpr int32_t LowPoint = 3;      // measuring at the low bias
constexpr int32_t AwaitingAck = 99;  // a bias was sent; its point starts with the unit's "C"
}  // namespace RdgType

// The link's time-outs and waits.
namespace OrunTiming {
constexpr int FirstReplyMs = 1000;     // from a command to the first reply time-out
constexpr int RepeatReplyMs = 2000;    // between time-outs while the unit stays silent
constexpr int IdentifiedMs = 5000;     // the reply timer once the unit has identified itself
constexpr int TcpConnectMs = 1000;     // the wait for a TCP connection to the unit
// The least time from one TCP connection attempt to the next: a peer that accepts and drops
// every connection (a rebooting unit, a device server without its serial side) is tried at
// this pace while the link shows its failure, not as fast as the loopback answers.
constexpr int ReconnectPaceMs = 1000;
// The shutdown's stop (zero powers, relay word, emission off): each part waits for its
// answer as long as the unit's pace says, never longer than this, and then the next part
// goes; every part goes once before any goes again, so within the exit's deadline the
// repeats are shared among the parts the unit has not answered. The unit is given up only
// once it has been silent for a whole reply time-out and more.
constexpr int StopResendMs = 500;
// A newer value of a setting taking the place of one on the wire counts as one exchange of it
// left unacknowledged once the unit has answered nothing of its letter for this long.
constexpr int UnansweredForMs = 1000;
constexpr int ShutdownStopMs = IdentifiedMs + 1000;
// The pace at which the relay word (and, while a run or a hand-set power needs them, the
// detector voltages and powers) are given to the unit again: a unit that restarted
// without a lost reply holds the program's state again within one reply time-out.
constexpr int ReassertMs = 2500;
constexpr int PmtOffSettleMs = 100;    // the wait after a PMT is switched off for calibration
constexpr float MissingReadingSeconds = 2.0f;  // an active channel without readings is in error
// The link's pace. A question of the poll (sensors, inputs, a new reading) that waits longer
// than SlowLinkMs for its answer while the unit answers marks the link slow: readings and
// inputs come late. The link is back at its pace once no question of the poll has waited
// longer than PaceBackMs for PaceBackForMs.
constexpr int SlowLinkMs = 1000;
constexpr int PaceBackMs = 500;
constexpr int PaceBackForMs = 2000;
// A reply that does not come is asked for again once the unit's own pace says it is
// overdue: a few times the replies' usual time, never sooner than AskAgainFloorMs nor later
// than AskAgainCeilingMs, each further ask of the same exchange AskAgainBackoff times later.
// An exchange asked OrunExchange::kMaxRetries times in all (for a garbled, cut or missing
// reply) is given up as lost and the link goes on with the next command; the reply
// time-out still runs from the last good reply, so a unit that stays silent is declared
// lost as before.
constexpr int AskAgainFloorMs = 100;
constexpr int AskAgainCeilingMs = 2500;
constexpr double AskAgainBackoff = 1.5;
// After a lost reply the unit's readings show whether it kept its settings; a silence
// this long may hide a restart (a supply dip), and no power goes out until they show it.
constexpr int RestartSuspectMs = 250;
// After the unit answers again, its readings have this many answered exchanges (a few
// rounds of the poll, at whatever pace) to show whether it kept its settings; when none
// tells, it did, unless it identified itself again: a restart is judged only from what the
// unit says.
constexpr int RestartJudgeAnswers = 24;
// The loss rule, on the line's account (LineTally), every send counted whatever the unit's
// state, judged by its sends and by its time:
// - a line that loses more than LossTooPoor of its replies beyond doubt (a line losing just
//   that share would lose as many of the sends judged with a chance under LossDoubtChance)
//   over the last LossRecentMs or the last LossLongerMs is too poor to control the plant: it
//   is stopped within seconds. Each span runs from the first to the last send in it the line
//   answered, LossSpanMs apart at least with LossLeastSends sends or more between (a line
//   asked so slowly that LossRecentMs holds fewer is judged further back, up to
//   LossLongestMs; the longer span likewise until it holds LossLongerSends). The fewer the
//   sends, the more of them must be lost, so a line losing a quarter of its replies never
//   reads worse by a short span's chance;
// - and one losing more than LossTooPoor beyond doubt of the last LineTally::kKept sends
//   (judged from LossFirstJudged sends on): a line losing a quarter of its replies or a
//   little more is stopped only once that many sends tell it from one losing a fifth;
// - the sends of a silence (the line carried nothing after a send for longer than the asks
//   at the unit's pace take to tell a silence from a reply or two lost: LossSilenceFloorMs
//   at least) are judged as time too: a line silent more than LossDeadTooPoor of the time
//   LossDeadSpans exchanges asked through all their asks take (LossDeadMinMs..LossDeadMs),
//   LossDeadLeastMs or more of it, in LossDeadSpells silences or more besides the one left
//   out, LossDeadSpanMs judged at least, is too poor (a line dead in bursts
//   carries few sends into its dead spells, as the link asks into a silence ever more
//   slowly). The longest silence that followed a line at work is left out: one break among
//   sound stretches is the silence rules' to judge (the reply time-out, a restart).
// It is fit again once it has been sound for the whole of the last LossFitMs, as time: no
// silence in it, and under LossFitAgain lost of LossFitSends sends or more, or none lost of
// LossFitFewest or more (a slow unit). What it did before is then no longer held against it.
constexpr int64_t LossRecentMs = 4000;
constexpr int64_t LossLongerMs = 10000;
constexpr int64_t LossLongestMs = 30000;
constexpr int64_t LossSpanMs = 2000;
constexpr int LossLeastSends = 16;
constexpr int LossLongerSends = 60;
constexpr double LossDoubtChance = 5e-4;
constexpr double LossTooPoor = 0.25;
constexpr int LossFirstJudged = 60;
constexpr int64_t LossDeadMs = 15000;
constexpr int64_t LossDeadMinMs = 10000;
constexpr int64_t LossDeadSpans = 10;
constexpr double LossDeadTooPoor = 0.5;
constexpr int64_t LossDeadLeastMs = 3000;
constexpr int64_t LossDeadSpanMs = 6000;
constexpr int LossDeadSpells = 1;
constexpr int64_t LossSilenceFloorMs = 1000;
constexpr int64_t LossFitMs = 5000;
constexpr int LossFitSends = 30;
constexpr int LossFitFewest = 10;
constexpr double LossFitAgain = 0.10;
// A line that loses or crosses this share of the replies (judged from LossFirstJudged sends
// on) is spoiled: every wait on it costs the poll its turn, so what only repeats a value the
// unit acknowledged yields, as on a slow link.
constexpr double LineSpoiledShare = 0.05;
// A setting the unit has not acknowledged goes again at the exchanges' pace, behind the
// poll's questions, in OwedFastTries exchanges (each asked again at most SettingRetries
// times); left unacknowledged after them, it stays owed and goes once every OwedSlowMs, and
// the operator is told once. Between two questions of the poll at most OwedPerRound such
// repeats go on the wire while a question waits: however many settings are owed and
// whatever the line does, the questions (which keep a Stop input read) keep their turns.
constexpr int OwedFastTries = 3;
// A setting is named (the powers: and the run stopped for them) once the unit has left it
// unanswered through OwedFastTries exchanges and for this long while it answers its questions.
constexpr int UnansweredNamedMs = 3000;
constexpr int SettingRetries = 1;
constexpr int OwedSlowMs = 5000;
constexpr int OwedPerRound = 1;
// This many exchanges in a row that the unit left without any answer mark it out of reach,
// as the reply time-out does.
constexpr int DownAfterLost = 3;
// After a restart an output climbs from 0 at this rate (% per second) unless the run
// gives it its own.
constexpr double DefaultClimbRate = 5.0;
// ... and its powers go out again at this pace while nothing else sends them.
constexpr int ClimbStepMs = 90;
}  // namespace OrunTiming

// The unit's codes of an analog output: 0 V at ZeroVolts, each 10 V of a full scale a span of
// Span codes above it. A full scale of OneToFive marks the "1-5" V mode (0 % at 1 V,
// 100 % at 5 V), whose hand-control code is HandCtrlOneToFive.
namespace OutputCode {
constexpr int32_t ZeroVolts = 32767;
constexpr double Span = 32767.0;
constexpr double HandCtrlSpan = 32768.0;  // the hand controller counts one code more per 10 V
constexpr double OneToFive = 50.0;
constexpr int32_t HandCtrlOneToFive = 49151;
// Values above it are PMT calibration values, at or below it PMT volts.
constexpr int32_t PmtCalThreshold = 65356;
}  // namespace OutputCode

class ccrpTimer;
class cErrHandler;
class SPort;
class Winsock;

class cORUN : public QObject {
    Q_OBJECT
public:
    explicit cORUN(QObject* parent = nullptr);
    ~cORUN() override;

    // ---- Link and transport ----
    // lPort 1..9: serial port "COMn" at 115200,N,8,1; 10: TCP through the given socket
    // (connects it to eAddr:ePort and waits 1000 ms; True without a socket, which keeps
    // the socket held from before); other: False. The socket is held until another one is
    // given, so a choice of no port or a serial port and back to TCP finds it again.
    // A connection is never attempted inside the wait of another (a failure raised there
    // asks for one) nor sooner than ReconnectPaceMs after the last attempt began: such a
    // call changes nothing and returns False, and the reply time-out tries again.
    bool CommInit(int lPort, int ePort, const QString& eAddr, Winsock* eCtrl = nullptr);
    // True while a wait of the link lets events run (the TCP connect, the PMT settling at
    // a calibration start): whoever would release the link waits for it to end.
    bool Waiting() const { return Waiting_ > 0; }
    // The shutdown's last exchange: the zero powers, the relay word as it now stands,
    // emission off and the hand control taken back from any output go first, ahead of what waits (the poll's requests are dropped), past a
    // reply still awaited, and again while their replies stay out; events run until the
    // unit has answered them all or ms have passed. A serial port that failed is opened
    // again meanwhile, at once and then at the reconnect pace, and the stop goes through
    // it. A unit that answered nothing in that time is given up, and that is written to
    // the error report, saying whether the stop reached it at all. A unit that never
    // answered since the start (none attached) is not waited for. True when all was
    // answered. Safe against the link being released meanwhile (False).
    bool FinishShutdown(int ms);
    // The shutdown gave the unit up: it never confirmed the stop.
    bool StopGivenUp() const { return StopGivenUp_; }
    // Some of the exit's stop went on the wire. Given up without it, the stop never reached
    // the unit: no transport to it could be opened before the exit's deadline.
    bool StopWritten() const { return StopWritten_; }
    int CommPort() const { return CommPort_; }
    int ePort() const { return ePort_; }
    QString EAddress() const { return EAddress_; }
    bool Enabled() const { return Enabled_; }
    void setEnabled(bool value);
    // 0 idle, 1 a reply is awaited, 2 the reply timed out.
    int CommStatus() const { return CommStatus_; }
    // Takes one received byte (serial receive event, the main window's socket handler).
    // Always returns an empty text.
    QString ParseResponse(uint8_t RcvByte);
    // The same for a run of received bytes, in order; stops when a reply handler releases
    // the link.
    void ParseResponses(QByteArrayView bytes);
    // The last command put on the wire, and the last reply text.
    QString Command() const { return Command_; }
    QString Response() const { return Response_; }

    // ---- What waits, and shutdown ----
    // The command that would go on the wire next, left waiting; False when none would.
    bool Front(QString& varData);
    // Shutdown: sets every output's power to 0, every sensor's emission off and the hand
    // control to no output, and sends them at once, ahead of what waits and past a reply still awaited. The value is
    // ignored. From then on the link is terminating: every power set is held at 0, so
    // nothing powers a source again before the program ends; the poll's requests are no
    // longer sent; a command whose reply stays out is sent again every StopResendMs.
    void setTerminate(bool value);
    bool Terminating() const { return State_ == LinkState::Stopping; }
    // The link's one state (unit/LinkState.h): what may reach the unit now.
    LinkState State() const { return State_; }
    bool Runs() const { return LinkRuns(State_); }

    // The relay word, and when asked the detector voltages of every channel the program
    // gave them to (not the channel under PMT calibration) and the powers, sent as the
    // program holds them: a unit that restarted holds them again.
    void ReassertUnit(bool detectors, bool powers);

    // ---- The poll's questions and the link's pace ----
    // The poll asks for the sensors ("D"), the digital inputs ("M") and whether a new
    // reading is ready ("F"); a reply "F1" asks for the reading ("G"). Each waits at most
    // once: it is not asked again while it waits or is on the wire ("F" not while the
    // reading is asked for), so at any pace of the unit's replies the questions come round
    // in turn, each within a few replies, in order with the commands before them. A setting
    // given again while it waits keeps its place in line with its newest value.
    //
    // True while the unit answers but the poll's questions wait long for their answers
    // (OrunTiming::SlowLinkMs): the window says so. Nothing acts on it.
    bool SlowLink() const { return SlowLink_; }

    // ---- Lost replies and restarts ----
    // Every reply is matched to the exchange on the wire (OrunExchange): a duplicate, or
    // the late answer to an exchange already answered or given up, is dropped and counted.
    // A reply that does not come, or comes garbled or cut, is a fault of that exchange: the
    // command is asked again (an overdue reading request as "G", so no reading is taken
    // twice; a garbled reading as "g") up to OrunExchange::kMaxRetries times, then given up.
    // The unit's usual reply time (ms), as measured once for the whole link; 0 before the
    // first.
    double ReplyPace() const { return Exchange_.Pace(); }
    // The unit's steady time between reading replies (s), as measured (ReadingPace); 0
    // before gaps were measured, and again after a recovery of the link.
    double ReadingGap() const { return Readings_.Steady(); }
    // The gaps between reading replies, to judge whether they come too far apart.
    const ReadingPace& ReadingGaps() const { return Readings_; }
    // Replies dropped because they answered no command in flight.
    int StaleReplies() const { return Exchange_.StaleDropped(); }
    // How long (s) before the reply being handled its question was first asked: what the
    // unit answered held at some moment since then.
    double AnswerAge() const { return static_cast<double>(AnswerAgeMs_) / 1000.0; }
    // Exchanges given up as lost.
    int ExchangesLost() const { return ExchangesLost_; }
    // The share of the sends the line carried no reply for at all, and the share answered
    // under another command's letter (LineTally), over what the loss rule judged last (what
    // found the link too poor while it is, else the sends kept), and the time that spans. A
    // setting the unit leaves unanswered counts once, not at every repeat.
    double LossShare() const { return Judged_.lost; }
    double WrongShare() const { return Judged_.wrong; }
    double JudgedSeconds() const { return static_cast<double>(Judged_.spanMs) / 1000.0; }
    // The link was found too poor by its silences' time (not by the share of its sends):
    // the share of the time judged the line carried nothing, that time (s), and the share
    // of the sends outside those silences it lost meanwhile (LossShare).
    bool JudgedByTime() const { return JudgedByTime_; }
    double DeadShare() const { return JudgedTime_.Dead(); }
    double DeadSeconds() const { return static_cast<double>(JudgedTime_.spanMs) / 1000.0; }
    // While the link is too poor: the share lost of every send over the whole of the last
    // OrunTiming::LossFitMs, which must fall below OrunTiming::LossFitAgain, with no silence
    // in that time, for it to be fit again, and the span its sends cover.
    LineTally::Share FitShare() const;
    // The line loses or crosses OrunTiming::LineSpoiledShare of the replies or more.
    bool LineSpoiled() const { return LineSpoiled_; }
    // Exchanges given up because nothing at all answered them (not the reply time-out's).
    int ExchangesUnanswered() const { return ExchangesUnanswered_; }
    // The link loses too many replies to control the plant (LinkTooPoor raised).
    bool TooPoor() const { return TooPoor_; }
    // A lost reply is followed by the judgement whether the unit restarted, from its
    // readings; after a silence that could hide a restart, powers are held back meanwhile.
    // Every output rises at the unit no faster than its rate (% per second) from the
    // lowest power the unit may hold, whatever set the power (the run's loop, a hand-set
    // power, a restart's climb from 0, the powers given again after a break); a fall is
    // never held back. The rates come from rateOf(output) (the film each output serves);
    // an output without one (0) is limited only after a restart, when it climbs from 0 at
    // OrunTiming::DefaultClimbRate until it has reached its power.
    void setRiseRates(std::function<double(int)> rateOf) { RiseRateOf_ = std::move(rateOf); }
    // The limit holds output o below the power set now.
    bool Climbing(int o) const;

    // ---- Unit data model and commands ----
    int32_t Version() const { return Version_; }

    int32_t OpMode() const { return OpMode_; }
    void setOpMode(int32_t value) { OpMode_ = value; }
    int32_t OutputError(int) const { return 0; }

    bool ChanActive(int ch) const;
    bool NoPMTs() const { return !AnyChanActive_; }
    int32_t ChanError(int ch) const;
    double ChanPeriod(int ch) const;
    int32_t ChanCounts(int ch, int Rdg) const;
    // How many readings of the channel the unit has delivered since the program started
    // (wraps round): a reading is new when the count moved on since it was last noted.
    uint32_t ReadingsTaken(int ch) const;

    int32_t ChanUpdate(int ch) const { return ChanUpdate_(ch); }
    void setChanUpdate(int ch, int32_t ms);
    int32_t PMTVolts(int ch) const { return PMTVolts_(ch); }
    // 0..1250 V, kept and sent to an active channel; a channel under detector calibration
    // gets them when the calibration ends.
    void setPMTVolts(int ch, int32_t volts);
    // The channel's detector was last sent these volts (not known after an identification
    // until they are sent again; 0 while a calibration has its PMT off).
    bool DetectorGiven(int ch, int32_t volts) const { return PMTVoltsSent_(ch) == volts; }
    int32_t PMTCal(int ch) const { return PMTCal_(ch); }
    void setPMTCal(int ch, int32_t value);
    int32_t SensorMap(int ch) const { return SensorMap_(ch); }
    void setSensorMap(int ch, int32_t value) { SensorMap_(ch) = value; }
    int32_t CalPackets(int ch) const { return CalPackets_(ch); }
    void setCalPackets(int ch, int32_t value) { CalPackets_(ch) = value; }

    int32_t EmissionOn(int s) const { return EmissionOn_(s); }
    void setEmissionOn(int s, int32_t value);
    double EmissionSetPt(int s) const { return EmissionSetPt_(s); }
    void setEmissionSetPt(int s, double value);
    double MaxLeakage(int s) const { return MaxLeakage_(s); }
    void setMaxLeakage(int s, double value);
    double GasCal(int s) const;
    void setGasCal(int s, double value);
    bool GasCalEnabled() const { return GasCalEnabled_; }
    void setGasCalEnabled(bool value) { GasCalEnabled_ = value; }
    void SensorParams(double LeakOffset, double LeakGain, double PowerGain);
    int16_t ORUNSensorOn(int s) const;
    double EmissionCurrent(int s) const;
    double LeakageCurrent(int s) const;
    double SensorPower(int s) const;
    double FilamentCurrent(int s) const;
    double BiasVoltage(int s) const;

    bool Relay(int n) const;
    void setRelay(int n, bool on);
    int16_t RelayReg() const { return RelayReg_; }
    void SendRelays();
    bool InputState(int n) const;
    int16_t InputReg() const { return InputReg_; }

    int32_t Filter(int n) const;
    void setFilter(int n, int32_t value);
    void SendFilter(int n);
    int32_t FilterStatus(int n) const { return FilterStatus_(n); }

    int HandCtrlOutput() const { return HandCtrlOutput_; }
    void setHandCtrlOutput(int o);
    double FullScale(int o) const { return FullScale_(o); }
    void setFullScale(int o, double volts);
    double MaxPower(int o) const { return MaxPower_(o); }
    void setMaxPower(int o, double percent);
    // The power set (after a restart, also while the climb still holds the unit below it).
    double Power(int o) const;
    void setPower(int o, double percent);
    void SendPower();
    // The power the unit acknowledged for output o: the one its last answered power
    // command carried (0 until one was answered). The power set in the program reaches the
    // unit only with a command the unit answers; until then the two differ. What is shown
    // of an output is OutputHolds.
    double PowerHeld(int o) const;
    // The unit holds the program's power on output o: it answered a power command that
    // carried it, no power command that would change it is on the wire or waiting, and the
    // link has not lapsed since (a reply time-out, an identification: a unit that may have
    // restarted holds nothing it acknowledged before).
    bool PowerConfirmed(int o) const;
    // What output o holds, the one answer the window's row, a remote client and the data
    // log give: the power the unit acknowledged while it is confirmed (PowerConfirmed);
    // otherwise, while a power command the unit may have taken is unanswered still (its
    // reply on its way, lost, or late past the next request) or the link lapsed since, the
    // highest power the unit may hold, and confirmed false. Nobody is told less than the
    // unit may drive: not 0.00 before a stop's zero power has been answered, nor 0.00 while
    // a power sent since is what the unit holds; the answer to a zero lowers it at once.
    // No power (IsPower), a voltage below the scale's 0 % included, is 0 %.
    struct Holding {
        double percent = 0.0;
        bool confirmed = false;
    };
    Holding OutputHolds(int o) const;

    void SendString(const QString& sText);
    void SendGetVersion();
    void SendReadChannels();
    void SendReadSensors();
    void SendReadDigitalInputs();
    void SendCheckReading();
    void SendGetReading();

    // ---- Channel signals and calibration ----
    double I1_Total(int ch) const;
    double I2_Total(int ch) const;
    double I3_Bkg(int ch) const;
    double ChanFlux(int ch) const;
    double ChanPercent(int ch) const;
    double GasPercent(int ch) const;
    int32_t RdgType() const { return RdgType_; }
    int CalChan() const { return CalChan_; }
    // ch 0..7 starts the channel's calibration (not once the exit is confirmed); a negative
    // value ends it: the channel's detector gets its volts back, and a calibration that had
    // not finished leaves the channel the calibration it had before.
    void setCalChan(int ch);
    double CalHiBias() const { return CalHiBias_; }
    double CalLoBias() const { return CalLoBias_; }
    void setCalHiBias(double value);
    void setCalLoBias(double value);
    int32_t CalHiCounts(int ch, int integ) const { return CalHiCounts_(ch)(integ); }
    void setCalHiCounts(int ch, int integ, int32_t v) { CalHiCounts_(ch)(integ) = v; }
    int32_t CalLoCounts(int ch, int integ) const { return CalLoCounts_(ch)(integ); }
    void setCalLoCounts(int ch, int integ, int32_t v) { CalLoCounts_(ch)(integ) = v; }
    double CalSlope(int ch, int integ) const { return CalSlope_(ch)(integ); }
    void setCalSlope(int ch, int integ, double v) { CalSlope_(ch)(integ) = v; }
    double CalIntercept(int ch, int integ) const { return CalIntercept_(ch)(integ); }
    void setCalIntercept(int ch, int integ, double v) { CalIntercept_(ch)(integ) = v; }
    // Whether the channel's calibration can mean something: each integration's line is one
    // that a two-point measurement at the station's biases can give with the converter's
    // 32-bit counts (a slope of the bias span over a count difference of 1 up to the whole
    // count range, the intercept putting both points' counts within that range; or equal
    // counts at both biases, slope 0 and intercept the high bias, sound only for the
    // background, which then subtracts nothing), the signal integration follows the bias,
    // and no count of the converter's range takes the flux beyond a number. A slope of 0 on
    // the signal (a row no calibration ever wrote, a dead converter), a slope steeper than
    // one count per bias span, or an intercept no counts give, is no calibration.
    bool CalibrationSound(int ch) const;
    // The last calibration measured no such line: the channel kept the one it had.
    bool CalibrationRefused() const { return CalRefused_; }

signals:
    // A command was put on the wire (not when it was given).
    void ORUNCommand(const QString& Command);
    // A good reply, after the model was updated and the next command sent.
    void ORUNResponse(const QString& Response);
    // 0/0 reply time-out (every 2000 ms while silent), 0/1 bad reply frame,
    // 20+ch/0 channel reported inactive, 20+ch/1 active channel without readings.
    void ORUNError(int ErrType, int ErrNum);
    // The link became slow (the poll's questions wait long for their answers), or is back
    // at its pace (SlowLink()).
    void LinkPaceChange(bool slow);
    // The unit restarted (relays off, detectors and outputs at 0 V): its readings report
    // measurement periods it cannot hold (found), or it identified itself again and they
    // cannot tell (taken for a restart). Raised before the link's own restore of the unit
    // goes out; the outputs climb from 0 from now on.
    void UnitRestarted(bool found);
    // The link lost so many replies that the plant cannot be controlled through it (true),
    // or is fit again (false).
    void LinkTooPoor(bool poor);
    // A setting the unit has left unacknowledged through OrunTiming::OwedFastTries
    // exchanges (and for OrunTiming::UnansweredNamedMs): what (in words), the
    // command, and whether the unit answered it under another command's letter. Raised once until the unit acknowledges it or another value
    // is given; the setting stays owed and goes at the slow pace.
    void SettingUnanswered(const QString& what, const QString& command, bool wrongLetter);
    // An exchange was given up because nothing at all answered it.
    void ExchangeUnanswered();
    // What OutputHolds gives for an output may have changed (a power set,
    // sent, answered, given up or forgotten): whoever shows them looks again.
    void HeldPowersChange();

private:
    // ---- the one schedule (cORUN_Chooser.cpp) ----
    // What a command put on the wire was chosen from in the image.
    struct WireSource {
        int key = -1;        // a setting (LinkImage), -1 none
        int ask = -1;        // a question of the poll, -1 none
        bool once = false;   // one of the rest
        bool first = false;  // a stop's zeros or relay word, ahead of the line
        bool repeat = false; // a setting the unit already left unacknowledged
    };
    struct Choice {
        QString text;
        WireSource from;
    };
    // Everything the program asks of the unit comes here: the identification, a question,
    // a value of a setting, or anything else. It goes into the image, and the wire takes the
    // next command when it is free.
    void setCommand(QString T);
    // The program gives T as the newest value of its setting.
    void GiveSetting(int key, const QString& T);
    // The one function that picks the next command, from the image, for the wire as it now
    // stands: the identification, then (once per round of the poll's questions) a stop's
    // zeros and relay word, then what waits in line order, each kind only in a state that
    // lets it reach the unit; a setting the unit already left unacknowledged takes at most
    // OrunTiming::OwedPerRound turns per round and, past its quick tries, one every
    // OrunTiming::OwedSlowMs. At the end only the stop goes. Empty when nothing may go now.
    Choice Choose();
    // The command a re-ask of the open exchange sends: its own text, or the newest value
    // of its setting (the powers formed anew); empty when what it set is no longer owed.
    QString AskAgainText(bool garbled = false);
    // Whenever the wire is free the chosen command goes on it.
    void Pump();
    // The reply timer runs while a command is on the wire or waits on a link that cannot
    // carry it.
    void KeepTimeOut();
    // The setting's command as it goes now (the powers formed at their limit).
    QString SettingText(int key);
    // The setting's kind for the link's state table.
    SendKind KindOfKey(int key);
    // The setting waits as a stop's (its zeros or the relay word of a stop): first.
    bool StopFirst(int key) const;
    bool Owes(int key) const;
    // Anything waits that may go now or later (the exit waits for it).
    bool AnythingWaiting() const;
    // The command goes on the wire: a new exchange, or the open one again (retry).
    void PutOnWire(const QString& T, bool retry);
    // The open exchange goes out again (a garbled, cut or overdue reply): T is the text it
    // is asked with.
    void Retry(const QString& T);
    // The open exchange ends without its answer; what a lost one was to give the unit waits
    // again (a setting until the unit acknowledges it, a power until it holds the power set,
    // the identification until it is answered, anything else once), and the next command
    // goes.
    void GiveUp(OrunExchange::Outcome outcome);
    // The exchange on the wire ended as outcome (acknowledged: its answer can only be its
    // own): its source in the image learns it.
    void Settle(OrunExchange::Outcome outcome);
    // False when no transport took the frame.
    bool WriteFrame(const QString& T);
    // ---- the questions' pace (cORUN_Pace.cpp) ----
    // The question a command text is (kSensors, kInputs, kCheckReading), or -1.
    static int PollQuestion(const QString& T);
    // The poll's own requests, which only read the unit (the questions and the reading
    // request): none goes once the program ends.
    static bool ReadsOnly(const QString& T);
    // The questions' asks are forgotten (with keepOnWire false the one on the wire too).
    void ForgetQuestions(bool keepOnWire);
    // The reply to the command on the wire came: the waits of the poll's questions decide
    // the link's pace.
    void NotePace();
    void setSlowLink(bool slow);
    // A reply time-out or an identification: nothing the unit acknowledged before counts.
    void ForgetHeldPowers();
    // ---- lost replies and restarts (cORUN_Recovery.cpp) ----
    // The line's own clock (ms).
    static int64_t LineMs();
    // A good reply answered the exchange on the wire: its pace, the loss count, and after
    // a silence that may hide a restart the verdict it already gives (-1 none yet, 0 the
    // unit kept its settings), acted on once the reply is handled.
    int NoteAnswered(bool acknowledged = true);
    // The reply is overdue: the command goes out again. Checked whenever a command is
    // issued while one is on the wire, so on a sound link the poll's own pace wakes it and
    // no timer runs for it; once a reply is late a timer wakes the link when it is due.
    void CheckOverdue();
    bool AsksAgain() const;
    void AskAgain();
    // A reply is overdue: whether the unit restarted is to be judged, and after a silence
    // that could hide a restart powers wait for the judgement.
    void SuspectRestart();
    // ---- the link's state (cORUN_State.cpp) ----
    // Every change of the state goes through here; none leaves Stopping.
    void SetState(LinkState to);
    // What the table sees in command T.
    SendKind KindOf(const QString& T) const;
    // The relay word's command text.
    static QString RelayText(int16_t word);
    // A relay word is a stop's by what made it: the word the program held as its run entered
    // STOPPED or STOP LAYER (the phase machine's stop), as long as it holds that word; any
    // other (a running phase's, one with a manual power's relays) waits for the judgement,
    // whatever the powers are. The program's phases are watched from the first change of
    // the link's state on.
    bool StopsRelays(const QString& T) const;
    void WatchPhases();
    // The unit was judged to have kept what it held (or restarted and was given it
    // again): powers and settings go on.
    void EnterRunning();
    void StartAskTimer(int64_t ms);
    // Every end of an exchange comes here: the exchange object takes its outcome, and the
    // loss rule looks again.
    void EndExchange(OrunExchange::Outcome outcome);
    // No power may go to the unit now (the state's table): it may have restarted and is
    // being judged, or its link lapsed and it has not identified itself again. Powers
    // asked meanwhile wait.
    bool PowersHeld() const { return !LinkAllows(State_, SendKind::Power); }
    // A reading reply: a channel whose measurement period is none the unit could hold
    // tells a unit that lost its settings.
    void JudgePeriods(const int32_t (&periods)[8], const bool (&read)[8]);
    // A reading of channel ch showed field, a period sent and not answered: the unit took it.
    void TakePeriodShown(int ch, int32_t field);
    // found: its readings showed a restart (else it is taken for one as they cannot tell).
    void EndSuspect(bool restarted, bool found);
    // The unit identified itself again after a lapse of the link: judged as above.
    void JudgeIdentified();
    // The period field the readings report once the unit took period command T ("B"), -1
    // for none.
    int32_t PeriodField(const QString& T) const;
    // The command that gives channel ch the period of ms.
    QString PeriodCommand(int ch, int32_t ms) const;
    // Channel ch's readings can show the unit kept its period.
    bool PeriodTells(int ch) const;
    // How long an identified unit is given for its readings to tell whether it kept its
    // periods: a few of the longest period that can tell.
    int64_t JudgeSpanMs() const;
    // The unit restarted: nothing it acknowledged counts, it gets the program's state
    // again, and every output climbs from 0.
    void TakeRestart(bool climb, bool found);
    // ---- the powers at the wire (cORUN_Powers.cpp) ----
    // The rate (% per second) output o rises at on the wire.
    double RiseRate(int o) const;
    // The code output o is sent now: the power set, risen to no faster than its rate.
    int32_t CodeNow(int o, int64_t now);
    // The powers the unit has not acknowledged as the program holds them (slot 0 "K", 1 "W").
    bool PowersOwed(int slot) const;
    // ---- settings (cORUN_Settings.cpp) ----
    // A command that sets the unit went on the wire.
    void NoteSettingSent(const QString& T);
    // The good reply to Command_ acknowledged it.
    void NoteAcknowledged();
    // The exchange of a setting ended unacknowledged: after OwedFastTries of them the
    // operator is told, once, and it goes at the slow pace.
    void NoteUnacknowledged(int key);
    // A late answer paid the debt of command paid (LastPaid).
    void NoteLateAnswer(const QString& paid);
    // The open exchange has been asked for as often as its kind is.
    bool RetriesSpent() const;
    // A reply under the letter of no command in flight or owed: the unit answered, wrongly.
    void WrongAnswer();
    // The loss rule, on the line's account.
    void CheckLoss();
    // Loses more than the too-poor share beyond doubt over what it judged.
    static bool BeyondDoubt(const LineTally::Share& share);
    // Silent for more than the too-poor share of its time, in enough silences.
    static bool DeadTooLong(const LineTally::Time& time);
    // What the operator's window calls the setting T sets.
    static QString SettingName(const QString& T);
    // After an identification: the present relay word, powers, emission set points and
    // hand-control output go to the unit again (the channels' periods and PMT volts follow
    // the channel reply).
    void RestoreUnit();
    // ---- shutdown ----
    // The commands of the stop: zero powers, the relay word when given (>= 0), emission off
    // for every sensor, and the hand control taken back when asked.
    static QStringList StopCommands(int32_t relayWord, bool handControl);
    // The unit's last stop (platform/LastStop) is given the stop's frames (with the relay
    // word the shutdown would leave) and the link's descriptor as they now stand.
    void KeepLastStop(bool frames);
    // The stop is what the image holds (powers 0, the relay word when asked for, emission
    // off, the hand control taken back); a command whose reply is awaited is given up and
    // the stop goes at once.
    void PutStopFirst(bool relays);
    // The exit's stop (cORUN_LastStop.cpp): the part that goes next, the one sent fewest
    // times first, what may be on at the unit before what is off; then what the program gave
    // since the stop began.
    Choice ChooseStop();
    bool StopWaiting() const;
    // The stop's part T is given (unless it went already and the unit took it as it stands).
    void GiveStop(int key, const QString& T);
    // What each part of the stop switches off may be on at the unit: noted before the
    // program's own values are zeroed, and never unnoted until the end.
    void NoteStopOn();
    // When the answer to the stop's part on the wire is overdue: at the unit's pace, never
    // later than OrunTiming::StopResendMs after its send.
    int64_t StopAnswerDue() const;
    // True, and the attempt noted, when a TCP connection may be attempted now: the last
    // one began at least ReconnectPaceMs ago.
    bool ConnectDue();
    // ---- a serial port that fails (cORUN_Transport.cpp) ----
    // Serial port CommPort_ opened at the unit's settings (any open one closed first);
    // false when it does not open.
    bool OpenPort();
    // The port reported an error: one that ends the transport (a hang-up, the device gone,
    // reads or writes failing) is acted on once the port's own handling of it is over.
    void Port_CommError(int code);
    // The transport broke: the port is closed and the link is down as after a reply
    // time-out (at the end, the stop goes on waiting for a port); the port is opened again
    // at once and then every OrunTiming::ReconnectPaceMs until it opens.
    void PortLost();
    // The port is opened again at once, and at the pace while it does not open.
    void KeepReopening();
    // One attempt: opened, the unit is asked to identify itself, or at the end the stop
    // goes on through it.
    void ReopenPort();
    // The command on the wire again, over a transport brought back when it dropped.
    void ResendStop();
    void ReportStopGivenUp();
    bool CanWrite() const;
    // The TCP socket the link talks through; its close is a link failure.
    void HoldSocket(Winsock* socket);
    void Socket_Closed();
    void LinkLost();
    bool Idle() const { return CommStatus_ != 1 && !AnythingWaiting(); }
    void DoResponse(QString R);
    // The reply timer ran out. On a slow unit (or at start-up, before the unit's pace is
    // known, the identification) one exchange is asked for over longer than the reply
    // time-out: a unit that has not yet left an exchange's every ask unanswered is slow,
    // not silent, and is given one more round of the timer, once until it is heard again
    // (a link that cannot write is not waited for).
    void ReplyTimeOut();
    void ORUNTimer_Timer();
    // After a reading reply asked at the time asked: an active channel that has no reading
    // in it (read) and had none for more than MissingReadingSeconds by then is in error.
    void CheckMissingReadings(double asked, const bool (&read)[8]);
    void FrameReceived();
    // The line's account learns how long a silence is at the unit's pace.
    void NoteSilenceSpan();
    // A frame that failed its checks (garbled, cut short, altered).
    void BadFrame();
    // A frame cut short by the start of the next one.
    void FrameCut();
    void LogBadFrame();
    void Port_RxData(int count);

    // ---- reply parsing ----
    void ProcessResponse(const QString& R);
    void ParseChannels(const QString& R);
    void ParseSensors(const QString& R);
    void ParseReading(const QString& R);
    void ParseInputs(const QString& R);
    void ParsePMTCal(const QString& R);
    int32_t PowerCode(int o, double percent) const;
    double PercentOfCode(int o, int32_t code) const;
    // The power a code drives on output o, in percent, at every full scale: the one
    // conversion by which the link compares powers (a higher power is a lower code at a
    // negative full scale). At full scale 0 the output is unused and driven at 0 V, which
    // is 0 %; a code away from 0 V there still drives a voltage no percent of the scale
    // stands for, and counts as the share of the unit's 10 V range it drives, so it is
    // never taken for a zero.
    double DrivenPercent(int o, int32_t code) const;
    // A percent of output o is a power: more than half a code's step above 0 %, so the
    // rounding of 0 % to a whole code (1 V in the "1-5" V mode) is no power.
    bool IsPower(int o, double percent) const;
    // The unit answered the power command on the wire ("K" outputs 1..6, "W" 7 and 8).
    void TakeHeldPowers(const QString& R);
    bool PowerOnItsWay(int o) const;
    // The code the command on the wire carries for output o; false when it carries none.
    bool CodeOnWire(int o, int32_t& code) const;
    // A power command that sets every output it carries to 0 % (no IsPower): it can
    // raise nothing, on a unit that restarted at 0 V or on one that kept its powers, so
    // nothing holds it back.
    bool PowersOff(const QString& T) const;
    // Every output's power set is 0 %.
    bool AllPowersOff() const;
    // A power command went on the wire: every output it changes is unknown until answered,
    // and the unit may hold its power as well as the one before.
    void NotePowerSent(const QString& T);
    void SendSetPoints();
    static int32_t VersionFromIdentification(const QString& R);

    // ---- channel signals and calibration ----
    void UpdateFlux(int ch);
    // The flux that counts c0 (main), c2 (background) and c4 (gas) give through the lines
    // of slopes s and intercepts b.
    double FluxOf(int ch, const BoundedArray<double, 0, 1>& s, const BoundedArray<double, 0, 1>& b, double c0, double c2,
                  double c4) const;
    bool LinesSound(int ch, const BoundedArray<double, 0, 1>& s, const BoundedArray<double, 0, 1>& b) const;
    // Whether one integration's line is one a two-point measurement can give.
    bool LineMeasurable(double slope, double intercept) const;
    void CalAcknowledge();
    void CalSlopeIntercept(int ch);
    // The channel's calibration as it stood when its calibration began, and that
    // calibration given back to it when the new one ends before it has finished.
    void KeepCalibration(int ch);
    void RestoreCalibration();

    // ---- the link's own error handler, for its trace ----
    cErrHandler& Err();
    bool Tracing();
    void setTracing(bool on);
    void TraceEntry(const QString& name);
    // The entry of a command put on the wire: "cORUN_Command_" and its text.
    void TraceCommand(const QString& T);
    void TraceLine(const QString& line);
    void TraceClear();
    // Reports the error in flight through the link's handler (inside a catch block),
    // naming the procedure when it is not already on the handler's stack.
    void ReportError(const char* procedure = nullptr);

    template <typename T>
    using PerChannel = BoundedArray<T, 0, 7>;
    template <typename T>
    using PerSensor = BoundedArray<T, 0, 3>;
    using PerIntegration = BoundedArray<double, 0, 1>;
    using CountsPerIntegration = BoundedArray<int32_t, 0, 1>;

    // link
    int32_t CommPort_ = 0;
    int32_t ePort_ = 0;
    QString EAddress_;
    bool Enabled_ = false;
    int32_t CommStatus_ = 0;
    QString Command_;
    QString Response_;
    SPort* Port_ = nullptr;
    QPointer<Winsock> Socket_;
    ccrpTimer* ORUNTimer_ = nullptr;
    FrameCollector Rx_;
    // The exchange on the wire, and the count of exchanges begun (a reply whose first byte
    // came before an exchange began cannot answer it).
    OrunExchange Exchange_;
    uint64_t SendSeq_ = 0;
    uint64_t ArrivalSeq_ = 0;  // SendSeq_ when the bytes being taken arrived
    bool InChunk_ = false;     // ... taken from one read of the transport
    uint64_t FrameSeq_ = 0;    // ArrivalSeq_ when the frame being collected began
    int ExchangesLost_ = 0;
    int64_t AnswerAgeMs_ = 0;  // the answered exchange's first send to its answer
    ReadingPace Readings_;
    bool LostSinceAnswer_ = false;   // an exchange was lost since the last one answered
    LinkState State_ = LinkState::Running;
    bool TimeOutDeferred_ = false;  // the reply time-out waited one more round since the unit was heard
    bool StopGivenUp_ = false;
    bool StopWritten_ = false;
    ccrpTimer* ReopenTimer_ = nullptr;  // runs while a failed serial port stays closed
    bool portLost_ = false;             // the port failed; the link acts on it next
    bool OpeningPort_ = false;          // an open's own errors are the open's answer
    bool Answered_ = false;  // the unit has answered since the program started
    int Waiting_ = 0;
    int64_t LastConnectTick_ = 0;
    bool AttemptedConnect_ = false;  // LastConnectTick_ holds an attempt
    cErrHandler* Err_ = nullptr;
    bool TraceStarted_ = false;  // the trace file was started by the first command
    int LastStopFd_ = -1;         // the descriptor last given to the unit's last stop
    uint8_t txFrame_[OrunFrame::kMaxText + OrunFrame::kOverhead] = {};
    char rxChunk_[512] = {};

    // the image and its schedule
    LinkImage Image_;
    WireSource OnWire_;          // what the exchange on the wire was chosen from
    QString OnceAgain_;          // the last lost command of the rest, waiting once more
    uint64_t Round_ = 0;         // rounds of the poll's questions (or identifications) put on the wire
    uint64_t StopPlace_ = 0;     // the place in line when the exit's stop was given
    BoundedArray<uint64_t, 0, LinkImage::kSettings - 1> FirstRound_;  // the round a stop's item last went first
    ccrpTimer* DueTimer_ = nullptr;  // wakes the schedule when a repeat held back falls due
    int64_t PowerSentAt_[2] = {0, 0};   // when "K" and "W" last went on the wire (line time)
    int64_t AnswerSentAt_ = 0;          // the last send of the exchange answered last
    // The poll's questions by kind, and the tick of each one's ask still unanswered
    // (waiting or on the wire), -1 none.
    static constexpr int kSensors = 0;
    static constexpr int kInputs = 1;
    static constexpr int kCheckReading = 2;
    BoundedArray<int64_t, 0, 2> QuestionAskedAt_;
    bool SlowLink_ = false;
    int64_t LastLateTick_ = 0;  // when a question last waited longer than PaceBackMs
    bool Identified_ = false;   // an identification reply came since the program started
    // lost replies and restarts
    ccrpTimer* AskTimer_ = nullptr;
    int64_t LastAnswer_ = 0;      // the last good reply
    bool ChannelsKnown_ = false;  // a channel reply came
    bool TooPoor_ = false;
    // Exchanges answered since the unit answered again while a verdict is due (VerdictDue),
    // -1 none yet.
    int SuspectAnswers_ = -1;
    int64_t JudgedSince_ = 0;       // when the unit identified itself again (line time)
    static constexpr int32_t kSettleReadings = 5;
    BoundedArray<int32_t, 0, 7> PeriodSettle_;  // readings still to settle after a "B"
    BoundedArray<bool, 0, 7> PeriodGiven_;      // the channel was given its period
    // The period field the readings report for the period the unit acknowledged, -1 unknown.
    BoundedArray<int32_t, 0, 7> PeriodTaken_;
    // ... and the one it acknowledged before that, which the readings may still report
    // while the channel settles (PeriodSettle_).
    BoundedArray<int32_t, 0, 7> PeriodBefore_;
    BoundedArray<PeriodsSent, 0, 7> PeriodsSent_;  // ... and those sent since, unanswered
    BoundedArray<double, 0, 7> Requested_;   // the power set (%)
    // Where powers meet the wire, per output, and the rate each rises at.
    BoundedArray<RiseLimit, 0, 7> Rise_;
    std::function<double(int)> RiseRateOf_;
    // After a restart an output without a rate of its own climbs at the default one until
    // it has reached its power.
    BoundedArray<bool, 0, 7> RestartClimb_;
    QPointer<QObject> WatchedApp_;  // the application state whose phases are watched
    QString StopWord_;                // the relay word a stop made, empty while none stands
    int OwedThisRound_ = 0;  // repeats of owed settings since the last question of the poll
    int64_t LateAnswerAt_[LinkImage::kSettings] = {};  // a late answer of its letter came then (line time), 0 none
    int64_t OwedQuietUntil_ = 0;   // no repeat goes before, while anything else waits
    LineTally Tally_;
    LineTally::Share Judged_;
    LineTally::Time JudgedTime_;
    bool JudgedByTime_ = false;
    bool LineSpoiled_ = false;
    int ExchangesUnanswered_ = 0;

    // unit model
    int32_t Version_ = 0;
    int32_t OpMode_ = 0;
    bool AnyChanActive_ = false;
    PerChannel<int32_t> ChanErrorWord_;
    PerChannel<int32_t> ChanUpdate_;
    PerChannel<int32_t> PMTVolts_;
    PerChannel<int32_t> PMTVoltsSent_;
    PerChannel<int32_t> PMTCal_;
    PerChannel<BoundedArray<int32_t, 0, 5>> Reading_;
    PerChannel<double> LastReadingTime_;  // SteadySeconds of the channel's last reading or activation
    PerChannel<int32_t> SensorMap_;
    PerChannel<int32_t> CalPackets_;
    PerChannel<int32_t> FilterStatus_;
    BoundedArray<int32_t, 1, 7> Filter_;
    PerChannel<double> ChanFlux_;
    PerChannel<double> ChanPercent_;
    PerChannel<double> GasPercent_;
    PerChannel<CountsPerIntegration> CalHiCounts_;
    PerChannel<CountsPerIntegration> CalLoCounts_;
    PerChannel<PerIntegration> CalSlope_;
    PerChannel<PerIntegration> CalIntercept_;
    int CalChan_ = -1;
    struct KeptCalibration {
        int ch = -1;
        int32_t lo[2] = {}, hi[2] = {};
        double slope[2] = {}, intercept[2] = {};
    } CalKept_;
    int32_t RdgType_ = 0;
    int32_t CalNextState_ = 0;
    int32_t CalCount_ = 0;
    int32_t CalSum_[2] = {0, 0};
    bool CalRefused_ = false;
    int32_t CalHiBias_ = 2000;
    int32_t CalLoBias_ = 100;
    PerSensor<int32_t> EmissionOn_;
    PerSensor<double> EmissionSetPt_;
    PerSensor<double> MaxLeakage_;
    PerSensor<BoundedArray<double, 0, 4>> SensorRaw_;  // emission, leakage, power, filament, bias
    int32_t SensorStatus_ = 0;
    BoundedArray<double, 0, 1> GasCal_;
    bool GasCalEnabled_ = false;
    double LeakOffset_ = 0.0;
    double LeakGain_ = 0.0122;
    double PowerGain_ = 0.31;
    PerChannel<int32_t> PowerCode_;
    PerChannel<int32_t> HeldCode_;  // the codes of the last power command the unit answered
    PerChannel<bool> HeldKnown_;    // ... since the link last lapsed
    PerChannel<int32_t> SentCode_;  // the code last put on the wire
    // The highest power (%, DrivenPercent) the unit may hold: the acknowledged one, or one
    // sent since whose reply has not come.
    PerChannel<double> MayHold_;
    PerChannel<uint32_t> ReadingCount_;
    PerChannel<double> FullScale_;
    PerChannel<double> MaxPower_;
    int HandCtrlOutput_ = -1;
    int16_t RelayReg_ = 0;
    int16_t InputReg_ = 0;
};
