/*
 * A monitor window for the link's traffic, kept to one instance at a time. In mode 0 it lists the
 * unit link's commands and replies, filtered by their first letter and only while capture is on;
 * in mode 1 it lists the remote channel's received and sent text. A command typed into the window
 * is sent upper-cased over the unit link and shown beside the first reply that matches it. An
 * error counter counts reply time-outs and unanswered exchanges. The window's key filter records
 * the held Shift and Ctrl keys for the letter boxes, and the signal bindings made at load are
 * dropped when the window closes.
 */
#include "unit/frmShowComm.h"

#include "app/Globals.h"
#include "app/VBConv.h"
#include "app/cErrHandler.h"
#include "app/modFormUtil.h"
#include "app/modTextBox.h"
#include "remote/cComm.h"
#include "unit/cORUN.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The pointer clears itself when the window is deleted on close, so the next request builds a
// fresh window.
QPointer<frmShowComm>& openForm() {
    static QPointer<frmShowComm> form;
    return form;
}

// One box per letter from 'A' to 'X'; a line whose first character falls outside that range is
// never shown in unit mode.
constexpr int kLetters = 24;
// A list keeps this many lines; the next one pushes the oldest out.
constexpr int kMostLines = 999;

}  // namespace

// Creates the window when none is open; each new window runs Form_Load and binds to the link's
// signals again.
frmShowComm& ShowCommForm() {
    if (!openForm()) openForm() = new frmShowComm;
    return *openForm();
}

// Deleted on close, which clears openForm's pointer.
frmShowComm::frmShowComm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmShowComm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Communications"));
    CreateControls();
    Form_Load();
}

frmShowComm::~frmShowComm() = default;

void frmShowComm::CreateControls() {
    lstXmt = new QListWidget(this);
    lstXmt->setObjectName(QStringLiteral("lstXmt"));
    lstRcv = new QListWidget(this);
    lstRcv->setObjectName(QStringLiteral("lstRcv"));
    txtErr = new QLineEdit(this);
    txtErr->setObjectName(QStringLiteral("txtErr"));
    txtErr->setReadOnly(true);
    txtErr->setMaximumWidth(80);

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Transmit:"), this), 0, 0);
    auto* rcvHead = new QHBoxLayout;
    rcvHead->addWidget(new QLabel(QStringLiteral("Receive:"), this));
    rcvHead->addStretch(1);
    rcvHead->addWidget(new QLabel(QStringLiteral("Err:"), this));
    rcvHead->addWidget(txtErr);
    lists->addLayout(rcvHead, 0, 1);
    lists->addWidget(lstXmt, 1, 0);
    lists->addWidget(lstRcv, 1, 1);

    fraShow = new QGroupBox(QStringLiteral("Show"), this);
    fraShow->setObjectName(QStringLiteral("fraShow"));
    auto* letters = new QGridLayout(fraShow);
    // Four boxes to a row: for example 'F' (i = 5) goes to row 1, column 1, and the 24 boxes fill
    // six rows.
    for (int i = 0; i < kLetters; ++i) {
        chkCommand[i] = new QCheckBox(QString(QChar('A' + i)), fraShow);
        chkCommand[i]->setObjectName(QStringLiteral("chkCommand(%1)").arg(i));
        chkCommand[i]->setToolTip(
            QStringLiteral("Click to show command. Shift click to select all.  Ctrl click to deselct all."));
        letters->addWidget(chkCommand[i], i / 4, i % 4);
        connect(chkCommand[i], &QCheckBox::clicked, this, [this, i] { chkCommand_Click(i); });
    }

    txtCommand = new QLineEdit(this);
    txtCommand->setObjectName(QStringLiteral("txtCommand"));
    txtCommand->setToolTip(QStringLiteral("Type a command to be sent."));
    cmdShipIt = new QPushButton(QStringLiteral("Send"), this);
    cmdShipIt->setObjectName(QStringLiteral("cmdShipIt"));
    cmdShipIt->setToolTip(QStringLiteral("Send the command to the instrument."));
    connect(cmdShipIt, &QPushButton::clicked, this, &frmShowComm::cmdShipIt_Click);

    auto* middle = new QVBoxLayout;
    middle->addWidget(fraShow);
    middle->addWidget(txtCommand);
    middle->addWidget(cmdShipIt);
    middle->addStretch(1);

    // Button 0 toggles capture and button 1 clears both lists and the error count.
    const char* const captions[] = {"START", "Clear"};
    const char* const hints[] = {"Start/stop display of selected commands.", "Clear the Transmit/Receive displays."};
    auto* right = new QVBoxLayout;
    for (int i = 0; i < 2; ++i) {
        cmdOperate[i] = new QPushButton(QLatin1String(captions[i]), this);
        cmdOperate[i]->setObjectName(QStringLiteral("cmdOperate(%1)").arg(i));
        cmdOperate[i]->setToolTip(QLatin1String(hints[i]));
        right->addWidget(cmdOperate[i]);
        connect(cmdOperate[i], &QPushButton::clicked, this, [this, i] { cmdOperate_Click(i); });
    }
    right->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(middle);
    layout->addLayout(right);
    resize(720, 420);

    // The window sees the keys before its controls, as a key preview does.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    installEventFilter(this);
    txtCommand->installEventFilter(this);
}

void frmShowComm::Form_Load() {
    // Restores the saved position, or centres the window on screen when none can be restored.
    if (!modFormUtil::RestoreFormPosition(this, true)) modFormUtil::CenterFormScreen(this);
    modFormUtil::FormOnTop(this, true);
    // With no unit link at load time, this window never receives unit traffic or unit errors.
    if (gORUN) {
        connect(gORUN, &cORUN::ORUNCommand, this, &frmShowComm::ORUNEvent_ORUNCommand);
        connect(gORUN, &cORUN::ORUNResponse, this, &frmShowComm::ORUNEvent_ORUNResponse);
        connect(gORUN, &cORUN::ORUNError, this, &frmShowComm::ORUNEvent_ORUNError);
        // An exchange the unit left unanswered is counted as a reply time-out is: a line that
        // loses replies shows it here before the link is ever declared down.
        connect(gORUN, &cORUN::ExchangeUnanswered, this, [this] { ORUNEvent_ORUNError(0, 0); });
    }
    if (gComm) {
        connect(gComm, &cComm::CommRx, this, &frmShowComm::SftwEvent_CommRx);
        connect(gComm, &cComm::CommTx, this, &frmShowComm::SftwEvent_CommTx);
    }
}

// Only mode 0 shows the letter filter and the send controls. A value other than 0 or 1 hides them
// and leaves the title as it was. Minimised and maximised states are cleared so the window
// reappears at its normal size.
void frmShowComm::setMode(int value) {
    Mode_ = value;
    const bool unit = value == 0;
    if (unit) setWindowTitle(QStringLiteral("Halvorne Communications"));
    else if (value == 1) setWindowTitle(QStringLiteral("External Communications"));
    fraShow->setVisible(unit);
    txtCommand->setVisible(unit);
    cmdShipIt->setVisible(unit);
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void frmShowComm::cmdOperate_Click(int Index) {
    if (Index == 0) {
        // Capture only gates new lines; lines already listed stay until Clear is pressed.
        Capture_ = !Capture_;
        cmdOperate[0]->setText(Capture_ ? QStringLiteral("STOP") : QStringLiteral("START"));
    } else if (Index == 1) {
        lstXmt->clear();
        lstRcv->clear();
        // An empty counter reads as 0 through Val, so the next error shows "1".
        txtErr->setText(QString());
    }
}

void frmShowComm::cmdShipIt_Click() {
    if (txtCommand->text().isEmpty()) return;
    // The upper-cased text is kept for pairing with a reply; a new send replaces any command still
    // waiting for one. It goes on the wire only in unit mode.
    ManualCommand_ = vb::UCase(txtCommand->text());
    if (Mode_ == 0 && gORUN) gORUN->SendString(ManualCommand_);
}

// The clicked box has already toggled itself. Shift held checks all the boxes, Ctrl held clears
// them all, and Shift wins when both are held.
void frmShowComm::chkCommand_Click(int Index) {
    if (ShiftHeld_) {
        for (QCheckBox* box : chkCommand) box->setChecked(true);
    } else if (CtrlHeld_) {
        for (QCheckBox* box : chkCommand) box->setChecked(false);
    }
    Q_UNUSED(Index);
}

void frmShowComm::txtCommand_GotFocus() { modTextBox::SelectText(txtCommand); }

void frmShowComm::Form_KeyDown(int KeyCode) {
    if (KeyCode == Qt::Key_Shift) ShiftHeld_ = true;
    else if (KeyCode == Qt::Key_Control) CtrlHeld_ = true;
}

void frmShowComm::Form_KeyUp(int KeyCode) {
    if (KeyCode == Qt::Key_Shift) ShiftHeld_ = false;
    else if (KeyCode == Qt::Key_Control) CtrlHeld_ = false;
}

// Case-insensitive by first character: for example "b1,500" maps to index 1, the 'B' box.
bool frmShowComm::Shown(const QString& text) const {
    if (text.isEmpty()) return false;
    const int letter = text.at(0).toUpper().unicode() - 'A';
    return letter >= 0 && letter < kLetters && chkCommand[letter]->isChecked();
}

// New lines go in at row 0, so row kMostLines holds the oldest line, and one line is removed per
// call.
void frmShowComm::Trim(QListWidget* list) {
    if (list->count() > kMostLines) delete list->takeItem(kMostLines);
}

void frmShowComm::ORUNEvent_ORUNCommand(const QString& Command) {
    ORUN_PROC("frmShowComm_ORUNEvent_ORUNCommand");
    try {
        // The trim runs even when the filter drops the command.
        if (Mode_ == 0 && Capture_ && Shown(Command)) lstXmt->insertItem(0, Command);
        Trim(lstXmt);
    } catch (...) {
        gErr.HandleError();
    }
}

void frmShowComm::ORUNEvent_ORUNResponse(const QString& Response) {
    ORUN_PROC("frmShowComm_ORUNEvent_ORUNResponse");
    try {
        if (Mode_ == 0) {
            if (Capture_ && Shown(Response)) lstRcv->insertItem(0, Response);
            // A typed command is paired with its reply whatever the filter says: by its
            // first letter, or for the identification request by the product word.
            const QString& M = ManualCommand_;
            if (!M.isEmpty()) {
                const bool identification = M.startsWith(QLatin1Char('@'));
                // For example, typed "B1,500" pairs with the next reply starting with 'B', even
                // one that answers a scheduled command of the same letter. The pair is listed
                // whether or not capture is on or the letter is checked.
                const bool answered = identification ? Response.left(4) == QLatin1String("ORUN")
                                                     : Response.startsWith(M.at(0));
                if (answered) {
                    lstXmt->insertItem(0, M);
                    lstRcv->insertItem(0, Response);
                    ManualCommand_.clear();
                }
            }
        }
        Trim(lstRcv);
    } catch (...) {
        gErr.HandleError();
    }
}

void frmShowComm::ORUNEvent_ORUNError(int ErrType, int ErrNum) {
    ORUN_PROC("frmShowComm_ORUNEvent_ORUNError");
    try {
        // Only the (0, 0) error, a reply time-out or an unanswered exchange, advances the counter;
        // other error types are ignored here.
        if (ErrType == 0 && ErrNum == 0) txtErr->setText(vb::CStr(vb::Val(txtErr->text()) + 1));
    } catch (...) {
        gErr.HandleError();
    }
}

void frmShowComm::SftwEvent_CommRx(const QString& sRcv) {
    // Remote traffic is listed without the letter filter, only while capture is on.
    if (Mode_ == 1 && Capture_) lstRcv->insertItem(0, sRcv);
}

void frmShowComm::SftwEvent_CommTx(const QString& sXmt) {
    if (Mode_ == 1 && Capture_) lstXmt->insertItem(0, sXmt);
}

// Installed on the window and on each child that exists at creation. F1 is swallowed both as a
// shortcut override and as a key press, so no help opens. Auto-repeats are ignored, so a held
// Shift or Ctrl is recorded once. Every event still goes on to its target.
bool frmShowComm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1) {  // no help for this window
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) Form_KeyDown(key->key());
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) Form_KeyUp(key->key());
        break;
    }
    case QEvent::FocusIn:
        if (watched == txtCommand) txtCommand_GotFocus();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void frmShowComm::closeEvent(QCloseEvent* event) {
    // Closing runs Form_QueryUnload before the window is deleted.
    modFormUtil::HandleClose(this, event, [this](int&, int) { Form_QueryUnload(); });
}

// Both bindings end with the window, so no event reaches a closed monitor.
void frmShowComm::Form_QueryUnload() {
    if (gORUN) disconnect(gORUN, nullptr, this, nullptr);
    if (gComm) disconnect(gComm, nullptr, this, nullptr);
    modFormUtil::SaveFormPosition(this);
}
