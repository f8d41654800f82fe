// The request dispatcher: refusals in their fixed order, the checksum, the command table
// and the reply bodies shared by the handlers.
#include "remote/cComm.h"

#include "app/Globals.h"
#include "app/PhaseCode.h"
#include "app/VBConv.h"
#include "app/cApp.h"
#include "app/cErrHandler.h"
#include "app/modStrings.h"
#include "remote/protocol/RemoteFrame.h"


namespace {
constexpr QChar kAck(RemoteFrame::kAck);
constexpr QChar kNak(RemoteFrame::kNak);
}  // namespace

// The command table. A command family plugs in with one row here and its handler's
// declaration in cComm.h. "@QR" and "@UR" are no commands of this server.
const cComm::Command* cComm::FindCommand(const QString& sCommand) {
    static const Command kCommands[] = {
        {"@QP", &cComm::MsgQP, false}, {"@UP", &cComm::MsgUP, true},
        {"@QS", &cComm::MsgQS, false}, {"@US", &cComm::MsgUS, true},
        {"@QU", &cComm::MsgQU, false}, {"@UU", &cComm::MsgUU, true},
        {"@QL", &cComm::MsgQL, false}, {"@UL", &cComm::MsgUL, true},
        {"@QF", &cComm::MsgQF, false}, {"@UF", &cComm::MsgUF, true},
        {"@QV", &cComm::MsgQV, false}, {"@UV", &cComm::MsgUV, true},
        {"@QM", &cComm::MsgQM, false},
    };
    for (const Command& command : kCommands)
        if (sCommand == QLatin1String(command.name)) return &command;
    return nullptr;
}

// A failure of the dispatcher itself is reported and answered with an empty body; a
// failure inside a handler is answered with NAK 06 and not reported.
QString cComm::MsgResponse([[maybe_unused]] int16_t nSource, const QString& sMsg, const QString* sAnswered) {
    ORUN_PROC("cComm_MsgResponse");
    try {
        if (RunApp().Phase() == PhaseCode::Shutdown) return Nak(NakCode::TMO);
        const int length = vb::Len(sMsg);
        if (length <= 6) return Nak(NakCode::FMT);
        // Before the checksum, which a NUL leaves as it was: a frame holding any character
        // outside the protocol acts on nothing. Every handler reads its fields and numbers
        // from this frame alone, so none of them ever meets such a character.
        if (!RemoteFrame::HoldsOnlyRequestChars(sMsg)) return Nak(NakCode::FMT);
        // "00" means the client did not compute a checksum; any other value must match
        // exactly (lower-case digits do not).
        const QString checksum = vb::Right(sMsg, 2);
        if (checksum != QLatin1String("00") && checksum != CalcChkSum(vb::Left(sMsg, length - 2)))
            return Nak(NakCode::CHK);
        // The checksum follows a ";": a request that a stray CR cut short must not pass
        // for whole because its last two characters happen to read "00".
        if (sMsg.at(length - 3) != u';') return Nak(NakCode::FMT);
        const QString request = vb::Left(sMsg, length - 3);
        const Command* command = FindCommand(vb::Left(request, 3));
        if (!command) return Nak(NakCode::CMD);
        // An update acted (or was refused) when its frame came; a repeat of the frame is
        // told the same and changes nothing more.
        if (sAnswered && command->update) return *sAnswered;
        try {
            return (this->*command->handler)(request);
        } catch (...) {
            return Nak(NakCode::UNK);
        }
    } catch (...) {
        gErr.HandleError();
    }
    return QString();
}

QString cComm::CalcChkSum(const QString& sText) { return RemoteFrame::CalcChkSum(sText); }

QString cComm::Ack() { return QString(kAck); }

QString cComm::Ack(const QString& sValue) { return QString(kAck) + u';' + sValue; }

QString cComm::Nak(NakCode code) {
    return kNak + QStringLiteral(";%1").arg(static_cast<int>(code), 2, 10, QLatin1Char('0'));
}

QString cComm::Field(const QString& sMsg, int n) { return modStrings::GetSubString(sMsg, n, QStringLiteral(";")); }

int16_t cComm::ParamNumber(const QString& sMsg) { return vb::CInt(vb::Val(Field(sMsg, 2))); }
