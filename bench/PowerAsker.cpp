#include "PowerAsker.h"

#include <QHostAddress>
#include <algorithm>
#include <cmath>

namespace {
constexpr int32_t kZeroCode = 32767;
}  // namespace

double PowerPercent(int32_t code) { return (code - kZeroCode) * 100.0 / kZeroCode; }

PowerAsker::PowerAsker(UnitSim& sim, const QElapsedTimer& clock) : sim_(sim), clock_(clock) {
    connect(&asker_, &QTimer::timeout, this, [this] { Ask(); });
    connect(&client_, &QTcpSocket::readyRead, this, [this] { Answered(); });
}

bool PowerAsker::Start(quint16 port, int intervalMs) {
    client_.connectToHost(QHostAddress::LocalHost, port);
    if (!client_.waitForConnected(5000)) return false;
    asker_.start(intervalMs);
    return true;
}

void PowerAsker::Stop() {
    asker_.stop();
    // An answer still on its way is dropped with the connection: it is no longer measured.
    client_.abort();
}

void PowerAsker::Ask() {
    // One request at a time: a reply that never comes leaves the rest unasked, which the
    // count of samples shows.
    if (waiting_ || client_.state() != QAbstractSocket::ConnectedState) return;
    waiting_ = true;
    askedPercent_ = PowerPercent(sim_.Model().powerCode[0]);
    client_.write("@QM;11;00\r");
}

void PowerAsker::Answered() {
    reply_ += client_.readAll();
    const qsizetype end = reply_.indexOf('\r');
    if (end < 0) {
        if (reply_.size() > 4096) reply_.clear();
        return;
    }
    // "@QM;", ACK, ";", the value, then the frame's last three characters.
    const QByteArray frame = reply_.left(end + 1);
    reply_.remove(0, end + 1);
    waiting_ = false;
    ++told_.samples;
    const QByteArray body = frame.mid(4, frame.size() - 8);
    bool ok = false;
    const double told = body.startsWith('\x06') ? body.mid(2).trimmed().toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(told)) {
        ++told_.unreadable;
        return;
    }
    const double nowMs = clock_.nsecsElapsed() * 1e-6;
    const double held = PowerPercent(sim_.Model().powerCode[0]);
    const double lower = std::min(held, askedPercent_);
    const double diff = std::min(std::abs(told - held), std::abs(told - askedPercent_));
    if (diff > 1.0) ++told_.off;
    if (diff > 1.0 && told < lower) ++told_.below;
    if (diff > told_.worst) {
        told_.worst = diff;
        told_.worstAtMs = nowMs;
    }
    if (lower - told > told_.worstShort) {
        told_.worstShort = lower - told;
        told_.worstShortAtMs = nowMs;
    }
    if (std::round(told * 100.0) == 0.0 && lower >= 0.01) ++told_.zeroTold;
}
