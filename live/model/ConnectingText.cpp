/*
 * Builds the fixed-width text of the connecting animation from a tick counter.
 */
#include "live/model/ConnectingText.h"

namespace ambro::live {

std::string connectingText(std::uint32_t counter) {
    std::string text = "Connecting";
    // Counter 23 adds 3 dots, giving 13 characters that resize pads to 25.
    text.append(counter % 10, '.');
    text.resize(kConnectingTextLength, ' ');
    return text;
}

}  // namespace ambro::live
