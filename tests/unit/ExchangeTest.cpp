// Every reply is matched to the exchange it answers: a duplicate, a reply already on its way
// when the command went out, the late answer to an exchange answered or given up, is never
// taken for another command's answer. First the rules one by one, then the link against a
// unit that duplicates, delays, reorders, garbles, cuts and loses its replies at random,
// judged by what that unit holds.
#include "support/TempProgramFolder.h"
#include "unit/FrameCollector.h"
#include "unit/LinkHarness.h"
#include "unit/OrunExchange.h"

#include "platform/Winsock.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <random>

namespace {

using Verdict = OrunExchange::Verdict;
using Outcome = OrunExchange::Outcome;

// One step of a row: begin an exchange, send it again, end it, or judge a reply that
// arrived when `arrival` exchanges had begun, at time t.
struct Step {
    enum Kind { Begin, Retry, End, Judge } kind;
    QString text;  // the command begun, or the reply judged
    int64_t t = 0;
    uint64_t arrival = 0;
    Verdict expect = Verdict::Answers;
    Outcome outcome = Outcome::Answered;
};

Step Begin(const char* command, int64_t t) { return {Step::Begin, command, t}; }
Step Again(int64_t t) { return {Step::Retry, {}, t}; }
Step Ends(Outcome o, int64_t t) { return {Step::End, {}, t, 0, Verdict::Answers, o}; }
Step Takes(const char* reply, uint64_t arrival, int64_t t) { return {Step::Judge, reply, t, arrival, Verdict::Answers}; }
Step Drops(const char* reply, uint64_t arrival, int64_t t) { return {Step::Judge, reply, t, arrival, Verdict::Stale}; }
// Answers the exchange's letter, but may be an older value's: acknowledges neither.
Step Unsure(const char* reply, uint64_t arrival, int64_t t) { return {Step::Judge, reply, t, arrival, Verdict::Unsure}; }
// A sound reply under a letter nothing in flight or owed answers to.
Step Wrong(const char* reply, uint64_t arrival, int64_t t) { return {Step::Judge, reply, t, arrival, Verdict::Wrong}; }

struct Row {
    const char* name;
    std::vector<Step> steps;
};

}  // namespace

TEST(OrunExchange, EachReplyAnswersOnlyTheExchangeItCanBelongTo) {
    const Row rows[] = {
        {"a duplicate read together with its original never answers the command sent after it",
         {Begin("K1,2,3,4,5,6", 0), Takes("K", 1, 5), Ends(Outcome::Answered, 5), Begin("K9,9,9,9,9,9", 6),
          Drops("K", 1, 6), Takes("K", 2, 12)}},
        {"a reply of another letter answers nothing: a wrong answer, unless it was owed",
         {Begin("M", 0), Wrong("D;1,2", 1, 5), Wrong("F1", 1, 6), Takes("M0,1", 1, 7), Ends(Outcome::Answered, 7),
          Begin("D", 8), Ends(Outcome::Lost, 300), Begin("M", 300), Drops("D;3", 3, 305), Takes("M1", 3, 310)}},
        {"the late answer to an exchange asked again is dropped after the answer that came",
         {Begin("D", 0), Again(100), Takes("D;1", 1, 105), Ends(Outcome::Answered, 105), Begin("M", 106),
          Drops("D;0", 2, 110), Takes("M1", 2, 115)}},
        {"a given-up power's late replies never acknowledge the power sent after it",
         {Begin("K47,0,0,0,0,0", 0), Again(100), Ends(Outcome::Lost, 300), Begin("K0,0,0,0,0,0", 300),
          Unsure("K", 2, 310), Unsure("K", 2, 320), Takes("K", 2, 330)}},
        {"a late answer to the same question given up is as good as its own",
         {Begin("D", 0), Ends(Outcome::Lost, 300), Begin("D", 300), Takes("D;7", 2, 310), Ends(Outcome::Answered, 310),
          Begin("D", 320), Takes("D;8", 3, 330)}},
        {"a debt the unit never pays does not pass from one exchange to the next",
         {Begin("K1", 0), Again(100), Takes("K", 1, 110), Ends(Outcome::Answered, 110), Begin("K2", 120),
          Unsure("K", 2, 125), Again(230), Takes("K", 2, 235), Ends(Outcome::Answered, 235), Begin("K3", 240),
          Takes("K", 3, 245)}},
        {"a debt still takes the late reply while the next exchange was asked only twice",
         {Begin("H2,800", 0), Again(100), Again(200), Again(300), Ends(Outcome::Lost, 400), Begin("H3,850", 400),
          Again(500), Unsure("H", 2, 510), Unsure("H", 2, 520)}},
        {"a question's sends into a silence owe nothing once the next was asked a third time unheard",
         {Begin("D", 0), Again(100), Again(200), Again(300), Ends(Outcome::Lost, 400), Begin("D", 400), Again(500),
          Again(600), Takes("D;1", 2, 610)}},
        {"another value's sends into a silence stay owed however often the next is asked: one answer is unsure",
         {Begin("H2,800", 0), Ends(Outcome::Lost, 400), Begin("H2,850", 400), Again(500), Again(600),
          Unsure("H", 2, 610), Takes("H", 2, 620)}},
        {"a question's debt lapses once no reply of it can still come; another value's never does",
         {Begin("D", 0), Ends(Outcome::Lost, 10), Begin("M", 6000), Wrong("D;4", 2, 6010), Takes("M1", 2, 6020),
          Ends(Outcome::Answered, 6020), Begin("V750", 6100), Ends(Outcome::Lost, 6200), Begin("V300", 60000),
          Unsure("V", 4, 60010), Ends(Outcome::Answered, 60010), Begin("V300", 60020), Takes("V", 5, 60030)}},
        {"more debts than the account keeps: those that lost their slot still make an answer of their letter unsure",
         {Begin("V100", 0), Ends(Outcome::Lost, 10), Begin("V200", 20), Ends(Outcome::Lost, 30), Begin("H1,1", 40),
          Ends(Outcome::Lost, 50), Begin("H2,1", 60), Ends(Outcome::Lost, 70), Begin("H3,1", 80), Ends(Outcome::Lost, 90),
          Begin("H4,1", 100), Ends(Outcome::Lost, 110), Begin("H5,1", 120), Ends(Outcome::Lost, 130), Begin("H6,1", 140),
          Ends(Outcome::Lost, 150), Begin("H7,1", 160), Ends(Outcome::Lost, 170), Begin("H8,1", 180),
          Ends(Outcome::Lost, 190), Begin("V200", 300), Unsure("V", 11, 310), Unsure("V", 11, 320), Takes("V", 11, 330)}},
        {"a garbled reply was the answer to its send: nothing is owed for it",
         {Begin("H1,900", 0), Step{Step::Retry, "unread", 20}, Takes("H", 1, 30), Ends(Outcome::Answered, 30),
          Begin("H2,900", 40), Takes("H", 2, 45)}},
        {"content: the channel asked, the identification's word, the reading's repeat form, free text",
         {Begin("I2", 0), Drops("I3,65400", 1, 1), Takes("I2,65400", 1, 2), Ends(Outcome::Answered, 2), Begin("I4", 3),
          Takes("I", 2, 4), Ends(Outcome::Answered, 4), Begin("O1,5", 5), Wrong("ORUN 4.11", 3, 6), Takes("O", 3, 7),
          Ends(Outcome::Answered, 7), Begin("@", 8), Wrong("O", 4, 9), Takes("ORUN 4.11", 4, 10),
          Ends(Outcome::Answered, 10), Begin("g", 11), Takes("G;1,2,3,4,5,6", 5, 12), Ends(Outcome::Answered, 12),
          Begin("hello", 13), Takes("whatever", 6, 14)}},
        {"nothing in flight: every reply is stale",
         {Begin("F", 0), Takes("F0", 1, 1), Ends(Outcome::Answered, 1), Drops("F0", 1, 2), Drops("F1", 1, 3)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OrunExchange x;
        uint64_t seq = 0;
        int stale = 0;
        for (const Step& s : row.steps) {
            switch (s.kind) {
            case Step::Begin: x.Begin(s.text, seq++, s.t, true); break;
            case Step::Retry:
                if (s.text == "unread") x.AnsweredUnread();
                x.Retry(s.t, true);
                break;
            case Step::End: x.End(s.outcome, s.t); break;
            case Step::Judge:
                EXPECT_EQ(x.Judge(s.text, s.arrival, s.t), s.expect) << s.text.toStdString() << " at " << s.t;
                if (s.expect == Verdict::Stale || s.expect == Verdict::Wrong) ++stale;
                break;
            }
        }
        EXPECT_EQ(x.StaleDropped(), stale);
    }

    // One retry count, one deadline from the measured pace: floor, backoff, ceiling. Before
    // a few answers measured the unit a reply is asked again after a fixed wait (a reply
    // lost at start-up costs a moment, not a reply time-out). The asks of one exchange thin
    // out a bounded number of steps; the next exchange starts at the unit's pace again
    // however long the silence, so a line losing most replies is asked often enough to be
    // judged and the first live moment of a line that went dead is caught; a garbled frame
    // ends no silence.
    OrunExchange x;
    for (int i = 0; i < OrunExchange::kPaceAfterReplies; ++i) {
        x.Begin("D", i, i * 100, true);
        EXPECT_EQ(x.Due(100, 2500, 1.5), i * 100 + OrunExchange::kUnmeasuredAskMs);
        x.End(Outcome::Answered, i * 100 + 10);
    }
    x.Begin("D", 99, 10000, true);
    EXPECT_EQ(x.Due(100, 2500, 1.5), 10000 + 100);
    for (int r = 1; r <= OrunExchange::kMaxRetries; ++r) {
        EXPECT_TRUE(x.RetriesLeft());
        x.Retry(10000 + 1000 * r, true);
    }
    EXPECT_FALSE(x.RetriesLeft());
    const int64_t slowest = static_cast<int64_t>(100 * std::pow(1.5, OrunExchange::kMaxBackoffSteps));
    EXPECT_EQ(x.Due(100, 2500, 1.5), 10000 + 1000 * OrunExchange::kMaxRetries + slowest);
    x.End(Outcome::Lost, 14000);
    EXPECT_EQ(x.LostInRow(), 1);
    for (int n = 1; n <= 8; ++n) {
        x.Begin("M", 100 + n, 14000, true);
        EXPECT_EQ(x.Due(100, 2500, 1.5) - 14000, 100) << "a silence is asked into at the unit's pace";
        x.End(Outcome::Lost, 14000);
    }
    EXPECT_EQ(x.LostInRow(), 9);
    x.Begin("M", 200, 20000, true);
    x.Retry(20000, true);
    x.End(Outcome::Abandoned, 20000);
    EXPECT_EQ(x.LostInRow(), 9) << "an exchange given up for a stop says nothing of the line";
    EXPECT_EQ(x.LastSends(), 0);
    x.Begin("D", 201, 21000, true);
    EXPECT_EQ(x.Judge(QStringLiteral("F1"), 202, 21005), Verdict::Wrong);
    EXPECT_EQ(x.SilentFrom(), 10000) << "a frame that answers nothing ends no silence";
    EXPECT_EQ(x.Judge(QStringLiteral("D;1,2,3"), 202, 21010), Verdict::Answers);
    x.End(Outcome::Answered, 21010);
    EXPECT_EQ(x.LostInRow(), 0);
    EXPECT_EQ(x.LastHeard(), 1);
    x.Begin("M", 203, 22000, true);
    x.AnsweredUnread();
    EXPECT_EQ(x.SilentFrom(), -1) << "a garbled answer is the unit's: no silence";
    x.Retry(22000, true);
    EXPECT_EQ(x.Due(100, 2500, 1.5), 22000 + 150);
    x.End(Outcome::Lost, 22200);

    // A setting the unit takes its time over, answered after its exchange was given up,
    // raises no pace: a value waiting for such an answer is asked again, and given up, no
    // later than a question would be. A question answered late past its exchange is the
    // unit's pace, and raises it.
    const double pace = x.Pace();
    const char* const settings[] = {"V300,200,200,200", "N1,0,0,0,0,0,0,0,0,0,0,0", "K40000,32767,32767,32767,32767,32767",
                                    "H1,800", "B1,33,0", "S1;1", "U2,40000", "O1,5"};
    uint64_t seq = 300;
    int64_t t = 30000;
    for (const char* setting : settings) {
        SCOPED_TRACE(setting);
        x.Begin(setting, seq++, t + 2000, true);
        x.End(Outcome::Lost, t + 2250);
        x.Begin("D", seq++, t + 2250, true);
        x.Judge(QString(QChar(setting[0])), seq, t + 4000);
        EXPECT_DOUBLE_EQ(x.Pace(), pace);
        x.End(Outcome::Abandoned, t + 4000);
        t += 5000;
    }
    x.Begin("M", seq++, t, true);
    x.End(Outcome::Lost, t + 300);
    x.Begin("F", seq++, t + 300, true);
    EXPECT_EQ(x.Judge(QStringLiteral("M0,0"), seq, t + 1500), Verdict::Stale);
    EXPECT_GT(x.Pace(), 1000.0);
}

namespace {

// A unit played over TCP behind a bad line. It holds the last power codes it received and
// answers every command with its letter (the identification with its word, the channel
// request with channel 1 active, a reading request with the next reading, numbered in its
// first count, its repeat form with the last one again), and a seeded share of its replies
// is lost, sent twice, held back and sent after the next one, garbled or cut in half.
class BadLineUnit {
public:
    enum Fault { kLose, kDuplicate, kLate, kGarble, kCut, kFaults };

    explicit BadLineUnit(uint32_t seed) : rng_(seed) {
        held.fill(OutputCode::ZeroVolts);
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            peer_ = server_.nextPendingConnection();
            QObject::connect(peer_, &QTcpSocket::readyRead, [this] {
                for (const char c : peer_->readAll())
                    if (rx_.Feed(static_cast<uint8_t>(c)) && rx_.CheckOk()) Take(QString::fromLatin1(rx_.Text()));
            });
        });
    }
    int Port() const { return server_.serverPort(); }
    // The share of replies that go wrong, from now on.
    void setPercent(int percent) { percent_ = percent; }

    std::array<int32_t, 8> held{};
    int faults[kFaults] = {};
    int identifications = 0;

private:
    void Take(const QString& c) {
        QString reply = c.left(1);
        if (c == "@") {
            ++identifications;
            reply = "ORUN 4.11";
        } else if (c == "A") {
            reply = "A1,0,0,0,0,0,0,0";
        } else if (c == "F") {
            reply = "F1";
        } else if (c == "G") {
            reading_ = QStringLiteral("G;%1,50,0,0,0,0;;;;;;;").arg(++readings_);
            reply = reading_;
        } else if (c == "g") {
            reply = reading_.isEmpty() ? QStringLiteral("G;;;;;;;;") : reading_;
        } else if (c.startsWith('K') || c.startsWith('W')) {
            const int first = c.startsWith('K') ? 0 : 6;
            const QStringList codes = c.mid(1).split(',');
            for (int i = 0; i < codes.size() && first + i <= 7; ++i) held[first + i] = codes[i].toInt();
        }
        QByteArray frame = OrunFrame::BuildFrame(QByteArray("A") + reply.toLatin1());
        QByteArray out = frame;
        if (static_cast<int>(rng_() % 100) < percent_) {
            const int fault = static_cast<int>(rng_() % kFaults);
            ++faults[fault];
            switch (fault) {
            case kLose: out.clear(); break;
            case kDuplicate: out = frame + frame; break;
            case kLate:
                out.clear();
                later_ += frame;
                break;
            case kGarble: out[2 + static_cast<int>(rng_() % (frame.size() - 4))] ^= 0x04; break;
            case kCut: out = frame.left(frame.size() / 2); break;
            default: break;
            }
        }
        if (!out.isEmpty() && !later_.isEmpty()) {
            out += later_;
            later_.clear();
        }
        if (!out.isEmpty()) peer_->write(out);
    }

    int percent_ = 0;
    std::mt19937 rng_;
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
    FrameCollector rx_;
    QByteArray later_;
    QString reading_;
    int readings_ = 0;
};

double Percent(int32_t code) { return (code - OutputCode::ZeroVolts) / OutputCode::Span * 100.0; }

}  // namespace

// The station's link polled as the main window polls it, setting new powers as a loop does,
// against a unit whose replies go wrong at random. Whatever comes back, the link never
// takes a reply for another command's answer: at every power reply it takes, the powers it
// then reports held are the ones the unit holds; what it would tell a remote client is
// never less than the unit holds, whatever reply is missing; every reading it takes is
// newer than the last; and a stop's zero powers reach the unit and are confirmed.
TEST(LinkOnABadLine, WhateverTheRepliesDoNoneIsTakenForAnotherCommandsAnswer) {
    struct Case {
        int percent;
        uint32_t seed;
        int powers;  // power changes sent before the stop
    };
    for (const Case c : {Case{10, 77, 60}, Case{10, 78, 60}, Case{30, 79, 40}}) {
        SCOPED_TRACE(testing::Message() << c.percent << " % seed " << c.seed);
        TempProgramFolder folder;
        BadLineUnit unit(c.seed);
        cORUN link;
        Winsock socket;
        QObject::connect(&socket, &Winsock::DataArrival,
                         [&](int n) { link.ParseResponses(socket.GetData(n)); });
        for (int o = 0; o <= 7; ++o) {
            link.setFullScale(o, 10.0);
            link.setMaxPower(o, 100.0);
        }
        int timeouts = 0;
        int lastReading = 0;
        int readingsTaken = 0;
        int heldWrong = 0;
        int readingsBack = 0;
        int toldBelow = 0;
        const auto checkTold = [&] {
            for (const int o : {0, 6})
                if (link.OutputHolds(o).percent < Percent(unit.held[o]) - 1e-6) ++toldBelow;
        };
        QObject::connect(&link, &cORUN::ORUNError, [&](int type, int num) {
            if (type != 0 || num != 0) return;
            ++timeouts;
            link.CommInit(10, unit.Port(), "127.0.0.1", &socket);
            link.SendGetVersion();
        });
        QObject::connect(&link, &cORUN::ORUNResponse, [&](const QString& r) {
            if (r == "F1") link.SendGetReading();
            if (r.startsWith('G') && link.ChanCounts(0, 0) > 0) {
                ++readingsTaken;
                if (link.ChanCounts(0, 0) <= lastReading) ++readingsBack;
                lastReading = link.ChanCounts(0, 0);
            }
            const int first = r.startsWith('K') ? 0 : r.startsWith('W') ? 6 : -1;
            for (int o = first; first >= 0 && o <= first + (first == 0 ? 5 : 1); ++o)
                if (std::abs(link.PowerHeld(o) - Percent(unit.held[o])) > 1e-6) ++heldWrong;
        });
        ASSERT_TRUE(link.CommInit(10, unit.Port(), "127.0.0.1", &socket));
        link.SendGetVersion();
        ASSERT_TRUE(WaitUntil([&] { return link.Version() == 411; }, 5000));

        std::mt19937 walk(c.seed);
        QTimer poll;
        int ticks = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            ++ticks;
            checkTold();
            link.SendReadSensors();
            link.SendReadDigitalInputs();
            link.SendCheckReading();
            if (ticks % 3 == 0) {
                link.setPower(0, 10.0 + walk() % 80);
                link.setPower(6, walk() % 50);
                link.SendPower();
            }
        });
        poll.start(20);
        // The line goes bad once the link knows the unit's pace.
        ASSERT_TRUE(WaitUntil([&] { return ticks >= 30; }, 10000));
        unit.setPercent(c.percent);
        ASSERT_TRUE(WaitUntil([&] { return ticks >= 30 + 3 * c.powers; }, 60000));
        poll.stop();

        // The stop: zero powers, and nothing else sets them.
        for (int o = 0; o <= 7; ++o) link.setPower(o, 0.0);
        link.SendPower();
        poll.start(90);
        QObject::disconnect(&poll, nullptr, nullptr, nullptr);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            checkTold();
            link.SendReadSensors();
            link.SendReadDigitalInputs();
            link.SendCheckReading();
        });
        EXPECT_TRUE(WaitUntil([&] { return unit.held[0] == OutputCode::ZeroVolts && unit.held[6] == OutputCode::ZeroVolts &&
                                           link.PowerConfirmed(0) && link.PowerConfirmed(6); },
                              10000));
        poll.stop();

        EXPECT_EQ(heldWrong, 0);
        EXPECT_EQ(toldBelow, 0);
        EXPECT_EQ(readingsBack, 0);
        EXPECT_GT(readingsTaken, c.powers / 2);
        if (c.percent <= 10) {
            EXPECT_EQ(timeouts, 0);
            EXPECT_EQ(unit.identifications, 1) << "no identification but the first";
        }
        for (int f = 0; f < BadLineUnit::kFaults; ++f) EXPECT_GT(unit.faults[f], 0) << "fault " << f;
        EXPECT_GT(link.StaleReplies(), 0);
    }
}
