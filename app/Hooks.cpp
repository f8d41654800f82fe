/*
 * Defines each hook pointer declared in the header, starting as null until the module above
 * registers it. Hooks::Call and the Unit, QCM and Remote accessors raise error 91 for a null
 * pointer, so an unregistered call fails with a runtime error rather than a crash.
 */
#include "app/Hooks.h"

namespace Hooks {

void (*InitPhase)(int16_t) = nullptr;
void (*SetShutterRelays)(int16_t, bool) = nullptr;
void (*ChannelPhaseNotify)(int16_t, bool) = nullptr;
void (*InitPhaseQCMCal)(int16_t) = nullptr;
// cApp::StartAllowed tests these two pointers for null itself and treats an unregistered one as no
// refusal, so a start is not blocked when nothing registered them.
QString (*StepStartRefusal)() = nullptr;
QString (*LinkStartRefusal)() = nullptr;
bool (*ExitAllowsRunStart)() = nullptr;
bool (*ExitAllowsManualControl)() = nullptr;
bool (*ExitAllowsCalibration)() = nullptr;
UnitCalls& (*UnitLinkCalls)() = nullptr;
QCMCalls& (*QCMFacadeCalls)() = nullptr;
RemoteCalls& (*RemoteServerCalls)() = nullptr;
bool (*UnitCalibrating)() = nullptr;
int16_t (*ExitRelayWord)(int16_t) = nullptr;
void (*ReleaseLinks)() = nullptr;
void (*SetIOFunction)(bool, int16_t, int16_t) = nullptr;
int16_t (*GetIOFunction)(bool, int16_t) = nullptr;
void (*ShowMainFormTip)(const QString&, int32_t) = nullptr;
void (*RefreshCalibrationTab)() = nullptr;
void (*ShowFileWait)(const QString&) = nullptr;
QString (*ProcessTime)() = nullptr;
void (*CreateUnit)() = nullptr;
void (*CreateQCM)() = nullptr;
void (*CreateComm)() = nullptr;
void (*ShowForm)(const QString&) = nullptr;
Endpoints (*MainFormEndpoints)() = nullptr;
void (*SelectEditChannel)(int16_t) = nullptr;
void (*FocusMainForm)() = nullptr;

}  // namespace Hooks
