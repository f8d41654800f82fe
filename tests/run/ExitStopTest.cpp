// The exit's stop on a line that loses a share of the unit's replies: every part of it (the
// zero powers of outputs 1-6 and 7-8, the relay word, emission off for each sensor, the hand
// control taken back) must reach the unit before the exit's deadline, whatever was on.
// Judged by what the emulated unit received.
#include "ClockedStation.h"

#include <QRegularExpression>
#include <cstdio>
#include <vector>

namespace {

constexpr int32_t kShutdownWord = 0b1;  // relay 0, "Process Stopped", alone

class ExitStop : public ClockedStation {};

// What was on as the operator confirmed the exit.
struct On {
    int sensor = -1;  // a sensor's emission, -1 none
    int output = -1;  // an output driven at 30 %, -1 none
    bool hand = false;
    bool all = false;
};

QString Name(const On& on) {
    if (on.all) return QStringLiteral("everything on");
    if (on.sensor >= 0) return QStringLiteral("sensor %1 on").arg(on.sensor + 1);
    if (on.output >= 0) return QStringLiteral("output %1 driven").arg(on.output + 1);
    if (on.hand) return QStringLiteral("hand control");
    return QStringLiteral("nothing on");
}

// The part of the stop a command is, -1 for none: 0 "K", 1 "W", 2 "N", 3..6 "S1".."S4", 7 "U".
int PartOf(const QString& c) {
    if (c.startsWith(QLatin1Char('K'))) return 0;
    if (c.startsWith(QLatin1Char('W'))) return 1;
    if (c.startsWith(QLatin1Char('N'))) return 2;
    if (c.startsWith(QLatin1Char('S')) && c.size() >= 2) return 3 + (c.at(1).unicode() - u'1');
    if (c.startsWith(QLatin1Char('U'))) return 7;
    return -1;
}

TEST_F(ExitStop, EveryPartOfTheExitsStopReachesTheUnitWithinTheDeadline) {
    std::vector<On> ons;
    for (int s = 0; s <= 3; ++s) ons.push_back({s, -1, false, false});
    for (int o = 0; o <= 7; ++o) ons.push_back({-1, o, false, false});
    ons.push_back({-1, -1, true, false});
    ons.push_back({-1, -1, false, true});
    struct Row {
        double loss;
        uint32_t seed;
        On on;
    };
    std::vector<Row> rows;
    for (const double loss : {0.0, 0.45, 0.70, 0.90})
        for (uint32_t seed = 1; seed <= (loss >= 0.9 ? 3u : 1u); ++seed)
            for (const On& on : ons) rows.push_back({loss, seed, on});
    for (const Row& r : rows) {
        const QString name = QStringLiteral("%1, %2 % of the replies lost, seed %3").arg(Name(r.on)).arg(r.loss * 100).arg(r.seed);
        SCOPED_TRACE(name.toStdString());
        MakeStation();
        ASSERT_FALSE(HasFatalFailure());
        UnitModel& u = sim_->Model();
        gORUN->setGasCalEnabled(true);
        for (int o = 0; o <= 7; ++o) {
            if (!(r.on.all || r.on.output == o)) continue;
            gORUN->setFullScale(o, 10.0);
            gORUN->setMaxPower(o, 100.0);
            gORUN->setPower(o, 30.0);
        }
        gORUN->SendPower();
        for (int s = 0; s <= 3; ++s)
            if (r.on.all || r.on.sensor == s) {
                gORUN->setEmissionSetPt(s, 4.0);
                gORUN->setEmissionOn(s, 2);
            }
        if (r.on.all || r.on.hand) gORUN->setHandCtrlOutput(5);
        ASSERT_TRUE(TicksUntil([&] { return UnitDiffers().isEmpty() && (!(r.on.all || r.on.output >= 0) || Held(r.on.all ? 7 : r.on.output) > 29.0); }, 100)) << UnitDiffers().join(", ").toStdString();
        for (int o = 0; o <= 7; ++o) ASSERT_EQ(u.powerCode[o] != OutputCode::ZeroVolts, r.on.all || r.on.output == o) << o;
        sim_->setLoseShare(r.loss, r.seed);
        ASSERT_TRUE(Ticks(10));
        sim_->ClearCommands();
        const int64_t confirmed = TickMs();
        int cancel = 0;
        form->Form_QueryUnload(cancel, 0);
        ASSERT_TRUE(gORUN->Terminating());
        // The exit's timer comes round 500 ms later.
        ASSERT_TRUE(Ticks(500 / kTickMs));
        form->Form_QueryUnload(cancel, 0);
        ASSERT_EQ(gApp->Phase(), PhaseCode::Shutdown);
        const int64_t ended = TickMs();
        QStringList missing;
        for (int o = 0; o <= 7; ++o)
            if (u.powerCode[o] != OutputCode::ZeroVolts) missing << QStringLiteral("output %1").arg(o + 1);
        for (int s = 0; s <= 3; ++s)
            if (u.emission[s]) missing << QStringLiteral("emission %1").arg(s + 1);
        if (u.relays != kShutdownWord) missing << QStringLiteral("relays %1").arg(u.relays, 0, 2);
        if (u.handOutput != 0) missing << QStringLiteral("hand control");
        EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString() << " after " << ended - confirmed << " ms; received "
                                       << sim_->Commands().join(" | ").toStdString();
        // Every part once before any part again; what was on before what was off.
        const QStringList got = sim_->Commands();
        int seen[8] = {};
        bool again = false;
        QString order;
        for (const QString& c : got) {
            const int p = PartOf(c);
            if (p < 0) continue;
            if (seen[p] > 0) again = true;
            else if (again) order = QStringLiteral("%1 went first after another part went twice").arg(c);
            ++seen[p];
        }
        EXPECT_TRUE(order.isEmpty()) << order.toStdString() << ": " << got.join(" | ").toStdString();
        if (r.on.sensor >= 0 && r.on.sensor != 0) {
            const int onAt = got.indexOf(QStringLiteral("S%1;0").arg(r.on.sensor + 1));
            const int offAt = got.indexOf(QStringLiteral("S1;0"));
            EXPECT_TRUE(onAt >= 0 && (offAt < 0 || onAt < offAt)) << got.join(" | ").toStdString();
        }
        std::printf("[ %s ] %lld sends in %lld ms\n", qPrintable(name), static_cast<long long>(got.size()),
                    static_cast<long long>(ended - confirmed));
        EndStation();
    }
}

}  // namespace
