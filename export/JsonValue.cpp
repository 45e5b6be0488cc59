/*
 * A strict recursive-descent JSON reader that builds JsonValue trees, plus jsonString for writing
 * strings. JsonParser holds the text and a cursor at_. Each parse step begins on the value's first
 * character and leaves at_ just past it, so callers chain skipSpace and take to check separators.
 * Nesting depth is passed down and refused at kDeepest. Numbers are kept as their text and
 * converted only by unsignedNumber on request.
 */
#include "export/JsonValue.h"

#include <cstdio>

#include "platform/ServerText.h"

namespace ambro::exports {

namespace {

// The top value is depth 0, so 64 nested arrays are accepted and a 65th is refused.
constexpr int kDeepest = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes a code point of up to 21 bits. For example, U+00E9 takes the two-byte branch: 0xC0|3 =
// 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// A recursive-descent reader; every step checks the end of the text.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    // Only white space may follow the value, so "1 2" or "nullx" is refused here.
    std::optional<JsonValue> document() {
        JsonValue value;
        if (!parseValue(value, 0)) return std::nullopt;
        skipSpace();
        if (at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    bool parseValue(JsonValue& value, int depth) {
        if (depth >= kDeepest) return false;
        skipSpace();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '{') return parseObject(value, depth);
        if (c == '[') return parseArray(value, depth);
        if (c == '"') {
            value.kind_ = JsonValue::Kind::String;
            return parseString(value.scalar_);
        }
        if (c == '-' || isDigit(c)) return parseNumber(value);
        // A literal is matched as a prefix; any character after it is left for the caller's
        // separator or end-of-text check to refuse.
        for (const char* word : {"true", "false", "null"}) {
            if (text_.substr(at_).starts_with(word)) {
                at_ += std::string_view(word).size();
                value.kind_ = word[0] == 'n' ? JsonValue::Kind::Null : JsonValue::Kind::Boolean;
                value.scalar_ = word;
                return true;
            }
        }
        return false;
    }

    bool parseObject(JsonValue& value, int depth) {
        value.kind_ = JsonValue::Kind::Object;
        ++at_;
        skipSpace();
        if (take('}')) return true;
        do {
            skipSpace();
            std::string name;
            // Member names must be strings.
            if (at_ >= text_.size() || text_[at_] != '"' || !parseString(name)) return false;
            skipSpace();
            if (!take(':')) return false;
            JsonValue member;
            if (!parseValue(member, depth + 1)) return false;
            // A repeated name replaces the earlier value, so the last one wins.
            value.members_[name] = std::move(member);
            skipSpace();
        } while (take(','));
        return take('}');
    }

    bool parseArray(JsonValue& value, int depth) {
        value.kind_ = JsonValue::Kind::Array;
        ++at_;
        skipSpace();
        if (take(']')) return true;
        do {
            JsonValue item;
            if (!parseValue(item, depth + 1)) return false;
            value.items_.push_back(std::move(item));
            skipSpace();
        } while (take(','));
        return take(']');
    }

    // Accepts an optional '-', digits, an optional fraction and an optional exponent. "-1.5e+3" is
    // stored exactly as written.
    bool parseNumber(JsonValue& value) {
        const std::size_t start = at_;
        take('-');
        if (!digits()) return false;
        // A '.' must be followed by at least one digit, so "1." is refused.
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        value.kind_ = JsonValue::Kind::Number;
        value.scalar_ = std::string(text_.substr(start, at_ - start));
        return true;
    }

    bool parseString(std::string& out) {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            // Raw control characters are not allowed inside a string; they must be written as
            // escapes.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash that ends the text fails instead of reading past the end.
            if (at_ >= text_.size() || !parseEscape(text_[at_++], out)) return false;
        }
        return false;
    }

    bool parseEscape(char c, std::string& out) {
        switch (c) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        std::uint32_t code = 0;
        if (!hex4(code)) return false;
        if (code >= 0xD800 && code < 0xDC00) {
            std::uint32_t low = 0;
            // hex4 accumulates into the value it is given, so low starts at zero.
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low >= 0xE000) {
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code < 0xE000) {
            return false;
        }
        appendUtf8(out, code);
        return true;
    }

    bool hex4(std::uint32_t& code) {
        // at_ never passes the end of the text, so this subtraction cannot wrap.
        if (text_.size() - at_ < 4) return false;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(text_[at_++]);
            if (digit < 0) return false;
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    bool digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
        return at_ > start;
    }

    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void skipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

std::optional<JsonValue> JsonValue::parse(std::string_view text) {
    return JsonParser(text).document();
}

const JsonValue* JsonValue::member(const std::string& name) const {
    if (kind_ != Kind::Object) return nullptr;
    const auto found = members_.find(name);
    return found == members_.end() ? nullptr : &found->second;
}

std::optional<std::string> JsonValue::text() const {
    if (kind_ != Kind::String) return std::nullopt;
    return scalar_;
}

std::optional<std::uint64_t> JsonValue::unsignedNumber() const {
    // The 20-character cap matches the digit count of 2^64 - 1. Any '-', '.' or 'e' fails the
    // digit test below.
    if (kind_ != Kind::Number || scalar_.empty() || scalar_.size() > 20) return std::nullopt;
    std::uint64_t number = 0;
    for (const char c : scalar_) {
        if (!isDigit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Refuses before overflowing. "18446744073709551615" is accepted, but
        // "18446744073709551616" fails on its last digit because 1844674407370955161 is greater
        // than (2^64 - 1 - 6) / 10.
        if (number > (UINT64_MAX - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        // When the sequence length is 0, a high byte falls through and is escaped below.
        const std::size_t sequence = byte >= 0x80 ? platform::utf8SequenceLength(text, at) : 0;
        if (sequence > 0) {
            out.append(text.substr(at, sequence));
            at += sequence;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
        ++at;
    }
    return out + "\"";
}

}  // namespace ambro::exports
