// SHTR DLY: the shutters are open and each channel must bring its rate into the film's
// capture band and hold it there before the layer deposits.
#include "run/modPhases.h"
#include "run/modPhasesDetail.h"

#include "app/ChannelData.h"
#include "app/Globals.h"
#include "app/VBConv.h"
#include "app/cApp.h"
#include "app/cErrHandler.h"
#include "app/modUtil.h"
#include "data/FilmRec.h"
#include "data/ProcessRec.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "run/modCalculations.h"

#include <algorithm>
#include <cmath>

namespace modPhases {

namespace {

// Seconds a channel must stay within capture.
constexpr float kCaptureHold = 3.0f;

// Builds the stop message from the film's capture band (one decimal place), its delay in whole
// seconds and the channel numbered from 1.
QString FailureText(const FilmRec& f, int16_t ch) {
    return QStringLiteral("Failed to reach ") + vb::Format(f.Shutter_Capture, QStringLiteral("0.0")) +
           QStringLiteral("% control within ") + vb::CStr(static_cast<int>(f.Shutter_Delay)) +
           QStringLiteral(" seconds\r\nshutter delay on channel ") + vb::CStr(ch + 1) +
           QStringLiteral(".\r\n\r\nLayer Stopped!");
}

}  // namespace

// Starts the phase clock. Each channel with a film that is not under manual control gets its
// capture timer started, moves into SHTR DLY and has its PID reset so control starts afresh; other
// channels keep their phase.
void InitPhaseShutterDelay() {
    ORUN_PROC("modPhases_InitPhaseShutterDelay");
    try {
        PhaseStartTime = SteadySeconds();
        for (int16_t ch = 0; ch <= 7; ++ch) {
            if (RunApp().ChanFilm(ch) < 1 || IsManualControl(RunApp().ChanPhase(ch))) continue;
            CaptureStart(ch) = SteadySeconds();
            RunApp().setChanPhase(ch, PhaseCode::ShutterDelay);
            modCalculations::ResetPID(ch);
        }
    } catch (...) {
        gErr.HandleError();
    }
}

// Runs on each pass of the phase. It moves to DEPOSIT once every counted channel has held capture
// for kCaptureHold seconds, or to STOPPED when one channel has not done so by its own delay.
void DoPhaseShutterDelay() {
    ORUN_PROC("modPhases_DoPhaseShutterDelay");
    try {
        cApp& app = RunApp();
        int32_t longest = 0;
        for (int16_t ch = 0; ch <= 7; ++ch) {
            const FilmRec* f = ChanFilmRec(ch);
            if (f && !IsManual(app.ChanPhase(ch))) longest = std::max(longest, f->Shutter_Delay);
        }
        // The phase lasts as long as the longest delay among non-manual channels; if no channel
        // has a delay, the shutter wait is skipped.
        PhaseDuration = static_cast<float>(longest);
        if (PhaseDuration == 0.0f) {
            app.setPhase(PhaseCode::Deposit);
            return;
        }
        bool allCaptured = true;
        for (int16_t ch = 0; ch <= 7; ++ch) {
            const FilmRec* f = ChanFilmRec(ch);
            if (!f) continue;
            const int16_t chanPhase = app.ChanPhase(ch);
            // Manual power and hold channels are left alone. Manual ramp and constant channels are
            // still controlled, but neither kind can hold back the move to DEPOSIT.
            if (chanPhase == PhaseCode::ManPower || chanPhase == PhaseCode::HoldPower) continue;
            if (chanPhase == PhaseCode::ManRamp || chanPhase == PhaseCode::Constant) {
                ControlChannel(ch);
                continue;
            }
            // Channels with no output, or with a delay under one second, do not count toward
            // capture.
            if (app.ChanOutput(ch) < 0 || f->Shutter_Delay < 1) continue;
            const LayerRec* layer = ChanLayerRec(ch);
            const double rate = layer ? layer->Rate : 0.0;
            const double now = SteadySeconds();
            const double held = now - CaptureStart(ch);
            // This is checked before the timer is updated, so held is measured from the start
            // recorded on an earlier pass.
            if (PhaseElapsed() >= f->Shutter_Delay && held < kCaptureHold) {
                app.setPhase(PhaseCode::Stopped);
                MsgBox(FailureText(*f, ch), vbCritical);
                return;
            }
            // With no positive rate the channel cannot capture, so its timer restarts on every
            // pass.
            if (rate <= 0.0) {
                CaptureStart(ch) = now;
                allCaptured = false;
            } else if (std::fabs(rate - gChanUser(ch)) <= f->Shutter_Capture / 100.0 * rate) {
                if (held < kCaptureHold) allCaptured = false;
            } else {
                CaptureStart(ch) = now;
                allCaptured = false;
            }
            // The capture band is around the layer's rate; the control already follows
            // any rate ramp.
            ControlChannel(ch);
        }
        // If no channel was counted, allCaptured stays true and DEPOSIT follows at once.
        if (allCaptured) app.setPhase(PhaseCode::Deposit);
    } catch (...) {
        gErr.HandleError();
    }
}

}  // namespace modPhases
