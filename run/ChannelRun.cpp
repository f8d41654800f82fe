#include "run/ChannelRun.h"

#include "app/ChannelData.h"
#include "app/Globals.h"
#include "app/PhaseCode.h"
#include "app/cApp.h"
#include "data/FilmRec.h"
#include "platform/Clock.h"
#include "qcm/cQCM.h"
#include "run/modCalculations.h"
#include "unit/cORUN.h"

#include <algorithm>
#include <cmath>

namespace ChannelRun {

namespace {

// A reading stands for at most this many of its source's periods, and at least for this
// many seconds: one late reading is no gap, a silence is no measurement.
constexpr double kCoveredPeriods = 3.0;
constexpr double kShortestCover = 1.0;

// When each channel's last reading came (SteadySeconds; 0 none yet).
BoundedArray<double, 0, 7> LastReading;

double SourcePeriod(int16_t ch) {
    const int16_t film = RunApp().ChanFilm(ch);
    if (film < 1) return 0.0;
    const int32_t type = gFilm(film).Input_Type;
    if (InputType::IsEmission(type)) return gORUN ? gORUN->ChanPeriod(ch) : 0.0;
    return gQCM ? gQCM->Period() : 0.0;
}

// Whether the run counts thickness now: a run goes on, and the step shown is the one
// deposited (a stopped layer that was left deposits nothing here).
bool Counting() {
    const cApp& app = RunApp();
    const int16_t phase = app.Phase();
    if (phase <= PhaseCode::Stopped || phase == PhaseCode::Shutdown) return false;
    return !(phase == PhaseCode::StopLayer && app.ProcLayer() != app.StopLayer());
}

}  // namespace

double Covered(int16_t ch, double now) {
    if (!LastReading.inRange(ch)) return 0.0;
    const double from = std::max(LastReading(ch), gChanTotalSince(ch));
    if (from <= 0.0 || now <= from) return 0.0;
    const double period = SourcePeriod(ch);
    const double longest = std::max(kCoveredPeriods * (std::isfinite(period) ? period : 0.0), kShortestCover);
    return std::min(now - from, longest);
}

void Reading(int16_t ch) {
    if (!LastReading.inRange(ch) || RunApp().ChanFilm(ch) < 1) return;
    const double now = SteadySeconds();
    gChanDev(ch) = modCalculations::CalcChanDev(ch);
    gChanRatio(ch) = modCalculations::CalcChanRatio(ch);
    if (Counting()) gChanTotal(ch) = modCalculations::CalcChanThick(ch, Covered(ch, now));
    LastReading(ch) = now;
}

void Forget() { LastReading.fill(0.0); }

}  // namespace ChannelRun
