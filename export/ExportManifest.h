#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambro::exports {

// A stretch of the range with no picture: from `start` (the time one
// picture interval after the last picture before it, or the start of the
// range) for `lengthMs`.
struct ExportGap {
    std::string start;  // "YYYY-MM-DDThh:mm:ss.mmm", the recorder's wall clock
    std::int64_t lengthMs = 0;
};

// One exported video file.
struct ExportedFile {
    int camera = 0;            // 1..32
    std::string cameraName;
    std::string name;          // the file's name inside the export folder
    std::uint64_t size = 0;
    std::string sha256;        // lower-case hexadecimal
    int pictures = 0;
    std::string firstPicture;  // times as in ExportGap
    std::string lastPicture;
    std::vector<ExportGap> gaps;
};

// What an export folder holds and where it came from: written as
// manifest.json beside the video files, last, once every file is complete.
struct ExportManifest {
    static constexpr const char* kFileName = "manifest.json";
    static constexpr const char* kFormat = "ambro-export-manifest/1";

    std::string serverAddress;
    std::string serverPort;
    std::string serverGeneration;  // the recording database does not tell: "unknown"
    std::string serverDatabase;    // "dvr" or "video-server", as asked for
    int serverVersion = 0;         // the version word of the work-path reply
    std::string user;
    std::string rangeFrom;         // as asked, "YYYY-MM-DDThh:mm:ss"
    std::string rangeTo;
    std::string deliveredFrom;     // the first and last picture over all files
    std::string deliveredTo;
    std::string clientVersion;
    std::string exportTime;        // the client's local time at the end of the export
    std::string signingKey;        // the public key, minisign text, that signed it
    std::vector<ExportedFile> files;

    // The manifest as JSON text, two-space indented, ending in a new line.
    std::string toJson() const;
};

// "YYYY-MM-DDThh:mm:ss.mmm" of milliseconds since 1601 (the recorder's wall
// clock); empty when out of range.
std::string manifestTime(std::int64_t msSince1601);

// What a verifier needs of a manifest: each file's name, size and hash.
struct ManifestEntry {
    std::string name;
    std::uint64_t size = 0;
    std::string sha256;
};

struct ManifestContents {
    std::vector<ManifestEntry> files;
    std::string signingKey;  // empty when the manifest names none
};

// What a verifier reads of a manifest's text; none when the text is not a
// manifest (not JSON, another format, an entry without name, size or hash,
// or a name that leaves the folder).
std::optional<ManifestContents> readManifest(const std::string& text);

}  // namespace ambro::exports
