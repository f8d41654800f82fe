// Every way a deposit is stopped, with the stop's own commands spoiled on the line: its zero
// powers lost on the way once, their answer lost once, or its relay word lost on the way once.
// Judged by what the emulated unit received and holds: it ends holding 0 on every output and
// the stop's relay word within a bound of the poll's pace, nothing drives it again, and
// neither the window's row nor a client asking for the channel's power is told 0 before the
// unit answered a zero power command.
#include "ClockedStation.h"

#include "app/VBConv.h"
#include "app/modUtil.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <array>
#include <cstdio>
#include <vector>

namespace {

constexpr int kStopProcessInput = 1;  // input 1 of the station's map: "Stop Process"
constexpr int32_t kShutdownWord = 0b1;  // relay 0, "Process Stopped", alone
// The line the link's own stop is found on, and stays on after it.
constexpr double kPoorLine = 0.45;

enum class StopBy { Operator, Input, Client, Link, Exit };
enum class Spoil { Zeros, ZerosAnswer, RelayWord };

const char* Name(StopBy by) {
    switch (by) {
    case StopBy::Operator: return "the operator's STOP";
    case StopBy::Input: return "the Stop Process input";
    case StopBy::Client: return "a client's stop";
    case StopBy::Link: return "the link's stop on a poor line";
    case StopBy::Exit: return "the exit";
    }
    return "?";
}
const char* Name(Spoil s) {
    switch (s) {
    case Spoil::Zeros: return "zero powers lost on the way";
    case Spoil::ZerosAnswer: return "their answer lost";
    case Spoil::RelayWord: return "relay word lost on the way";
    }
    return "?";
}

bool AllZeros(const QString& c) {
    if (!c.startsWith(QLatin1Char('K'))) return false;
    for (const QString& f : c.mid(1).split(QLatin1Char(',')))
        if (f.toInt() != OutputCode::ZeroVolts) return false;
    return true;
}

int32_t WordOf(const QString& c) {
    int32_t r = 0;
    const QStringList bits = c.mid(1).split(QLatin1Char(','));
    for (int n = 0; n < 12 && n < bits.size(); ++n)
        if (bits[n].trimmed() == QLatin1String("1")) r |= 1 << n;
    return r;
}

class StopPaths : public ClockedStation {
protected:
    QString Two(double percent) const { return vb::Trim(modUtil::FormatTwoDecimals(percent)); }

    // What the unit received, watched from the moment the stop is armed: the first of its
    // commands of the spoiled kind is undone and its reply lost (the unit keeps what it held
    // and answers nothing, as when the frame is lost on the way), or only its reply is lost.
    void Watch(Spoil spoil) {
        spoil_ = spoil;
        QObject::connect(sim_.get(), &UnitSim::CommandReceived, form, [this](const QString& c) {
            UnitModel& u = sim_->Model();
            // The reply to the last zero power command has gone out or was lost by now.
            if (zerosPending_) {
                zerosPending_ = false;
                if (sim_->RepliesLost() == lostBefore_ && zerosAnswered_ < 0) zerosAnswered_ = TickMs();
            }
            if (armed_ && !spoiled_) {
                if (spoil_ != Spoil::RelayWord && AllZeros(c)) {
                    spoiled_ = true;
                    if (spoil_ == Spoil::Zeros) std::copy(codes_.begin(), codes_.end(), u.powerCode);
                    sim_->LoseNextReplies(1);
                } else if (spoil_ == Spoil::RelayWord && c.startsWith(QLatin1Char('N')) && WordOf(c) != wordArmed_) {
                    spoiled_ = true;
                    u.relays = wordArmed_;
                    sim_->LoseNextReplies(1);
                }
            }
            if (AllZeros(c)) {
                zerosPending_ = true;
                lostBefore_ = sim_->RepliesLost();
            }
            std::copy(std::begin(u.powerCode), std::end(u.powerCode), codes_.begin());
            if (armed_ && zerosAt_ < 0 && ZeroPowers()) zerosAt_ = TickMs();
            if (armed_ && heldAt_ < 0 && ZeroPowers() && u.relays == wantedWord_()) heldAt_ = TickMs();
        });
    }
    void Arm() {
        armed_ = true;
        wordArmed_ = sim_->Model().relays;
        armedAt_ = TickMs();
    }
    void AfterTick() override {
        if (zerosPending_) {
            zerosPending_ = false;
            if (sim_->RepliesLost() == lostBefore_ && zerosAnswered_ < 0) zerosAnswered_ = TickMs();
        }
        if (!armed_ || !gORUN || !told_.isEmpty()) return;
        // A client and the window are told what the unit may hold: 0 only once it answered a
        // zero power command, and never less than it holds.
        const QString client = Remote(QStringLiteral("@QM;11"));
        const QString row = form->lblPower(0)->text();
        const bool toldZero = client.toDouble() == 0.0 || row == Two(0.0);
        if (toldZero && zerosAnswered_ < 0)
            told_ = QStringLiteral("told 0 (client %1, row %2) %3 ms after the stop, before the unit answered a zero power")
                        .arg(client, row)
                        .arg(TickMs() - armedAt_);
        else if (client.toDouble() < Held(0) - 0.005 - kCodeStep)  // told to two decimals
            told_ = QStringLiteral("a client told %1 while the unit holds %2").arg(client).arg(Held(0));
        if (toldZero && toldZeroAt_ < 0) toldZeroAt_ = TickMs();
    }

    Spoil spoil_ = Spoil::Zeros;
    bool armed_ = false, spoiled_ = false;
    int32_t wordArmed_ = 0;
    int64_t armedAt_ = -1;
    std::array<int32_t, 8> codes_{};
    bool zerosPending_ = false;
    int64_t lostBefore_ = 0;
    int64_t zerosAnswered_ = -1;  // the unit's answer to a zero power command went out
    int64_t zerosAt_ = -1;        // the unit held 0 on every output
    int64_t heldAt_ = -1;         // ... and the stop's relay word
    int64_t toldZeroAt_ = -1;
    QString told_;
    std::function<int32_t()> wantedWord_ = [] { return gORUN ? gORUN->RelayReg() & 0xFFF : kShutdownWord; };
};

// Every stop path x the stop's zeros lost once, their answer lost once, its relay word lost
// once. On a sound line the unit holds the stop's zeros and relay word within 0.6 s (a few
// polls), and a client and the window are told 0 within as long. The link's own stop, on
// the line still losing 45 % of its replies (ten seeds of it), reaches the unit within 3 s
// of the link finding the line poor; there a zero's answer may be any of the powers the line
// left unanswered before (each answer pays one such debt), so 0 is told within 15 s. The
// exit's zeros reach the unit within 0.6 s of the operator's yes and its relay word before
// the exit ends, which reports nothing. Nobody is told 0 before the unit answered a zero
// power command, nor less than the unit holds, and nothing drives the unit again.
TEST_F(StopPaths, EveryStopReachesTheUnitPastItsOwnCommandsLost) {
    struct Row {
        StopBy by;
        Spoil spoil;
        uint32_t seed;  // of the poor line, for the link's stop
    };
    std::vector<Row> rows;
    for (const StopBy by : {StopBy::Operator, StopBy::Input, StopBy::Client, StopBy::Link, StopBy::Exit})
        for (const Spoil spoil : {Spoil::Zeros, Spoil::ZerosAnswer, Spoil::RelayWord})
            for (uint32_t seed = 1; seed <= (by == StopBy::Link ? 10u : 1u); ++seed) rows.push_back({by, spoil, seed});
    constexpr int64_t kSoundMs = 600, kPoorHeldMs = 3000, kPoorToldMs = 15000;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(Name(r.by)) + ", " + Name(r.spoil) + (r.by == StopBy::Link ? ", seed " + std::to_string(r.seed) : ""));
        armed_ = spoiled_ = false;
        zerosPending_ = false;
        zerosAnswered_ = zerosAt_ = heldAt_ = toldZeroAt_ = armedAt_ = -1;
        told_.clear();
        wantedWord_ = [] { return gORUN ? gORUN->RelayReg() & 0xFFF : kShutdownWord; };
        MakeStation();
        Watch(r.spoil);
        form->cmdFunc(0)->click();
        ASSERT_TRUE(TicksUntil([&] { return gApp->Phase() == PhaseCode::Deposit && Held(0) > 5.0; }, 200));
        ASSERT_TRUE(Ticks(20));
        switch (r.by) {
        case StopBy::Operator:
            Arm();
            form->cmdFunc(0)->click();
            break;
        case StopBy::Input:
            Arm();
            sim_->Model().inputs = 1 << kStopProcessInput;
            break;
        case StopBy::Client:
            Arm();
            ASSERT_EQ(Remote(QStringLiteral("@UP;3")), "");
            break;
        case StopBy::Link:
            QObject::connect(gORUN, &cORUN::LinkTooPoor, form, [this](bool poor) {
                if (poor && !armed_) Arm();
            });
            sim_->setLoseShare(kPoorLine, r.seed);
            ASSERT_TRUE(TicksUntil([&] { return armed_; }, 60000 / kTickMs)) << "the link never found the line poor";
            break;
        case StopBy::Exit: {
            Arm();
            int cancel = 0;
            form->Form_QueryUnload(cancel, 0);
            ASSERT_TRUE(gORUN->Terminating());
            break;
        }
        }
        if (r.by == StopBy::Exit) {
            // The window stands a while (past a resend of the stop), then the exit goes on.
            wantedWord_ = [] { return kShutdownWord; };
            ASSERT_TRUE(Ticks(10));
            EXPECT_TRUE(told_.isEmpty()) << told_.toStdString();
            int cancel = 0;
            form->Form_QueryUnload(cancel, 0);
            ASSERT_EQ(gApp->Phase(), PhaseCode::Shutdown);
            EXPECT_TRUE(ZeroPowers());
            EXPECT_EQ(sim_->Model().relays, kShutdownWord);
            EXPECT_GE(heldAt_, 0);
            EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("ERRORS.TXT")))) << folder.read(QStringLiteral("ERRORS.TXT")).toStdString();
        } else {
            ASSERT_TRUE(TicksUntil([&] { return heldAt_ >= 0 && toldZeroAt_ >= 0; }, 30000 / kTickMs))
                << "outputs " << Held(0) << " %, " << Held(1) << " %, relays " << sim_->Model().relays << " of " << gORUN->RelayReg() << "; "
                << told_.toStdString();
            for (int i = 0; i < 40; ++i) {
                ASSERT_TRUE(Ticks(1));
                ASSERT_TRUE(ZeroPowers()) << "tick " << i << ": " << Held(0) << " %, " << Held(1) << " %";
            }
            EXPECT_EQ(sim_->Model().relays, gORUN->RelayReg() & 0xFFF);
            EXPECT_LE(heldAt_ - armedAt_, r.by == StopBy::Link ? kPoorHeldMs : kSoundMs);
            EXPECT_LE(toldZeroAt_ - armedAt_, r.by == StopBy::Link ? kPoorToldMs : kSoundMs);
        }
        EXPECT_TRUE(spoiled_) << "the stop's own command never came";
        EXPECT_TRUE(told_.isEmpty()) << told_.toStdString();
        ASSERT_GE(zerosAt_, 0);
        EXPECT_LE(zerosAt_ - armedAt_, r.by == StopBy::Link ? kPoorHeldMs : kSoundMs);
        std::printf("[ %s, %s%s ] zeros held in %lld ms, with the relay word in %lld ms, 0 told in %lld ms\n", Name(r.by), Name(r.spoil),
                    r.by == StopBy::Link ? qPrintable(QStringLiteral(", seed %1").arg(r.seed)) : "",
                    static_cast<long long>(zerosAt_ - armedAt_), static_cast<long long>(heldAt_ - armedAt_),
                    static_cast<long long>(toldZeroAt_ < 0 ? -1 : toldZeroAt_ - armedAt_));
        EndStation();
    }
}

}  // namespace

namespace {

// A stop goes to a unit that takes commands and answers none: while the link takes it for
// gone and asks who it is, its zeros are asked again between the identifications, never
// left behind them; at the exit, a part of the stop the unit leaves unanswered holds back
// none of the others (the zeros, then the emission switched off).
TEST_F(StopPaths, EveryPartOfAStopGoesToAUnitThatAnswersNothing) {
    for (const bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "the exit" : "a stop while the unit is taken for gone");
        MakeStation();
        gORUN->setPower(0, 30.0);
        gORUN->SendPower();
        gORUN->setEmissionOn(0, 1);
        ASSERT_TRUE(TicksUntil([&] { return Held(0) > 29.0 && sim_->Model().emission[0]; }, 100));
        sim_->setSilent(true);
        if (!exit)
            ASSERT_TRUE(TicksUntil([] { return gORUN->State() == LinkState::Down || gORUN->State() == LinkState::Identifying; }, 200));
        int zeros = 0, emissionOff = 0;
        const auto heard = QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& c) {
            zeros += c == u"K32767,32767,32767,32767,32767,32767";
            emissionOff += c == u"S1;0";
        });
        if (exit) {
            gORUN->setTerminate(true);
        } else {
            gORUN->setPower(0, 0.0);
            gORUN->SendPower();
        }
        ASSERT_TRUE(Ticks(3000 / kTickMs));
        QObject::disconnect(heard);
        EXPECT_TRUE(ZeroPowers());
        EXPECT_GE(zeros, 3) << "the zeros asked again " << zeros << " times in 3 s";
        if (exit) EXPECT_GE(emissionOff, 1) << "the emission's stop never went behind the unanswered zeros";
        EndStation();
    }
}

}  // namespace
