// A pause earns no step: a rise goes on from the power the unit holds at the pace powers
// reach it, and time in which no power could go (the settings given again after a restart,
// a judgement, a silence, a break) counts for nothing. An output held by hand rises to its
// power on a live line, at replies 0, 40 and 120 ms late; then the unit restarts behind a
// reset, through a supply dip, or the link breaks inside the climb after a restart: the
// largest rise between two power commands the unit received after the hit is no more than
// the rate over the usual gap between two power commands on the live line. Judged by what the emulated unit received.
#include "ClockedStation.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

enum class Hit { RestartBehindReset, SupplyDip, BreakInsideAClimb };

const char* Name(Hit h) {
    switch (h) {
    case Hit::RestartBehindReset: return "a restart behind a reset";
    case Hit::SupplyDip: return "a supply dip";
    case Hit::BreakInsideAClimb: return "a break inside the climb after a restart";
    }
    return "?";
}

class RiseAfterPause : public ClockedStation {
protected:
    // The largest rise of output o between two power commands the unit received while
    // watching, and where.
    void Watch(int o) {
        QObject::connect(sim_.get(), &UnitSim::CommandReceived, form, [this, o](const QString& c) {
            if (!c.startsWith(QLatin1Char('K')) || !watching_) return;
            const double now = Held(o);
            if (last_ >= 0.0) gaps_.push_back(TickMs() - lastAt_);
            if (last_ >= 0.0 && now - last_ > largest_) {
                largest_ = now - last_;
                where_ = QStringLiteral("%1 % to %2 % in %3 ms").arg(last_).arg(now).arg(TickMs() - lastAt_);
            }
            last_ = now;
            lastAt_ = TickMs();
        });
    }
    void Restart(double held) {
        largest_ = 0.0;
        last_ = held;
        lastAt_ = TickMs();
        where_.clear();
        gaps_.clear();
    }
    // The longest of the usual gaps between two power commands (nine in ten are shorter).
    int64_t LongGap() {
        if (gaps_.empty()) return 0;
        std::vector<int64_t> g = gaps_;
        const auto at = g.begin() + static_cast<ptrdiff_t>(g.size() * 9 / 10);
        std::nth_element(g.begin(), at, g.end());
        return *at;
    }
    std::vector<int64_t> gaps_;
    bool watching_ = false;
    double last_ = -1.0, largest_ = 0.0;
    int64_t lastAt_ = 0;
    QString where_;
};

TEST_F(RiseAfterPause, ARestartOrABreakClimbsAsARiseOnALiveLineDoes) {
    constexpr double kRate = 20.0;  // % per second
    for (const Hit hit : {Hit::RestartBehindReset, Hit::SupplyDip, Hit::BreakInsideAClimb}) {
        for (const int pace : {0, 40, 120}) {
            SCOPED_TRACE(QStringLiteral("%1, the unit %2 ms late").arg(QLatin1String(Name(hit))).arg(pace).toStdString());
            MakeStation([] {
                for (int16_t f = 1; f <= 4; ++f) gFilm(f).SLEW_RATE = kRate;
            });
            ASSERT_FALSE(HasFatalFailure());
            const int o = gApp->ChanOutput(0);
            Watch(o);
            sim_->setReplyDelay(pace);
            ASSERT_TRUE(Ticks(20));
            // The live line's rise, by hand from 0 to 35 %.
            watching_ = true;
            Restart(Held(o));
            form->chkManPwr(0)->click();
            form->txtPower(0)->setText(QStringLiteral("35"));
            QTest::keyClick(form->txtPower(0), Qt::Key_Return);
            ASSERT_TRUE(TicksUntil([&] { return std::abs(Held(o) - 35.0) < 0.1; }, 20000 / kTickMs));
            // What one power command may rise by on the live line: the rate over its usual
            // gap, the longer ones as readings fall due.
            const int64_t liveGap = LongGap();
            const double live = kRate * static_cast<double>(liveGap) / 1000.0;
            const QString liveWhere = QStringLiteral("largest %1 %, one usual gap %2 ms").arg(largest_).arg(liveGap);
            ASSERT_GT(liveGap, 0);

            // The hit, and the climb after it to 35 % again.
            switch (hit) {
            case Hit::RestartBehindReset:
                sim_->Model().PowerCycle();
                sim_->CloseConnections(true);
                break;
            case Hit::SupplyDip: sim_->Brownout(600); break;
            case Hit::BreakInsideAClimb:
                sim_->Brownout(600);
                ASSERT_TRUE(TicksUntil([&] { return Held(o) > 8.0; }, 20000 / kTickMs)) << "the climb never began";
                sim_->CloseConnections(true);
                break;
            }
            Restart(hit == Hit::BreakInsideAClimb ? Held(o) : 0.0);
            EXPECT_TRUE(TicksUntil([&] { return std::abs(Held(o) - 35.0) < 0.1; }, 40000 / kTickMs)) << Held(o) << " % held";
            watching_ = false;
            std::printf("[ %s, %d ms ] live %.2f %% (%s), after %.2f %% (%s)\n", Name(hit), pace, live, qPrintable(liveWhere), largest_,
                        qPrintable(where_));
            EXPECT_LE(largest_, live + kCodeStep) << where_.toStdString() << "; on the live line " << liveWhere.toStdString();
            EndStation();
        }
    }
}

}  // namespace
