// A setting the unit takes its time over while it answers its questions at once, one it
// never answers while the program keeps giving it new values, and powers it takes and never
// answers: what is owed keeps its share of the wire whatever the unit's pace, and the poll
// its questions. Judged by what the emulated unit received and holds, on the fixed clock.
#include "ClockedStation.h"

#include <QPushButton>
#include <random>

namespace {

class SlowSettings : public ClockedStation {
protected:
    struct Counted {
        int questions = 0;
        int powers = 0;
        int identifications = 0;
    };
    // Ticks for ms, each tick first running step (a client's new value); what the unit
    // received meanwhile.
    Counted Run(int ms, const std::function<void()>& step = {}) {
        Counted n;
        const auto c = QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& q) {
            n.questions += q == u"D" || q == u"M" || q == u"F";
            n.powers += q.startsWith(u'K') || q.startsWith(u'W');
            n.identifications += q == u"@";
        });
        for (int t = 0; t < ms / kTickMs; ++t) {
            if (step) step();
            EXPECT_TRUE(Ticks(1));
        }
        QObject::disconnect(c);
        return n;
    }
    // Every reply to a command starting with prefix leaves the unit lateMs after it (the
    // command acts at once); the other replies come as ever.
    void AnswerLate(const QString& prefix, int lateMs) {
        QObject::connect(sim_.get(), &UnitSim::CommandReceived, form, [this, prefix, lateMs](const QString& c) {
            if (!c.startsWith(prefix)) return;
            sim_->HoldNextReplies(prefix, 1);
            scheduled_.push_back(Clock::Schedule(TickMs() + lateMs, [this] { sim_->ReleaseHeld(); }));
        });
    }
    // A client's stream of emission set points: a new one every 0.1-0.3 s (seeded).
    std::function<void()> SetPointStream(uint32_t seed) {
        draw_.seed(seed);
        next_ = 0;
        return [this] {
            if (TickMs() < next_) return;
            next_ = TickMs() + std::uniform_int_distribution<int>(100, 300)(draw_);
            gORUN->setEmissionSetPt(0, 2.0 + std::uniform_int_distribution<int>(0, 800)(draw_) / 100.0);
        };
    }
    void Deposit() {
        form->cmdFunc(0)->click();
        ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
    }
    int Named() const {
        int n = 0;
        for (const QString& prompt : boxes.prompts()) n += static_cast<int>(prompt.count(QStringLiteral("has not acknowledged")));
        return n;
    }
    std::mt19937 draw_;
    int64_t next_ = 0;
};

// The emission set points streamed every 0.1-0.3 s for 20 s while the unit answers each 0.3,
// 0.6, 1.0 or 2.0 s late, stopped and mid-deposit: a value waiting for its late answer holds
// the wire no longer than a question would, so the poll keeps at least half its questions and
// the loop at least half its power commands, the unit is neither taken for gone nor named for
// a setting it does answer, the run goes on, and the unit ends holding the newest value.
TEST_F(SlowSettings, AValueAnsweredLateHoldsTheWireNoLongerThanAQuestion) {
    for (const bool running : {false, true}) {
        for (const int lateMs : {300, 600, 1000, 2000}) {
            SCOPED_TRACE(QStringLiteral("answered %1 ms late, %2").arg(lateMs).arg(running ? "depositing" : "stopped").toStdString());
            MakeStation();
            if (running) Deposit();
            const Counted sound = Run(10000);
            AnswerLate(QStringLiteral("V"), lateMs);
            boxes.clear();
            const Counted slow = Run(20000, SetPointStream(static_cast<uint32_t>(lateMs)));
            EXPECT_GE(slow.questions, sound.questions) << "questions per 20 s against " << sound.questions << " per 10 s";
            if (running) {
                EXPECT_GE(slow.powers, sound.powers) << "power commands per 20 s against " << sound.powers << " per 10 s";
                EXPECT_EQ(gApp->Phase(), PhaseCode::Deposit) << boxes.prompts().join('|').toStdString();
            }
            EXPECT_EQ(slow.identifications, 0) << "the unit was taken for gone";
            EXPECT_EQ(Named(), 0) << boxes.prompts().join('|').toStdString();
            EXPECT_TRUE(TicksUntil([this] { return UnitDiffers().isEmpty(); }, (lateMs + 3000) / kTickMs))
                << UnitDiffers().join(QStringLiteral(", ")).toStdString();
            std::printf("[ %d ms late, %s ] questions %d per 20 s (sound %d per 10 s), powers %d (sound %d)\n", lateMs,
                        running ? "depositing" : "stopped", slow.questions, sound.questions, slow.powers, sound.powers);
            EndStation();
        }
    }
}

// A unit that takes a setting and never answers it while a client streams new values of it:
// every value given reaches the unit at the schedule's next share, never at the slow pace
// its older values were named for, and the note names the value the station still owes.
TEST_F(SlowSettings, TheNewestValueOfASettingLeftUnansweredGoesAtTheNextShare) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        MakeStation();
        sim_->setFaultScope({QStringLiteral("V")});
        sim_->setLoseShare(1.0, seed);
        const auto stream = SetPointStream(seed);
        // For each value given, how long until the unit held it or a newer one.
        int64_t givenAt = -1, longest = 0;
        double given = gORUN->EmissionSetPt(0);
        const auto held = [&] { return std::abs(sim_->Model().setPoint[0] - given) < 0.005; };
        for (int t = 0; t < 20000 / kTickMs; ++t) {
            const double before = gORUN->EmissionSetPt(0);
            stream();
            if (gORUN->EmissionSetPt(0) != before && givenAt < 0) givenAt = TickMs();
            given = gORUN->EmissionSetPt(0);
            ASSERT_TRUE(Ticks(1));
            if (givenAt >= 0 && held()) longest = std::max(longest, TickMs() - givenAt), givenAt = -1;
        }
        // The last value, given with the stream's end.
        EXPECT_TRUE(TicksUntil(held, 1500 / kTickMs)) << "the unit holds " << sim_->Model().setPoint[0] << ", the station " << given;
        EXPECT_LE(longest, 1500) << "a value waited " << longest << " ms to reach the unit";
        EXPECT_EQ(Named(), 1) << boxes.prompts().join('|').toStdString();
        std::printf("[ seed %u ] the longest a value given waited to reach the unit: %lld ms\n", seed, (long long)longest);
        EndStation();
    }
}

// Mid-deposit the unit takes every power command and answers none, while it answers its
// questions: the poll keeps its questions, and the run is stopped for the powers left
// unanswered, named as such, not for a line that loses its replies; the unit ends at 0.
TEST_F(SlowSettings, PowersNeverAnsweredStopTheRunNamedForThemAndKeepThePoll) {
    for (const char* scope : {"K"}) {
        SCOPED_TRACE(scope);
        MakeStation();
        Deposit();
        const Counted sound = Run(10000);
        QStringList prefixes;
        for (const char* c = scope; *c; ++c) prefixes << QString(QLatin1Char(*c));
        sim_->setFaultScope(prefixes);
        sim_->setLoseShare(1.0, 3);
        boxes.clear();
        // Until the stop, whose zeros then go first until the unit takes them.
        Counted deaf;
        const int64_t from = TickMs();
        const auto c = QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& q) {
            deaf.questions += q == u"D" || q == u"M" || q == u"F";
            deaf.identifications += q == u"@";
        });
        EXPECT_TRUE(TicksUntil([] { return gApp->Phase() != PhaseCode::Deposit; }, 10000 / kTickMs));
        QObject::disconnect(c);
        const int64_t spent = TickMs() - from;
        EXPECT_GE(2 * deaf.questions * 10000, sound.questions * spent)
            << "questions: " << deaf.questions << " in " << spent << " ms against " << sound.questions << " per 10 s";
        EXPECT_EQ(deaf.identifications, 0);
        EXPECT_EQ(gApp->Phase(), PhaseCode::StopLayer);
        ASSERT_TRUE(Ticks(20));
        const QStringList told = boxes.prompts().filter(QStringLiteral("has not acknowledged the powers of outputs"));
        EXPECT_EQ(told.size(), 1) << boxes.prompts().join('|').toStdString();
        EXPECT_TRUE(boxes.prompts().filter(QStringLiteral("The link to the unit")).isEmpty()) << boxes.prompts().join('|').toStdString();
        std::printf("[ %s never answered ] stopped after %.1f s, %d questions meanwhile (%d per 10 s on a sound line)\n", scope,
                    double(spent) / 1000.0, deaf.questions, sound.questions);
        EndStation();
    }
}

}  // namespace
