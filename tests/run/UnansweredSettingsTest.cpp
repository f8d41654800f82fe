// A unit that takes a setting but never answers it, or answers it under another letter, or
// answers it late after the link gave it up, must not starve the poll: the questions that
// keep a Stop input read keep their turns, the station neither declares the unit lost nor
// stops the run for its link, the setting is named once, and the unit ends up holding what
// the station holds. And the loss the station states is the share of replies the line
// lost. Judged by what the emulated unit received and holds.
#include "ClockedStation.h"
#include "unit/frmShowComm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>
#include <map>

namespace {

using Fault = UnitSim::ReplyFault;

// How to give each kind of setting a new value, by its command letter. Every letter the link
// reconciles must be here (powers have their own pace and are judged by the poll's powers).
const std::map<QChar, std::pair<QString, std::function<void(int)>>>& Givers() {
    static const std::map<QChar, std::pair<QString, std::function<void(int)>>> givers = {
        {u'N', {QStringLiteral("N"), [](int v) { gORUN->setRelay(11, v % 2 == 1), gORUN->SendRelays(); }}},
        {u'V', {QStringLiteral("V"), [](int v) { gORUN->setEmissionSetPt(0, 3.0 + v); }}},
        {u'U', {QStringLiteral("U"), [](int v) { gORUN->setHandCtrlOutput(v % 2 == 1 ? 2 : -1); }}},
        {u'H', {QStringLiteral("H1,"), [](int v) { gORUN->setPMTVolts(0, 800 + 10 * v); }}},
        {u'B', {QStringLiteral("B2,"), [](int v) { gORUN->setChanUpdate(1, v % 2 == 1 ? 300 : 200); }}},
        {u'O', {QStringLiteral("O3,"), [](int v) { gORUN->setFilter(3, 2 + v), gORUN->SendFilter(3); }}},
        {u'S', {QStringLiteral("S1;"), [](int v) { gORUN->setEmissionOn(0, v % 2); }}},
    };
    return givers;
}

QStringList SettingKinds() {
    QStringList kinds;
    for (const char16_t c : std::u16string_view(OrunExchange::kSettingLetters))
        if (c != u'K' && c != u'W') kinds << QString(QChar(c));
    return kinds;
}

class UnansweredSettings : public ClockedStation {
protected:
    // What the unit received over the ticks run by Watch.
    struct Watched {
        int questions = 0;       // D, M, F
        int64_t readingGap = 0;  // longest time without F, G or g
        int64_t powerGap = 0;    // longest time without K or W
        int identifications = 0;
        int unanswered = 0;      // exchanges given up with no answer at all
    };

    Watched Watch(int ticks) {
        Watched w;
        int64_t lastReading = TickMs(), lastPower = TickMs();
        const QMetaObject::Connection received =
            QObject::connect(sim_.get(), &UnitSim::CommandReceived, [&](const QString& c) {
                const int64_t now = TickMs();
                if (c == u"D" || c == u"M" || c == u"F") ++w.questions;
                if (c == u"F" || c == u"G" || c == u"g") w.readingGap = std::max(w.readingGap, now - lastReading), lastReading = now;
                if (c.startsWith(u'K') || c.startsWith(u'W')) w.powerGap = std::max(w.powerGap, now - lastPower), lastPower = now;
                if (c == u"@") ++w.identifications;
            });
        const QMetaObject::Connection lost = QObject::connect(gORUN, &cORUN::ExchangeUnanswered, [&] { ++w.unanswered; });
        EXPECT_TRUE(Ticks(ticks));
        QObject::disconnect(received);
        QObject::disconnect(lost);
        w.readingGap = std::max(w.readingGap, TickMs() - lastReading);
        w.powerGap = std::max(w.powerGap, TickMs() - lastPower);
        return w;
    }

    int Named() const {
        int n = 0;
        for (const QString& prompt : boxes.prompts()) n += static_cast<int>(prompt.count(QStringLiteral("has not acknowledged")));
        return n;
    }
};

// Every setting kind, one at a time and four at once, never answered and answered under
// another letter, stopped and mid-deposit: the poll keeps at least half its questions, no
// 3 s passes without a reading request or (running) a power command, the unit is never
// declared lost nor the run stopped, each setting is named once, and once the unit answers
// again it holds what the station holds and the setting is no longer sent over and over.
TEST_F(UnansweredSettings, ASettingNeverAcknowledgedNeverCrowdsOutThePoll) {
    const QStringList kinds = SettingKinds();
    for (const QString& kind : kinds) ASSERT_TRUE(Givers().count(kind.at(0))) << "no way to give " << kind.toStdString();
    std::vector<QStringList> sets;
    for (const QString& kind : kinds) sets.push_back({kind});
    sets.push_back(kinds.mid(0, 4));
    sets.push_back(kinds.mid(3, 4));
    const int tenSeconds = 10000 / kTickMs;
    for (const bool running : {false, true}) {
        for (const Fault fault : {Fault::Lost, Fault::WrongLetter}) {
            for (const QStringList& set : sets) {
                SCOPED_TRACE(QStringLiteral("%1, %2, %3")
                                 .arg(set.join(QLatin1Char('+')), QString::fromLatin1(UnitSim::FaultName(fault)),
                                      running ? QStringLiteral("depositing") : QStringLiteral("stopped"))
                                 .toStdString());
                MakeStation();
                if (running) {
                    form->cmdFunc(0)->click();
                    ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
                }
                const Watched sound = Watch(tenSeconds);
                QStringList prefixes;
                for (const QString& kind : set) prefixes << Givers().at(kind.at(0)).first;
                sim_->setFaultScope(prefixes);
                if (fault == Fault::Lost) sim_->setLoseShare(1.0, 5);
                else sim_->setFaultShare(fault, 1.0, 5);
                boxes.clear();
                for (const QString& kind : set) Givers().at(kind.at(0)).second(1);
                const Watched bad = Watch(2 * tenSeconds);
                EXPECT_GE(bad.questions, sound.questions) << "questions per 20 s against " << sound.questions << " per 10 s";
                EXPECT_LE(bad.readingGap, 3000);
                if (running) {
                    EXPECT_LE(bad.powerGap, 3000);
                }
                EXPECT_EQ(bad.identifications, 0) << "the unit was taken for lost";
                if (running) {
                    EXPECT_EQ(gApp->Phase(), PhaseCode::Deposit) << "the run was stopped";
                }
                EXPECT_EQ(Named(), set.size()) << boxes.prompts().join(QStringLiteral(" | ")).toStdString();
                EXPECT_TRUE(UnitDiffers({3}).isEmpty()) << UnitDiffers({3}).join(QStringLiteral(", ")).toStdString();
                // The unit answers again: the station takes the answer, and stops repeating.
                sim_->ClearFaultShares();
                sim_->setFaultScope({});
                ASSERT_TRUE(Ticks(6000 / kTickMs));
                sim_->ClearCommands();
                ASSERT_TRUE(Ticks(6000 / kTickMs));
                for (const QString& prefix : prefixes)
                    EXPECT_LE(sim_->Commands().filter(QRegularExpression(u'^' + QRegularExpression::escape(prefix))).size(), 3)
                        << prefix.toStdString() << " still sent over and over";
                EXPECT_TRUE(UnitDiffers({3}).isEmpty()) << UnitDiffers({3}).join(QStringLiteral(", ")).toStdString();
                EndStation();
            }
        }
    }
}

// Every kind of setting taken and never answered from before the run starts, on every
// channel (the start gives each channel its volts and period): the unit is named for them,
// but the line is not taken for one that loses its replies, so START is taken, the run
// deposits and is never stopped for its link.
TEST_F(UnansweredSettings, SettingsNeverAnsweredFromTheStartLeaveTheLineSound) {
    MakeStation({}, [this] {
        sim_->setFaultScope(SettingKinds());
        sim_->setLoseShare(1.0, 5);
    });
    for (int ch = 0; ch <= 7; ++ch) {
        gORUN->setPMTVolts(ch, 900 + ch);
        gORUN->setChanUpdate(ch, 150);
    }
    ASSERT_TRUE(Ticks(3));
    form->cmdFunc(0)->click();
    ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 20000 / kTickMs))
        << boxes.prompts().join(QStringLiteral(" | ")).toStdString();
    const Watched bad = Watch(20000 / kTickMs);
    EXPECT_EQ(gApp->Phase(), PhaseCode::Deposit) << boxes.prompts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(gORUN->TooPoor());
    EXPECT_EQ(bad.identifications, 0) << "the unit was taken for lost";
    EXPECT_LE(bad.readingGap, 3000);
    EXPECT_GT(Named(), 0);
}

// An answer held back past the link giving its value up, then a newer value given while the
// line eats it: the late answer acknowledges neither, the newer value goes until an answer
// can only be its, and the unit ends up holding the newer value, for every setting kind.
TEST_F(UnansweredSettings, ALateAnswerNeverAcknowledgesANewerValue) {
    for (const QString& kind : SettingKinds()) {
        SCOPED_TRACE(kind.toStdString());
        MakeStation();
        const auto& [prefix, give] = Givers().at(kind.at(0));
        sim_->HoldNextReplies(prefix, 20);
        give(1);
        // Given up: asked again, and the poll goes on behind it.
        ASSERT_TRUE(TicksUntil([&] { return sim_->RepliesHeldBack() >= 2; }, 100));
        ASSERT_TRUE(Ticks(20));
        sim_->HoldNextReplies(prefix, 0);
        sim_->EatNextCommands(prefix, 3);
        give(2);
        ASSERT_TRUE(TicksUntil([&] { return sim_->CommandsToEat() == 0; }, 300));
        sim_->ReleaseHeld();
        // Eaten through its quick tries, the newer value goes at the slow pace at the latest.
        EXPECT_TRUE(TicksUntil([&] { return UnitDiffers({3}).isEmpty(); }, (OrunTiming::OwedSlowMs + 1000) / kTickMs))
            << UnitDiffers({3}).join(QStringLiteral(", ")).toStdString();
        ASSERT_TRUE(Ticks(3000 / kTickMs));
        EXPECT_TRUE(UnitDiffers({3}).isEmpty()) << UnitDiffers({3}).join(QStringLiteral(", ")).toStdString();
        EndStation();
    }
}

class LineAccount : public ClockedStation {};

// Mid-deposit on a line that loses a seeded share of every reply: the share the station
// states is the share the line lost (within 4 points), the run is stopped for its link only
// at 25 % and above, a line whose replies all arrive but some under another letter is
// counted so, not as a loss, and stops nothing, and the traffic monitor's "Err:" counts each exchange the line
// left without any answer.
TEST_F(LineAccount, TheLossStatedIsTheLinesAndAWrongAnswerIsNoLoss) {
    struct Case {
        Fault fault;
        double share;
        uint32_t seed;
        bool stops;
    };
    const Case cases[] = {
        {Fault::Lost, 0.05, 3, false}, {Fault::Lost, 0.10, 4, false}, {Fault::Lost, 0.15, 5, false},
        {Fault::Lost, 0.20, 6, false}, {Fault::Lost, 0.30, 7, true},  {Fault::WrongLetter, 0.10, 8, false},
        {Fault::WrongLetter, 0.30, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %").arg(QString::fromLatin1(UnitSim::FaultName(c.fault))).arg(c.share * 100).toStdString());
        MakeStation();
        form->cmdFunc(0)->click();
        ASSERT_TRUE(TicksUntil([] { return gApp->Phase() == PhaseCode::Deposit; }, 200));
        boxes.clear();
        QPointer<frmShowComm> monitor(&ShowCommForm());
        monitor->setMode(0);
        monitor->show();
        const int unanswered0 = gORUN->ExchangesUnanswered();
        const int64_t sent0 = sim_->RepliesSent(), lost0 = sim_->RepliesLost();
        if (c.fault == Fault::Lost) sim_->setLoseShare(c.share, c.seed);
        else sim_->setFaultShare(c.fault, c.share, c.seed);
        // Long enough for the station's window to hold only the spoiled line.
        ASSERT_TRUE(Ticks(60000 / kTickMs));
        const double lineLost = double(sim_->RepliesLost() - lost0) / double(sim_->RepliesSent() - sent0 + sim_->RepliesLost() - lost0);
        if (c.fault == Fault::Lost) {
            EXPECT_NEAR(gORUN->LossShare(), lineLost, 0.04);
            EXPECT_NEAR(gORUN->WrongShare(), 0.0, 0.01);
            // Three losses in a row give an exchange up: at 30 % a minute holds some.
            if (c.share >= 0.3) EXPECT_GT(gORUN->ExchangesUnanswered(), unanswered0);
        } else {
            EXPECT_NEAR(gORUN->LossShare(), 0.0, 0.02);
            EXPECT_NEAR(gORUN->WrongShare(), c.share, 0.05);
        }
        EXPECT_EQ(monitor->txtErr->text().toInt(), gORUN->ExchangesUnanswered() - unanswered0);
        monitor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QStringList told = boxes.prompts().filter(QStringLiteral("too many to control"));
        EXPECT_EQ(!told.isEmpty(), c.stops) << boxes.prompts().join(QStringLiteral(" | ")).toStdString();
        if (!told.isEmpty()) {
            EXPECT_EQ(told.first().contains(QStringLiteral("another command's letter")), c.fault == Fault::WrongLetter)
                << told.first().toStdString();
        }
        EndStation();
    }
}

}  // namespace
