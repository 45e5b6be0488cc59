#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambro::exports {

// A JSON value read from text: what a manifest holds. Numbers are kept as
// their text, so that sizes above 2^53 are not rounded.
class JsonValue {
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    // None for text that is not one JSON value (with only white space
    // around it), or nested deeper than 64 levels.
    static std::optional<JsonValue> parse(std::string_view text);

    Kind kind() const { return kind_; }
    // The member of an object, or none.
    const JsonValue* member(const std::string& name) const;
    const std::vector<JsonValue>& items() const { return items_; }
    // The string's text, or none for another kind.
    std::optional<std::string> text() const;
    // A number that is a whole number from 0 to 2^64 - 1, or none.
    std::optional<std::uint64_t> unsignedNumber() const;

private:
    friend class JsonParser;

    Kind kind_ = Kind::Null;
    std::string scalar_;  // string text, number text, "true"/"false"
    std::vector<JsonValue> items_;
    std::map<std::string, JsonValue> members_;
};

// `text` as a JSON string with quotes: well-formed UTF-8 as it is, quotes,
// backslashes and control characters escaped, and a stray byte (not part of
// any UTF-8 sequence) escaped as the Latin-1 character it would be.
std::string jsonString(std::string_view text);

}  // namespace ambro::exports
