// A setting the unit takes but never answers, given a new value again and again meanwhile (a
// client adjusting it, the operator turning a knob): every kind of setting the link owes,
// stopped and mid-deposit, a value every 0.1, 0.5 and 2 s for 10 s. Judged by what the
// emulated unit received: the poll keeps at least half its questions, the unit is never
// taken for gone nor the run stopped, the setting is named once whatever the count of values,
// the unit never gets an older value after a newer one, and once it answers again it ends
// holding the newest value.
#include "ClockedStation.h"

#include <QPushButton>
#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// One kind of setting: its command prefix, how the station is given value v, and the value of
// it that the unit holds and that the station holds, as one comparable number.
struct Kind {
    const char* name;
    const char* prefix;
    std::function<void(int)> give;
    std::function<double(const UnitModel&)> unit;
    std::function<double()> station;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"relay word", "N",
         [](int v) { gORUN->setRelay(10, (v & 1) != 0), gORUN->setRelay(11, (v & 2) != 0), gORUN->SendRelays(); },
         [](const UnitModel& u) { return double(u.relays & 0xFFF); }, [] { return double(gORUN->RelayReg() & 0xFFF); }},
        {"set points", "V", [](int v) { gORUN->setEmissionSetPt(0, 3.0 + 0.05 * (v % 100)); },
         [](const UnitModel& u) { return std::round(u.setPoint[0] * 100.0); }, [] { return std::round(gORUN->EmissionSetPt(0) * 100.0); }},
        // Outputs the run does not drive.
        {"hand control", "U", [](int v) { gORUN->setHandCtrlOutput(2 + v % 6); }, [](const UnitModel& u) { return double(u.handOutput); },
         [] { return double(gORUN->HandCtrlOutput() + 1); }},
        {"detector volts", "H1,", [](int v) { gORUN->setPMTVolts(0, 800 + v % 300); },
         [](const UnitModel& u) { return double(u.pmtVolts[0]); }, [] { return double(gORUN->PMTVolts(0)); }},
        {"period", "B2,", [](int v) { gORUN->setChanUpdate(1, 150 + 3 * (v % 100)); },
         [](const UnitModel& u) { return double(u.periodMs[1]); }, [] { return double(gORUN->ChanUpdate(1) / 3 * 3); }},
        {"filter", "O3,", [](int v) { gORUN->setFilter(3, 2 + v % 30), gORUN->SendFilter(3); },
         [](const UnitModel& u) { return double(u.filters[3]); }, [] { return double(gORUN->Filter(3)); }},
        {"emission", "S1;", [](int v) { gORUN->setEmissionOn(0, v % 2); }, [](const UnitModel& u) { return u.emission[0] ? 1.0 : 0.0; },
         [] { return double(gORUN->EmissionOn(0) > 0 ? 1 : 0); }},
    };
    return kinds;
}

class StreamedSettings : public ClockedStation {
protected:
    int Named() const {
        int n = 0;
        for (const QString& prompt : boxes.prompts()) n += static_cast<int>(prompt.count(QStringLiteral("has not acknowledged")));
        return n;
    }
    int Questions(int ticks) {
        int n = 0;
        const auto c = QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& q) {
            n += q == u"D" || q == u"M" || q == u"F";
        });
        EXPECT_TRUE(Ticks(ticks));
        QObject::disconnect(c);
        return n;
    }
};

// Every kind the link owes x a value every 0.1, 0.5 and 2 s x stopped and mid-deposit.
TEST_F(StreamedSettings, ANewValueEveryMomentOfASettingLeftUnansweredNeitherStarvesThePollNorGoesOutOfOrder) {
    constexpr int kStreamMs = 10000;
    for (const bool running : {false, true}) {
        for (const Kind& kind : Kinds()) {
            for (const int everyMs : {100, 500, 2000}) {
                SCOPED_TRACE(QStringLiteral("%1, a value every %2 ms, %3")
                                 .arg(QLatin1String(kind.name))
                                 .arg(everyMs)
                                 .arg(running ? QStringLiteral("depositing") : QStringLiteral("stopped"))
                                 .toStdString());
                MakeStation();
                if (running) {
                    form->cmdFunc(0)->click();
                    ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
                }
                const int sound = Questions(kStreamMs / kTickMs);
                // The values in the order given, and for each command of the setting the unit
                // received, the newest given value it now holds.
                std::vector<double> given;
                int lastTaken = -1;
                QString order;
                int identifications = 0;
                QObject::connect(sim_.get(), &UnitSim::CommandReceived, form, [&](const QString& c) {
                    identifications += c == u"@";
                    if (!c.startsWith(QLatin1String(kind.prefix))) return;
                    const double held = kind.unit(sim_->Model());
                    int taken = -1;
                    for (int i = static_cast<int>(given.size()) - 1; i >= 0 && taken < 0; --i)
                        if (given[static_cast<size_t>(i)] == held) taken = i;
                    if (taken >= 0 && taken < lastTaken && order.isEmpty())
                        order = QStringLiteral("value %1 (given %2th) after value %3 (given %4th)")
                                    .arg(held)
                                    .arg(taken + 1)
                                    .arg(given[static_cast<size_t>(lastTaken)])
                                    .arg(lastTaken + 1);
                    lastTaken = std::max(lastTaken, taken);
                });
                sim_->setFaultScope({QLatin1String(kind.prefix)});
                sim_->setLoseShare(1.0, 5);
                boxes.clear();
                int questions = 0;
                const auto counted = QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& q) {
                    questions += q == u"D" || q == u"M" || q == u"F";
                });
                int v = 1;
                for (int ms = 0; ms < kStreamMs; ms += kTickMs) {
                    if (ms / everyMs != (ms - kTickMs) / everyMs || ms == 0) {
                        kind.give(v++);
                        given.push_back(kind.station());
                    }
                    ASSERT_TRUE(Ticks(1));
                }
                QObject::disconnect(counted);
                EXPECT_GE(2 * questions, sound) << "questions in 10 s: " << questions << " against " << sound << " on a sound line";
                EXPECT_EQ(Named(), 1) << boxes.prompts().join('|').toStdString();
                EXPECT_EQ(identifications, 0) << "the unit was taken for gone";
                if (running) EXPECT_EQ(gApp->Phase(), PhaseCode::Deposit) << boxes.prompts().join('|').toStdString();
                // The unit answers again: it ends holding the newest value, by the setting's
                // slow pace at the latest.
                sim_->ClearFaultShares();
                sim_->setFaultScope({});
                EXPECT_TRUE(TicksUntil([&] { return kind.unit(sim_->Model()) == kind.station(); }, 7000 / kTickMs))
                    << "the unit holds " << kind.unit(sim_->Model()) << ", the station " << kind.station();
                EXPECT_TRUE(UnitDiffers({3}).isEmpty()) << UnitDiffers({3}).join(QStringLiteral(", ")).toStdString();
                EXPECT_TRUE(order.isEmpty()) << order.toStdString();
                if (running) EXPECT_GT(Held(0), 0.0);
                EndStation();
            }
        }
    }
}

}  // namespace
