// The sensor driver's devices: finding and opening them, the slot of a serial, one
// exchange of a command and its reply, and the reading poll.
#include "qcm/cMirel.h"

#include "app/VBConv.h"
#include "app/cErrHandler.h"
#include "platform/ccrpTimer.h"
#include "platform/Clock.h"
#include "platform/UsbBridge.h"
#include "qcm/modUSB.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int kSlots = 32;
const QString kProductId = QStringLiteral("82CB");
// How often a sensor that went away is looked for behind the bridge.
constexpr int64_t kLookForLostMs = 1000;
// How long a request waits for its answer; an answer later than that is dropped.
constexpr int kReplyWaitMs = 100;
// How often the poll looks for the answers of its requests while they wait.
constexpr int kReplyCheckMs = 10;
// The longest reply line taken; a sensor that sends more without a line end is talking
// nonsense.
constexpr int kMaxReply = modUSB::kBufferSize;
// What is kept of the line at most.
constexpr int kMaxReceived = 4 * modUSB::kBufferSize;
// The reading request, and the revision request that puts the line back in step.
const QString kReading = QStringLiteral("!A");
const QString kMarker = QStringLiteral("!@");
// An answer later than this after its request never comes: the request went unanswered.
constexpr int64_t kOwedMs = 700;

// Takes the first whole line, its line end included, out of what came.
bool TakeLine(QString& received, QString& line) {
    const qsizetype lf = received.indexOf(u'\n');
    if (lf < 0) return false;
    line = received.left(lf + 1);
    received.remove(0, lf + 1);
    return true;
}

// The first two characters of a line after any blanks, upper-cased: its echo.
QString EchoOf(const QString& line) { return vb::UCase(line.trimmed().left(2)); }

// The kind of request a command is, or a line answers by its echo: 'A' reading, '@'
// revision, 'B' gate, 'C' timer; 0 for none of them.
char KindOf(const QString& text) {
    const QString head = EchoOf(text);
    if (head.size() < 2 || head.at(0) != u'!') return 0;
    const char c = static_cast<char>(head.at(1).toLatin1());
    return c == 'A' || c == '@' || c == 'B' || c == 'C' ? c : 0;
}

// Lets the program's events run for about a millisecond while an exchange waits.
void PumpBriefly() {
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
}

// The bridge's word that the sensor's line is gone (unplugged, hung up), as against a
// sensor that only kept silent.
bool LineGone(int32_t status) {
    return status == UsbStatus::InvalidHandle || status == UsbStatus::DeviceIoFailed || status == modUSB::kFlushFailed;
}

}  // namespace

cMirel::cMirel(QObject* parent) : QObject(parent) {
    MirelTimer_ = new ccrpTimer(this);
    MirelTimer_->setObjectName(QStringLiteral("MirelTimer"));
    MirelTimer_->setEnabled(false);
    connect(MirelTimer_, &ccrpTimer::Timer, this, &cMirel::MirelTimer_Timer);
    ReplyTimer_ = new ccrpTimer(this);
    ReplyTimer_->setObjectName(QStringLiteral("MirelReplyTimer"));
    ReplyTimer_->setInterval(kReplyCheckMs);
    ReplyTimer_->setEnabled(false);
    connect(ReplyTimer_, &ccrpTimer::Timer, this, &cMirel::ReplyTimer_Timer);
}

cMirel::~cMirel() {
    MirelTimer_->setEnabled(false);
    ReplyTimer_->setEnabled(false);
    // The sensors are not left open behind a driver that is gone.
    CloseMirels();
}

void cMirel::CloseMirels() {
    for (int i = 1; i <= kSlots; ++i) {
        Slot& s = Slots_(i);
        if (s.handle > 0) {
            modUSB::USBClose(s.handle);
            s.handle = 0;
        }
    }
}

int32_t cMirel::FindMirels(MirelSerials& SNs) {
    ORUN_PROC("cMirel_FindMirels");
    int32_t count = 0;
    try {
        CloseMirels();
        // Slots may change hands below, so the last look-up may no longer hold.
        CachedSerial_ = QStringLiteral("0");
        CachedSlot_ = 0;
        for (auto& sn : SNs) sn.clear();
        const int32_t devices = modUSB::USBGetNumDevices();
        for (int32_t i = 0; i < devices && count < kSlots; ++i) {
            if (vb::UCase(modUSB::USBGetPID(i)) != kProductId) continue;
            int32_t handle = 0;
            if (modUSB::USBOpen(i, handle) != 0) continue;
            ++count;
            const QString serial = vb::UCase(modUSB::USBGetSerial(i));
            int slot = 0;
            for (int k = 1; k <= kSlots && slot == 0; ++k)
                if (vb::UCase(Slots_(k).serial) == serial && Slots_(k).handle == 0) slot = k;
            if (slot == 0) {
                // A new sensor takes a slot never used before when there is one, so it
                // does not take over the slot of a sensor that is only unplugged.
                for (int k = 1; k <= kSlots && slot == 0; ++k)
                    if (Slots_(k).handle == 0 && Slots_(k).serial.isEmpty()) slot = k;
                for (int k = 1; k <= kSlots && slot == 0; ++k)
                    if (Slots_(k).handle == 0) slot = k;
                if (slot == 0) {
                    modUSB::USBClose(handle);
                    continue;
                }
                // Another sensor's material, timing and thickness origin are not this one's.
                Slots_(slot) = Slot{};
                Slots_(slot).serial = serial;
            }
            Slots_(slot).handle = handle;
            Slots_(slot).gone = false;
            FreshLine(Slots_(slot));
            SNs(slot - 1) = serial;
            Period(serial, Slots_(slot).period);
        }
        NumFound_ = count;
        for (Slot& s : Slots_) {
            if (s.handle != 0) continue;
            s.serial.clear();
            s.gone = false;
        }
    } catch (...) {
        gErr.HandleError();
    }
    return count;
}

int cMirel::MirelIndex(const QString& SN) {
    const QString serial = vb::UCase(SN);
    if (serial.isEmpty()) return 0;
    if (serial != CachedSerial_) {
        CachedSlot_ = 0;
        CachedSerial_ = QStringLiteral("0");
        // Every slot is searched: a sensor keeps the slot of its serial, which may lie
        // above the number found.
        for (int k = 1; k <= kSlots; ++k) {
            if (vb::UCase(Slots_(k).serial) == serial) {
                CachedSerial_ = serial;
                CachedSlot_ = k;
                break;
            }
        }
    }
    return CachedSlot_;
}

QString cMirel::CommMirel(const QString& SN, const QString& command) {
    const int slot = MirelIndex(SN);
    const int32_t handle = Slots_(slot).handle;
    if (handle < 1) {
        Status_ = MirelStatus::NotConnected;
        return {};
    }
    // The wait below lets other events run; one of them may start another exchange, which
    // is turned away while this one waits.
    if (Exchanging_) {
        Status_ = MirelStatus::Busy;
        return {};
    }
    Exchanging_ = true;
    Status_ = MirelStatus::Busy;
    QString reply;
    Outcome outcome = Drain(slot) ? Outcome::Answered : Outcome::Gone;
    // A reading answer looks like every older one: while an older request may still be
    // answered, a revision request answered after it puts the line back in step first.
    if (outcome == Outcome::Answered && KindOf(command) == 'A' && !Slots_(slot).owed.empty()) {
        QString marker;
        outcome = Exchange(slot, kMarker, marker);
    }
    if (outcome == Outcome::Answered) outcome = Exchange(slot, command, reply);
    Exchanging_ = false;
    // The slot may have been handed to another sensor during the wait; only this line's
    // own slot is given up.
    if (outcome == Outcome::Gone && Slots_(slot).handle == handle) LoseSensor(slot);
    const bool answered = outcome == Outcome::Answered;
    Status_ = answered ? MirelStatus::Success : MirelStatus::NoReply;
    return answered ? vb::Trim(reply) : QString();
}

cMirel::Outcome cMirel::Exchange(int slot, const QString& command, QString& reply) {
    Slot& s = Slots_(slot);
    const int32_t handle = s.handle;
    // A request of the poll still out gives way; whatever answers it later is dropped.
    if (s.asking) Lapse(s);
    if (!Drain(slot)) return Outcome::Gone;
    const int32_t written = Send(s, command);
    if (LineGone(written)) return Outcome::Gone;
    if (written != 0) return Outcome::NoAnswer;
    // A real wait for a device: it ends by the wall's passing time, whatever the program's
    // clock does meanwhile.
    QElapsedTimer waited;
    waited.start();
    QString older;
    for (;;) {
        const qsizetype had = s.received.size();
        if (!Receive(slot)) return Outcome::Gone;
        const bool came = s.received.size() != had;
        QString line;
        while (TakeLine(s.received, line)) {
            // Only the answer of this request, by the order of the exchange; the answers of
            // older requests are dropped.
            const Answers answers = Attribute(s, line);
            if (answers == Answers::Older && KindOf(line) == KindOf(command)) older = line;
            if (answers != Answers::Newest) continue;
            reply = line;
            return Outcome::Answered;
        }
        if (waited.elapsed() > kReplyWaitMs) {
            // A revision request answered only by what the order gives an older one: that
            // older one went unanswered, and the answer was this one's. The line is in step.
            if (!older.isEmpty() && KindOf(command) == '@') {
                s.owed.clear();
                reply = older;
                return Outcome::Answered;
            }
            return Outcome::NoAnswer;
        }
        // While nothing comes the program's events run meanwhile.
        if (!came) PumpBriefly();
        if (Slots_(slot).handle != handle) return Outcome::NoAnswer;
    }
}

void cMirel::Expire(Slot& s) {
    const int64_t now = TickMs();
    while (!s.owed.empty() && (now - s.owed.front().sentMs > kOwedMs || now < s.owed.front().sentMs))
        s.owed.pop_front();
}

cMirel::Answers cMirel::Attribute(Slot& s, const QString& line) {
    Expire(s);
    const char kind = KindOf(line);
    if (kind != 0) {
        // The older requests of other kinds before the first one of its kind went unanswered.
        auto it = s.owed.begin();
        while (it != s.owed.end() && it->kind != kind) ++it;
        if (it == s.owed.end()) return Answers::None;  // a copy, or an answer already dropped
        s.owed.erase(s.owed.begin(), it);
    }
    // A line without an echo is the spoiled answer of the oldest request owed.
    if (s.owed.empty()) return Answers::None;
    s.owed.pop_front();
    return s.owed.empty() ? Answers::Newest : Answers::Older;
}

bool cMirel::Drain(int slot) {
    Slot& s = Slots_(slot);
    if (!Receive(slot)) return false;
    QString line;
    while (TakeLine(s.received, line)) Attribute(s, line);
    return true;
}

int32_t cMirel::Send(Slot& s, const QString& command) {
    const int32_t written = modUSB::USBWrite(s.handle, command + QStringLiteral("\r\n"));
    if (written == 0) s.owed.push_back({KindOf(command), TickMs()});
    return written;
}

int32_t cMirel::SetReadingTimer(int32_t interval) {
    ORUN_PROC("cMirel_SetReadingTimer");
    try {
        ReadingInterval_ = interval;
        if (interval > 0) {
            MirelTimer_->setInterval(interval);
            MirelTimer_->setEnabled(true);
        } else {
            MirelTimer_->setEnabled(false);
            ReplyTimer_->setEnabled(false);
        }
    } catch (...) {
        gErr.HandleError();
    }
    return 0;
}

void cMirel::LoseSensor(int slot) {
    Slot& s = Slots_(slot);
    modUSB::USBClose(s.handle);
    s.handle = 0;
    s.gone = true;
    s.asking = false;
    s.owed.clear();
    RateAfresh(s);
}

void cMirel::FreshLine(Slot& s) {
    // A line just opened carries no answer of an older request, and the sensor's gate
    // starts anew. The course its frequency kept stays: a crystal changed while it was
    // away is a step like any other.
    s.asking = false;
    s.owed.clear();
    s.received.clear();
    s.lastCount = -1.0;
    s.periodEndMs = -1.0;
    s.takenCount = -1.0;
    s.seenMs = -1;
    RateAfresh(s);
}

void cMirel::FindLostMirels() {
    bool lost = false;
    for (int k = 1; k <= kSlots; ++k) lost = lost || (Slots_(k).gone && !Slots_(k).serial.isEmpty());
    const int64_t now = TickMs();
    if (!lost || (LookedForLostMs_ >= 0 && now - LookedForLostMs_ < kLookForLostMs && now >= LookedForLostMs_)) return;
    LookedForLostMs_ = now;
    const int32_t devices = modUSB::USBGetNumDevices();
    for (int32_t i = 0; i < devices; ++i) {
        if (vb::UCase(modUSB::USBGetPID(i)) != kProductId) continue;
        const QString serial = vb::UCase(modUSB::USBGetSerial(i));
        int slot = 0;
        for (int k = 1; k <= kSlots && slot == 0; ++k)
            if (Slots_(k).gone && vb::UCase(Slots_(k).serial) == serial) slot = k;
        if (slot == 0) continue;
        int32_t handle = 0;
        if (modUSB::USBOpen(i, handle) != 0) continue;
        Slot& s = Slots_(slot);
        s.handle = handle;
        s.gone = false;
        // Its material and thickness origin are kept; its rate starts afresh, as no
        // reading spans the time it was away, and it gets its timing again.
        FreshLine(s);
        s.rate = 0.0;
        Period(s.serial, s.period);
    }
}

void cMirel::MirelTimer_Timer() {
    const ProcTrace trace(gErr, QStringLiteral("cMirel_MirelTimer_Timer"));
    try {
        FindLostMirels();
        for (int k = 1; k <= kSlots; ++k) {
            // A poll stopped while a reading was raised reads no further sensor.
            if (!MirelTimer_->Enabled()) return;
            if (Slots_(k).handle <= 0) continue;
            Collect(k);
            if (Slots_(k).handle > 0 && !Slots_(k).asking) Ask(k);
        }
        FollowRequests();
    } catch (...) {
        gErr.HandleError();
    }
}

void cMirel::ReplyTimer_Timer() {
    const ProcTrace trace(gErr, QStringLiteral("cMirel_ReplyTimer_Timer"));
    try {
        for (int k = 1; k <= kSlots; ++k)
            if (Slots_(k).asking) Collect(k);
        FollowRequests();
    } catch (...) {
        gErr.HandleError();
    }
}

void cMirel::FollowRequests() {
    bool out = false;
    for (int k = 1; k <= kSlots; ++k) out = out || Slots_(k).asking;
    if (out && MirelTimer_->Enabled()) {
        ReplyTimer_->setEnabled(true);
    } else {
        ReplyTimer_->setEnabled(false);
    }
}

void cMirel::Ask(int slot) {
    Slot& s = Slots_(slot);
    // An exchange that waits for its answer has the line.
    if (Exchanging_) return;
    if (!Drain(slot)) {
        LoseSensor(slot);
        return;
    }
    // While an older request may still be answered, a revision request goes first: its
    // answer, of another kind, puts the line back in step. One at a time.
    Expire(s);
    s.askingMarker = !s.owed.empty();
    if (s.askingMarker) {
        for (const Slot::Owed& o : s.owed)
            if (o.kind == '@') return;
    }
    const QString command = s.askingMarker ? kMarker : kReading + QString::number(ReadingFlag_);
    const int32_t written = Send(s, command);
    if (LineGone(written)) {
        LoseSensor(slot);
        return;
    }
    if (written != 0) {
        // Nothing went out: this poll has no reading, and the next starts the rate afresh.
        if (!s.askingMarker) RateAfresh(s);
        return;
    }
    s.asking = true;
    s.markerAnswered = false;
    s.askedMs = TickMs();
}

void cMirel::Collect(int slot) {
    Slot& s = Slots_(slot);
    if (!s.asking || Exchanging_) return;
    if (!Receive(slot)) {
        LoseSensor(slot);
        return;
    }
    QString line;
    bool answered = false;
    while (!answered && TakeLine(s.received, line)) {
        const Answers answers = Attribute(s, line);
        answered = answers == Answers::Newest;
        if (answers == Answers::Older && s.askingMarker && KindOf(line) == '@') s.markerAnswered = true;
    }
    if (!answered) {
        // The wait is judged by when the answer came, not by when the poll looked: only a
        // look after the wait that finds no answer gives the request up. An answer already
        // waiting at the first look after it may have come in time, and is taken.
        const int64_t now = TickMs();
        if (now - s.askedMs > kReplyWaitMs || now < s.askedMs) {
            // A revision request answered only by what the order gives an older one: that
            // older one went unanswered, and the line is in step.
            if (s.askingMarker && s.markerAnswered) s.owed.clear();
            Lapse(s);
        }
        return;
    }
    // The one answer this request gets; whatever came after it answers nothing owed.
    s.asking = false;
    if (s.askingMarker) return;  // in step again
    const QString serial = s.serial;
    MirelReadingArray reading;
    const int32_t status = TakeReading(slot, vb::Trim(line), s.askedMs, reading);
    Status_ = status;
    if (status == MirelStatus::Success || status == MirelStatus::FrequencyOutside) emit MirelReading(serial, reading);
}

bool cMirel::Receive(int slot) {
    Slot& s = Slots_(slot);
    QString piece;
    if (LineGone(modUSB::USBRead(s.handle, piece))) return false;
    s.received += piece;
    // A sensor that sends more than a few lines' worth without a line end is talking
    // nonsense: what it sent is dropped.
    if (s.received.size() > kMaxReceived) {
        const qsizetype lf = s.received.lastIndexOf(u'\n');
        s.received = lf >= 0 ? s.received.mid(lf + 1) : QString();
        if (s.received.size() > kMaxReply) s.received.clear();
    }
    return true;
}

void cMirel::Lapse(Slot& s) {
    // Its answer may still come; it stays owed, and is dropped when it comes.
    if (s.asking && !s.askingMarker) RateAfresh(s);
    s.asking = false;
}

void cMirel::RateAfresh(Slot& s) { s.rateFromMs = -1.0; }
