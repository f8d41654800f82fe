// A serial port that fails: a hang-up or a device that vanished is a break of the transport,
// acted on when the port reports it, not when the reply time-out comes round; the port is
// opened again at once and then at a steady pace, also while the exit's stop waits for it.
#include "unit/cORUN.h"

#include "platform/SPort.h"
#include "platform/ccrpTimer.h"

#include <QPointer>
#include <QSerialPort>

bool cORUN::OpenPort() {
    Port_->Close();
    OpeningPort_ = true;
    const bool open = Port_->Open(QStringLiteral("COM%1").arg(CommPort_));
    OpeningPort_ = false;
    if (!open) return false;
    Port_->SetSettings(QStringLiteral("115200,N,8,1"));
    Port_->Purge();
    // A failure of the port closed now is no failure of this one.
    portLost_ = false;
    ReopenTimer_->setEnabled(false);
    return true;
}

void cORUN::Port_CommError(int code) {
    if (OpeningPort_ || portLost_ || CommPort_ < 1 || CommPort_ > 9) return;
    if (code != QSerialPort::ResourceError && code != QSerialPort::ReadError && code != QSerialPort::WriteError) return;
    // Raised from inside a write or a read of the link: acted on after it.
    portLost_ = true;
    QMetaObject::invokeMethod(this, &cORUN::PortLost, Qt::QueuedConnection);
}

void cORUN::PortLost() {
    if (!portLost_) return;
    portLost_ = false;
    if (CommPort_ < 1 || CommPort_ > 9) return;
    Port_->Close();
    // The unit's last stop must not write to a descriptor that may be reused.
    KeepLastStop(false);
    if (!Terminating()) {
        // Whoever handles the link's failure may reset the link and open the port itself.
        const QPointer<cORUN> self(this);
        ORUNTimer_Timer();
        if (!self) return;
    }
    KeepReopening();
}

void cORUN::KeepReopening() {
    if (Port_->IsOpen()) return;
    ReopenPort();
    if (!Port_->IsOpen() && CommPort_ >= 1 && CommPort_ <= 9) ReopenTimer_->setEnabled(true);
}

void cORUN::ReopenPort() {
    // Moved off the serial port, or opened again by a reset of the link meanwhile.
    if (CommPort_ < 1 || CommPort_ > 9 || Port_->IsOpen()) {
        ReopenTimer_->setEnabled(false);
        return;
    }
    if (Terminating()) {
        if (!OpenPort()) return;
        // The stop's command waiting for a port goes on it, the rest of the stop after it.
        if (CommStatus_ == 1) ResendStop();
        else Pump();
        return;
    }
    // Nothing asked over the port that failed is answered over this one; the unit is
    // judged from its identification before anything else reaches it.
    if (!CommInit(CommPort_, ePort_, EAddress_) || !Enabled_) return;
    // The reply time-out runs afresh from the identification's ask.
    ORUNTimer_->setEnabled(false);
    SendGetVersion();
}
