// The questions at the unit's pace. The poll asks its three questions every 90 ms, and the
// program gives its relay word, detector voltages and powers again at its own pace, whatever
// the unit's. A unit that answers slower than that would see them pile up; so nothing waits
// twice: a question or the reading request that waits (or is on the wire) is not asked again,
// and a setting given again takes the place its value already holds in line. At any pace the
// questions come round in turn, each within a few replies. How long they wait for their
// answers tells a slow link.
#include "unit/cORUN.h"

#include "platform/Clock.h"

#include <algorithm>

namespace {
// The questions' letters by kind.
constexpr char16_t kLetters[3] = {u'D', u'M', u'F'};

bool ReadingRequest(const QString& T) { return T == QLatin1String("G") || T == QLatin1String("g"); }

}  // namespace

bool cORUN::ReadsOnly(const QString& T) { return PollQuestion(T) >= 0 || ReadingRequest(T); }

int cORUN::PollQuestion(const QString& T) {
    if (T.size() != 1) return -1;
    for (int k = kSensors; k <= kCheckReading; ++k)
        if (T.at(0) == QChar(kLetters[k])) return k;
    return -1;
}

void cORUN::ForgetQuestions(bool keepOnWire) {
    // A question asked again later is waited for from then on.
    for (int k = kSensors; k <= kCheckReading; ++k) {
        const bool onWire = CommStatus_ == 1 && Command_ == QString(QChar(kLetters[k]));
        if (!keepOnWire || !onWire) QuestionAskedAt_(k) = -1;
    }
}

void cORUN::NotePace() {
    // Called with the reply to Command_ in hand, before the next command goes.
    const int64_t now = TickMs();
    const int answered = PollQuestion(Command_);
    int64_t longest = 0;
    for (int k = kSensors; k <= kCheckReading; ++k) {
        if (QuestionAskedAt_(k) < 0) continue;
        if (k != answered && !Image_.Asked(k)) {
            // Neither answered now nor waiting: its ask was dropped.
            QuestionAskedAt_(k) = -1;
            continue;
        }
        longest = std::max(longest, now - QuestionAskedAt_(k));
        if (k == answered) QuestionAskedAt_(k) = -1;
    }
    if (longest > OrunTiming::PaceBackMs) LastLateTick_ = now;
    if (longest > OrunTiming::SlowLinkMs) setSlowLink(true);
    else if (SlowLink_ && now - LastLateTick_ >= OrunTiming::PaceBackForMs) setSlowLink(false);
}

void cORUN::setSlowLink(bool slow) {
    if (slow == SlowLink_) return;
    SlowLink_ = slow;
    emit LinkPaceChange(slow);
}

void cORUN::ForgetHeldPowers() { HeldKnown_.fill(false); }
