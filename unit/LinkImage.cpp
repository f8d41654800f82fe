/*
 * Maps command texts to setting keys and poll questions and back, and keeps the image's three
 * lines of waiting work. Give, Wait, AskFor and Once all take their place from NextPlace, one
 * shared counter, so places across settings, questions and one-time texts compare in the order
 * each began to wait. One-time texts sit in a ring of kOnceKept slots, with onceHead_ the oldest
 * and onceCount_ how many are held.
 */
#include "unit/LinkImage.h"

namespace {
// The number between the letter and the separator (",", ";"), 0 when there is none.
int Numbered(QStringView T, char16_t sep) {
    const qsizetype end = T.indexOf(sep);
    // Only one or two digits may stand before the separator: "H3,500" has it at 2, giving 3; a
    // missing separator (-1) gives 0.
    if (end < 2 || end > 3) return 0;
    int n = 0;
    for (qsizetype i = 1; i < end; ++i) {
        const char16_t c = T.at(i).unicode();
        if (c < u'0' || c > u'9') return 0;
        n = n * 10 + (c - u'0');
    }
    return n;
}

bool WholeAbove(QStringView text, int32_t limit) {
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    return ok && v > limit;
}
}  // namespace

int LinkImage::KeyOf(QStringView T, int32_t pmtCalAbove) {
    if (T.isEmpty()) return -1;
    switch (T.at(0).unicode()) {
    case 'N': return kRelays;
    case 'K': return kPowers16;
    case 'W': return kPowers78;
    case 'V': return kSetPoints;
    case 'U': return kHand;
    case 'H': {
        const int n = Numbered(T, u',');
        // A value that does not parse counts as not above the limit, so it stays a setting; with
        // pmtCalAbove 800, "H3,900" gives -1.
        if (n < 1 || n > 8 || WholeAbove(T.mid(T.indexOf(u',') + 1), pmtCalAbove)) return -1;
        // "H3,..." gives kVolts + 2 = 7.
        return kVolts + n - 1;
    }
    case 'B': {
        const int n = Numbered(T, u',');
        return n >= 1 && n <= 8 ? kPeriod + n - 1 : -1;
    }
    case 'O': {
        const int n = Numbered(T, u',');
        return n >= 1 && n <= 7 ? kFilter + n - 1 : -1;
    }
    case 'S': {
        const int n = Numbered(T, u';');
        return n >= 1 && n <= 4 ? kEmission + n - 1 : -1;
    }
    default: return -1;
    }
}

QString LinkImage::KeyText(int key) {
    static const char* const kFixed[] = {"N", "K", "W", "V", "U"};
    // kFixed follows the key constants 0..4 in order.
    if (key >= 0 && key < kVolts) return QLatin1String(kFixed[key]);
    if (key >= kVolts && key < kPeriod) return QStringLiteral("H%1").arg(key - kVolts + 1);
    if (key >= kPeriod && key < kFilter) return QStringLiteral("B%1").arg(key - kPeriod + 1);
    if (key >= kFilter && key < kEmission) return QStringLiteral("O%1").arg(key - kFilter + 1);
    if (key >= kEmission && key < kSettings) return QStringLiteral("S%1").arg(key - kEmission + 1);
    return {};
}

void LinkImage::Give(int key, const QString& T) {
    Setting& s = At(key);
    s.wanted = T;
    // Wait leaves an already waiting setting's place alone, so the new value takes the old one's
    // turn.
    Wait(key);
}

void LinkImage::Wait(int key) {
    Setting& s = At(key);
    if (s.waiting) return;
    s.waiting = true;
    s.place = NextPlace();
}

void LinkImage::ForgetAcked() {
    for (int key = 0; key < kSettings; ++key) {
        Setting& s = At(key);
        s.acked.clear();
        // Settings never given stay idle; the others take new places in key order unless they
        // already wait.
        if (!s.wanted.isEmpty()) Wait(key);
    }
}

int LinkImage::AskOf(QStringView T) {
    if (T.size() != 1) return -1;
    switch (T.at(0).unicode()) {
    case 'D': return kSensors;
    case 'M': return kInputs;
    case 'F': return kCheckReading;
    case 'G': return kReading;
    case 'A': return kChannels;
    default: return -1;
    }
}

QString LinkImage::AskText(int ask) {
    static const char* const kText[] = {"D", "M", "F", "G", "A"};
    return ask >= 0 && ask < kAsks ? QLatin1String(kText[ask]) : QString();
}

void LinkImage::AskFor(int ask) {
    AskSlot& a = ask_[static_cast<size_t>(ask)];
    if (a.waiting) return;
    a.waiting = true;
    a.place = NextPlace();
}

void LinkImage::UnaskAll() {
    for (AskSlot& a : ask_) a.waiting = false;
}

void LinkImage::Once(const QString& T) {
    // The ring is full: the oldest text is dropped to make room.
    if (onceCount_ == kOnceKept) TakeOnce();  // the oldest gives way
    // With head 97 and count 3 the new text goes to slot 1.
    OnceSlot& slot = once_[static_cast<size_t>((onceHead_ + onceCount_) % kOnceKept)];
    slot.text = T;
    slot.place = NextPlace();
    ++onceCount_;
}

void LinkImage::TakeOnce() {
    if (onceCount_ == 0) return;
    onceHead_ = (onceHead_ + 1) % kOnceKept;
    --onceCount_;
}
