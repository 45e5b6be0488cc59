#pragma once

#include <string>
#include <vector>

namespace ambro::cli {

// Server names reach these already decoded to UTF-8 by the server's encoding
// (ServerOptions::text).
// For a terminal: control characters (C0, DEL and C1) become '?', so a name
// can neither move the cursor nor retitle or recolour the user's terminal.
std::string terminalText(const std::string& text);

// A JSON string literal of the UTF-8 text, control characters escaped.
std::string jsonText(const std::string& text);
std::string jsonList(const std::vector<std::string>& texts);

}  // namespace ambro::cli
