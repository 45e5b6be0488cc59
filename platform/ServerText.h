#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ambro::platform {

// Servers send names (cameras, inputs, outputs, modules) as 8-bit text in the
// Windows code page they were set up with. Western installations use
// Windows-1252; a recorder set up in another language names its own.
inline constexpr std::string_view kDefaultServerEncoding = "WINDOWS-1252";

// Turns a server's 8-bit text into UTF-8 that is safe to show: decoded by
// the server's encoding (any the system's converter knows), with control
// characters (C0, DEL, C1, line and paragraph separators) shown as "?", so
// a name can neither break a line nor send a terminal an escape. Bytes the
// encoding does not define become U+FFFD. Safe to use from several threads.
class ServerText {
public:
    // The default encoding (one converter shared by every such object).
    ServerText();
    // Nothing when the converter does not know `encoding`.
    static std::optional<ServerText> forEncoding(std::string_view encoding);
    // `encoding`, or the default when it is empty or unknown.
    static ServerText forEncodingOrDefault(std::string_view encoding);

    std::string decode(std::string_view bytes) const;
    const std::string& encoding() const;

private:
    struct Converter;
    explicit ServerText(std::shared_ptr<Converter> converter);
    std::shared_ptr<Converter> converter_;
};

// Replaces the control characters of UTF-8 text by "?" (and malformed
// sequences by U+FFFD).
std::string harmlessText(std::string_view utf8);

// The length of the well-formed UTF-8 sequence at `at`, 0 when none starts
// there.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

}  // namespace ambro::platform
