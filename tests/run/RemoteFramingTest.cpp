// What a noisy line adds to remote requests: a stray CR, a CR LF pair, a spoiled or lost
// "@", a bad checksum, a request cut by a CR, garbage between requests. A request acts once,
// at the CR that ends the frame its "@" began; what the noise makes of it is answered (a
// repeated frame again, as it was answered; noise with a refusal) and never starts, stops
// or sets anything, while a client on the other endpoint drives the station meanwhile.
// Judged by the run's phase, the power the emulated unit holds on output 1 and the replies.
#include "MainWindowFixture.h"

#include "platform/VbControls.h"
#include "platform/Winsock.h"
#include "support/RemotePort.h"

#include "ptyline/PtyLine.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTcpSocket>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Replies = std::vector<std::string>;

// Bytes as text, each control or 8-bit byte as its two hex digits in <>: "@UP;<06>".
std::string Shown(const QByteArray& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        text += byte >= 0x20 && byte < 0x7F ? std::string(1, c) : "<" + QByteArray(1, c).toHex().toUpper().toStdString() + ">";
    }
    return text;
}

// A client of one endpoint; what comes back collects in the inbox.
struct Client {
    std::function<void(const QByteArray&)> write;
    QByteArray inbox;

    // Sends the bytes and takes the n replies that come (fewer when fewer come), each
    // shown as its text before ";", checksum and CR once the checksum is found to cover
    // them.
    Replies Send(const QByteArray& bytes, size_t n) {
        write(bytes);
        (void)WaitUntil([&] { return static_cast<size_t>(inbox.count('\r')) >= n; }, 5000);
        Replies replies;
        for (qsizetype end = inbox.indexOf('\r'); replies.size() < n && end >= 0; end = inbox.indexOf('\r')) {
            const QByteArray frame = inbox.left(end + 1);
            inbox.remove(0, end + 1);
            uint8_t sum = 0;
            for (const char c : frame.chopped(3)) sum ^= static_cast<uint8_t>(c);
            const bool sound = frame.size() >= 4 && frame.at(frame.size() - 4) == ';' &&
                               frame.chopped(1).right(2) == QByteArray::number(sum + 256, 16).right(2).toUpper();
            replies.push_back(sound ? Shown(frame.chopped(4)) : "bad frame " + Shown(frame));
        }
        return replies;
    }
};

struct TcpClient : Client {
    explicit TcpClient(quint16 port) {
        write = [this](const QByteArray& b) { socket.write(b); };
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { inbox += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        (void)WaitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000);
    }
    QTcpSocket socket;
};

enum Who { Noisy, Other };
struct Step {
    Who who;
    QByteArray bytes;
    Replies replies;  // as Client::Send shows them
};

constexpr double kNotJudged = std::numeric_limits<double>::quiet_NaN();
const std::string kAck = "@UP;<06>";

}  // namespace

TEST_F(MainWindowTest, ARemoteRequestActsOnceWhateverTheLineAddsOnEitherEndpoint) {
    Station({0});
    Connect();
    PtyLine line;
    qputenv("ORUN_COM8", line.Open().toLocal8Bit());
    const quint16 port = FreeRemotePort(24000);
    ASSERT_NE(port, 0);
    folder.write(QStringLiteral("ORUN.CFG"),
                 QStringLiteral("[SftwComm]\r\nPort=8\r\nEthernetPort=%1\r\n").arg(port).toLatin1());
    gComm->Init(form->msCommSftw, form->tcpProgramServer, folder.file(QStringLiteral("ORUN.CFG")));
    gComm->setRS232Enabled(true);
    ASSERT_TRUE(gComm->RS232Enabled());
    Client serial{[&line](const QByteArray& b) { line.Write(b); }, {}};
    QObject::connect(&line, &PtyLine::Received, [&serial](const QByteArray& b) { serial.inbox += b; });
    auto tcp = std::make_unique<TcpClient>(port);
    ASSERT_EQ(tcp->socket.state(), QAbstractSocket::ConnectedState);

    const auto going = [] { return gApp->Phase() != PhaseCode::Stopped && gApp->Phase() != PhaseCode::StopLayer; };
    const auto held = [&] { return (unit.Model().powerCode[0] - OutputCode::ZeroVolts) * 100.0 / OutputCode::Span; };
    const struct {
        const char* what;
        bool goingBefore;
        std::vector<Step> steps;
        bool goingAfter;
        double power;  // held on output 1 afterwards, %
    } cases[] = {
        {"a stray CR after a START the other client stopped", false,
         {{Noisy, "@UP;2;00\r", {kAck}}, {Other, "@UP;3;00\r", {kAck}}, {Noisy, "\r", {kAck}}}, false, 0.0},
        {"a stray CR after a STOP the other client undid", true,
         {{Noisy, "@UP;3;00\r", {kAck}}, {Other, "@UP;2;00\r", {kAck}}, {Noisy, "\r", {kAck}}}, true, kNotJudged},
        {"a CR right after a START, then two more after a stop", false,
         {{Noisy, "@UP;2;77\r\r", {kAck, kAck}}, {Other, "@UP;3;00\r", {kAck}}, {Noisy, "\r\r", {kAck, kAck}}},
         false, 0.0},
        {"a query whose \"@\" was spoiled after an unchecked START", false,
         {{Noisy, "@UP;2;00\r", {kAck}}, {Other, "@UP;3;00\r", {kAck}}, {Noisy, "xQP;5;00\r", {"xQP;<15>;01"}}},
         false, 0.0},
        {"a query whose \"@\" was lost", false,
         {{Noisy, "@UP;2;00\r", {kAck}}, {Other, "@UP;3;00\r", {kAck}}, {Noisy, "QP;5;00\r", {"QP;5<15>;01"}}},
         false, 0.0},
        {"a START whose \"@\" is one bit off", false, {{Noisy, "\xC0UP;2;00\r", {"<C0>UP;<15>;01"}}}, false, 0.0},
        {"a START with a bad checksum, twice", false,
         {{Noisy, "@UP;2;75\r\r", {"@UP;<15>;04", "@UP;<15>;04"}}}, false, 0.0},
        {"CR LF pairs", false,
         {{Noisy, "@UP;2;00\r\n", {kAck}}, {Other, "@UP;3;00\r\n", {kAck}},
          {Noisy, "\r\n\r\n", {"<0A><15>;03", "<0A><15>;03"}}},
         false, 0.0},
        {"garbage between requests", false,
         {{Noisy, "@UP;2;00\r", {kAck}}, {Other, "@UP;3;00\r", {kAck}},
          {Noisy, "\xff\x01;3;00@QU;4;00\rzz;2;00\r", {"@QU;<06>;06", "zz;2<15>;01"}}},
         false, 0.0},
        {"a START cut by a CR", false, {{Noisy, "@UP;2\r;00\r", {"@UP;<15>;03", ";00<15>;03"}}}, false, 0.0},
        {"a stray CR after a manual power the other client changed", false,
         {{Noisy, "@UP;51;40;00\r", {kAck}}, {Other, "@UP;51;10;00\r", {kAck}}, {Noisy, "\r", {kAck}}}, false,
         10.0},
        {"a run number cut short by a CR", false,
         {{Noisy, "@UP;7;2100;00\r", {kAck}}, {Noisy, "@UP;7;1200\r;00\r", {"@UP;<15>;03", ";00<15>;03"}},
          {Noisy, "@QP;7;00\r", {"@QP;<06>;2100"}}},
         false, 0.0},
    };
    for (const bool serialNoisy : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(serialNoisy ? "serial: " : "TCP: ") + c.what);
            if (form->chkManPwr(0)->isChecked()) PressButton(form->chkManPwr(0));
            if (going() != c.goingBefore) PressButton(form->cmdFunc(0));
            ASSERT_EQ(going(), c.goingBefore);
            Client& noisy = serialNoisy ? serial : static_cast<Client&>(*tcp);
            Client& other = serialNoisy ? static_cast<Client&>(*tcp) : serial;
            for (const Step& step : c.steps) {
                Client& client = step.who == Noisy ? noisy : other;
                EXPECT_EQ(client.Send(step.bytes, step.replies.size()), step.replies) << Shown(step.bytes);
            }
            // Nothing more was answered on either endpoint.
            for (Client* client : {&noisy, &other})
                EXPECT_EQ(client->Send("@QU;4;00\r", 1), Replies{"@QU;<06>;06"});
            EXPECT_EQ(going(), c.goingAfter) << gApp->Phase();
            if (std::isnan(c.power)) continue;
            EXPECT_TRUE(WaitUntil([&] { return std::abs(held() - c.power) < 0.1; }, 3000)) << held();
            unit.ClearCommands();
            ASSERT_TRUE(WaitUntil([&] { return Received(QStringLiteral("M")) >= 3; }, 3000));
            EXPECT_NEAR(held(), c.power, 0.1);
        }
    }

    // The next TCP client is not answered what the last one sent: a CR as its first byte
    // repeats nothing of it.
    if (form->chkManPwr(0)->isChecked()) PressButton(form->chkManPwr(0));
    ASSERT_EQ(tcp->Send("@UP;2;00\r", 1), Replies{kAck});
    tcp->socket.disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return form->tcpProgramServer->State() == Winsock::sckListening; }, 5000));
    ASSERT_EQ(serial.Send("@UP;3;00\r", 1), Replies{kAck});
    tcp = std::make_unique<TcpClient>(port);
    ASSERT_EQ(tcp->socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(tcp->Send("\r", 1), Replies{"<15>;03"});
    EXPECT_FALSE(going());
    EXPECT_EQ(boxes.count(), 0) << boxes.prompts().join('|').toStdString();
}
