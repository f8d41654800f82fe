#pragma once
// What the run computes of a channel from each new reading of the channel's own source (the
// unit's detector, a quartz monitor, an analog input): its deviation from the set point, its
// ratio to the layer's ratio channel and its thickness, grown by the reading's rate over the
// time the reading covers. It runs on the reading, in every view, at any meter damping, with
// any window or box open; the main window only shows what it computed.
#include <cstdint>

namespace ChannelRun {

// Channel ch's new reading was stored (gChanUser): its run values follow it.
void Reading(int16_t ch);

// The seconds of measurement a reading of channel ch that came at `now` (SteadySeconds)
// covers: the time since its last reading, never before its totals were cleared, and never
// more than a few of its source's periods (a gap in the readings is no measurement).
double Covered(int16_t ch, double now);

// Every channel starts afresh: no reading before this covers anything.
void Forget();

}  // namespace ChannelRun
