// How fast each output may rise at the unit: the link holds every power to it where powers
// meet the wire, whatever set them.
#include "run/modPhases.h"
#include "run/modPhasesDetail.h"

#include "app/cApp.h"
#include "data/FilmRec.h"

#include <algorithm>
#include <cmath>

namespace modPhases {

namespace {
// The fastest rise the film itself asks for: its loop's slew rate, or a warm-up ramp that
// climbs faster (a ramp is the recipe's own pace).
double FilmRiseRate(const FilmRec& f) {
    double rate = f.SLEW_RATE > 0.0 ? f.SLEW_RATE : 0.0;
    if (f.RAMP1_TIME > 0 && f.Ramp1_Power > 0.0) rate = std::max(rate, f.Ramp1_Power / f.RAMP1_TIME);
    if (f.RAMP2_TIME > 0 && f.Ramp2_Power > f.Ramp1_Power) rate = std::max(rate, (f.Ramp2_Power - f.Ramp1_Power) / f.RAMP2_TIME);
    return rate > 0.0 && std::isfinite(rate) ? rate : 0.0;
}
}  // namespace

double OutputRiseRate(int o) {
    double rate = 0.0;
    if (gApp) {
        for (int16_t ch = 0; ch <= 7; ++ch) {
            if (RunApp().ChanOutput(ch) != o) continue;
            const FilmRec* film = ChanFilmRec(ch);
            if (!film) continue;
            const double r = FilmRiseRate(*film);
            if (r > 0.0) rate = rate > 0.0 ? std::min(rate, r) : r;
        }
    }
    return rate;
}

}  // namespace modPhases
