/*
 * Turns bytes from a server in a named encoding into UTF-8 that is fit to show. iconv converts the
 * bytes, then harmlessText walks the result again, replacing each malformed byte with U+FFFD and
 * each control character, including the Unicode line and paragraph separators, with '?'. A
 * ServerText holds a shared converter, and copies share one iconv handle, so decode() locks it and
 * resets its state before each text. A default-constructed ServerText reuses one converter that is
 * built once for kDefaultServerEncoding.
 */
#include "platform/ServerText.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace ambro::platform {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isControl(char32_t c) {
    // Covers C0 controls, DEL, C1 controls, and U+2028 and U+2029.
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

// Expects a code point that nextCodePoint has already accepted: for example, U+00E9 takes the
// two-byte branch and comes out as C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point at `at` and its length; nothing for a malformed sequence.
std::optional<std::pair<char32_t, std::size_t>> nextCodePoint(std::string_view text,
                                                              std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) return std::pair{char32_t{lead}, std::size_t{1}};
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        // A continuation byte, or a lead byte of F8 or above, cannot start a sequence.
        return std::nullopt;
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum of 0x80), values past
    // U+10FFFF, and UTF-16 surrogates.
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return std::nullopt;
    return std::pair{c, length};
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    // Returns 0 for a position at or past the end as well as for a malformed sequence.
    const auto point = at < text.size() ? nextCodePoint(text, at) : std::nullopt;
    return point ? point->second : 0;
}

std::string harmlessText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto point = nextCodePoint(utf8, at);
        // Only one byte is skipped, so decoding resumes at the very next byte: a text of just E2
        // 41 gives U+FFFD followed by 'A'.
        if (!point) {
            out += kReplacement;
            ++at;
            continue;
        }
        // Replacing controls with '?' means no newline, tab or escape from the server reaches the
        // output.
        if (isControl(point->first)) {
            out += '?';
        } else {
            appendUtf8(out, point->first);
        }
        at += point->second;
    }
    return out;
}

// One converter handle, used under its lock: an iconv handle keeps state.
struct ServerText::Converter {
    Converter(std::string name, iconv_t handle) : encoding(std::move(name)), handle(handle) {}
    ~Converter() { iconv_close(handle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string encoding;
    iconv_t handle;
    std::mutex mutex;
};

ServerText::ServerText(std::shared_ptr<Converter> converter) : converter_(std::move(converter)) {}

ServerText::ServerText() {
    // Built on the first default construction, then shared by every default ServerText after it.
    static const std::shared_ptr<Converter> kDefault = forEncoding(kDefaultServerEncoding)->converter_;
    converter_ = kDefault;
}

ServerText ServerText::forEncodingOrDefault(std::string_view encoding) {
    if (auto text = forEncoding(encoding)) return std::move(*text);
    return ServerText();
}

std::optional<ServerText> ServerText::forEncoding(std::string_view encoding) {
    // An empty name, or a name iconv_open rejects with (iconv_t)-1, gives nothing, and the caller
    // chooses a fallback.
    if (encoding.empty()) return std::nullopt;
    const std::string name(encoding);
    const iconv_t handle = iconv_open("UTF-8", name.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    return ServerText(std::make_shared<Converter>(name, handle));
}

const std::string& ServerText::encoding() const { return converter_->encoding; }

std::string ServerText::decode(std::string_view bytes) const {
    std::string utf8;
    std::lock_guard lock(converter_->mutex);
    // Clears shift state left in the shared handle by an earlier text.
    iconv(converter_->handle, nullptr, nullptr, nullptr, nullptr);
    // Output is drained in 256-byte chunks; E2BIG only means the chunk filled up.
    char buffer[256];
    auto* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(converter_->handle, &in, &inLeft, &out, &outLeft);
        utf8.append(buffer, static_cast<std::size_t>(out - buffer));
        // A successful call, or one that only filled the buffer, continues with the input that
        // remains; errno is read only after a failed call.
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // A byte the encoding does not define, or a sequence cut short.
        utf8 += kReplacement;
        // EINVAL means the input ends inside a sequence: one replacement stands for the whole
        // cut-off tail.
        if (errno == EINVAL) break;
        // EILSEQ: skips the one byte iconv could not convert, then resets the state before
        // resuming.
        ++in;
        --inLeft;
        iconv(converter_->handle, nullptr, nullptr, nullptr, nullptr);
    }
    return harmlessText(utf8);
}

}  // namespace ambro::platform
