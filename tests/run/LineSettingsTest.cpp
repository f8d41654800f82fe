// Every setting the station gives the unit reaches it, however often the line eats it: each
// kind (relay word, emission, set points, filter, period, detector volts, hand control) is
// eaten eight times in a row before the unit sees it, stopped and mid-deposit, and once the
// line carries it the unit holds what the station holds by the next slow-paced send of what
// it still owes (plus 2 s) and is not given it over and over. Judged by what the emulated
// unit holds.
#include "ClockedStation.h"

#include <QPushButton>
#include <QRegularExpression>
#include <functional>

namespace {

struct Setting {
    const char* name;
    QString prefix;  // the command frames the line eats
    std::function<void()> give;
    int repeats;  // sends of it the station may make on its own pace once the unit holds it
};

class LineSettings : public ClockedStation {
protected:
    // Each row's setting is eaten 8 times, then must be held within one slow-paced send and
    // 2 s, and stay held.
    void EatEachThenHold(const std::vector<Setting>& rows, const std::vector<int>& filters) {
        for (const Setting& row : rows) {
            SCOPED_TRACE(row.name);
            sim_->EatNextCommands(row.prefix, 8);
            row.give();
            ASSERT_TRUE(TicksUntil([&] { return sim_->CommandsToEat() == 0; }, 30000 / kTickMs))
                << "the setting went out fewer than 8 times (" << sim_->CommandsToEat() << " left to eat)";
            EXPECT_TRUE(TicksUntil([&] { return UnitDiffers(filters).isEmpty(); },
                                   (OrunTiming::OwedSlowMs + 2000) / kTickMs + 1))
                << "the unit still differs a slow-paced send and 2 s after the line carried it: "
                << UnitDiffers(filters).join(QStringLiteral(", ")).toStdString();
            sim_->ClearCommands();
            ASSERT_TRUE(Ticks(3000 / kTickMs));
            EXPECT_LE(sim_->Commands().filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(row.prefix))).size(),
                      row.repeats)
                << "the setting the unit holds is still sent again and again";
            EXPECT_TRUE(UnitDiffers(filters).isEmpty()) << UnitDiffers(filters).join(QStringLiteral(", ")).toStdString();
        }
    }
};

TEST_F(LineSettings, EachKindEatenEightTimesReachesTheUnitOnceTheLineCarriesIt) {
    MakeStation();
    ASSERT_TRUE(UnitDiffers().isEmpty()) << UnitDiffers().join(QStringLiteral(", ")).toStdString();
    // The relay word and the detector volts go again every few seconds on their own.
    const std::vector<Setting> stopped = {
        {"relay word", QStringLiteral("N"), [] { gORUN->setRelay(11, true), gORUN->SendRelays(); }, 2},
        {"set points", QStringLiteral("V"), [] { gORUN->setEmissionSetPt(0, 7.5); }, 0},
        {"emission", QStringLiteral("S1;"), [] { gORUN->setEmissionOn(0, 1); }, 0},
        {"filter", QStringLiteral("O3,"), [] { gORUN->setFilter(3, 5), gORUN->SendFilter(3); }, 0},
        {"period", QStringLiteral("B1,"), [] { gORUN->setChanUpdate(0, 300); }, 0},
        {"detector volts", QStringLiteral("H1,"), [] { gORUN->setPMTVolts(0, 900); }, 2},
        {"hand control on", QStringLiteral("U"), [] { gORUN->setHandCtrlOutput(2); }, 0},
        {"hand control off", QStringLiteral("U"), [] { gORUN->setHandCtrlOutput(-1); }, 0},
    };
    EatEachThenHold(stopped, {3});

    form->cmdFunc(0)->click();
    ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
    const std::vector<Setting> running = {
        {"set points", QStringLiteral("V"), [] { gORUN->setEmissionSetPt(2, 4.0); }, 0},
        {"emission", QStringLiteral("S1;"), [] { gORUN->setEmissionOn(0, 0); }, 0},
        {"filter", QStringLiteral("O5,"), [] { gORUN->setFilter(5, 2), gORUN->SendFilter(5); }, 0},
        {"period", QStringLiteral("B2,"), [] { gORUN->setChanUpdate(1, 200); }, 0},
    };
    EatEachThenHold(running, {3, 5});
    EXPECT_EQ(gApp->Phase(), PhaseCode::Deposit);
}

// A line dead long enough for the link to be reset empties what waited for it: settings
// given meanwhile, each one over another still waiting, reach the unit as their newest
// values once the line is back, wherever in the dead span they were given (the older
// value on the wire as the link is reset, the newer one waiting behind it, included).
TEST_F(LineSettings, SettingsGivenOverOthersOnADeadLineReachTheUnitAsTheNewest) {
    const auto giveAll = [](int32_t value) {
        gORUN->setFilter(3, value), gORUN->SendFilter(3);
        gORUN->setEmissionSetPt(0, value + 0.5);
        gORUN->setEmissionOn(2, value == 4 ? 0 : 1);
        gORUN->setChanUpdate(1, value * 50);
        gORUN->setHandCtrlOutput(value == 4 ? 1 : 2);
    };
    for (int lead = 0; lead <= 60; lead += 4) {
        SCOPED_TRACE("given " + std::to_string(lead) + " ticks into the dead span");
        MakeStation();
        sim_->DeadFor(9000);
        ASSERT_TRUE(Ticks(lead));
        giveAll(4);
        giveAll(6);
        ASSERT_TRUE(TicksUntil([&] { return !sim_->LineDead(); }, 10000 / kTickMs));
        EXPECT_TRUE(TicksUntil([&] { return UnitDiffers({3}).isEmpty(); }, 5000 / kTickMs))
            << "5 s after the line came back the unit still differs: " << UnitDiffers({3}).join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(sim_->Model().filters[3], 6);
        EndStation();
    }
}

}  // namespace
