/*
 * Maps session error codes to the system's texts and sorts them into the log-in and transfer
 * groups, which decide what the disconnect message tells the user.
 */
#include "live/older/SessionError.h"

namespace ambro::live {

const char* sessionErrorText(SessionError error) {
    // One text per code in the enum's exact order, so index i is the text of code i; a new code
    // needs its text at the same position.
    static constexpr const char* kTexts[] = {
        "Memory not enough",
        "Host or Ip Error, Cannot Connect",
        "Network Initialized Error",
        "Network Open Error",
        "Send Key Error",
        "Get Key Error",
        "Send Password Error",
        "Name Or Password Error, Re-Connect Again",
        "Ui Send Command Error",
        "Send Video Request Cmd Err",
        "Get Video Request Response Error",
        "Send Video Request Data Error",
        "Get Request Data Command Error",
        "Send Video Request End Command Error",
        "Get Video End Command Response Error",
        "Send Image Request Error",
        "Get Image Request Response Error",
        "Send Image Request Data Command Error",
        "Get Image Request Data Error",
        "Send Image End Command Error",
        "Get Image End Response Error",
        "Server Reject Ambro Client Type",
        "Get Io Input Status Error",
    };
    return kTexts[static_cast<int>(error)];
}

bool isLoginError(SessionError error) {
    // Both groups are ranges of the enum, so they depend on its order staying as declared.
    return error >= SessionError::MemoryNotEnough && error <= SessionError::NameOrPasswordError;
}

bool isTransferError(SessionError error) {
    return error >= SessionError::UiSendCommandError && error <= SessionError::GetImageEndResponseError;
}

DisconnectMessage disconnectMessage(SessionError error) {
    DisconnectMessage message;
    if (isTransferError(error)) message.detail = "Disconnected";
    // The ranges do not overlap, so at most one of these lines sets the detail;
    // ServerRejectClientType and GetIoInputStatusError leave it empty.
    if (isLoginError(error)) message.detail = sessionErrorText(error);
    return message;
}

}  // namespace ambro::live
