// What a noisy line adds to remote requests: a stray CR, a CR LF pair, a spoiled or lost
// "@", a bad checksum, a request cut by a CR, garbage between requests. A request acts once,
// at the CR that ends the frame its "@" began; what the noise makes of it is answered (a
// repeated frame again, as it was answered; noise with a refusal) and never starts, stops
// or sets anything, while a client on the other endpoint drives the station meanwhile.
// Judged by the run's phase, the power the emulated unit holds on output 1 and the replies.
//
// A request is made of printable ASCII alone. A character outside it (a control character,
// as a serial line's break gives NUL, DEL, an 8-bit byte) anywhere in a frame refuses the
// frame whole with NAK 03, however sound the rest and its checksum: a NUL leaves the
// checksum as it was, and a number read up to it ("3<NUL>7") or across it ("3<TAB>7")
// would be another number, a name holding it another name.
#include "MainWindowFixture.h"

#include "remote/protocol/RemoteFrame.h"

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

// The station's two remote endpoints, each with its client: the far end of an emulated
// serial line (COM8) and a TCP connection.
struct Endpoints {
    void Open(TempProgramFolder& folder, frmMain* form) {
        qputenv("ORUN_COM8", line.Open().toLocal8Bit());
        port = FreeRemotePort(24000);
        ASSERT_NE(port, 0);
        folder.write(QStringLiteral("ORUN.CFG"),
                     QStringLiteral("[SftwComm]\r\nPort=8\r\nEthernetPort=%1\r\n").arg(port).toLatin1());
        gComm->Init(form->msCommSftw, form->tcpProgramServer, folder.file(QStringLiteral("ORUN.CFG")));
        gComm->setRS232Enabled(true);
        ASSERT_TRUE(gComm->RS232Enabled());
        serial.write = [this](const QByteArray& b) { line.Write(b); };
        QObject::connect(&line, &PtyLine::Received, [this](const QByteArray& b) { serial.inbox += b; });
        tcp = std::make_unique<TcpClient>(port);
        ASSERT_EQ(tcp->socket.state(), QAbstractSocket::ConnectedState);
    }
    PtyLine line;
    quint16 port = 0;
    Client serial;
    std::unique_ptr<TcpClient> tcp;
};

}  // namespace

TEST_F(MainWindowTest, ARemoteRequestActsOnceWhateverTheLineAddsOnEitherEndpoint) {
    Station({0});
    Connect();
    Endpoints endpoints;
    ASSERT_NO_FATAL_FAILURE(endpoints.Open(folder, form));
    Client& serial = endpoints.serial;
    std::unique_ptr<TcpClient>& tcp = endpoints.tcp;
    const quint16 port = endpoints.port;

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
        {"a START whose \"@\" is one bit off", false, {{Noisy, "\xC0UP;2;00\r", {"<C0>UP;<15>;03"}}}, false, 0.0},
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

TEST_F(MainWindowTest, ARequestHoldingACharacterOutsideTheProtocolActsOnNothingOnEitherEndpoint) {
    Station({0});
    Connect();
    Endpoints endpoints;
    ASSERT_NO_FATAL_FAILURE(endpoints.Open(folder, form));
    PressButton(form->cmdFunc(0));
    ASSERT_TRUE(WaitUntil([&] { return gApp->Phase() == PhaseCode::Deposit; }, 5000));
    LogInterval = 5;
    LogFile = QStringLiteral("RUN.LOG");

    // Every character outside the protocol: the controls but CR (NUL, a break; LF and TAB,
    // which the leading-number reading skips), DEL, and 8-bit bytes (noise, a bit flipped).
    QByteArray outside;
    for (int c = 0x00; c < 0x20; ++c)
        if (c != '\r') outside += static_cast<char>(c);
    outside += "\x7F\x80\xA0\xC0\xFF";
    // A query and two updates, each of which, split at its parameter number, reads as
    // STOP (3); acting as itself it would set the log's interval or file.
    const QByteArray requests[] = {"@QP;37", "@UP;37;19", "@UP;36;X.TXT"};
    for (const char bad : outside) {
        for (Client* client : {&endpoints.serial, static_cast<Client*>(endpoints.tcp.get())}) {
            SCOPED_TRACE((client == &endpoints.serial ? "serial, " : "TCP, ") + Shown(QByteArray(1, bad)));
            // The character stands at every place after the "@": in the command letters, in
            // the parameter number, in a value, before the checksum, inside it and before
            // the CR. Where it stands before the checksum, the checksum covers it, so that
            // nothing but the character can be what refuses the frame.
            QByteArray frames;
            Replies refused;
            for (const QByteArray& request : requests) {
                const QByteArray checked = request + ';';
                const QByteArray whole = checked + RemoteFrame::CalcChkSum(QString::fromLatin1(checked)).toLatin1();
                for (qsizetype at = 1; at <= whole.size(); ++at) {
                    QByteArray frame = whole;
                    frame.insert(at, bad);
                    if (at < checked.size()) {
                        frame.chop(2);
                        frame += RemoteFrame::CalcChkSum(QString::fromLatin1(frame)).toLatin1();
                    }
                    frames += frame + '\r';
                    refused.push_back(Shown(frame.left(4)) + "<15>;03");
                }
            }
            EXPECT_EQ(client->Send(frames, refused.size()), refused);
            EXPECT_EQ(gApp->Phase(), PhaseCode::Deposit);
            EXPECT_EQ(LogInterval, 5);
            EXPECT_EQ(LogFile, QStringLiteral("RUN.LOG"));
            if (HasFailure()) return;
        }
    }

    // Whatever printable characters a client sends stay as sent: a file name with blanks,
    // backslashes and every sign but the frame's own "@" and ";".
    QByteArray path = "C:\\Data Logs\\";
    for (char c = 0x20; c < 0x7F; ++c)
        if (c != '@' && c != ';') path += c;
    for (Client* client : {&endpoints.serial, static_cast<Client*>(endpoints.tcp.get())}) {
        EXPECT_EQ(client->Send("@UP;36;" + path + ";00\r@QP;36;00\r", 2),
                  (Replies{kAck, "@QP;<06>;" + path.toStdString()}));
        EXPECT_EQ(LogFile, QString::fromLatin1(path));
        LogFile.clear();
    }
    EXPECT_EQ(gApp->Phase(), PhaseCode::Deposit);
    EXPECT_EQ(boxes.count(), 0) << boxes.prompts().join('|').toStdString();
}
