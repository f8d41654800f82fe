// One command in flight, the queue behind it, the identification reply and bad frames.
#include "support/DialogRecorder.h"
#include "support/TempProgramFolder.h"
#include "unit/LinkHarness.h"

#include "app/SettingsGlobals.h"
#include "platform/Clock.h"
#include "platform/ccrpTimer.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace {
ccrpTimer* ReplyTimer(cORUN& link) { return link.findChild<ccrpTimer*>(QStringLiteral("ORUNTimer")); }
}  // namespace

TEST(cORUNQueue, OneCommandInFlightAndEachReplySendsTheNextBeforeItIsReported) {
    DialogRecorder boxes;
    cORUN link;
    link.setEnabled(true);
    LinkLog log(link);
    link.SendReadSensors();
    link.SendReadDigitalInputs();
    link.SendCheckReading();
    EXPECT_EQ(log.commandText(), "D");
    EXPECT_EQ(link.CommStatus(), 1);
    QString front;
    EXPECT_TRUE(link.Front(front));
    EXPECT_EQ(front, "M");

    Reply(link, "D;1,2,3");
    Reply(link, "M0,0,0");
    Reply(link, "F0");
    EXPECT_EQ(log.text(), "cmd D | cmd M | rsp D;1,2,3 | cmd F | rsp M0,0,0 | rsp F0");
    EXPECT_EQ(link.CommStatus(), 0);
    EXPECT_FALSE(link.Front(front));
    EXPECT_EQ(link.Command(), "F");
    EXPECT_EQ(link.Response(), "F0");
    EXPECT_EQ(boxes.count(), 0);
}

// Bytes handed over in runs of any length are taken exactly as byte by byte: the same
// frames, good and bad, the same replies and resends, in the same order. A handler that
// releases the link ends the run there: nothing after it is touched.
TEST(cORUNQueue, RunsOfBytesAreTakenAsByteByByteAndStopWhereTheLinkIsReleased) {
    std::mt19937 rng(3103);
    QByteArray line;
    const char* texts[] = {"D1,2,3;4,5;;", "M0,1,0,1", "F1", "G;1,2,3,4,5,6;;;;;;;;;", "F0", "O"};
    for (int n = 0; n < 60; ++n) {
        QByteArray frame = OrunFrame::BuildFrame(QByteArray("A") + texts[rng() % 6]);
        switch (rng() % 6) {
        case 0: frame[frame.size() - 3] = static_cast<char>(frame[frame.size() - 3] ^ 1); break;  // bad check
        case 1: frame.prepend("noise!"); break;  // a broken-off frame before it
        case 2: frame.append('\n'); break;       // a stray line feed after it
        default: break;
        }
        line += frame;
    }
    cORUN byByte, byRuns;
    LinkLog expected(byByte), got(byRuns);
    for (cORUN* link : {&byByte, &byRuns}) {
        Identify(*link);
        link->SendCheckReading();
    }
    expected.clear();
    got.clear();
    Feed(byByte, line);
    for (qsizetype at = 0; at < line.size();) {
        const qsizetype run = std::min<qsizetype>(1 + rng() % 40, line.size() - at);
        byRuns.ParseResponses(QByteArrayView(line).sliced(at, run));
        at += run;
    }
    // Only the first reply answers the reading check in flight; the others answer no
    // command and are dropped alike, however the bytes came.
    EXPECT_GT(expected.errors().size(), 5);
    EXPECT_EQ(got.text(), expected.text());
    EXPECT_EQ(byRuns.StaleReplies(), byByte.StaleReplies());
    EXPECT_GT(byByte.StaleReplies(), 30);

    // The first reply of a run releases the link; the second frame of the run is never read.
    auto* doomed = new cORUN;
    Identify(*doomed);
    doomed->SendCheckReading();
    int replies = 0;
    QObject::connect(doomed, &cORUN::ORUNResponse, [&] {
        ++replies;
        delete doomed;
    });
    const QPointer<cORUN> watch(doomed);
    doomed->ParseResponses(OrunFrame::BuildFrame("AF0") + OrunFrame::BuildFrame("AF1"));
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(replies, 1);
}

// A unit slower than the poll: nothing waits twice, so the questions come round in turn
// and a backlog never grows, and nothing that sets the unit is dropped or reordered.
TEST(cORUNQueue, NothingWaitsTwiceSoEveryQuestionComesRoundAtAnyPace) {
    cORUN link;
    link.setEnabled(true);
    LinkLog log(link);
    const auto poll = [&link] {
        link.SendReadSensors();
        link.SendReadDigitalInputs();
        link.SendCheckReading();
    };
    // Five poll ticks before the first reply: each question waits once, the one on the
    // wire is not asked again.
    for (int tick = 0; tick < 5; ++tick) poll();
    Reply(link, "D");
    for (int tick = 0; tick < 5; ++tick) poll();
    Reply(link, "M");
    poll();
    Reply(link, "F1");  // a reading is ready
    link.SendGetReading();
    EXPECT_EQ(log.commandText(), "D | M | F | D");
    // While the reading is asked for, whether one is ready is not asked, nor the reading
    // again; the questions and the reading take their turns in the order asked.
    for (int tick = 0; tick < 3; ++tick) {
        poll();
        link.SendGetReading();
    }
    for (const char* r : {"D", "M", "G;;;;;;;;;;", "D", "M", "F0"}) {
        Reply(link, r);
        poll();
    }
    EXPECT_EQ(log.commandText(), "D | M | F | D | M | G | D | M | F | D");
    AnswerAll(link);
    log.clear();

    // A setting given again while it waits keeps its place in line and goes with its newest
    // value: the unit never gets an older value after a newer one. Anything else waits, in
    // order, however many wait: twelve and more are all sent.
    link.SendRelays();  // on the wire
    const QString off = QStringLiteral("N0,0,0,0,0,0,0,0,0,0,0,0");
    const QString on = QStringLiteral("N1,0,0,0,0,0,0,0,0,0,0,0");
    link.SendString(off);          // waits
    link.SendString(off);          // the same: not again
    link.SendString("H1,700");     // channel 1's volts
    link.SendString("H2,700");     // channel 2's: another value of the unit
    link.SendString("H1,700");     // the last of channel 1's is alike
    link.SendString(on);
    link.SendString(off);          // differs from the last waiting relay word: it goes
    link.SendString("C1,2000");    // calibration steps always go
    link.SendString("C1,2000");
    link.SendString("X");          // free text too
    link.SendString("X");
    poll();
    for (int i = 0; i < 3; ++i) link.SendString(QStringLiteral("S%1;1").arg(i + 1));
    AnswerAll(link);
    // The relay word given as it goes on the wire goes once; given another value and back
    // meanwhile, it goes again in the place the other value took.
    EXPECT_EQ(log.commands(), QStringList({off, "H1,700", "H2,700", off, "C1,2000", "C1,2000", "X", "X", "D", "M", "F",
                                           "S1;1", "S2;1", "S3;1"}))
        << log.commandText();
}

// A setting is owed until the answer to its newest value comes: a newer value takes the
// place of one still waiting, and one given while an older value is on the wire when the
// link is opened again goes once the unit has identified itself, nothing older after it.
TEST(cORUNQueue, TheNewestValueOfASettingIsOwedUntilItsOwnAnswerComes) {
    cORUN link;
    Identify(link);
    LinkLog log(link);
    link.SendReadSensors();    // on the wire
    link.SendString("O3,4");   // waits
    link.SendString("O5,1");
    link.SendString("O3,6");   // takes the older value's place
    link.SendString("O5,2");
    Reply(link, "D");
    ASSERT_EQ(link.Command(), "O3,6");
    Reply(link, "O");
    ASSERT_EQ(link.Command(), "O5,2");
    link.SendString("O5,3");   // newer than the one on the wire
    link.SendGetVersion();     // opened again with filter 5's older value on the wire
    log.clear();
    Reply(link, "ORUN 4.11");
    AnswerAll(link);
    const QStringList sent = log.commands();
    EXPECT_TRUE(sent.contains("O5,3")) << log.commandText();
    EXPECT_FALSE(sent.contains("O3,4") || sent.contains("O5,1") || sent.contains("O5,2")) << log.commandText();
    // Both answered now: nothing more is owed.
    log.clear();
    link.SendReadSensors();
    AnswerAll(link);
    EXPECT_EQ(log.commandText(), "D");

    // A value given by a reply's handler, between two exchanges, goes ahead of what waits:
    // the older value of its setting waiting goes no more, so it never follows the newer.
    bool given = false;
    const QMetaObject::Connection handler = QObject::connect(&link, &cORUN::ORUNError, [&](int type, int) {
        if (type >= 20 && type <= 27 && !given) link.SendString("O3,8"), given = true;
    });
    Reply(link, "A1,1");       // both channels active
    link.SendReadChannels();   // on the wire
    link.SendString("O3,7");   // waits
    log.clear();
    Reply(link, "A0,0");       // channels inactive: the handler gives filter 3 anew
    AnswerAll(link);
    QObject::disconnect(handler);
    EXPECT_EQ(log.commands().filter(QRegularExpression("^O3,")), QStringList({"O3,8"})) << log.text();
}

TEST(cORUNQueue, ASilentUnitNeverMakesAFullQueueReadAsEmpty) {
    cORUN link;
    link.setEnabled(true);
    LinkLog log(link);
    link.SendCheckReading();  // in flight; the unit says nothing for a long while
    for (int i = 0; i < 250; ++i) link.SendString(QStringLiteral("P%1").arg(i));
    QString front;
    ASSERT_TRUE(link.Front(front));
    EXPECT_EQ(front, "P151");  // the 99 newest wait, oldest first
    // The reply sends the oldest waiting; none is dropped.
    Reply(link, "F0");
    EXPECT_EQ(log.commandText(), "F | P151");
    while (link.CommStatus() == 1) Reply(link, "P");
    EXPECT_FALSE(link.Front(front));
    EXPECT_EQ(log.commands().size(), 100);
    EXPECT_EQ(log.commands().last(), "P249");
}

TEST(cORUNQueue, AnEmptyQueueHasNoFrontAfterItsSlotsWereUsedOnce) {
    cORUN link;
    link.setEnabled(true);
    link.SendCheckReading();
    // 105 commands through the queue: the ring wraps, and its slots keep what was taken.
    for (int round = 0; round < 21; ++round) {
        for (int i = 0; i < 5; ++i) link.SendString(QStringLiteral("X%1").arg(i));
        for (int i = 0; i < 5; ++i) Reply(link, "X");
    }
    QString front = QStringLiteral("stale");
    EXPECT_FALSE(link.Front(front));
    EXPECT_EQ(front, "");
}

TEST(cORUNQueue, IdentificationSetsVersionTimerAndAsksForChannels) {
    cORUN link;
    LinkLog log(link);
    ccrpTimer* timer = ReplyTimer(link);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval(), 1000);

    link.SendGetVersion();
    link.SendReadSensors();  // waits, and is dropped by the identification
    Reply(link, "ORUN 4.11");
    EXPECT_EQ(link.Version(), 411);
    EXPECT_EQ(timer->Interval(), 5000);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(log.text(), "cmd @ | cmd A | rsp ORUN 4.11");

    // An "O" reply that is not the identification (the filter reply) sets nothing.
    Reply(link, "A1,1,1,1,1,1,1,1");
    Reply(link, "O1");
    EXPECT_EQ(link.Version(), 411);
    AnswerAll(link);

    // "@" forgets the version; a reply whose version is no number, or does not fit, leaves
    // the timer alone and asks for nothing.
    timer->setInterval(2000);
    link.SendGetVersion();
    EXPECT_EQ(link.Version(), 0);
    log.clear();
    Reply(link, "ORUN x.yz");
    EXPECT_EQ(link.Version(), 0);
    EXPECT_EQ(timer->Interval(), 2000);
    EXPECT_EQ(log.text(), "rsp ORUN x.yz");
    link.SendGetVersion();
    Reply(link, "ORUN 99999999999");
    EXPECT_EQ(link.Version(), 0);
    link.SendGetVersion();
    Reply(link, "ORUN 1.50");
    EXPECT_EQ(link.Version(), 150);

    // Each identification gives the unit what the program holds, whatever it missed
    // meanwhile: relays, powers, emission set points and the hand-controlled output. A
    // unit identified again may have restarted at 0 V: its outputs climb from 0, so the
    // power goes out at 0 and not in one step to where it was.
    AnswerAll(link);
    link.setRelay(3, true);
    link.setFullScale(1, 10.0);
    link.setMaxPower(1, 100.0);
    link.setPower(1, 25.0);
    link.setEmissionSetPt(2, 5.5);
    link.setHandCtrlOutput(1);
    link.SendGetVersion();  // all of that was still waiting: dropped here
    log.clear();
    Reply(link, "ORUN 4.11");
    AnswerAll(link);
    QStringList sent = log.commands();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, QStringList({"A", "K32767,32767,32767,32767,32767,32767", "N0,0,0,1,0,0,0,0,0,0,0,0", "U2,65535",
                                 "V0,0,550,0", "W32767,32767"}))
        << log.commandText();
    EXPECT_TRUE(link.Climbing(1));
}

TEST(cORUNQueue, DisabledLinkDropsCommandsAndAnyReplyReEnablesItWithAnIdentification) {
    cORUN link;
    LinkLog log(link);
    EXPECT_FALSE(link.Enabled());
    link.SendReadSensors();
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(link.CommStatus(), 0);
    EXPECT_TRUE(ReplyTimer(link)->Enabled());  // so a disabled link still reports time-outs

    Reply(link, "F1");
    EXPECT_TRUE(link.Enabled());
    EXPECT_EQ(log.text(), "cmd @");
}

TEST(cORUNQueue, BadFramesAreReportedAndAskedForAgain) {
    TempProgramFolder folder;
    cORUN link;
    link.setEnabled(true);
    LinkLog log(link);

    // Wrong check character: the last command goes out again.
    link.SendCheckReading();
    QByteArray bad = OrunFrame::BuildFrame("AF1");
    bad[bad.size() - 3] = static_cast<char>(bad[bad.size() - 3] ^ 1);
    Feed(link, bad);
    EXPECT_EQ(log.text(), "cmd F | err 0,1 | cmd F");
    EXPECT_EQ(link.CommStatus(), 1);

    // A garbled reading is asked for in its repeat form.
    Reply(link, "F1");
    link.SendGetReading();
    log.clear();
    bad = OrunFrame::BuildFrame("AG;1,2,3,4,5,6;;;;;;;;;");
    bad[bad.size() - 2] = static_cast<char>(bad[bad.size() - 2] ^ 1);
    Feed(link, bad);
    EXPECT_EQ(log.text(), "err 0,1 | cmd g");
    EXPECT_EQ(link.ChanCounts(0, 0), 0);

    // Right check characters but no acknowledgement letter: bad too.
    log.clear();
    Feed(link, OrunFrame::BuildFrame("XG;1,2,3,4,5,6;;"));
    EXPECT_EQ(log.text(), "err 0,1 | cmd g");

    // A "!" in the middle of a reply starts it again, without a report.
    log.clear();
    const QByteArray good = OrunFrame::BuildFrame("AG;7,50,1,0,0,0;;;;;;;;;;");
    Feed(link, good.left(9) + good);
    EXPECT_EQ(log.text(), "rsp G;7,50,1,0,0,0;;;;;;;;;;");
    EXPECT_EQ(link.ChanCounts(0, 0), 7);
    EXPECT_FALSE(QFile::exists(folder.file("CommErrors.txt")));
}

// A line that garbles every frame: each exchange is asked for again a few times and then
// given up, the link goes on with the next command instead of a resend storm at the speed
// of the line, and the reply time-out, which runs from the last good reply, resets it.
TEST(cORUNQueue, AnExchangeGarbledOverAndOverIsGivenUpAndTheTimeOutResetsALineThatNeverAnswers) {
    TempProgramFolder folder;
    cORUN link;
    link.setEnabled(true);
    LinkLog log(link);
    // A line that echoes every frame: each comes back without the acknowledgement.
    const auto echo = [&link](const char* text) { Feed(link, OrunFrame::BuildFrame(text)); };

    // A good reply between bad ones ends the exchange.
    link.SendCheckReading();
    echo("F");
    echo("F");
    Reply(link, "F0");
    link.SendReadSensors();
    for (int i = 0; i < OrunExchange::kMaxRetries; ++i) echo("D");
    EXPECT_EQ(log.commandText(), "F | F | F | D | D | D | D");
    EXPECT_EQ(log.errors(), QStringList(5, "0,1"));

    // One more: the exchange is given up, and what waits goes.
    link.SendReadDigitalInputs();
    echo("D");
    EXPECT_EQ(log.commandText(), "F | F | F | D | D | D | D | M");
    EXPECT_EQ(link.CommStatus(), 1);
    ASSERT_TRUE(WaitUntil([&] { return log.errors().contains("0,0"); }, 3000));
    EXPECT_EQ(link.CommStatus(), 2);

    // The link reset after the time-out: its identification request gets resends again.
    link.SendGetVersion();
    echo("@");
    EXPECT_EQ(log.commandText(), "F | F | F | D | D | D | D | M | @ | @");

    // Given up like any other, the identification is asked for again at once, ahead of
    // what waits: nothing goes to the unit before it identified itself, and without it no
    // power goes out and no restart can be judged.
    link.SendReadSensors();
    for (int i = 1; i < OrunExchange::kMaxRetries + 1; ++i) echo("@");
    EXPECT_EQ(log.commandText(), "F | F | F | D | D | D | D | M | @ | @ | @ | @ | @");
    EXPECT_EQ(link.Command(), "@");
    ReplyRaw(link, "ORUN 4.11");
    EXPECT_EQ(link.Version(), 411);
}

TEST(cORUNQueue, OverlongTextIsRefusedWithoutBlockingTheLink) {
    TempProgramFolder folder;
    DialogRecorder boxes;
    cORUN link;
    link.setEnabled(true);
    LinkLog log(link);
    link.SendString(QString(OrunFrame::kMaxText + 1, QLatin1Char('x')));
    EXPECT_TRUE(log.commands().isEmpty());
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_TRUE(boxes.last().prompt.contains("cORUN_Command")) << boxes.last().prompt.toStdString();
    EXPECT_TRUE(boxes.last().prompt.contains("Error (5)")) << boxes.last().prompt.toStdString();
    EXPECT_EQ(link.CommStatus(), 0);
    link.SendCheckReading();
    EXPECT_EQ(log.commandText(), "F");
}

TEST(cORUNQueue, BadFrameIsLoggedWhenDebugIs3) {
    TempProgramFolder folder;
    Clock::SetFixed(QDateTime(QDate(2026, 3, 1), QTime(21, 5, 14)));
    Debug = 3;
    cORUN link;
    link.setEnabled(true);
    link.SendCheckReading();
    QByteArray bad = OrunFrame::BuildFrame("AF1");  // 21 27 41 46 31 20 5C 39 0A
    bad[6] = 0x5D;
    Feed(link, bad);
    Debug = 0;
    Feed(link, bad);  // not logged
    Clock::UseSystem();
    EXPECT_EQ(folder.read("CommErrors.txt"), QByteArray("9:05:14 PM, CRC Error: !'AF1  93 57\r\n"));
}

// The readings' pace is the steady gap between reading replies while the unit answers:
// readings that come seldom among other replies are slow, whatever else the unit says, but
// the gap across a stall of the link (no reply for two seconds past its own pace, answered
// again before the reply time-out) is none, however many such gaps come in a row: right
// after the link came back, such gaps would make the readings look too far apart to
// control on.
TEST(cORUNQueue, TheReadingsPaceIsTheirSteadyGapWhileTheUnitAnswersAndNeverTheGapAcrossAStall) {
    Clock::SetFixed(QDateTime(QDate(2026, 3, 1), QTime(9, 0)), Clock::Timers::FollowClock);
    {
        cORUN link;
        Identify(link);
        const QString reading = QStringLiteral("G;20000,49,20000,0,20000,0;;;;;;;;");
        // The unit leaves a question unanswered for silentMs (asked again at its pace, and
        // given up once its asks run out), then n other replies 90 ms apart, then the reading.
        const auto readingAfter = [&](int silentMs, int n) {
            if (silentMs > 90) {
                // The poll goes on asking meanwhile, which wakes the overdue check.
                link.SendString(QStringLiteral("D"));
                for (int t = 0; t < silentMs; t += 90) {
                    Clock::Advance(std::min(90, silentMs - t));
                    link.SendString(QStringLiteral("M"));
                }
            } else {
                Clock::Advance(silentMs);
            }
            for (int i = 0; i < n; ++i) {
                Reply(link, QStringLiteral("D;1,2,3"));
                Clock::Advance(90);
            }
            Reply(link, reading);
            return silentMs + 90 * n;
        };
        Reply(link, reading);
        for (int i = 0; i < 6; ++i) readingAfter(90, 1);
        EXPECT_NEAR(link.ReadingGap(), 0.18, 0.005);

        const struct {
            int silentMs;
            int otherReplies;
            bool measured;
        } cases[] = {{2500, 0, false}, {2500, 5, false}, {4500, 3, false}, {90, 50, true}, {1800, 2, false}, {200, 6, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(QStringLiteral("silent %1 ms, then %2 replies").arg(c.silentMs).arg(c.otherReplies).toStdString());
            readingAfter(90, 1);
            const double before = link.ReadingGap();
            // One gap alone does not move the steady pace; the same gap twice in three is
            // the pace, when it is measured at all.
            int gapMs = readingAfter(c.silentMs, c.otherReplies);
            EXPECT_DOUBLE_EQ(link.ReadingGap(), before);
            for (int i = 0; i < 12; ++i) readingAfter(90, 1);
            readingAfter(c.silentMs, c.otherReplies);
            readingAfter(90, 1);
            gapMs = readingAfter(c.silentMs, c.otherReplies);
            if (c.measured) EXPECT_NEAR(link.ReadingGap(), gapMs / 1000.0, 0.005);
            else EXPECT_DOUBLE_EQ(link.ReadingGap(), before);
            for (int i = 0; i < 12; ++i) readingAfter(90, 1);
        }
    }
    {
        // On a slow link (each reply 2.2 s after its command) a gap between replies past two
        // seconds is the link's pace, no stall: readings 11 s apart are measured as such,
        // once the late answer to the first exchange given up told the unit's pace.
        cORUN link;
        Identify(link);
        const auto slowReply = [&](const QString& text) {
            link.SendString(AskedBy(text));
            Clock::Advance(2200);
            ReplyRaw(link, text);
        };
        for (int r = 0; r < 4; ++r) {
            for (int i = 0; i < 4; ++i) slowReply(QStringLiteral("D;1,2,3"));
            slowReply(QStringLiteral("G;20000,49,20000,0,20000,0;;;;;;;;"));
        }
        EXPECT_GT(link.ReadingGap(), 8.0);
    }
    Clock::UseSystem();
}
