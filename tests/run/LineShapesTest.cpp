// probe
#include "ClockedStation.h"

#include <QPushButton>
#include <QRegularExpression>
#include <cstdio>
#include <random>

namespace {

class LineShapes : public ClockedStation {
public:
    using ClockedStation::sim_;
    void Deposit() {
        form->cmdFunc(0)->click();
        ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
        ASSERT_TRUE(Ticks(40));
    }
    QStringList LinkBoxes() const { return boxes.prompts().filter(QStringLiteral("The link to the unit")); }
    // The line dead for deadMs of every cycleMs from now on.
    void Bursts(int deadMs, int cycleMs) {
        ScheduleBurst(TickMs(), deadMs, cycleMs);
    }
    void ScheduleBurst(int64_t at, int deadMs, int cycleMs) {
        scheduled_.push_back(Clock::Schedule(at, [this, at, deadMs, cycleMs] {
            sim_->DeadFor(deadMs);
            ScheduleBurst(at + cycleMs, deadMs, cycleMs);
        }));
    }
    // A seeded share of the command frames eaten on the way.
    void EatShare(double share, uint32_t seed) {
        draw_.seed(seed);
        eatShare_ = share;
        QObject::connect(sim_.get(), &UnitSim::CommandReceived, form, [this](const QString&) {
            if (std::uniform_real_distribution<double>(0.0, 1.0)(draw_) < eatShare_) sim_->EatNextCommands(QString(), 1);
        });
    }
    std::mt19937 draw_;
    double eatShare_ = 0.0;
};

TEST_F(LineShapes, Probe) {
    struct Shape {
        const char* name;
        std::function<void(LineShapes*, uint32_t)> make;
    };
    const std::vector<Shape> shapes = {
        {"dead 2/sound 1", [](LineShapes* t, uint32_t) { t->Bursts(2000, 3000); }},
        {"dead 3/sound 0.5", [](LineShapes* t, uint32_t) { t->Bursts(3000, 3500); }},
        {"dead 0.7/sound 0.3", [](LineShapes* t, uint32_t) { t->Bursts(700, 1000); }},
        {"dead 1.5/sound 1", [](LineShapes* t, uint32_t) { t->Bursts(1500, 2500); }},
        {"lose 45", [](LineShapes* t, uint32_t s) { t->sim_->setLoseShare(0.45, s); }},
        {"lose 70", [](LineShapes* t, uint32_t s) { t->sim_->setLoseShare(0.70, s); }},
        {"eat 70", [](LineShapes* t, uint32_t s) { t->EatShare(0.70, s); }},
        {"lose 25", [](LineShapes* t, uint32_t s) { t->sim_->setLoseShare(0.25, s); }},
        {"lose 90", [](LineShapes* t, uint32_t s) { t->sim_->setLoseShare(0.90, s); }},
        {"eat 25", [](LineShapes* t, uint32_t s) { t->EatShare(0.33, s); }},
        {"dead 0.5/sound 2", [](LineShapes* t, uint32_t) { t->Bursts(500, 2500); }},
        {"dead 1/sound 3", [](LineShapes* t, uint32_t) { t->Bursts(1000, 4000); }},
    };
    const char* only = getenv("SHAPE");
    const char* pacesEnv = getenv("PACES");
    std::vector<int> paces = {0, 40, 120};
    if (pacesEnv) paces = {atoi(pacesEnv)};
    for (const Shape& shape : shapes) {
        if (only && !QString::fromLatin1(shape.name).contains(QLatin1String(only))) continue;
        for (int pace : paces) {
            for (uint32_t seed = 1; seed <= (getenv("SEEDS") ? atoi(getenv("SEEDS")) : 2); ++seed) {
                MakeStation();
                sim_->setReplyDelay(pace);
                Deposit();
                const int64_t from = TickMs();
                shape.make(this, seed);
                const bool stopped = TicksUntil([&] { return !LinkBoxes().isEmpty(); }, (getenv("SECS") ? atoi(getenv("SECS")) * 1000 : 60000) / kTickMs);
                std::printf("[%s pace %d seed %u] %s after %.1f s: %s (commands %d, phase %d, lost %lld, spans %lld, ids %d)\n", shape.name, pace, seed, stopped ? "STOPPED" : "not stopped",
                            (TickMs() - from) / 1000.0, stopped ? LinkBoxes().first().left(120).toStdString().c_str() : "",
                            int(sim_->Commands().size()), int(gApp->Phase()), (long long)sim_->RepliesLost(), (long long)sim_->DeadSpans(),
                            int(sim_->Commands().count(QStringLiteral("@"))));
                std::fflush(stdout);
                EndStation();
            }
        }
    }
}

}  // namespace
