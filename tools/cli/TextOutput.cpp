/*
 * Wraps platform::harmlessText so that terminal output and JSON strings clean server names the
 * same way, and builds JSON arrays from those strings.
 */
#include "tools/cli/TextOutput.h"

#include "export/JsonValue.h"
#include "platform/ServerText.h"

namespace ambro::cli {

std::string terminalText(const std::string& text) { return platform::harmlessText(text); }

std::string jsonText(const std::string& text) {
    return exports::jsonString(platform::harmlessText(text));
}

std::string jsonList(const std::vector<std::string>& texts) {
    // An empty vector yields "[]".
    std::string list = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) list += ',';
        list += jsonText(texts[i]);
    }
    list += ']';
    return list;
}

}  // namespace ambro::cli
