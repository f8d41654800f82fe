// Mid-deposit the line to the unit turns bad in one shape or another, at one of three paces of
// the unit: dead in bursts of several lengths, losing a seeded share of the replies, or of the
// commands (one way), or both. The line is judged by its time as well as by its sends: one
// dead most of its time or losing most of its replies is stopped for its link within the
// bound its shape and the unit's pace give, one that loses at most a quarter of its replies
// or of its time never; and START after the link's stop is taken once the line has been
// sound for the span its box states, as time. Judged by what the emulated unit received, on
// the fixed clock (a reply late by d ms reaches the station at the first tick after it is
// due, so a unit 40 ms late answers at the tick's pace and one 120 ms late every other tick).
#include "ClockedStation.h"

#include <QPushButton>
#include <cstdio>
#include <random>

namespace {

// A shape of the line: dead deadMs of every cycleMs, and a seeded share of the replies and of
// the commands lost.
struct Shape {
    const char* name;
    int deadMs = 0, cycleMs = 0;
    double replies = 0.0, commands = 0.0;
};

class LineShapes : public ClockedStation {
protected:
    void Deposit() {
        form->cmdFunc(0)->click();
        ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
        ASSERT_TRUE(Ticks(40));
        ASSERT_GT(Held(0), 0.0);
    }
    QStringList LinkBoxes() const { return boxes.prompts().filter(QStringLiteral("The link to the unit")); }
    // The line takes the shape from now on; a burst's first dead spell begins offsetMs later.
    void Shape(const ::Shape& s, uint32_t seed, int offsetMs) {
        shaped_ = true;
        if (s.cycleMs > 0) Burst(TickMs() + offsetMs, s.deadMs, s.cycleMs);
        if (s.replies > 0.0) sim_->setLoseShare(s.replies, seed);
        if (s.commands > 0.0) {
            draw_.seed(seed * 7919u);
            // Each command the unit takes draws whether the next one is lost on its way.
            const double share = s.commands;
            QObject::connect(sim_.get(), &UnitSim::CommandReceived, form, [this, share](const QString&) {
                if (shaped_ && std::uniform_real_distribution<double>(0.0, 1.0)(draw_) < share) sim_->EatNextCommands(QString(), 1);
            });
        }
    }
    // The line sound again: no more dead spells (one under way ends), nothing lost.
    void Heal() {
        shaped_ = false;
        for (Clock::ScheduleId id : scheduled_) Clock::Cancel(id);
        scheduled_.clear();
        sim_->setLoseShare(0.0, 0);
        sim_->EatNextCommands(QString(), 0);
    }
    void Burst(int64_t at, int deadMs, int cycleMs) {
        scheduled_.push_back(Clock::Schedule(at, [this, at, deadMs, cycleMs] {
            sim_->DeadFor(deadMs);
            Burst(at + cycleMs, deadMs, cycleMs);
        }));
    }
    bool shaped_ = false;
    std::mt19937 draw_;
};

constexpr int kPaces[] = {0, 40, 120};

// The poor shapes, each with the bound (s) it is stopped within at each pace: a line dead 60 %
// of its time or more in bursts of 0.7 to 3 s within 20 s (30 s on a unit 120 ms late, 90 s
// when its spells there are hardly longer than two asks); one losing 70 to 90 % of its
// replies within 20 s on a prompt unit, 25 s on one 40 ms late and 30 s on one 120 ms late;
// 45 % within 25 s prompt, 60 s slower. (Measured: see the printed lines.)
struct Poor {
    ::Shape shape;
    int boundS[3];
};
const Poor kPoor[] = {
    {{"dead 2 s of 3", 2000, 3000}, {20, 20, 30}},
    {{"dead 3 s of 3.5", 3000, 3500}, {20, 20, 30}},
    {{"dead 0.7 s of 1", 700, 1000}, {20, 20, 30}},
    {{"dead 1.5 s of 2.5", 1500, 2500}, {20, 20, 90}},
    {{"45 % of the replies lost", 0, 0, 0.45}, {25, 60, 60}},
    {{"70 % of the replies lost", 0, 0, 0.70}, {20, 25, 30}},
    {{"90 % of the replies lost", 0, 0, 0.90}, {20, 25, 30}},
    {{"55 % of the commands lost", 0, 0, 0.0, 1.2}, {25, 60, 60}},
    {{"dead 1 s of 2, 30 % of the replies and commands lost", 1000, 2000, 0.30, 0.43}, {20, 25, 30}},
};
// The sound shapes: never stopped in a minute.
const ::Shape kSound[] = {
    {"25 % of the replies lost", 0, 0, 0.25},
    {"25 % of the commands lost", 0, 0, 0.0, 0.33},
    {"dead 0.5 s of 2.5", 500, 2500},
    {"dead 1 s of 4", 1000, 4000},
    {"dead 6 s once", 6000, 1000000},
};

TEST_F(LineShapes, APoorLineIsStoppedWithinItsBoundAtAnyPaceAndASoundOneNever) {
    for (const Poor& p : kPoor) {
        for (int k = 0; k < 3; ++k) {
            for (uint32_t seed = 1; seed <= 2; ++seed) {
                const int pace = kPaces[k];
                SCOPED_TRACE(QStringLiteral("%1, the unit %2 ms late, seed %3").arg(QLatin1String(p.shape.name)).arg(pace).arg(seed).toStdString());
                MakeStation();
                sim_->setReplyDelay(pace);
                Deposit();
                const int64_t from = TickMs();
                Shape(p.shape, seed, static_cast<int>(seed) * 370);
                ASSERT_TRUE(TicksUntil([&] { return !LinkBoxes().isEmpty(); }, p.boundS[k] * 1000 / kTickMs + 1))
                    << "not stopped within " << p.boundS[k] << " s: " << boxes.prompts().join('|').toStdString();
                EXPECT_NE(gApp->Phase(), PhaseCode::Deposit);
                std::printf("[ %s, %d ms late, seed %u ] stopped after %.1f s: %s\n", p.shape.name, pace, seed,
                            double(TickMs() - from) / 1000.0, LinkBoxes().first().section(QLatin1Char(':'), 0, 0).toStdString().c_str());
                EXPECT_EQ(LinkBoxes().size(), 1) << boxes.prompts().join('|').toStdString();
                EndStation();
            }
        }
    }
    for (const ::Shape& s : kSound) {
        for (int k = 0; k < 3; ++k) {
            const int pace = kPaces[k];
            SCOPED_TRACE(QStringLiteral("%1, the unit %2 ms late").arg(QLatin1String(s.name)).arg(pace).toStdString());
            MakeStation();
            sim_->setReplyDelay(pace);
            Deposit();
            Shape(s, 3, 500);
            for (int i = 0; i < 60000 / kTickMs; ++i) {
                ASSERT_TRUE(Ticks(1));
                ASSERT_TRUE(LinkBoxes().isEmpty()) << "stopped after " << i * kTickMs << " ms: " << LinkBoxes().first().toStdString();
            }
            EXPECT_FALSE(gORUN->TooPoor());
            EndStation();
        }
    }
}

// After the link's stop of a line dead in bursts, at each pace:
// START is refused while the line has been sound for less than the span the box states (5 s),
// however many sends it carried meanwhile, and taken once it has been sound that long.
TEST_F(LineShapes, StartAfterALinkStopWaitsForTheSpanTheBoxStatesAsTime) {
    const ::Shape shapes[] = {{"dead 2 s of 3", 2000, 3000}, {"dead 3 s of 3.5", 3000, 3500}, {"dead 1.5 s of 2.5", 1500, 2500}};
    const int64_t spanMs = OrunTiming::LossFitMs;
    for (const ::Shape& s : shapes) {
        for (const int pace : kPaces) {
            SCOPED_TRACE(QStringLiteral("%1, the unit %2 ms late").arg(QLatin1String(s.name)).arg(pace).toStdString());
            MakeStation();
            sim_->setReplyDelay(pace);
            Deposit();
            Shape(s, 4, 0);
            ASSERT_TRUE(TicksUntil([&] { return !LinkBoxes().isEmpty(); }, 60000 / kTickMs));
            ASSERT_TRUE(Ticks(2000 / kTickMs));
            Heal();
            ASSERT_TRUE(TicksUntil([&] { return !sim_->LineDead(); }, 4000 / kTickMs));
            const int64_t sound = TickMs();
            boxes.clear();
            // Pressed once a second while the line is sound: refused until the span has passed.
            int64_t taken = -1;
            while (taken < 0 && TickMs() - sound < spanMs + 4000) {
                form->cmdFunc(0)->click();
                ASSERT_TRUE(Ticks(1));
                if (gApp->Phase() != PhaseCode::StopLayer) taken = TickMs();
                else ASSERT_TRUE(Ticks(1000 / kTickMs - 1));
            }
            ASSERT_GE(taken, 0) << "START never taken: " << boxes.prompts().join('|').toStdString();
            EXPECT_GE(taken - sound, spanMs) << "START taken " << taken - sound << " ms after the line turned sound";
            EXPECT_FALSE(boxes.prompts().filter(QStringLiteral("still too poor")).isEmpty());
            EXPECT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 400));
            std::printf("[ %s, %d ms late ] START taken %.1f s after the line turned sound\n", s.name, pace, double(taken - sound) / 1000.0);
            EndStation();
        }
    }
}

}  // namespace
