#include "workbench/model/AmbroUrl.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace ambro::workbench {

namespace {

constexpr std::string_view kScheme = "ambro://";

bool unreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Each byte outside unreserved becomes '%' and two upper-case hex digits. For '@' (0x40), byte >>
// 4 is 4 and byte & 15 is 0, giving "%40". Because of this a user name can hold '@' or ':' without
// ending the user part of the authority.
std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (unreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// Undoes percentEncoded. A '%' must be followed by two hex digits; otherwise the whole text is
// rejected, not just that escape.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        int value = 0;
        // For "%41" (size 3, i = 0) the test 2 >= 3 fails and both digits are read; "%4" fails it
        // and is rejected.
        if (i + 2 >= text.size()) return std::nullopt;
        const auto* first = text.data() + i + 1;
        if (std::from_chars(first, first + 2, value, 16).ptr != first + 2) return std::nullopt;
        out += static_cast<char>(value);
        // Steps over the two digits here; the loop's own ++i then moves past the second one.
        i += 2;
    }
    return out;
}

// The leading-digit test rejects a sign, which from_chars would accept for signed types. The whole
// text must be consumed, and overflow is an error. So "80" gives 80, while "8a", "" and "-1" give
// none.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text) {
    Number value{};
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Always returns at least one part and keeps empty parts. "live/camera/3" gives three parts, but
// "live/camera/3/" gives four with an empty last one, so parsePath refuses a trailing slash.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// "YYYY-MM-DDTHH:MM:SS" with a month, day and time that exist on a clock.
bool validMoment(std::string_view text) {
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    // Called only after the shape check, so every two-character slice is digits and the
    // dereference holds. For "2026-12-12T08:30:00" the fields at offsets 5, 8, 11, 14 and 17 are
    // 12, 12, 8, 30 and 0.
    const auto field = [&](std::size_t at) { return *wholeNumber<int>(text.substr(at, 2)); };
    return field(5) >= 1 && field(5) <= 12 && field(8) >= 1 && field(8) <= 31 && field(11) < 24 &&
           field(14) < 60 && field(17) < 60;
}

UrlParse failure(std::string error) { return {std::nullopt, std::move(error)}; }

std::optional<std::string> parseAuthority(std::string_view authority, AmbroUrl& url) {
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        if (userInfo.find(':') != std::string_view::npos) {
            return "a password never goes in the address";
        }
        const auto user = percentDecoded(userInfo);
        if (!user) return "the user name is not well encoded";
        url.user = *user;
        authority.remove_prefix(at + 1);
    }
    // Only the last ':' separates the port, so everything before it is the host, colons included.
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return "the address needs a port";
    url.host = std::string(authority.substr(0, colon));
    if (url.host.empty()) return "the address needs a host";
    const auto port = wholeNumber<unsigned>(authority.substr(colon + 1));
    // wholeNumber already refuses signs and overflow; this adds the 1 to 65535 range a uint16_t
    // port can take.
    if (!port || *port == 0 || *port > 65535) return "the port is not a port number";
    url.port = static_cast<std::uint16_t>(*port);
    return std::nullopt;
}

// The path arrives without its leading slash, as "live/view/4". View numbers run 1 to kViews and
// camera numbers 1 to kMostCameras. A view is accepted only in live mode, so "playback/view/1"
// fails on the second part.
std::optional<std::string> parsePath(std::string_view path, AmbroUrl& url) {
    const auto parts = split(path, '/');
    if (parts.size() != 3) return "the path is /live/camera/N, /live/view/N or /playback/camera/N";
    if (parts[0] == "live") {
        url.mode = UrlMode::Live;
    } else if (parts[0] == "playback") {
        url.mode = UrlMode::Playback;
    } else {
        return "the path starts with /live or /playback";
    }
    if (parts[1] == "camera") {
        url.target = UrlTarget::Camera;
    } else if (parts[1] == "view" && url.mode == UrlMode::Live) {
        url.target = UrlTarget::View;
    } else {
        return "a camera or, live, a view";
    }
    const auto number = wholeNumber<int>(parts[2]);
    const int most = url.target == UrlTarget::View ? AmbroUrl::kViews : AmbroUrl::kMostCameras;
    if (!number || *number < 1 || *number > most) return "no such camera or view number";
    url.number = *number;
    return std::nullopt;
}

std::optional<std::string> parseQuery(std::string_view query, AmbroUrl& url) {
    // An empty query is fine in either mode; only a non-empty one is checked against the mode.
    if (query.empty()) return std::nullopt;
    if (url.mode != UrlMode::Playback) return "a live address takes no query";
    for (std::string_view item : split(query, '&')) {
        if (!item.starts_with("at=")) return "the only query is at=YYYY-MM-DDTHH:MM:SS";
        item.remove_prefix(3);
        if (!validMoment(item)) return "at= is YYYY-MM-DDTHH:MM:SS";
        // A repeated at= overwrites the earlier one, so the last one counts.
        url.at = std::string(item);
    }
    return std::nullopt;
}

bool schemeMatches(std::string_view text) {
    if (text.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return false;
    }
    return true;
}

}  // namespace

std::string AmbroUrl::server() const { return host + ":" + std::to_string(port); }

// at is checked again because the field can be set without parsing; an invalid value gives none.
// For "2026-12-12T08:30:00" the fields passed are 2026, 12, 12, 8, 30 and 0.
std::optional<platform::DateTime> AmbroUrl::moment() const {
    if (!at || !validMoment(*at)) return std::nullopt;
    const std::string_view text = *at;
    const auto field = [&](std::size_t from, std::size_t size) {
        return *wholeNumber<int>(text.substr(from, size));
    };
    return platform::DateTime::fromFields(field(0, 4), field(5, 2), field(8, 2), field(11, 2),
                                          field(14, 2), field(17, 2));
}

// Writes the same shape parseAmbroUrl reads, so parsing the result gives back an equal AmbroUrl.
std::string AmbroUrl::text() const {
    std::string out(kScheme);
    if (!user.empty()) out += percentEncoded(user) + "@";
    out += server();
    out += mode == UrlMode::Live ? "/live/" : "/playback/";
    out += target == UrlTarget::View ? "view/" : "camera/";
    out += std::to_string(number);
    if (at) out += "?at=" + *at;
    return out;
}

UrlParse parseAmbroUrl(std::string_view text) {
    if (!schemeMatches(text)) return failure("the address starts with ambro://");
    text.remove_prefix(kScheme.size());
    std::string_view query;
    // The query is cut off first, so a '?' never reaches the path and any '/' after it stays in
    // the query.
    if (const auto mark = text.find('?'); mark != std::string_view::npos) {
        query = text.substr(mark + 1);
        text = text.substr(0, mark);
    }
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return failure("the address has no path");
    AmbroUrl url;
    // Both parses in the braced list run, left to right, before the loop starts. An authority
    // error is therefore reported ahead of a path error even when both exist.
    for (const auto& error : {parseAuthority(text.substr(0, slash), url),
                              parsePath(text.substr(slash + 1), url)}) {
        if (error) return failure(*error);
    }
    // Runs after parsePath because it refuses a query on a live address, which needs url.mode
    // already set.
    if (auto error = parseQuery(query, url)) return failure(*error);
    return {std::move(url), {}};
}

}  // namespace ambro::workbench
