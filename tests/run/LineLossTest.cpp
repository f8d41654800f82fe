// Mid-deposit, the line starts losing a seeded share of the unit's replies. One that loses
// most of them (45 to 95 %) is stopped for its link within a bound of its share, with one box
// that states a share near what the line lost over the span it names; one losing up to a fifth
// deposits on through two minutes. Judged by what the emulated unit received and answered.
#include "ClockedStation.h"

#include <QPushButton>
#include <QRegularExpression>
#include <cstdio>
#include <vector>

namespace {

class LineLoss : public ClockedStation {
protected:
    // Every command the unit received: when, and whether its reply was lost (known once the
    // next command came).
    struct Received {
        int64_t at;
        int64_t lostBefore;
    };
    void Record() {
        received_.clear();
        QObject::connect(sim_.get(), &UnitSim::CommandReceived, form, [this](const QString&) {
            received_.push_back({TickMs(), sim_->RepliesLost()});
        });
    }
    // The share of the replies the line lost to the commands received in [from, to).
    double LostBetween(int64_t from, int64_t to) const {
        int sent = 0, lost = 0;
        for (size_t i = 0; i + 1 < received_.size(); ++i) {
            if (received_[i].at < from || received_[i].at >= to) continue;
            ++sent;
            lost += received_[i + 1].lostBefore > received_[i].lostBefore ? 1 : 0;
        }
        return sent > 0 ? double(lost) / sent : -1.0;
    }
    void Deposit() {
        form->cmdFunc(0)->click();
        ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
        ASSERT_TRUE(Ticks(40));
        ASSERT_GT(Held(0), 0.0);
    }
    QStringList LinkBoxes() const { return boxes.prompts().filter(QStringLiteral("The link to the unit ")); }

    std::vector<Received> received_;
};

// Each share with six seeds of the line, on the fixed clock (whose 90 ms ticks make every ask
// again wait for a tick: slower than on a real one). A line losing 45 to 90 % is stopped
// within 20 s, 95 % within 50 s, by the share of its sends or by the time it carried nothing
// (then the box names that time). The box names the share lost over the
// span it judged: within 20 points of what the line lost to the commands of that span. A line
// losing 5 to 20 % is never stopped, and deposits on.
TEST_F(LineLoss, ALineLosingMostRepliesIsStoppedWithinItsBoundAndOneLosingAFifthNever) {
    const struct {
        double share;
        int64_t boundMs;
    } poor[] = {{0.45, 20000}, {0.70, 20000}, {0.90, 20000}, {0.95, 50000}};
    for (const auto& p : poor) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(QStringLiteral("%1 % lost, seed %2").arg(p.share * 100).arg(seed).toStdString());
            MakeStation();
            Deposit();
            Record();
            const int64_t from = TickMs();
            sim_->setLoseShare(p.share, seed);
            ASSERT_TRUE(TicksUntil([&] { return !LinkBoxes().isEmpty(); }, static_cast<int>(p.boundMs / kTickMs) + 1))
                << "not stopped within " << p.boundMs << " ms";
            const int64_t stopped = TickMs();
            EXPECT_NE(gApp->Phase(), PhaseCode::Deposit);
            // Found by the time the line carried nothing: that share is named, more than 45 %.
            const QRegularExpressionMatch dead =
                QRegularExpression(QStringLiteral("^The link to the unit carried nothing for (\\d+) % of the last (\\d+\\.\\d) s"))
                    .match(LinkBoxes().first());
            if (dead.hasMatch()) {
                EXPECT_GT(dead.captured(1).toDouble(), 45.0) << LinkBoxes().first().toStdString();
                ASSERT_TRUE(TicksUntil([&] { return ZeroPowers(); }, 3000 / kTickMs));
                std::printf("[ %.0f %% lost, seed %u ] stopped after %.1f s: %s\n", p.share * 100, seed, double(stopped - from) / 1000.0,
                            LinkBoxes().first().section(QLatin1Char(':'), 0, 0).toStdString().c_str());
                EndStation();
                continue;
            }
            const QRegularExpressionMatch told =
                QRegularExpression(QStringLiteral("^The link to the unit lost (\\d+) % of its replies over the last (\\d+\\.\\d) s: too many"))
                    .match(LinkBoxes().first());
            ASSERT_TRUE(told.hasMatch()) << LinkBoxes().first().toStdString();
            const double stated = told.captured(1).toDouble() / 100.0;
            const int64_t spanMs = static_cast<int64_t>(told.captured(2).toDouble() * 1000.0);
            // The box comes once the stop is out, a tick after the link found it poor.
            const double line = LostBetween(stopped - kTickMs - spanMs, stopped - kTickMs + 1);
            EXPECT_NEAR(stated, line, 0.20) << "over " << spanMs << " ms";
            EXPECT_GE(stated, 0.40);
            ASSERT_TRUE(TicksUntil([&] { return ZeroPowers(); }, 3000 / kTickMs));
            EXPECT_EQ(LinkBoxes().size(), 1) << boxes.prompts().join('|').toStdString();
            std::printf("[ %.0f %% lost, seed %u ] stopped after %.1f s, stating %.0f %% over %.1f s (the line lost %.0f %% of that span, %.0f %% since it turned)\n",
                        p.share * 100, seed, double(stopped - from) / 1000.0, stated * 100, double(spanMs) / 1000.0, line * 100,
                        LostBetween(from, stopped) * 100);
            EndStation();
        }
    }
    for (const double share : {0.05, 0.10, 0.15, 0.20}) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(QStringLiteral("%1 % lost, seed %2").arg(share * 100).arg(seed).toStdString());
            MakeStation();
            Deposit();
            sim_->setLoseShare(share, seed);
            for (int i = 0; i < 120000 / kTickMs; ++i) {
                ASSERT_TRUE(Ticks(1));
                ASSERT_EQ(gApp->Phase(), PhaseCode::Deposit) << "stopped after " << i * kTickMs << " ms: " << boxes.prompts().join('|').toStdString();
            }
            EXPECT_GT(Held(0), 0.0);
            EXPECT_FALSE(gORUN->TooPoor());
            EXPECT_EQ(boxes.count(), 0) << boxes.prompts().join('|').toStdString();
            EndStation();
        }
    }
}

}  // namespace
