#include "tools/cli/TextOutput.h"

#include <cstdio>

#include "platform/ServerText.h"

namespace ambro::cli {

std::string terminalText(const std::string& text) { return platform::harmlessText(text); }

std::string jsonText(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : platform::harmlessText(text)) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    quoted += '"';
    return quoted;
}

std::string jsonList(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) list += ',';
        list += jsonText(texts[i]);
    }
    list += ']';
    return list;
}

}  // namespace ambro::cli
