// Each quartz source read on its own clock, judged by what the facade raises: the Mirel
// sensor emulator counting over a gate (its count renewed once per measuring period) behind
// the USB bridge, and the card class over a stand-in of its library delivering one reading
// set per period. The crystal falls at a steady pace on the fixed clock; the station looks
// at the pace of its poll.
#include "FakeTrvApi.h"
#include "SensorBench.h"

#include "app/cApp.h"
#include "data/RecipeSchema.h"
#include "data/modDB.h"
#include "platform/UsbBridge.h"
#include "platform/ccrpTimer.h"
#include "qcm/QuartzTrend.h"
#include "qcm/cQCM.h"
#include "run/ProgramObjects.h"
#include "support/ProgramState.h"

#include <QElapsedTimer>
#include <cmath>
#include <functional>
#include <array>
#include <map>
#include <random>
#include <memory>
#include <vector>

namespace {

enum class Source { Mirel, Card };
const char* Name(Source s) { return s == Source::Mirel ? "sensor" : "card"; }

constexpr double kStartHz = 5900000.0;
// A grown per Hz lost is 4.416864e13 / (density F^2) at density 1 and tooling 100 %; the
// thickness from the start, as both sources work it out at Z-factor 1.
constexpr double kSauerbrey = 4.416864e13;
double Thickness(double F) { return kSauerbrey * (kStartHz - F) / (F * kStartHz); }
// The crystal's pace for a deposit of rate A/s.
double PaceOf(double rate) { return rate * kStartHz * kStartHz / kSauerbrey; }
// What one count of the sensor's gate is worth in rate: its thickness over the period.
double CountQuantum(double period) { return kSauerbrey / (period * 5e6 * 199065600.0) / period; }

// The bridge the station reads through, counting the lines each way, so a test knows when
// every request reached the emulator and every answer reached the station's side.
class CountingBridge : public UsbBridge {
public:
    UsbBridge& inner = TtyUsbBridge::Instance();
    int linesOut = 0;
    int linesIn = 0;
    std::map<int32_t, QByteArray> waiting;

    // Takes in what reached the station's side of each open line.
    void Pull() {
        for (auto& [handle, bytes] : waiting) {
            uint8_t buffer[256];
            uint32_t got = 0;
            while (inner.SI_Read(handle, buffer, sizeof buffer, got) == 0 && got > 0) {
                bytes.append(reinterpret_cast<const char*>(buffer), int(got));
                linesIn += int(std::count(buffer, buffer + got, uint8_t('\n')));
            }
        }
    }
    int32_t SI_GetNumDevices(uint32_t& n) override { return inner.SI_GetNumDevices(n); }
    int32_t SI_GetProductString(uint32_t d, QByteArray& p, uint32_t o) override { return inner.SI_GetProductString(d, p, o); }
    int32_t SI_Open(uint32_t d, int32_t& h) override {
        const int32_t status = inner.SI_Open(d, h);
        if (status == 0) waiting[h].clear();
        return status;
    }
    int32_t SI_Close(int32_t h) override {
        waiting.erase(h);
        return inner.SI_Close(h);
    }
    int32_t SI_Read(int32_t h, uint8_t* buffer, uint32_t n, uint32_t& got) override {
        Pull();
        got = 0;
        auto it = waiting.find(h);
        if (it == waiting.end()) return inner.SI_Read(h, buffer, n, got);
        got = std::min<uint32_t>(n, uint32_t(it->second.size()));
        std::copy_n(it->second.constData(), got, buffer);
        it->second.remove(0, int(got));
        return 0;
    }
    int32_t SI_Write(int32_t h, const uint8_t* buffer, uint32_t n, uint32_t& written) override {
        linesOut += int(std::count(buffer, buffer + n, uint8_t('\n')));
        return inner.SI_Write(h, buffer, n, written);
    }
    int32_t SI_FlushBuffers(int32_t h, uint8_t tx, uint8_t rx) override {
        if (rx) {
            Pull();
            waiting[h].clear();
        }
        return inner.SI_FlushBuffers(h, tx, rx);
    }
    int32_t SI_SetBaudRate(int32_t h, uint32_t rate) override { return inner.SI_SetBaudRate(h, rate); }
};

// The card's library: one reading set per measuring period with the crystal's frequency as
// measured, and the thickness and rate the library works out of it (its own zero at the
// start, whatever crystal it measures later).
struct CardFeed {
    FakeTrv& fake;
    double period;
    int64_t startMs;
    int64_t nextEnd;
    double lastThickness = 0.0;
    std::function<double(int64_t)> measured;  // the frequency measured over the period ending then
    std::deque<FakeReadingSet> held;

    // Puts every set whose period ended by now into the library's ring.
    void Deliver() {
        const int64_t now = TickMs();
        const int64_t periodMs = std::llround(period * 1000.0);
        for (; nextEnd <= now; nextEnd += periodMs) {
            const double F = measured(nextEnd);
            FakeReadingSet set;
            set.frequency(0) = F;
            const double thickness = F > 0.0 ? Thickness(F) : lastThickness;
            set.thickness(0) = thickness;
            set.rate(0) = (thickness - lastThickness) / period;
            lastThickness = thickness;
            held.push_back(set);
        }
        while (!held.empty()) {
            fake.readings.push_back(held.front());
            held.pop_front();
        }
    }
};

// One reading the facade raised for monitor 1.
struct Told {
    int64_t ms;
    double rate, thickness, frequency, span;
};

class QuartzClock : public SensorBench {
protected:
    void SetUp() override {
        SensorBench::SetUp();
        Clock::SetFixed(QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0)), Clock::Timers::FollowClock);
        UsbBridge::Install(&bridge);
    }
    void TearDown() override {
        End();
        UsbBridge::Install(nullptr);
        SensorBench::TearDown();
    }

    // A station with the source chosen: the sensor with its crystal at kStartHz falling at
    // `pace` Hz/s, asked every pollMs; or the card with its sets from `measured`.
    void Start(Source source, double period, int pollMs, double pace, std::function<double(int64_t)> measured = {}) {
        End();
        ResetProgramState();
        modDB::gDB = CreateRecipeDatabase(folder.file(QStringLiteral("Q%1.MDB").arg(++stations)));
        ProgramObjects::CreateApp();
        ProgramObjects::CreateUnit();
        source_ = source;
        pollMs_ = pollMs;
        bridge.linesOut = bridge.linesIn = 0;
        startMs_ = TickMs();
        if (source == Source::Card) {
            fake = std::make_unique<FakeTrv>();
            fake->versions[1] = 210;
            fake->status = 0;
            TrvLibrary::Install(fake->api());
        } else {
            sim = std::make_unique<MirelSim>(QStringLiteral("MQ%1").arg(stations));
            ASSERT_TRUE(Plug(*sim));
            sim->SetFrequency(kStartHz);
            sim->SetDeposit(pace);
        }
        cQCM& qcm = ProgramObjects::CreateQCM();
        QObject::connect(&qcm, &cQCM::QCMReading, &qcm, [this, &qcm](QCMReadingArray& R, double) {
            if (qcm.QCMAnswered(0))
                told.push_back({TickMs() - startMs_, R(QCMReadingIndex(0, 0)), R(QCMReadingIndex(0, 1)),
                                R(QCMReadingIndex(0, 2)), qcm.QCMReadingSpan(0)});
        });
        told.clear();
        if (source == Source::Mirel) {
            qcm.setMirelSN(0, sim->Serial());
            qcm.setQCMType(2);
            ASSERT_EQ(qcm.InitFreq(6.1e6, 5e6, 6e6, period), 0);
            qcm.findChild<cMirel*>()->setReadingTimer(pollMs);
        } else {
            qcm.setQCMType(1);
            // The card's monitors read from the start, without a failed crystal first.
            EXPECT_TRUE(qcm.QCMSensorEnabled(0));
            ASSERT_EQ(qcm.InitFreq(6.1e6, 5e6, 6e6, period), 0);
            qcm.findChild<ccrpTimer*>(QStringLiteral("TRVTimer"))->setInterval(pollMs);
            if (!measured) measured = [this, pace](int64_t end) { return kStartHz - pace * (end - startMs_) * 0.001; };
            feed = std::make_unique<CardFeed>(CardFeed{*fake, period, startMs_, startMs_, 0.0, measured, {}});
        }
        ASSERT_EQ(boxes.count(), 0) << boxes.prompts().join(" | ").toStdString();
    }

    void End() {
        if (gQCM) gQCM->StopReadings();
        ResetProgramState();
        modDB::gDB = dao::Database();
        feed.reset();
        TrvLibrary::Install(nullptr);
        fake.reset();
        if (sim) sim->Unplug();
        sim.reset();
    }

    // Runs the clock on by ms, 10 ms at a time; after each step every request has reached
    // the emulator and every answer the station's side of the line.
    bool Run(int64_t ms) {
        for (int64_t t = 0; t < ms; t += 10) {
            Clock::Advance(10);
            if (source_ == Source::Card) {
                feed->Deliver();
                continue;
            }
            QElapsedTimer spent;
            spent.start();
            for (;;) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                bridge.Pull();
                if (sim->Commands().size() == bridge.linesOut && sim->RepliesSent() == bridge.linesIn) break;
                if (spent.elapsed() > 5000) {
                    ADD_FAILURE() << "the line did not settle: " << sim->Commands().size() << " of " << bridge.linesOut
                                  << " requests, " << bridge.linesIn << " of " << sim->RepliesSent() << " answers";
                    return false;
                }
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
        }
        return true;
    }
    int64_t Now() const { return TickMs() - startMs_; }

    CountingBridge bridge;
    std::unique_ptr<MirelSim> sim;
    std::unique_ptr<FakeTrv> fake;
    std::unique_ptr<CardFeed> feed;
    std::vector<Told> told;
    Source source_ = Source::Mirel;
    int pollMs_ = 100;
    int64_t startMs_ = 0;
    int stations = 0;
};

// The rate told is the plant's, whatever the period and the poll's pace: a count renewed
// once per period is one reading, and its rate is the thickness grown over that period.
TEST_F(QuartzClock, TheRateToldIsThePlantsAtEveryPeriodPollAndPace) {
    struct Pace {
        Source source;
        int pollMs;  // the poll of the sensor, of the card's library
    };
    for (const Pace p : {Pace{Source::Mirel, 60}, Pace{Source::Mirel, 100}, Pace{Source::Mirel, 150},
                         Pace{Source::Card, 10}, Pace{Source::Card, 90}, Pace{Source::Card, 200}}) {
        for (double period : {0.25, 0.5, 1.0}) {
            // A sensor polled slower than half its period cannot tell each period apart; the
            // card's library takes one set per poll.
            if (p.pollMs * (p.source == Source::Mirel ? 2 : 1) > period * 1000.0) continue;
            for (double rate : {0.0, 5.0, 50.0, 100.0}) {
                SCOPED_TRACE(QStringLiteral("%1 polled every %2 ms, period %3 s, %4 A/s")
                                 .arg(QLatin1String(Name(p.source)))
                                 .arg(p.pollMs)
                                 .arg(period)
                                 .arg(rate)
                                 .toStdString());
                Start(p.source, period, p.pollMs, PaceOf(rate));
                ASSERT_FALSE(HasFatalFailure());
                const int64_t settle = std::llround(3000 * period) + 1200;
                const int64_t watch = std::max<int64_t>(3000, std::llround(6000 * period));
                ASSERT_TRUE(Run(settle + watch));
                int formed = 0, readings = 0;
                const double tolerance = 0.02 * rate + CountQuantum(period) + 1e-6;
                const Told* first = nullptr;
                for (const Told& r : told) {
                    if (r.ms < settle) continue;
                    ++readings;
                    EXPECT_NEAR(r.rate, rate, tolerance) << "at " << r.ms << " ms";
                    if (r.span > 0.0) ++formed;
                    // The thickness grows as the crystal's frequency falls.
                    if (!first) first = &r;
                    EXPECT_NEAR(r.thickness - first->thickness, Thickness(r.frequency) - Thickness(first->frequency), 1e-6);
                }
                // One reading per period, each forming its rate.
                const double periods = watch / (period * 1000.0);
                EXPECT_NEAR(readings, periods, 1.5);
                EXPECT_NEAR(formed, periods, 1.5);
            }
        }
    }
}

// A step of the frequency no deposit could give is never thickness. A crystal switched or a
// level step is taken as a new crystal once the readings after it keep a course of their
// own: the thickness goes on from where it stood and the rate is formed afresh; a count
// wrong once, twice in a row, or now and then, is refused and changes nothing; a frequency
// outside the crystal's window is a failed measurement, however long it lasts.
TEST_F(QuartzClock, AStepOfTheFrequencyIsNeverThickness) {
    enum class Kind { Crystal, Lone, Twice, Isolated, Outside, Pace, Opens };
    struct Step {
        const char* name;
        Kind kind;
        double hz;  // the crystal's step, or the frequency it jumps to outside its window
    };
    const Step steps[] = {
        {"crystal switched 80 kHz down", Kind::Crystal, -80000.0},
        {"crystal switched 80 kHz up", Kind::Crystal, 80000.0},
        {"a level step 3 kHz down", Kind::Crystal, -3000.0},
        {"a level step 300 Hz down", Kind::Crystal, -300.0},
        {"a level step 500 Hz up", Kind::Crystal, 500.0},
        {"a frequency outside the window", Kind::Outside, 4500000.0},
        {"a lone flipped digit", Kind::Lone, 0.0},
        {"the same wrong digit twice", Kind::Twice, 0.0},
        {"a true count after isolated bad ones", Kind::Isolated, 0.0},
        // A deposit that changes its pace is no step: every bit of it is thickness.
        {"the deposit's pace doubles", Kind::Pace, 2.0},
        {"the deposit stops", Kind::Pace, 0.0},
        {"a shutter opens at 50 A/s", Kind::Opens, 1.0},
    };
    constexpr double kPeriod = 0.5;
    constexpr double kRate = 50.0;
    constexpr int64_t kStepAt = 4130;  // within a period
    constexpr int64_t kWatch = 5000;
    for (Source source : {Source::Mirel, Source::Card}) {
        for (const Step& step : steps) {
            // The crystal's pace before and after the step.
            const double pace0 = step.kind == Kind::Opens ? 0.0 : PaceOf(kRate);
            const double pace = step.kind == Kind::Pace ? PaceOf(kRate) * step.hz : PaceOf(kRate);
            SCOPED_TRACE(QStringLiteral("%1: %2").arg(QLatin1String(Name(source)), QLatin1String(step.name)).toStdString());
            // The card's library measures what the crystal gives, a digit spoiled in the
            // periods the case names (the third digit of the frequency, 10 kHz off).
            int64_t stepEnd = -1;  // the first period end at or after the step
            const auto plant = [&](int64_t end) {
                const double t = end * 0.001;
                const double F = kStartHz - pace0 * std::min(t, kStepAt * 0.001) - pace * std::max(0.0, t - kStepAt * 0.001);
                if (end < kStepAt) return F;
                if (stepEnd < 0) stepEnd = end;
                const int k = int((end - stepEnd) / std::llround(kPeriod * 1000.0));
                const bool spoiled = (step.kind == Kind::Lone && k == 0) || (step.kind == Kind::Twice && k <= 1) ||
                                     (step.kind == Kind::Isolated && (k == 0 || k == 2 || k == 4));
                if (spoiled) {
                    QString digits = QString::number(std::llround(F));
                    digits[2] = QChar(u'0' + (digits.at(2).digitValue() + 5) % 10);
                    return digits.toDouble();
                }
                if (step.kind == Kind::Outside) return step.hz - pace * t;
                return F + (step.kind == Kind::Crystal ? step.hz : 0.0);
            };
            Start(source, kPeriod, source == Source::Mirel ? 100 : 10, pace0,
                  [&, plant](int64_t end) { return plant(end - startMs_); });
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(Run(kStepAt));
            if (source == Source::Mirel) {
                switch (step.kind) {
                case Kind::Crystal: sim->Age(-step.hz); break;
                case Kind::Outside: sim->SetFrequency(step.hz - pace * kStepAt * 0.001); break;
                case Kind::Lone: sim->FlipNextCount(1); break;
                case Kind::Twice: sim->FlipNextGates(2, 2); break;
                case Kind::Isolated: break;
                case Kind::Pace:
                case Kind::Opens: sim->SetDeposit(pace); break;
                }
            }
            const size_t before = told.size();
            ASSERT_GT(before, 4u);
            for (int64_t t = 0; t < kWatch; t += 100) {
                // Every other period a count wrong for the whole period.
                if (source == Source::Mirel && step.kind == Kind::Isolated && t % 1000 == 370 && t < 3000)
                    sim->FlipNextGates(1, 1);
                ASSERT_TRUE(Run(100));
            }
            // The thickness the crystal grew since the last reading before the step, at most
            // (a new crystal lower by 80 kHz grows 3 % more per Hz); a crystal changed loses
            // at most the periods it took to be known.
            const Told last = told[before - 1];
            const double fastest = kRate * std::max(1.0, pace / PaceOf(kRate));
            const auto grown = [&](const Told& r) { return fastest * 1.03 * (r.ms - last.ms) * 0.001; };
            const double lost = step.kind == Kind::Crystal ? kRate * 3 * kPeriod : 0.0;
            int64_t gap = 0;
            const Told* previous = &last;
            for (size_t i = before; i < told.size(); ++i) {
                const Told& r = told[i];
                if (step.kind == Kind::Outside) {
                    EXPECT_LE(r.frequency, 0.0) << "taken at " << r.ms << " ms: " << r.frequency << " Hz";
                    continue;
                }
                if (r.frequency <= 0.0) continue;
                // Never ahead of what the deposit laid, never falling; with the crystal kept,
                // exactly what it grew (the same digit wrong in two periods passes for a
                // new crystal until the next reading, its thickness going on all the same).
                EXPECT_LE(r.thickness - last.thickness, grown(r) + 2.0) << "a jump at " << r.ms << " ms";
                EXPECT_GE(r.thickness - previous->thickness, -2.0) << "a fall at " << r.ms << " ms";
                if (step.kind != Kind::Crystal && std::fabs(r.frequency - last.frequency) < 1000.0)
                    EXPECT_NEAR(r.thickness - last.thickness, Thickness(r.frequency) - Thickness(last.frequency), 1e-6)
                        << r.ms << " ms";
                gap = std::max(gap, r.ms - previous->ms);
                previous = &r;
            }
            if (step.kind == Kind::Outside) continue;
            // The monitor went on reading within its failure rule (three periods), the
            // thickness from where it stood, the rate the deposit's on the crystal now.
            EXPECT_LT(gap, std::llround(3000 * kPeriod));
            if (step.kind != Kind::Pace && step.kind != Kind::Opens)
                EXPECT_GE(told.back().thickness - last.thickness, grown(told.back()) / 1.03 - lost - 2.0);
            const double F = told.back().frequency;
            EXPECT_NEAR(told.back().rate, kSauerbrey * pace / (F * F), 0.02 * kRate + CountQuantum(kPeriod));
            EXPECT_GT(told.back().span, 0.0);
        }
    }
}

// An answer is its request's by the order of the exchange, whatever it says: a late answer
// to an older revision request is not the newest's, and a reading answer still on its way
// never becomes the next request's reading.
TEST_F(QuartzClock, AnAnswerIsItsRequestsByTheExchangesOrder) {
    Start(Source::Mirel, 0.5, 100, 0.0);
    ASSERT_FALSE(HasFatalFailure());
    cMirel& mirel = *gQCM->findChild<cMirel*>();
    const QString sn = sim->Serial();
    ASSERT_TRUE(Run(1000));
    ASSERT_FALSE(told.empty());

    // The revision asked while the poll runs: the first answer comes after its wait, the
    // second request's own answer right behind it.
    mirel.setReadingTimer(0);
    ASSERT_TRUE(Run(200));
    QString rev;
    sim->lateMs = 150;
    EXPECT_EQ(mirel.Revision(sn, rev), 2);
    sim->lateMs = 0;
    sim->revision = QStringLiteral("2.00");
    bool once = true;
    QObject::connect(sim.get(), &MirelSim::CommandReceived, sim.get(), [&](const QString&) {
        if (once) Clock::Advance(200);  // the late answer goes out before this one's
        once = false;
    });
    EXPECT_EQ(mirel.Revision(sn, rev), 0);
    EXPECT_EQ(rev, QStringLiteral("2.00"));
    QObject::disconnect(sim.get(), &MirelSim::CommandReceived, nullptr, nullptr);

    // A reading answer 250 ms late: the poll gives it up, puts the line back in step, and
    // reads on; the count that answer carried is never told.
    mirel.setReadingTimer(100);
    ASSERT_TRUE(Run(1000));
    const double stale = kStartHz - 20000.0;
    const int asked = sim->Commands().size();
    sim->lateMs = 250;
    sim->countText = QString::number(std::llround(sim->GateCount() * 199065600.0 / stale));
    ASSERT_TRUE(Run(100));
    ASSERT_GT(sim->Commands().size(), asked);
    sim->lateMs = 0;
    sim->countText.clear();
    const size_t from = told.size();
    ASSERT_TRUE(Run(2000));
    ASSERT_GT(told.size(), from + 2);
    for (size_t i = from; i < told.size(); ++i) EXPECT_NEAR(told[i].frequency, kStartHz, 1.0) << told[i].ms << " ms";

    // A station too busy to look before its request's wait is over: the answer that came at
    // once is waiting at its first look, and is taken; every period is read.
    mirel.findChild<ccrpTimer*>(QStringLiteral("MirelReplyTimer"))->setInterval(130);
    mirel.setReadingTimer(200);
    const size_t busy = told.size();
    ASSERT_TRUE(Run(3000));
    EXPECT_NEAR(double(told.size() - busy), 6.0, 1.0);
    EXPECT_EQ(boxes.count(), 0);
}

// Seeded walks of the judge every source puts its frequencies through: a deposit at a random
// pace and period that changes its pace once at a random moment within a period (a shutter,
// a loop, a stop), and once its course is known a count now and then with one digit wrong,
// never two in a row. Every true count is taken, however many wrong ones came before it (but
// one, within three periods of the change of pace, may wait for the next); a wrong count that
// lies off the course is never taken.
TEST_F(QuartzClock, TheJudgeTakesEveryTrueCountAndNoWrongOne) {
    const double fastest = QuartzTrend::FastestPace(kStartHz, 1.0, 100.0);
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double period = std::array<double, 3>{0.25, 0.5, 1.0}[random() % 3];
        const double pace0 = seed % 5 == 0 ? 0.0 : PaceOf(120.0 * unit(random));
        const double pace1 = seed % 7 == 0 ? 0.0 : PaceOf(150.0 * unit(random));
        const double change = (40 + int(random() % 20) + unit(random)) * period;
        QuartzTrend judge;
        bool lastWrong = true;  // the first reading is a true one
        bool trueRefused = false;
        for (int k = 0; k < 120; ++k) {
            const double at = k * period;
            const double truth = kStartHz - pace0 * std::min(at, change) - pace1 * std::max(0.0, at - change) +
                                 0.6 * (unit(random) - 0.5);
            double F = truth;
            const bool nearChange = at > change - period && at <= change + 4 * period;
            const bool wrong = k >= 3 && !lastWrong && !nearChange && random() % 4 == 0;
            if (wrong) {
                QString digits = QString::number(std::llround(truth));
                const int at = 1 + int(random() % 5);
                digits[at] = QChar(u'0' + (digits.at(at).digitValue() + 1 + int(random() % 9)) % 10);
                F = digits.toDouble();
            }
            lastWrong = wrong;
            const QuartzTrend::Verdict verdict = judge.Judge(F, at, period, fastest);
            // Within the course's allowance a wrong digit is no wrong reading.
            const double pace = at > change ? pace1 : pace0;
            const bool far = std::fabs(F - truth) > std::max(pace, 2.0) * period + 2.0;
            // A true count may wait for the next only within three periods of the change, and
            // never two in a row.
            const bool refused = verdict == QuartzTrend::Verdict::Refused;
            if (!wrong && (!(at > change && at <= change + 3 * period) || trueRefused))
                EXPECT_FALSE(refused) << "a true count refused at " << k;
            trueRefused = !wrong && refused;
            if (wrong && far)
                EXPECT_EQ(verdict, QuartzTrend::Verdict::Refused) << "a wrong count " << F << " taken at " << k;
        }
    }
}

}  // namespace
