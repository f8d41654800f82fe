#pragma once
// The one image every command to the unit is chosen from: what the program holds of the unit
// beside what the unit acknowledged, and what waits for the wire.
//
// A setting is one whole value one command sets: the powers of outputs 1..6 ("K") and 7..8
// ("W"), the relay word ("N"), the emission set points ("V"), the hand control ("U"), one
// channel's detector volts, period or filter ("H1".."H8", "B1".."B8", "O1".."O7"), one
// sensor's emission ("S1".."S4"). Per setting the image keeps the newest value the program
// gave and the one the unit acknowledged; whatever differs is owed until the unit
// acknowledges it. A new value replaces the one still waiting, in its place in line, so the
// unit never gets an older value after a newer one.
//
// The poll's questions (the sensors "D", the inputs "M", whether a reading is ready "F", the
// reading "G", the channel states "A") wait at most once each. The identification waits ahead
// of everything. What is neither (a calibration step, a report asked for, free text) waits
// in order, a few at most: the oldest gives way to a new one.
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

class LinkImage {
public:
    // ---- settings ----
    // In the order the unit is given its state again: the relay word, then the powers.
    static constexpr int kRelays = 0;    // "N"
    static constexpr int kPowers16 = 1;  // "K"
    static constexpr int kPowers78 = 2;  // "W"
    static constexpr int kSetPoints = 3; // "V"
    static constexpr int kHand = 4;      // "U"
    static constexpr int kVolts = 5;     // "H1".."H8"
    static constexpr int kPeriod = 13;   // "B1".."B8"
    static constexpr int kFilter = 21;   // "O1".."O7"
    static constexpr int kEmission = 28; // "S1".."S4"
    static constexpr int kSettings = 32;

    // The setting command T sets, -1 for none. A detector value above pmtCalAbove is a
    // one-time calibration write, not the volts the channel holds: no setting.
    static int KeyOf(QStringView T, int32_t pmtCalAbove);
    // Its letter and number, "K", "H3": what the unit's numbering calls it.
    static QString KeyText(int key);
    static bool IsPowers(int key) { return key == kPowers16 || key == kPowers78; }
    // The parts of the exit's stop, in the order they go when nothing else tells them apart:
    // the zero powers, the hand control taken back, the relay word, emission off.
    static constexpr int kStopParts[] = {kPowers16, kPowers78, kHand, kRelays, kEmission, kEmission + 1, kEmission + 2, kEmission + 3};

    struct Setting {
        QString wanted;  // the newest value the program gave, empty before the first
        QString acked;   // the value the unit acknowledged, empty when not known
        bool waiting = false;  // it waits for the wire (owed, or given again as it stands)
        uint64_t place = 0;    // ... and its place in line
        // Exchanges of it the unit left unacknowledged since it last acknowledged one,
        // whatever value each carried.
        int tries = 0;
        int64_t slowDue = 0;   // past its quick tries: when it may go again
        // Line time of its first send since the unit last answered one of its letter, -1
        // while none waits for an answer.
        int64_t unansweredSince = -1;
        bool named = false;    // the operator was told it goes unacknowledged
        bool wrong = false;    // its last answer came under another command's letter
        // At the exit: how often it went on the wire since the stop began, and whether what
        // it switches off may be on at the unit.
        int stopSends = 0;
        bool stopOn = false;
    };
    Setting& At(int key) { return set_[static_cast<size_t>(key)]; }
    const Setting& At(int key) const { return set_[static_cast<size_t>(key)]; }
    bool Owed(int key) const {
        const Setting& s = At(key);
        return !s.wanted.isEmpty() && s.wanted != s.acked;
    }
    // The program gives T as the value of its setting: it waits, in the place it already
    // holds in line when it waits.
    void Give(int key, const QString& T);
    // The setting waits again (owed still, or refreshed), at the end of the line unless it
    // waits already.
    void Wait(int key);
    // Nothing the unit acknowledged is known to be what it holds: every setting given is
    // owed and waits, in the order of the settings.
    void ForgetAcked();

    // ---- the poll's questions ----
    enum Ask { kSensors, kInputs, kCheckReading, kReading, kChannels, kAsks };
    static int AskOf(QStringView T);
    static QString AskText(int ask);
    bool Asked(int ask) const { return ask_[static_cast<size_t>(ask)].waiting; }
    uint64_t AskPlace(int ask) const { return ask_[static_cast<size_t>(ask)].place; }
    void AskFor(int ask);
    void Unask(int ask) { ask_[static_cast<size_t>(ask)].waiting = false; }
    void UnaskAll();

    // ---- the identification ----
    bool identify = false;

    // ---- the rest, in order ----
    static constexpr int kOnceKept = 99;
    void Once(const QString& T);
    bool HasOnce() const { return onceCount_ > 0; }
    const QString& FirstOnce() const { return once_[static_cast<size_t>(onceHead_)].text; }
    uint64_t FirstOncePlace() const { return once_[static_cast<size_t>(onceHead_)].place; }
    void TakeOnce();
    void ClearOnce() { onceCount_ = 0; }

    uint64_t NextPlace() { return ++places_; }

private:
    std::array<Setting, kSettings> set_{};
    struct AskSlot {
        bool waiting = false;
        uint64_t place = 0;
    };
    std::array<AskSlot, kAsks> ask_{};
    struct OnceSlot {
        QString text;
        uint64_t place = 0;
    };
    std::array<OnceSlot, kOnceKept> once_{};
    int onceHead_ = 0;
    int onceCount_ = 0;
    uint64_t places_ = 0;
};
