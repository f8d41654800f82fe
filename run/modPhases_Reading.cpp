// Whether a channel has a live reading of its film's input to control on. A loop run on a
// reading that never came, or stopped coming, winds its source up to the film's maximum
// power: such a channel is held at 0 instead, and shows its error (the channel-error test
// counts it). The layer then goes on as for any channel error: in DEPOSIT, MAN RAMP and
// CONSTANT the film's error action decides (Ignore keeps the channel at 0 until its
// reading returns and the loop starts afresh, Stop stops the layer with its message, Hold
// holds the power averaged over its last readings, or 0 when its loop never ran on a
// reading in the layer); in SHTR DLY a channel held at 0 cannot
// capture, so the layer fails at the end of its shutter delay with that message.
#include "run/modPhases.h"
#include "run/modPhasesDetail.h"
#include "run/modPhases_ReadingState.h"

#include "app/ChannelData.h"
#include "app/Globals.h"
#include "app/Hooks.h"
#include "app/VBConv.h"
#include "app/cApp.h"
#include "app/cErrHandler.h"
#include "app/modUtil.h"
#include "data/FilmRec.h"
#include "data/modDB.h"
#include "platform/Clock.h"
#include "qcm/cQCM.h"
#include "run/ChannelRun.h"
#include "run/modCalculations.h"
#include "unit/cORUN.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace modPhases {

namespace {

// The unit's channel-error bit of an active detector whose readings stopped.
constexpr int32_t kReadingsStopped = 2;
// A quartz or analog reading is live for this many measurement periods, and at least for
// the shortest span below: one late event is no fault.
constexpr double kLivePeriods = 3.0;
constexpr double kShortestLive = 1.0;
// How many of the link's usual gaps between reading replies a reading stays live for: on a
// slow link a reading is as old as the link's pace makes it, not a dead detector's.
constexpr float kLiveGaps = 2.5f;
// Readings further apart than this cannot hold a source at its rate.
constexpr float kSlowestControl = 4.0f;
// How long the fault's tip stays over the main window (ms).
constexpr int32_t kFaultTipMs = 10000;
// The film's error action that holds the source.
constexpr int32_t kHoldAction = 2;

// Each channel's readings, and what the unit's replies told of them.
BoundedArray<ChannelReadings, 0, 7> Channels;
ReadingReplies Replies;

// The loop's layer is the layer the channel now runs.
bool InLoopLayer(int16_t ch) { return Channels(ch).loopLayer == RunApp().ChanLayer(ch); }

// The power channel ch's output has at the unit: what it acknowledged, or less when the
// program already asks less; what the program asks while nothing was acknowledged yet.
double UnitHasPower(int16_t ch) {
    const int16_t out = RunApp().ChanOutput(ch);
    if (out < 0) return 0.0;
    const cORUN& unit = RunUnit();
    const double acknowledged = unit.PowerHeld(out);
    return acknowledged > 0.0 ? std::min(unit.Power(out), acknowledged) : unit.Power(out);
}

float ReadingLiveSpan() {
    return std::max(OrunTiming::MissingReadingSeconds, kLiveGaps * static_cast<float>(RunUnit().ReadingGap()));
}
// The detectors are silent: the unit answered that no reading is ready to a question asked
// longer after the last reading came than the readings' pace allows. Only what the unit
// answered counts: a slow or lost exchange is the link's silence, not a silent detector,
// so the question's age on the line is not counted against the readings.
bool DetectorsSilent() {
    return Replies.noReadingSince && Replies.noReadingAsked - Replies.lastReading > ReadingLiveSpan();
}

// A new reading of the channel, whatever its source: fresh for its loop, and, with a step,
// stepped on at the next control tick.
void NoteNew(ChannelReadings& r) { r.news.sinceLoopStart = true; }
void NoteNew(ChannelReadings& r, const LoopStep& step) {
    NoteNew(r);
    r.news.formed.Add(step);
}

// The intake looks at the unit's count of channel ch's detector readings, the one place
// that count is read: what came since it last looked is fresh for the loop, new for this
// control tick, and waits to be taken. The unit counts a reading before its reply is
// handled, and the handling may ask for a live reading, restart a loop or spend the
// readings (a stop for a slow link, a unit found restarted, a stall of the link) before the
// intake takes it: each of them looks first, so it judges the readings as they are.
void LookAtUnit(int16_t ch) {
    ChannelReadings& r = Channels(ch);
    const uint32_t count = RunUnit().ReadingsTaken(ch);
    if (count == r.intake.seen) return;
    r.intake.seen = count;
    r.intake.time = SteadySeconds();
    r.intake.waiting = true;
    r.intake.sinceTick = true;
    NoteNew(r);
}

// The unit flags a detector without a reading for two seconds, whatever its period and
// whatever the link did meanwhile. One that measures every two seconds (the longest
// period) or nearly is as often flagged as it reads, and one whose readings a stall of the
// link held up (answers lost, a recovery) is flagged for the link's silence: only a
// detector silent for a few of its own periods while the link ran has stopped reading.
void WatchLink(double now) {
    const cORUN& unit = RunUnit();
    const uint32_t stalls = unit.ReadingGaps().Stalls();
    if (!unit.Runs() || stalls != Replies.stalls) Replies.linkBack = now;
    Replies.stalls = stalls;
}

bool DetectorStopped(int16_t ch) {
    const cORUN& unit = RunUnit();
    const double now = SteadySeconds();
    WatchLink(now);
    if ((unit.ChanError(ch) & kReadingsStopped) == 0) return false;
    LookAtUnit(ch);
    const ChannelReadings& r = Channels(ch);
    if (r.intake.time == 0.0) return true;
    const double live = std::max<double>(OrunTiming::MissingReadingSeconds, kLivePeriods * unit.ChanPeriod(ch));
    double silent = now - r.intake.time;
    if (Replies.linkBack != 0.0) silent = std::min(silent, now - Replies.linkBack);
    return silent > live;
}

// A reading came for the channel's layer since its loop's layer started or it restarted.
bool FreshReading(int16_t ch) {
    LookAtUnit(ch);
    return InLoopLayer(ch) && Channels(ch).news.sinceLoopStart;
}

// Only a reading that comes after this makes the loop's reading live.
void StartLoopAfresh(int16_t ch) {
    LookAtUnit(ch);
    Channels(ch).news.sinceLoopStart = false;
}

// Every reading come so far is spent: only one that comes after this drives a loop.
void SpendReadings() {
    for (int16_t ch = 0; ch <= 7; ++ch) {
        LookAtUnit(ch);
        ChannelReadings& r = Channels(ch);
        r.intake.sinceTick = false;
        r.news.formed.count = 0;
        r.news.thisTick.count = 0;
    }
}

// Named once, without a box: the control tick must never wait on one.
void NameNotNumber(int16_t ch) {
    bool& named = Channels(ch).notNumberNamed;
    if (named) return;
    named = true;
    const QString text = QStringLiteral("Channel %1 has no valid reading: its calculation gives no number (an overflow or "
                                        "a division by 0; check the channel's calibration and its film's Cal. Gain, Cal. "
                                        "Zero and User Mulitplier). Its source is held at 0 until it reads a number again.")
                             .arg(ch + 1);
    gErr.Note(text);
    if (gMainForm) Hooks::Call(Hooks::ShowMainFormTip, text, kFaultTipMs);
}

}  // namespace

bool CalibrationMissing(int16_t ch) {
    if (!Channels.inRange(ch) || !gORUN) return false;
    return modDB::ChannelCalibrationUnread(ch) || !gORUN->CalibrationSound(ch);
}

bool TakeUnitReading(int16_t ch) {
    if (!Channels.inRange(ch)) return false;
    LookAtUnit(ch);
    auto& intake = Channels(ch).intake;
    const FilmRec* film = ChanFilmRec(ch);
    const bool take = intake.waiting && film && InputType::IsEmission(film->Input_Type) && !CalibrationMissing(ch);
    if (take) intake.waiting = false;
    return take;
}

void NoteReadingTaken(int16_t ch, std::optional<double> user) {
    if (!Channels.inRange(ch)) return;
    ChannelReadings& r = Channels(ch);
    const bool number = user.has_value();
    r.readingNotNumber = !number;
    if (!number) NameNotNumber(ch);
    else if (!r.stepNotNumber) r.notNumberNamed = false;
    const FilmRec* film = ChanFilmRec(ch);
    if (!film || !InputType::IsEmission(film->Input_Type)) return;
    LookAtUnit(ch);
    // A detector's reading is a step only in the tick it came for: one that waited to be
    // taken since an earlier tick, or came before the readings were spent, is none. The
    // unit forms one reading of a channel per measurement period, and a reading reply
    // carries at most one: should two come between control ticks, the loop steps once, on
    // the newer.
    if (!number || !r.intake.sinceTick) return;
    r.news.formed.count = 0;
    r.news.formed.Add({*user, RunUnit().ChanPeriod(ch)});
}

void NoteControlTick() {
    for (int16_t ch = 0; ch <= 7; ++ch) {
        LookAtUnit(ch);
        ChannelReadings& r = Channels(ch);
        r.intake.sinceTick = false;
        r.news.thisTick = r.news.formed;
        r.news.formed.count = 0;
    }
}

int TakeLoopSteps(int16_t ch, LoopStep (&steps)[kMaxLoopSteps]) {
    if (!ChanFilmRec(ch) || !Channels.inRange(ch)) return 0;
    FormedReadings& mine = Channels(ch).news.thisTick;
    const int n = mine.count;
    for (int i = 0; i < n; ++i) steps[i] = mine.steps[i];
    mine.count = 0;
    return n;
}

void NoteStepNumber(int16_t ch, bool number) {
    ChannelReadings& r = Channels(ch);
    r.stepNotNumber = !number;
    if (!number) NameNotNumber(ch);
    else r.notNumberNamed = false;
}

void NoteLayerStart(int16_t ch) {
    if (!Channels.inRange(ch)) return;
    ChannelReadings& r = Channels(ch);
    r.loopLayer = RunApp().ChanLayer(ch);
    StartLoopAfresh(ch);
    r.loopRan = false;
}

void LoopRunsOn(int16_t ch) {
    if (Channels.inRange(ch)) Channels(ch).loopLayer = RunApp().ChanLayer(ch);
}

void RestartLoop(int16_t ch) {
    modCalculations::ResetPID(ch);
    // The loop starts afresh on a reading that comes after this.
    if (!InLoopLayer(ch)) NoteLayerStart(ch);
    else StartLoopAfresh(ch);
}

void NoteLoopRan(int16_t ch) {
    ChannelReadings& r = Channels(ch);
    if (!InLoopLayer(ch)) NoteLayerStart(ch);
    r.loopRan = true;
}

double HoldPower(int16_t ch) {
    if (!Channels.inRange(ch) || !Channels(ch).loopRan || !InLoopLayer(ch)) return 0.0;
    return gChanPowerFilter(ch).Average();
}

double ErrorHoldPower(int16_t ch) {
    if (!Channels.inRange(ch) || !Channels(ch).loopRan || !InLoopLayer(ch)) return 0.0;
    return ReadingFailed(ch) ? UnitHasPower(ch) : HoldPower(ch);
}

bool HoldsWhenBlind(int16_t ch) {
    const FilmRec* film = ChanFilmRec(ch);
    if (!film || film->ERROR_ACTION != kHoldAction || !Channels.inRange(ch)) return false;
    if (!Channels(ch).loopRan || !InLoopLayer(ch)) return false;
    const int16_t p = RunApp().ChanPhase(ch);
    return p == PhaseCode::Deposit || p == PhaseCode::ManRamp || p == PhaseCode::Constant;
}

void NoteReading(int16_t ch, int32_t inputType, double seconds) {
    if (!Channels.inRange(ch)) return;
    ChannelReadings& r = Channels(ch);
    r.measured.input = inputType;
    r.measured.time = SteadySeconds();
    if (seconds > 0.0 && std::isfinite(seconds)) NoteNew(r, {gChanUser(ch), seconds});
    else NoteNew(r);
}

void ForgetReadings() {
    ChannelRun::Forget();
    Channels.fill(ChannelReadings{});
    Replies = ReadingReplies{};
}

namespace {

// Whether channel ch's input reads; for a detector, when fresh, also whether a reading of
// its own arrived since its layer started or its loop restarted.
bool InputReads(int16_t ch, bool fresh) {
    const FilmRec* film = ChanFilmRec(ch);
    if (!film || Channels(ch).readingNotNumber) return false;
    const int32_t type = film->Input_Type;
    if (InputType::IsEmission(type)) {
        // A detector at 0 V reads nothing, whatever the unit reports.
        const int32_t volts = vb::CLng(film->Sensor_PMT);
        const cORUN& unit = RunUnit();
        // Nor does one without a calibration that makes its reading depend on it.
        return volts > 0 && unit.ChanActive(ch) && unit.CalChan() != ch && unit.DetectorGiven(ch, volts) &&
               !CalibrationMissing(ch) &&
               !DetectorStopped(ch) && (!fresh || FreshReading(ch)) &&
               !DetectorsSilent();
    }
    if (!InputType::IsMeasured(type)) return false;
    if (InputType::IsQuartz(type) && !RunQCM().QCMSensorEnabled(InputType::QuartzMonitor(type))) return false;
    // A card or monitor that is not there never raises a reading for the input.
    const auto& measured = Channels(ch).measured;
    if (measured.input != type) return false;
    const double live = std::max(kLivePeriods * RunQCM().Period(), kShortestLive);
    return SteadySeconds() - measured.time <= live;
}

}  // namespace

bool ReadingLive(int16_t ch) { return InputReads(ch, true); }

std::optional<double> MeasuredValue(int16_t ch) {
    const FilmRec* film = ChanFilmRec(ch);
    if (film && Channels.inRange(ch) && InputType::IsMeasured(film->Input_Type) &&
        !InputType::IsEmission(film->Input_Type) && !InputReads(ch, false))
        return std::nullopt;
    return gChanUser(ch);
}

bool ReadingFailed(int16_t ch) { return !InputReads(ch, false) || (Channels.inRange(ch) && Channels(ch).stepNotNumber); }

bool UnderRateControl(int16_t ch) {
    const FilmRec* film = ChanFilmRec(ch);
    if (!film || RunApp().ChanOutput(ch) < 0) return false;
    switch (RunApp().ChanPhase(ch)) {
    case PhaseCode::Deposit:
    case PhaseCode::QcmCal:
    case PhaseCode::ManRamp:
    case PhaseCode::Constant: return true;
    // Only a capture channel is controlled in SHTR DLY; the others keep their soak power.
    case PhaseCode::ShutterDelay: return film->Shutter_Delay >= 1;
    default: return false;
    }
}

bool ReadingHeldUpByLink(int16_t ch) { return !RunUnit().Runs() && FreshReading(ch); }

bool HoldBlindChannels() {
    // A reading held up while the link does not run is the link's silence: those loops keep
    // their powers (which do not reach the unit until it is judged) and are not restarted.
    bool changed = false;
    for (int16_t ch = 0; ch <= 7; ++ch) {
        if (!UnderRateControl(ch) || ReadingLive(ch) || ReadingHeldUpByLink(ch) || HoldsWhenBlind(ch)) continue;
        if (PresentPower(ch) != 0.0) {
            SetChanPower(ch, 0.0);
            changed = true;
        }
        // The loop starts afresh from 0 once its reading is back.
        RestartLoop(ch);
    }
    return changed;
}

void NoteUnitReply(bool reading, bool noReading, double askAgeSeconds) {
    const double now = SteadySeconds();
    if (noReading) {
        Replies.noReadingSince = true;
        Replies.noReadingAsked = now - (std::isfinite(askAgeSeconds) && askAgeSeconds > 0.0 ? askAgeSeconds : 0.0);
    }
    // After a stall of the link (a reset, a unit that restarted) no reading from before it
    // drives anything, and the gap it leaves says nothing of the readings' pace.
    const bool stall =
        Replies.last != 0.0 && now - Replies.last > OrunTiming::MissingReadingSeconds;
    WatchLink(now);
    if (stall) Replies.linkBack = now;
    if (stall) {
        SpendReadings();
        Replies.lastReading = now;
        Replies.noReadingSince = false;
    }
    Replies.last = now;
    if (!reading) return;
    Replies.noReadingSince = false;
    Replies.lastReading = now;
}

void NoteLinkLapse() {
    // No reading from before the lapse drives a step; the detectors are judged silent only
    // by what the unit answers once it is back, from then on: the lapse's own gap is no
    // detector's silence.
    SpendReadings();
    Replies.noReadingSince = false;
    Replies.lastReading = SteadySeconds();
    Replies.linkBack = Replies.lastReading;
}

std::vector<double> ReadingsTooSlow() {
    std::vector<double> gaps = RunUnit().ReadingGaps().TooSlow(kSlowestControl);
    if (gaps.empty()) return gaps;
    for (int16_t ch = 0; ch <= 7; ++ch) {
        const FilmRec* film = ChanFilmRec(ch);
        if (film && InputType::IsEmission(film->Input_Type) && UnderRateControl(ch)) return gaps;
    }
    return {};
}

}  // namespace modPhases
