/*
 * Turns an ExportManifest into indented JSON text by hand, and reads back from such text only what
 * a verifier needs. ObjectWriter and the helpers below all write into one shared ostringstream. To
 * nest an object, the caller writes the parent's field name, then builds a child writer on the
 * same stream at parent.inner() and closes it before the parent writes anything else. readManifest
 * goes the other way through JsonValue, keeping each file's name, size and hash and the signing
 * key. manifestTime formats the millisecond times used in both the manifest and the gap lists.
 */
#include "export/ExportManifest.h"

#include <climits>
#include <cstdio>
#include <sstream>

#include "platform/DateTime.h"

#include "export/JsonValue.h"

namespace ambro::exports {

namespace {

// Writes "name": value lines with commas between them.
class ObjectWriter {
public:
    // The opening brace is written at construction, so whatever was written to the stream just
    // before (a field name, an array separator) becomes this object's prefix.
    ObjectWriter(std::ostringstream& out, int indent) : out_(out), indent_(indent) {
        out_ << "{";
    }
    void text(const std::string& name, const std::string& value) {
        field(name) << jsonString(value);
    }
    void number(const std::string& name, std::int64_t value) { field(name) << value; }
    std::ostringstream& field(const std::string& name) {
        // Only the first field omits the comma. For example, at indent 0 the second field comes
        // out as ",\n  \"user\": ".
        out_ << (first_ ? "\n" : ",\n") << std::string(static_cast<std::size_t>(indent_ + 2), ' ')
             << jsonString(name) << ": ";
        first_ = false;
        // The stream is returned so the caller can follow the colon with a raw value, such as "["
        // or a nested writer's output.
        return out_;
    }
    // The brace lines up with the writer's own indent, so a child at inner() closes two spaces
    // deeper than its parent's fields.
    void close() { out_ << "\n" << std::string(static_cast<std::size_t>(indent_), ' ') << "}"; }
    int inner() const { return indent_ + 2; }

private:
    std::ostringstream& out_;
    const int indent_;
    bool first_ = true;
};

// The range object sits one level inside the parent, e.g. indent 2 under the root, giving "from"
// and "to" lines at 4 spaces.
void writeRange(ObjectWriter& parent, std::ostringstream& out, const std::string& name,
                const std::string& from, const std::string& to) {
    parent.field(name);
    ObjectWriter range(out, parent.inner());
    range.text("from", from);
    range.text("to", to);
    range.close();
}

// Each gap object starts at inner()+2, and its writer is given that same indent so its closing
// brace lines up. Under a file at indent 4, gaps sit at 8 and the closing "]" at 6. An empty list
// becomes "[]".
void writeGaps(ObjectWriter& parent, std::ostringstream& out, const std::vector<ExportGap>& gaps) {
    parent.field("gaps") << "[";
    const std::string indent(static_cast<std::size_t>(parent.inner() + 2), ' ');
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        out << (i ? "," : "") << "\n" << indent;
        ObjectWriter gap(out, parent.inner() + 2);
        gap.text("start", gaps[i].start);
        gap.number("length_ms", gaps[i].lengthMs);
        gap.close();
    }
    if (!gaps.empty()) out << "\n" << std::string(static_cast<std::size_t>(parent.inner()), ' ');
    out << "]";
}

// Called with indent 4 because file objects are items of the root's "files" array, two levels
// deep.
void writeFile(std::ostringstream& out, int indent, const ExportedFile& file) {
    ObjectWriter entry(out, indent);
    entry.field("camera");
    ObjectWriter camera(out, entry.inner());
    camera.number("number", file.camera);
    camera.text("name", file.cameraName);
    camera.close();
    entry.text("name", file.name);
    entry.number("size", static_cast<std::int64_t>(file.size));
    entry.text("sha256", file.sha256);
    entry.number("pictures", file.pictures);
    entry.text("first_picture", file.firstPicture);
    entry.text("last_picture", file.lastPicture);
    writeGaps(entry, out, file.gaps);
    entry.close();
}

// Rejects names that could point outside the folder once joined to it: empty, "." and "..", any
// forward or back slash, and embedded NUL. For example, "a/b.mp4" fails.
bool safeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// Only exactly 64 lower-case hex characters pass, so an upper-case digest is refused.
bool isHexDigest(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::string manifestTime(std::int64_t msSince1601) {
    using platform::DateTime;
    // The bound is checked before multiplying so the product cannot overflow int64. Negative or
    // too-large times give an empty string.
    if (msSince1601 < 0 || msSince1601 > INT64_MAX / DateTime::kStepsPerMs) return {};
    const auto time = DateTime::fromFileTime(msSince1601 * DateTime::kStepsPerMs);
    if (!time) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", time->year, time->month,
                  time->day, time->hour, time->minute, time->second, time->millisecond);
    return text;
}

// Field order and spacing are fixed here, so the same manifest always yields the same text.
std::string ExportManifest::toJson() const {
    std::ostringstream out;
    ObjectWriter root(out, 0);
    root.text("format", kFormat);
    root.field("server");
    ObjectWriter server(out, root.inner());
    server.text("address", serverAddress);
    // The port is written as a JSON string because it is stored as text.
    server.text("port", serverPort);
    server.text("generation", serverGeneration);
    server.text("database", serverDatabase);
    server.number("version", serverVersion);
    server.close();
    root.text("user", user);
    writeRange(root, out, "range_asked", rangeFrom, rangeTo);
    writeRange(root, out, "range_delivered", deliveredFrom, deliveredTo);
    root.field("files") << "[";
    for (std::size_t i = 0; i < files.size(); ++i) {
        // "\n    " is the four-space indent that writeFile is given below.
        out << (i ? "," : "") << "\n    ";
        writeFile(out, 4, files[i]);
    }
    // An empty list stays "[]". Otherwise the bracket goes on its own line at the root's field
    // indent.
    out << (files.empty() ? "]" : "\n  ]");
    root.text("client_version", clientVersion);
    root.text("export_time", exportTime);
    root.text("signing_key", signingKey);
    root.close();
    out << "\n";
    return out.str();
}

std::optional<ManifestContents> readManifest(const std::string& text) {
    const auto document = JsonValue::parse(text);
    if (!document) return std::nullopt;
    const JsonValue* format = document->member("format");
    const JsonValue* files = document->member("files");
    // A missing or non-string "format" gives no text, which never equals kFormat, so the document
    // is refused.
    if (!format || format->text() != std::string(ExportManifest::kFormat) || !files ||
        files->kind() != JsonValue::Kind::Array) {
        return std::nullopt;
    }
    ManifestContents contents;
    if (const JsonValue* key = document->member("signing_key")) {
        // A signing_key that is not a string leaves the key empty.
        contents.signingKey = key->text().value_or("");
    }
    for (const JsonValue& file : files->items()) {
        const JsonValue* name = file.member("name");
        const JsonValue* size = file.member("size");
        const JsonValue* hash = file.member("sha256");
        // One bad entry refuses the whole manifest rather than being skipped.
        if (!name || !size || !hash) return std::nullopt;
        ManifestEntry entry;
        // A non-string name or hash becomes empty here, which safeName or isHexDigest then
        // refuses.
        entry.name = name->text().value_or("");
        entry.sha256 = hash->text().value_or("");
        // Only plain digit strings pass, so sizes such as "-1", "1.5" or "1e3" refuse the
        // manifest.
        const auto bytes = size->unsignedNumber();
        if (!bytes || !safeName(entry.name) || !isHexDigest(entry.sha256)) return std::nullopt;
        entry.size = *bytes;
        contents.files.push_back(std::move(entry));
    }
    return contents;
}

}  // namespace ambro::exports
