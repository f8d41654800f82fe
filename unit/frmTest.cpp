/*
 * Builds the single-channel service window and drives it from the controller's response stream.
 * The constructor lays out the widgets, then Form_Load subscribes to gORUN's ORUNResponse signal
 * and sets up a one-row readings grid. Each response is dispatched by its first character: 'G'
 * refreshes the grid and, while logging, appends a log line; 'H' advances the voltage ramp; 'I'
 * refreshes the shown calibration. The button handlers mostly flip enable states and set Ramp_ and
 * Logging_, which the response handler reads, while Channel_ selects the channel for every unit
 * call. Closing disconnects from gORUN.
 */
#include "unit/frmTest.h"

#include "app/F1Key.h"
#include "app/Globals.h"
#include "app/SettingsGlobals.h"
#include "app/VBConv.h"
#include "app/cApp.h"
#include "app/cErrHandler.h"
#include "app/modFileUtil.h"
#include "app/modFormUtil.h"
#include "app/modStrings.h"
#include "app/modUtil.h"
#include "platform/Clock.h"
#include "platform/TarselGrid.h"
#include "app/PhaseCode.h"
#include "unit/cORUN.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A function-local static keeps the single window pointer; QPointer turns null by itself once the
// window deletes itself on close.
QPointer<frmTest>& openForm() {
    static QPointer<frmTest> form;
    return form;
}

// Top of the ramp; the acknowledgement after reaching it wraps the voltage back to 0.
constexpr int32_t kHighestRampVolts = 1000;


}  // namespace

// Reuses the live window, or builds a new one when the QPointer is null. The window is parentless
// and is not shown here, so showing it is up to the caller.
frmTest& TestForm() {
    if (!openForm()) openForm() = new frmTest;
    return *openForm();
}

frmTest::frmTest(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmTest"));
    // Deleting on close is what nulls openForm(), so a reopened window starts with no ramp or log
    // running.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Test Form"));
    CreateControls();
    Form_Load();
}

frmTest::~frmTest() = default;

void frmTest::CreateControls() {
    auto* warning = new QLabel(QStringLiteral("For Norvik Testing only!"), this);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);

    cboChan = new QComboBox(this);
    cboChan->setObjectName(QStringLiteral("cboChan"));
    // Entries "1" to "8"; the combo index 0 to 7 is the channel passed to unit calls, and LogMark
    // prints index + 1.
    for (int ch = 1; ch <= 8; ++ch) cboChan->addItem(vb::CStr(ch));
    // activated fires only on user choice, not on setCurrentIndex, which is why Form_Load also
    // sets Channel_ directly.
    connect(cboChan, &QComboBox::activated, this, [this] { cboChan_Click(); });
    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(new QLabel(QStringLiteral("Channel:"), this));
    channelRow->addWidget(cboChan);
    channelRow->addStretch(1);

    grdRdgs = new TarselGrid(this);
    grdRdgs->setObjectName(QStringLiteral("grdRdgs"));

    auto* fraCal = new QGroupBox(QStringLiteral("PMT Cal."), this);
    lblOldCal = new QLabel(fraCal);
    lblOldCal->setObjectName(QStringLiteral("lblOldCal"));
    lblOldCal->setFrameShape(QFrame::Panel);
    lblOldCal->setFrameShadow(QFrame::Sunken);
    lblOldCal->setMinimumWidth(90);
    txtNewCal = new QLineEdit(fraCal);
    txtNewCal->setObjectName(QStringLiteral("txtNewCal"));
    cmdReadCal = new QPushButton(QStringLiteral("Read"), fraCal);
    cmdReadCal->setObjectName(QStringLiteral("cmdReadCal"));
    cmdWriteCal = new QPushButton(QStringLiteral("Write"), fraCal);
    cmdWriteCal->setObjectName(QStringLiteral("cmdWriteCal"));
    auto* cal = new QGridLayout(fraCal);
    cal->addWidget(new QLabel(QStringLiteral("Old Value"), fraCal), 0, 0);
    cal->addWidget(lblOldCal, 0, 1);
    cal->addWidget(cmdReadCal, 0, 2);
    cal->addWidget(new QLabel(QStringLiteral("New Value"), fraCal), 1, 0);
    cal->addWidget(txtNewCal, 1, 1);
    cal->addWidget(cmdWriteCal, 1, 2);

    fraLog = new QGroupBox(QStringLiteral("Reading Log"), this);
    fraLog->setObjectName(QStringLiteral("fraLog"));
    txtName = new QLineEdit(QStringLiteral("TestLog"), fraLog);
    txtName->setObjectName(QStringLiteral("txtName"));
    cmdLogStart = new QPushButton(QStringLiteral("Start"), fraLog);
    cmdLogStart->setObjectName(QStringLiteral("cmdLogStart"));
    cmdLogStop = new QPushButton(QStringLiteral("Stop"), fraLog);
    cmdLogStop->setObjectName(QStringLiteral("cmdLogStop"));
    auto* log = new QHBoxLayout(fraLog);
    log->addWidget(txtName, 1);
    log->addWidget(cmdLogStart);
    log->addWidget(cmdLogStop);

    fraPMT = new QGroupBox(QStringLiteral("PMT Ramp"), this);
    fraPMT->setObjectName(QStringLiteral("fraPMT"));
    cmdRampStart = new QPushButton(QStringLiteral("Start"), fraPMT);
    cmdRampStart->setObjectName(QStringLiteral("cmdRampStart"));
    cmdRampStop = new QPushButton(QStringLiteral("Stop"), fraPMT);
    cmdRampStop->setObjectName(QStringLiteral("cmdRampStop"));
    lblPMTVolts = new QLabel(fraPMT);
    lblPMTVolts->setObjectName(QStringLiteral("lblPMTVolts"));
    lblPMTVolts->setMinimumWidth(60);
    auto* ramp = new QHBoxLayout(fraPMT);
    ramp->addWidget(cmdRampStart);
    ramp->addWidget(cmdRampStop);
    ramp->addWidget(lblPMTVolts, 1);

    connect(cmdReadCal, &QPushButton::clicked, this, &frmTest::cmdReadCal_Click);
    connect(cmdWriteCal, &QPushButton::clicked, this, &frmTest::cmdWriteCal_Click);
    connect(cmdLogStart, &QPushButton::clicked, this, &frmTest::cmdLogStart_Click);
    connect(cmdLogStop, &QPushButton::clicked, this, &frmTest::cmdLogStop_Click);
    connect(cmdRampStart, &QPushButton::clicked, this, &frmTest::cmdRampStart_Click);
    connect(cmdRampStop, &QPushButton::clicked, this, &frmTest::cmdRampStop_Click);

    // Nothing to stop or write before something started or was read.
    cmdWriteCal->setEnabled(false);
    cmdLogStop->setEnabled(false);
    cmdRampStop->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning);
    layout->addLayout(channelRow);
    layout->addWidget(grdRdgs);
    layout->addWidget(fraCal);
    layout->addWidget(fraLog);
    layout->addWidget(fraPMT);
}

void frmTest::Form_Load() {
    // Without a controller object no subscription is made, and the grid and labels never update.
    if (gORUN) connect(gORUN, &cORUN::ORUNResponse, this, &frmTest::ORUNEvent_ORUNResponse);
    cboChan->setCurrentIndex(0);
    Channel_ = 0;
    modFormUtil::FormOnTop(this, true);

    grdRdgs->setFixedCols(0);
    grdRdgs->setCols(4);
    grdRdgs->setRows(1);
    const char* const headings[] = {"I On", "I Bkg", "I Gas", "I Avg"};
    for (int c = 0; c < 4; ++c) {
        // Row -1 is the header row; row 0 is the only data row and holds the latest readings.
        grdRdgs->setCellText(-1, c, QLatin1String(headings[c]));
        grdRdgs->setColAlignment(c, tgAlignRight);
    }
    // Pins the grid height to its size hint so the layout does not stretch it.
    grdRdgs->setFixedHeight(grdRdgs->sizeHint().height());
}

void frmTest::cboChan_Click() { Channel_ = cboChan->currentIndex(); }

// Starts only while the application phase is Stopped; otherwise the click does nothing and the
// buttons keep their state.
void frmTest::cmdRampStart_Click() {
    ORUN_PROC("frmTest_cmdRampStart_Click");
    try {
        if (!gApp || gApp->Phase() != PhaseCode::Stopped) return;
        cmdRampStart->setEnabled(false);
        cmdRampStop->setEnabled(true);
        // The current voltage is kept for Stop to restore; the channel combo is locked so the ramp
        // and the restore address the same channel.
        SavedVolts_ = RunUnit().PMTVolts(Channel_);
        RunUnit().setPMTVolts(Channel_, 0);
        cboChan->setEnabled(false);
        Ramp_ = 1;
    } catch (...) {
        gErr.HandleError();
    }
}

void frmTest::cmdRampStop_Click() {
    ORUN_PROC("frmTest_cmdRampStop_Click");
    try {
        // Without this guard a stray Stop would overwrite the voltage with SavedVolts_, a value
        // from an earlier ramp or 0.
        if (Ramp_ == 0) return;
        cmdRampStop->setEnabled(false);
        cmdRampStart->setEnabled(true);
        Ramp_ = 0;
        RunUnit().setPMTVolts(Channel_, SavedVolts_);
        lblPMTVolts->clear();
        cboChan->setEnabled(true);
    } catch (...) {
        gErr.HandleError();
    }
}

// Trimming runs after ".txt" is appended, so " TestLog" gives "TestLog.txt"; the path is relative.
QString frmTest::LogFile() const { return vb::Trim(txtName->text() + QStringLiteral(".txt")); }

QString frmTest::LogMark(const QString& what) const {
    // The serial date value is split into whole days (the date) and the fraction (time of day),
    // e.g. 0.75 of a day being 18:00, so date and time are formatted separately.
    const double moment = vb::DateSerialOf(Now());
    const double day = std::floor(moment);
    return what + vb::CStr(Channel_ + 1) + QStringLiteral("  ") + vb::Format(day, QStringLiteral("General Date")) +
           QStringLiteral("  ") + vb::Format(moment - day, QStringLiteral("General Date"));
}

void frmTest::cmdLogStart_Click() {
    ORUN_PROC("frmTest_cmdLogStart_Click");
    try {
        cmdLogStart->setEnabled(false);
        cmdLogStop->setEnabled(true);
        // Any older log of the same name is deleted, so each file holds one start mark, the column
        // titles, then readings.
        modFileUtil::KillFile(LogFile());
        modFileUtil::AppendToTextFile(LogFile(), LogMark(QStringLiteral("Start: CH")));
        modFileUtil::AppendToTextFile(LogFile(), QStringLiteral("Time, Current"));
        // The elapsed-time column of each log line is SteadySeconds() minus this value.
        LogStart_ = SteadySeconds();
        Logging_ = true;
    } catch (...) {
        gErr.HandleError();
    }
}

void frmTest::cmdLogStop_Click() {
    ORUN_PROC("frmTest_cmdLogStop_Click");
    try {
        cmdLogStart->setEnabled(true);
        // Restores the caption that the spinner in ShowReading has been rotating.
        cmdLogStart->setText(QStringLiteral("Start"));
        cmdLogStop->setEnabled(false);
        modFileUtil::AppendToTextFile(LogFile(), LogMark(QStringLiteral("Stop: CH")));
        Logging_ = false;
    } catch (...) {
        gErr.HandleError();
    }
}

void frmTest::cmdReadCal_Click() {
    ORUN_PROC("frmTest_cmdReadCal_Click");
    try {
        // Write is enabled only once a value is shown, since Write derives the new value from this
        // label.
        lblOldCal->setText(vb::CStr(RunUnit().PMTCal(Channel_)));
        cmdWriteCal->setEnabled(true);
    } catch (...) {
        gErr.HandleError();
    }
}

void frmTest::cmdWriteCal_Click() {
    ORUN_PROC("frmTest_cmdWriteCal_Click");
    try {
        const double oldCal = vb::Val(lblOldCal->text());
        const double newCal = vb::Val(txtNewCal->text());
        // Scales the old value by the entry and rounds it: old 50000 and entry 1.2 give 50000 /
        // 100000 = 0.5, 0.5 * 1.2 = 0.6, 0.6 * 100000 = 60000.
        RunUnit().setPMTCal(Channel_, vb::CLng(oldCal / 100000 * newCal * 100000));
        // Disabled again, so a further write first needs a fresh Read.
        cmdWriteCal->setEnabled(false);
    } catch (...) {
        gErr.HandleError();
    }
}

// The grid is filled from the unit's getters, not from R; R only decides whether a log line is
// written.
void frmTest::ShowReading(const QString& R) {
    cORUN& unit = RunUnit();
    const QString fmt = QStringLiteral("0.000");
    grdRdgs->setCellText(0, 0, vb::Format(unit.I1_Total(Channel_), fmt));
    grdRdgs->setCellText(0, 1, vb::Format(unit.I3_Bkg(Channel_), fmt));
    grdRdgs->setCellText(0, 2, vb::Format(unit.I2_Total(Channel_), fmt));
    double sum = 0;
    // The average is taken from the formatted cell text, so it averages the rounded values:
    // 1.2344, 1.0 and 0.5 show as 1.234, 1.000 and 0.500, giving 2.734 / 3 = "0.911".
    for (int c = 0; c <= 2; ++c) sum += vb::Val(grdRdgs->CellText(0, c));
    grdRdgs->setCellText(0, 3, vb::Format(sum / 3, fmt));

    // Logs only while logging and when ';'-delimited field number Channel_ + 2 of the response is
    // non-empty, e.g. field 2 for the first channel.
    if (!Logging_ || modStrings::GetDelimitedWord(R, Channel_ + 2, QStringLiteral(";")).isEmpty()) return;
    // Each line is "elapsed seconds, flux", such as "12.35, 0.482".
    modFileUtil::AppendToTextFile(LogFile(), vb::Format(SteadySeconds() - LogStart_, QStringLiteral("0.00")) +
                                                 QStringLiteral(", ") +
                                                 vb::Format(unit.ChanFlux(Channel_), fmt));
    // A spinner on the Start button shows that lines are written.
    const QString turn = cmdLogStart->text();
    // Cycles "\" to "/" to "--" and back to "\"; the caption "Start" falls to the last branch and
    // becomes "\".
    cmdLogStart->setText(turn == QLatin1String("\\")  ? QStringLiteral("/")
                         : turn == QLatin1String("/") ? QStringLiteral("--")
                                                      : QStringLiteral("\\"));
}

void frmTest::ORUNEvent_ORUNResponse(const QString& R) {
    ORUN_PROC("frmTest_ORUNEvent_ORUNResponse");
    try {
        // Responses are ignored while Simulate is nonzero; the empty check is needed before
        // reading R.at(0).
        if (Simulate != 0 || R.isEmpty()) return;
        switch (R.at(0).unicode()) {
        case 'G':
            ShowReading(R);
            break;
        case 'H':
            if (Ramp_ == 1) {
                const int32_t volts = RunUnit().PMTVolts(Channel_);
                // One volt per 'H' response: 999 becomes 1000, and 1000 becomes 0. The label then
                // shows the value read back from the unit.
                RunUnit().setPMTVolts(Channel_, volts < kHighestRampVolts ? volts + 1 : 0);
                lblPMTVolts->setText(vb::CStr(RunUnit().PMTVolts(Channel_)));
            }
            break;
        case 'I':
            lblOldCal->setText(vb::CStr(RunUnit().PMTCal(Channel_)));
            break;
        default:
            break;
        }
    } catch (...) {
        gErr.HandleError();
    }
}

// F1 is consumed by SwallowF1; any other event goes to the default handler.
bool frmTest::event(QEvent* e) { return SwallowF1(e) || QWidget::event(e); }

void frmTest::closeEvent(QCloseEvent* event) {
    // HandleClose runs the query-unload step, which drops the controller connection before the
    // window is deleted.
    modFormUtil::HandleClose(this, event, [this](int&, int) { Form_QueryUnload(); });
}

void frmTest::Form_QueryUnload() {
    // Removes every connection from gORUN to this window, so no response handler runs on it
    // afterwards.
    if (gORUN) disconnect(gORUN, nullptr, this, nullptr);
}
