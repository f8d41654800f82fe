// The powers where they meet the wire. Whatever set an output's power (the run's loop, a
// hand-set power, a stop, the powers given again after a break or a restart), its code is
// formed here when the command goes out: no higher than the output's rise allows from the
// lowest power the unit may hold (unit/RiseLimit.h). A restarted unit holds 0, so its outputs
// climb from 0 by the same limit; a fall goes at once.
#include "unit/cORUN.h"

#include <cmath>

double cORUN::RiseRate(int o) const {
    double rate = RiseRateOf_ ? RiseRateOf_(o) : RiseLimit::kNone;
    if (!(rate > 0.0) || !std::isfinite(rate)) rate = RiseLimit::kNone;
    // An output nobody gave a rate climbs from a restart at the default one.
    if (std::isinf(rate) && RestartClimb_(o)) rate = OrunTiming::DefaultClimbRate;
    return rate;
}

int32_t cORUN::CodeNow(int o, int64_t now) {
    const double wanted = Requested_(o);
    Rise_(o).Want(wanted, now);
    const double allowed = Rise_(o).Allowed(wanted, RiseRate(o), now);
    const int32_t code = allowed < wanted ? PowerCode(o, allowed) : PowerCode_(o);
    // The climb after a restart is over once the output is sent the power set.
    if (code == PowerCode_(o)) RestartClimb_(o) = false;
    return code;
}

bool cORUN::Climbing(int o) const {
    if (!Rise_.inRange(o)) return false;
    const double allowed = Rise_(o).Allowed(Requested_(o), RiseRate(o), LineMs());
    return allowed < Requested_(o) && PowerCode(o, allowed) != PowerCode_(o);
}

bool cORUN::PowersOwed(int slot) const {
    // Only once the program gave the powers: a link on its own sends none of its own.
    if (Image_.At(slot == 0 ? LinkImage::kPowers16 : LinkImage::kPowers78).wanted.isEmpty()) return false;
    for (int o = slot == 0 ? 0 : 6; o <= (slot == 0 ? 5 : 7); ++o)
        if (!HeldKnown_(o) || HeldCode_(o) != PowerCode_(o)) return true;
    return false;
}
