#pragma once
// A remote client of the station asking for channel 1's power ("@QM;11", whose output is
// output 1) at a steady pace, one request at a time, each answer set against what the unit
// holds on output 1 when it was asked and when the answer came.
#include "unitsim/UnitSim.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

// Output 1's code as a percent of its 10 V full scale (32767 is 0 V).
double PowerPercent(int32_t code);

// What the client was told against what the unit held: a reply counts as matching when it
// lies within 1 (of 100 %) of output 1's power when it was asked or when it came. One that
// does not is above it (while the answer to a lower power is on its way or missing, the
// station tells the highest power the unit may hold) or below it (a client told less than
// the unit drives).
struct ToldPowers {
    int samples = 0;
    int off = 0;         // further than 1 from the unit's power
    int below = 0;       // ... of them below it
    int zeroTold = 0;    // 0.00 told while the unit held more
    int unreadable = 0;  // no number in the reply
    double worst = 0.0;  // the largest difference
    double worstAtMs = 0.0;
    // The most a reply fell short of the lower of the unit's two powers (0: never short).
    double worstShort = 0.0;
    double worstShortAtMs = 0.0;
};

class PowerAsker : public QObject {
public:
    // Times are read on clock.
    PowerAsker(UnitSim& sim, const QElapsedTimer& clock);

    // Connects to the station's remote-control port and asks every intervalMs from now
    // until Stop; false when no connection is made.
    bool Start(quint16 port, int intervalMs);
    void Stop();
    const ToldPowers& Told() const { return told_; }

private:
    void Ask();
    void Answered();

    UnitSim& sim_;
    const QElapsedTimer& clock_;
    QTcpSocket client_;
    QTimer asker_;
    QByteArray reply_;
    bool waiting_ = false;
    double askedPercent_ = 0.0;
    ToldPowers told_;
};
