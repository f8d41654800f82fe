// Before the unit behind a link is judged (after any break of the transport, a new
// connection, a new identification, a restart behind a reset) nothing but the identification,
// the questions that judge it, a stop's zero powers and a stop's relay word may reach it,
// whatever the program holds then: the relay word of any phase, powers, settings, periods.
// A relay word is a stop's when a stop made it (the phase machine entering STOPPED or STOP
// LAYER), not because every output is at 0. Judged by what the emulated unit received while
// the link had not judged it.
#include "ClockedStation.h"

#include "run/modPhases.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <vector>

namespace {

enum class Before { Closed, Reset, Dropped, Refused, Identified, RestartedBehindReset };
enum class Holds { Conditioning, ShutterDelay, DepositWithSettings, StopLayer, Stopped, ManualPower };

const char* Name(Before b) {
    switch (b) {
    case Before::Closed: return "a closed connection";
    case Before::Reset: return "a reset connection";
    case Before::Dropped: return "a dropped connection";
    case Before::Refused: return "connections refused for 1.5 s";
    case Before::Identified: return "a new identification";
    case Before::RestartedBehindReset: return "a restart behind a reset";
    }
    return "?";
}
const char* Name(Holds h) {
    switch (h) {
    case Holds::Conditioning: return "the relay word of a conditioning ramp";
    case Holds::ShutterDelay: return "the relay word of a shutter delay";
    case Holds::DepositWithSettings: return "a deposit's powers and relay word, settings and a period given";
    case Holds::StopLayer: return "the relay word of STOP LAYER";
    case Holds::Stopped: return "the relay word of STOPPED";
    case Holds::ManualPower: return "Manual Mode with a power set by hand";
    }
    return "?";
}

bool AllZeros(const QString& c) {
    if (!c.startsWith(QLatin1Char('K')) && !c.startsWith(QLatin1Char('W'))) return false;
    for (const QString& f : c.mid(1).split(QLatin1Char(',')))
        if (f.toInt() != OutputCode::ZeroVolts) return false;
    return true;
}

QString WordText(int16_t word) {
    QString t = QStringLiteral("N");
    for (int n = 0; n <= 11; ++n) t += (n > 0 ? QStringLiteral(",") : QString()) + ((word >> n) & 1 ? u'1' : u'0');
    return t;
}

class JudgeFirst : public ClockedStation {};

TEST_F(JudgeFirst, NothingButZerosAndAStopsRelayWordReachesAUnitNotYetJudged) {
    for (const Before before : {Before::Closed, Before::Reset, Before::Dropped, Before::Refused, Before::Identified,
                                Before::RestartedBehindReset}) {
        for (const Holds holds : {Holds::Conditioning, Holds::ShutterDelay, Holds::DepositWithSettings, Holds::StopLayer, Holds::Stopped,
                                  Holds::ManualPower}) {
          for (const int pace : {0, 40, 120}) {
            SCOPED_TRACE(QStringLiteral("%1, holding %2, the unit %3 ms late")
                             .arg(QLatin1String(Name(before)), QLatin1String(Name(holds)))
                             .arg(pace)
                             .toStdString());
            MakeStation([] {
                for (int16_t f : {1, 2}) {
                    gFilm(f).Shutter_Delay = 30;
                    gFilm(f).Shutter_Capture = 5.0;
                    // The warm-up runs at 0 %: every output is at 0 while a layer runs.
                    gFilm(f).Ramp1_Power = 0.0;
                    gFilm(f).Ramp2_Power = 0.0;
                    gFilm(f).RAMP1_TIME = 4;
                }
            });
            ASSERT_FALSE(HasFatalFailure());
            // The relay words the phase machine made entering a stop.
            QStringList stopWords{WordText(gORUN->RelayReg())};
            const auto stops = QObject::connect(gApp, &cApp::PhaseChange, [&](int16_t p) {
                if (PhaseCode::NoLayerRuns(p)) stopWords << WordText(gORUN->RelayReg());
            });
            switch (holds) {
            case Holds::Conditioning:
            case Holds::ShutterDelay:
            case Holds::DepositWithSettings:
            case Holds::StopLayer: {
                const int16_t phase = holds == Holds::Conditioning   ? PhaseCode::Ramp1
                                      : holds == Holds::ShutterDelay ? PhaseCode::ShutterDelay
                                                                     : PhaseCode::Deposit;
                form->cmdFunc(0)->click();
                ASSERT_TRUE(TicksUntil([&] { return gApp->Phase() == phase; }, 400)) << modPhases::PhaseName(gApp->Phase()).toStdString();
                ASSERT_TRUE(Ticks(3));
                if (holds == Holds::StopLayer) {
                    form->cmdFunc(0)->click();
                    ASSERT_TRUE(TicksUntil([&] { return PhaseCode::NoLayerRuns(gApp->Phase()) && ZeroPowers(); }, 100));
                }
                break;
            }
            case Holds::Stopped: break;
            case Holds::ManualPower:
                form->chkManPwr(1)->click();
                form->txtPower(1)->setText(QStringLiteral("37"));
                QTest::keyClick(form->txtPower(1), Qt::Key_Return);
                ASSERT_TRUE(TicksUntil([&] { return std::abs(Held(1) - 37.0) < 0.1; }, 200));
                break;
            }
            ASSERT_TRUE(TicksUntil([&] { return gORUN->Runs() && UnitDiffers().isEmpty(); }, 100));
            sim_->setReplyDelay(pace);
            ASSERT_TRUE(Ticks(10));

            // Every command the unit received while the link had not judged it.
            QStringList wrong;
            bool unjudged = false;
            const auto heard = QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& c) {
                if (gORUN->Runs()) return;
                unjudged = true;
                const bool allowed = c == u"@" || c == u"A" || c == u"D" || c == u"M" || c == u"F" || c == u"G" || c == u"g" ||
                                     AllZeros(c) || (c.startsWith(QLatin1Char('N')) && stopWords.contains(c));
                if (!allowed) wrong << QStringLiteral("%1 (%2)").arg(c, QLatin1String(LinkStateName(gORUN->State())));
            });
            // In a deposit the power commands on the old connection go unanswered as it breaks:
            // nothing of them may go on the new one before the judgement.
            if (holds == Holds::DepositWithSettings) {
                sim_->setFaultScope({QStringLiteral("K"), QStringLiteral("W")});
                sim_->setLoseShare(1.0, 5);
                ASSERT_TRUE(Ticks(2));
            }
            const auto opened = QObject::connect(sim_.get(), &UnitSim::LinkOpened, [&] { sim_->ClearFaultShares(); });
            switch (before) {
            case Before::Closed: sim_->CloseConnections(false); break;
            case Before::Reset: sim_->CloseConnections(true); break;
            case Before::Dropped: sim_->DropConnections(); break;
            case Before::Refused: BreakTransport(Break::Refused, 1500); break;
            case Before::Identified: gORUN->SendGetVersion(); break;
            case Before::RestartedBehindReset:
                sim_->Model().PowerCycle();
                sim_->CloseConnections(true);
                break;
            }
            if (holds == Holds::DepositWithSettings) {
                // Given while the unit is not yet judged: they wait for the judgement.
                gORUN->setEmissionSetPt(0, 5.5);
                gORUN->setPMTVolts(0, 845);
                gORUN->setChanUpdate(1, 400);
            }
            ASSERT_TRUE(Ticks(2));
            if (before == Before::Identified) sim_->ClearFaultShares();
            EXPECT_TRUE(TicksUntil([&] { return gORUN->Runs(); }, 30000 / kTickMs)) << LinkStateName(gORUN->State());
            ASSERT_TRUE(Ticks(20));
            QObject::disconnect(heard);
            QObject::disconnect(stops);
            QObject::disconnect(opened);
            EXPECT_TRUE(unjudged) << "the unit was never out of the link's judgement";
            if (holds == Holds::Conditioning) EXPECT_TRUE(ZeroPowers());
            EXPECT_TRUE(wrong.isEmpty()) << wrong.join(" | ").toStdString();
            EndStation();
          }
        }
    }
}

}  // namespace
