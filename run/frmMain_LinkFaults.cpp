// What the window does when the link itself cannot carry the run: a unit that restarted
// has its outputs climb from 0 at the rate of the film each one serves, and a run whose
// link loses too many replies, or whose readings come too far apart to control on, is
// stopped rather than driven blind: the station's own stop, named as such, with one
// message naming the reason and what to check.
#include "app/Globals.h"
#include "app/PhaseCode.h"
#include "app/VBConv.h"
#include "app/cApp.h"
#include "app/cErrHandler.h"
#include "data/FilmRec.h"
#include "platform/Dialogs.h"
#include "platform/Clock.h"
#include "run/frmMain.h"
#include "run/modPhases.h"
#include "run/modPhasesDetail.h"
#include "unit/cORUN.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

void frmMain::ORUNEvent_UnitRestarted(bool found) {
    if (!gApp || !gORUN) return;
    cApp& app = RunApp();
    // Said once, where the operator and the error report see it: the readings that stop
    // meanwhile, and the sources that climb again, have their cause. A restart only taken for
    // one (the readings could not tell) while no source is driven changes nothing to tell.
    bool driven = false;
    for (int o = 0; o <= 7; ++o) driven = driven || RunUnit().Power(o) > 0.0;
    if (found || driven) {
        gErr.Note((found ? QStringLiteral("The unit restarted (its readings showed measurement periods it was never given)")
                         : QStringLiteral("The unit identified itself again and its readings could not show that it kept "
                                          "its settings: it is taken to have restarted")) +
                  QStringLiteral(". The station gave it its settings again, and its outputs climb from 0 at their films' "
                                 "rates."));
        if (app.StatusMsg() != StatusMsgCode::CommError && LayerStopMsg() == StatusMsgCode::None) {
            restartSaidAt_ = SteadySeconds();
            restartClimbSeen_ = false;
            app.setStatusMsg(StatusMsgCode::UnitRestarted);
        }
    }
    // Each output climbs from 0 at its film's rate (the link's one rise limit).
    for (int16_t ch = 0; ch <= 7; ++ch) {
        if (app.ChanFilm(ch) < 1 || app.ChanOutput(ch) < 0) continue;
        // A loop starts afresh from 0 on the readings that come now: its source is not
        // raised by the climb alone, without a reading.
        if (modPhases::UnderRateControl(ch)) {
            modPhases::SetChanPower(ch, 0.0);
            modPhases::RestartLoop(ch);
        }
    }
    // The unit came back at 0 V: no row shows a power it held before as held.
    ShowSentPowers();
}

void frmMain::ORUNEvent_LinkTooPoor(bool poor) {
    if (!poor || !gORUN) return;
    // What the line lost and what the unit answered under another letter are named apart:
    // the one points at the line, the other at the unit or a crossed line.
    const double lost = gORUN->LossShare() * 100.0, wrong = gORUN->WrongShare() * 100.0;
    const QString lostText = vb::Format(lost, QStringLiteral("0")), wrongText = vb::Format(wrong, QStringLiteral("0"));
    QString happened;
    if (gORUN->JudgedByTime()) {
        // A line dead in spells is named by the time it carried nothing.
        happened = QStringLiteral("The link to the unit carried nothing for %1 % of the last %2 s")
                       .arg(vb::Format(gORUN->DeadShare() * 100.0, QStringLiteral("0")),
                            vb::Format(gORUN->DeadSeconds(), QStringLiteral("0.0")));
    } else {
        // The rule acts on the loss; replies under another letter are named beside it.
        happened = QStringLiteral("The link to the unit lost %1 % of its replies over the last %2 s")
                       .arg(lostText, vb::Format(gORUN->JudgedSeconds(), QStringLiteral("0.0")));
    }
    if (wrongText != QLatin1String("0"))
        happened += QStringLiteral(" and the unit answers %1 % of the commands under another command's letter").arg(wrongText);
    happened += QStringLiteral(": too many to control the plant.");
    StopForLink(happened, QStringLiteral("Check the cable or line to the unit and the unit's supply."));
}

void frmMain::ORUNEvent_SettingUnanswered(const QString& what, const QString& command, bool wrongLetter) {
    if (command.startsWith(QLatin1Char('K')) || command.startsWith(QLatin1Char('W'))) {
        // A unit that leaves its powers unanswered while it answers its questions cannot be
        // driven: the run is stopped, named for the powers, not for the line.
        gErr.Note(QStringLiteral("The unit has not acknowledged %1 (unit command \"%2\")").arg(what, command));
        StopForLink(QStringLiteral("The unit has not acknowledged %1 for %2 s while it answers its questions%3: the station "
                                   "cannot drive the sources.")
                        .arg(what, vb::CStr(OrunTiming::UnansweredNamedMs / 1000),
                             wrongLetter ? QStringLiteral(" (it answers them under another command's letter)") : QString()),
                    QStringLiteral("Check the unit's firmware version and the line to the unit."));
        return;
    }
    // Named as the window names it; the error report keeps the unit's own command for service.
    const QString text = QStringLiteral("The unit has not acknowledged %1: %2. The station keeps sending it every %3 s "
                                        "while the poll goes on.")
                             .arg(what,
                                  wrongLetter ? QStringLiteral("it answers it under another command's letter")
                                              : QStringLiteral("its answers do not come"),
                                  vb::CStr(OrunTiming::OwedSlowMs / 1000));
    gErr.Note(text + QStringLiteral(" (unit command \"%1\")").arg(command));
    unansweredPending_ << text;
    if (unansweredPending_.size() > 1) return;
    // Told outside the reply that found it, one box for the settings named meanwhile.
    const QPointer<frmMain> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        const QString all = self->unansweredPending_.join(QStringLiteral("\r\n")) +
                            QStringLiteral("\r\nCheck the unit's firmware version and the line to the unit.");
        self->unansweredPending_.clear();
        MsgBox(all, vbExclamation);
    });
}

void frmMain::StopForLink(const QString& happened, const QString& check) {
    if (!gApp || shuttingDown_) return;
    cApp& app = RunApp();
    const int16_t phase = app.Phase();
    if (phase == PhaseCode::Shutdown || phase == PhaseCode::Startup) return;
    // The layer stops in whatever phase it is, INDEX and a layer's start included (START/STOP
    // ignores INDEX and is held while it starts a layer); a stopped layer stays stopped.
    const bool layerStopped = !PhaseCode::NoLayerRuns(phase);
    const bool runGoing = app.RunGoing();
    if (layerStopped) app.setPhase(PhaseCode::StopLayer);
    const bool stopped = StopAllDriven() || layerStopped;
    if (!stopped) return;
    ShowLayerStop(StatusMsgCode::StopLayerLink);
    gErr.Note(LayerStopText(QStringLiteral("Link")) + QStringLiteral(": ") + happened);
    // Told once the stop is out, outside the reply that found it: the poll goes on while
    // the operator reads it. A box already on its way or open tells of the link too.
    if (linkBoxPending_) return;
    linkBoxPending_ = true;
    // With no run going (a source driven by hand), there is no layer to resume.
    const QString text =
        runGoing ? happened + QStringLiteral("\r\nThe station stopped layer ") + vb::CStr(static_cast<int>(app.ProcLayer())) +
                           QStringLiteral(" and set the outputs to 0.\r\n") + check +
                           QStringLiteral("\r\nPress START to resume the layer once the link is sound.")
                     : happened + QStringLiteral("\r\nThe station set the outputs to 0.\r\n") + check;
    const QPointer<frmMain> self(this);
    QTimer::singleShot(0, this, [self, text] {
        if (!self) return;
        MsgBox(text, vbExclamation);
        if (self) self->linkBoxPending_ = false;
    });
}

bool frmMain::StopAllDriven() {
    cApp& app = RunApp();
    bool stopped = false;
    // What runs on past a layer's stop on the same link stops too: a CONSTANT channel, a
    // manual ramp, a held power, and a power set by hand, whose box goes with it.
    for (int16_t ch = 0; ch <= 7; ++ch) {
        const int16_t chanPhase = app.ChanPhase(ch);
        if (chanPhase == PhaseCode::ManPower || chkManPwr(ch)->isChecked()) {
            DropManualPower(ch);
            stopped = true;
        } else if (chanPhase == PhaseCode::HoldPower) {
            app.setChanPhase(ch, app.Phase());
            stopped = true;
        } else {
            stopped = StopRunningOn(ch) || stopped;
        }
    }
    // Whatever drove it, no output is left above 0.
    cORUN& unit = RunUnit();
    bool zeroed = false;
    for (int o = 0; o <= 7; ++o) {
        if (unit.Power(o) == 0.0) continue;
        unit.setPower(o, 0.0);
        zeroed = true;
    }
    if (zeroed) unit.SendPower();
    return stopped || zeroed;
}

void frmMain::CheckReadingPace() {
    const std::vector<double> gaps = modPhases::ReadingsTooSlow();
    if (gaps.empty()) return;
    // The gaps that decided, as they came: "4.6, 4.8 and 5.1".
    QStringList seen;
    for (const double gap : gaps) seen << vb::Format(gap, QStringLiteral("0.0"));
    const QString last = seen.takeLast();
    const QString named = seen.isEmpty() ? last : seen.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    StopForLink(QStringLiteral("The unit's readings come %1 s apart: too far apart to control the sources on.").arg(named),
                QStringLiteral("Check the link's speed (its baud rate, a busy network) and the unit."));
}
