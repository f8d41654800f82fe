// The intake of channel readings: the controller unit's, the quartz monitors' and the
// quartz card's analog inputs.
#include "app/ChannelData.h"
#include "app/Globals.h"
#include "app/PhaseCode.h"
#include "app/SettingsGlobals.h"
#include "app/VBConv.h"
#include "app/cApp.h"
#include "app/cErrHandler.h"
#include "app/modUtil.h"
#include "data/FilmRec.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/TarselGrid.h"
#include "qcm/cQCM.h"
#include "run/ChannelRun.h"
#include "run/frmMain.h"
#include "run/modCalculations.h"
#include "run/modPhases.h"
#include "unit/cORUN.h"

#include <algorithm>
#include <cmath>

namespace {

// Successive failed-crystal readings that switch a quartz monitor off.
constexpr int32_t kQCMFailLimit = 5;

// The film's input type for a channel with a film; -1 without one.
int32_t ChanInputType(int16_t ch) {
    const int16_t film = RunApp().ChanFilm(ch);
    return film >= 1 ? gFilm(film).Input_Type : -1;
}

// Remaining crystal life in percent, from the frequency fallen from the initial towards
// the minimum frequency; "Fail" for a dead crystal or frequencies that give no span.
QString LifeText(double frequency) {
    const double span = RunQCM().FreqInit() - RunQCM().FreqMin();
    if (frequency < 1.0 || span == 0.0) return QStringLiteral("Fail");
    return vb::Format(100.0 - (RunQCM().FreqInit() - frequency) / span * 100.0, QStringLiteral("#.0"));
}


}  // namespace

void frmMain::SaveReading(int16_t ch, double x) {
    const ProcTrace trace(gErr, QStringLiteral("frmMain_SaveReading"));
    try {
        // A reading whose calculation gives no number at any step is no reading: it stays out
        // of the channel's values and averages (where it would stay for good), and the
        // channel is held at 0 until one gives a number.
        const double before = gChanReading(ch);
        gChanReading(ch) = x;
        const std::optional<double> user = std::isfinite(x) ? modCalculations::ChanUserValue(ch) : std::nullopt;
        modPhases::NoteReadingTaken(ch, user);
        if (!user) {
            gChanReading(ch) = before;
            return;
        }
        gChanRateFilter(ch).Push(x);
        gChanUser(ch) = *user;
        gChanUserFilter(ch).Push(gChanUser(ch));
        const int16_t out = RunApp().ChanOutput(ch);
        if (out >= 0) {
            gChanPower(ch) = RunUnit().Power(out);
            gChanPowerFilter(ch).Push(gChanPower(ch));
        }
        ChannelRun::Reading(ch);
    } catch (...) {
        gErr.HandleError();
    }
}

void frmMain::QCMEvent_QCMReading(QCMReadingArray& R, double) {
    // A box the film's error action gives is shown once the reading has been taken in whole.
    const DeferredBoxes told;
    const ProcTrace trace(gErr, QStringLiteral("frmMain_QCMEvent_QCMReading"));
    try {
        bool updated = false;
        for (int16_t ch = 0; ch <= 7; ++ch) {
            const int32_t inputType = ChanInputType(ch);
            if (!InputType::IsQuartz(inputType)) continue;
            const int q = InputType::QuartzMonitor(inputType);
            // Only the monitor's own reading in this event counts, a failed crystal's too: a
            // sensor's event carries the last values of the monitors it does not serve, and a
            // monitor whose reading failed (late, spoiled, one no deposit could give) is not
            // renewed.
            if (!RunQCM().QCMAnswered(q)) continue;
            int32_t& fails = QCMFailCount_(q);
            // Each channel on a monitor counts its readings, so two channels on one
            // monitor count twice per event.
            if (R(QCMReadingIndex(q, 2)) > 0.0) {
                if (RunQCM().QCMSensorEnabled(q)) {
                    // The monitor measures the thickness itself; the reading's run values
                    // follow it.
                    const double thickness = R(QCMReadingIndex(q, 1));
                    if (std::isfinite(thickness)) gChanTotal(ch) = thickness * 0.001;
                    SaveReading(ch, R(QCMReadingIndex(q, 0)));
                    updated = true;
                    if (std::isfinite(R(QCMReadingIndex(q, 0))))
                        modPhases::NoteReading(ch, inputType, RunQCM().QCMReadingSpan(q));
                }
                if (fails > 0 && --fails == 0) RunQCM().setQCMSensorEnabled(q, true);
            } else {
                if (fails < kQCMFailLimit && ++fails == kQCMFailLimit) RunQCM().setQCMSensorEnabled(q, false);
            }
        }

        for (int q = 0; q <= 3; ++q)
            if (RunQCM().QCMAnswered(q) && R(QCMReadingIndex(q, 2)) > 0.0) QCMSeen_(q) = SteadySeconds();
        // The quartz channels' error tests and their films' actions follow the monitors'
        // readings, whatever is shown.
        for (int16_t ch = 0; ch <= 7; ++ch)
            if (InputType::IsQuartz(ChanInputType(ch))) JudgeChannel(ch);
        WatchQuartzMonitors();
        if (updated || Simulate != 0) UpdateForm();
        if (ShowReadings == 2) ShowQCMReadings(R);
    } catch (...) {
        gErr.HandleError();
    }
}

void frmMain::WatchQuartzMonitors() {
    if (!gApp || !gQCM || gApp->Phase() == PhaseCode::Shutdown) return;
    const double now = SteadySeconds();
    const double live = std::max(3.0 * RunQCM().Period(), 1.0);
    for (int q = 0; q <= 3; ++q) {
        bool used = false;
        for (int16_t ch = 0; ch <= 7 && !used; ++ch) {
            const int32_t type = ChanInputType(ch);
            used = InputType::IsQuartz(type) && InputType::QuartzMonitor(type) == q;
        }
        QuartzState& said = QCMState_(q);
        if (!used) {
            said = QuartzState::Unwatched;
            continue;
        }
        if (said == QuartzState::Unwatched) QCMWatchedSince_(q) = now;
        const double seen = std::max(QCMSeen_(q), QCMWatchedSince_(q));
        QuartzState state = QuartzState::Live;
        if (!RunQCM().QCMSensorEnabled(q)) state = QuartzState::Failed;
        else if (now - seen > live) state = QuartzState::Lost;
        if (state == said || (said == QuartzState::Unwatched && state == QuartzState::Live)) {
            said = state;
            continue;
        }
        const QString monitor = QStringLiteral("Quartz monitor %1").arg(q + 1);
        switch (state) {
        case QuartzState::Lost:
            gErr.Note(monitor + QStringLiteral(" lost: no reading of its own for %1 s.").arg(now - seen, 0, 'f', 1));
            break;
        case QuartzState::Failed: gErr.Note(monitor + QStringLiteral(" failed: its crystal gives no frequency.")); break;
        default: gErr.Note(monitor + QStringLiteral(" back: it reads again.")); break;
        }
        said = state;
    }
}

void frmMain::ShowQCMReadings(QCMReadingArray& R) {
    if (&R != &QCMShown_) {
        QCMShown_ = R;
        QCMShownAny_ = true;
    }
    // Every monitor is shown, whether a channel uses it or not; the zero column keeps its
    // button text.
    // A monitor that gave no reading of its own for three of its periods (a second at least:
    // its sensor gone, silent or failed) shows no rate: the last one is no longer measured.
    const double live = std::max(3.0 * RunQCM().Period(), 1.0);
    for (int q = 0; q <= 3; ++q) {
        const double frequency = R(QCMReadingIndex(q, 2));
        const bool measured = QCMSeen_(q) >= 0.0 && SteadySeconds() - QCMSeen_(q) <= live;
        grdQCM->setCellText(q, 0, measured ? vb::Format(R(QCMReadingIndex(q, 0)), QStringLiteral("#.00")) : QString());
        grdQCM->setCellText(q, 1, vb::Format(R(QCMReadingIndex(q, 1)) * 0.001, QStringLiteral("#000.000")));
        grdQCM->setCellText(q, 3, vb::Format(frequency, QStringLiteral("#.0")));
        grdQCM->setCellText(q, 4, LifeText(frequency));
    }
}

void frmMain::QCMEvent_VeskReading(VeskReadingArray& v, double) {
    // A box the film's error action gives is shown once the reading has been taken in whole.
    const DeferredBoxes told;
    const ProcTrace trace(gErr, QStringLiteral("frmMain_QCMEvent_VeskReading"));
    try {
        bool updated = false;
        for (int16_t ch = 0; ch <= 7; ++ch) {
            const int32_t inputType = ChanInputType(ch);
            if (!InputType::IsAnalog(inputType)) continue;
            const double value = v(InputType::AnalogInput(inputType));
            SaveReading(ch, value);
            // The card forms one set of its analog inputs per measuring period.
            if (std::isfinite(value)) modPhases::NoteReading(ch, inputType, RunQCM().Period());
            updated = true;
            JudgeChannel(ch);
        }
        if (updated) UpdateForm();
        // The analog inputs are shown when the card set reports its analog-input board.
        if (RunQCM().QCMType() == 1 && ShowReadings == 2 && RunQCM().Revision(7) != 0) ShowVeskReadings(v);
    } catch (...) {
        gErr.HandleError();
    }
}

void frmMain::ShowVeskReadings(VeskReadingArray& v) {
    for (int i = 0; i <= 3; ++i) grdVesk->setCellText(i, 0, vb::Format(v(i), QStringLiteral("#.00")));
}
