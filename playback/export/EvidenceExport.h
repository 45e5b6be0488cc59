#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "playback/PlaybackSession.h"
#include "playback/export/ExportProgress.h"

namespace ambro::exports {

// An export of several cameras over one time range into a folder, with a
// signed manifest.
struct EvidenceRequest {
    playback::PlaybackSettings session;  // the server, the user, the database
    std::vector<int> cameras;      // 1..32, in the order given
    std::int64_t fromMs = 0;       // [from, to), ms since 1601, the recorder's clock
    std::int64_t toMs = 0;
    std::filesystem::path folder;
    std::string extension = ".mkv";
    std::string codec = "mpeg4";
    int parallel = 1;              // connections at once
    std::string watermark;
    bool keepPartial = false;
    std::string client = "ambro-cli";  // the program the manifest names
    // The user's signing key; none: the one in the user's data folder.
    std::optional<std::filesystem::path> keyFile;
    // Each camera's connection is made again after a drop, for this long an
    // outage; none: a drop ends that camera's export.
    std::optional<std::chrono::seconds> reconnectFor;
};

enum class EvidenceResult {
    Written,             // every file, the manifest and its signature
    FolderUnusable,      // `detail` is the folder
    FileExists,          // `detail` is the file; an export never replaces one
    NoSigningKey,        // `detail` says why
    Incomplete,          // a camera failed (see `failures`); nothing kept unless partial files were
    Cancelled,           // a stop was asked; nothing kept
    CannotReadBack,      // `detail` is the file that could not be hashed; nothing kept
    ManifestNotWritten,  // `detail` says why; the video files stay
};

struct EvidenceOutcome {
    struct Failure {
        int camera = 0;
        std::string why;
        bool writeFailed = false;
    };
    struct File {
        std::filesystem::path path;
        int pictures = 0;
    };
    EvidenceResult result = EvidenceResult::Incomplete;
    std::string detail;
    std::vector<Failure> failures;  // the cameras that failed of themselves
    std::vector<File> files;        // once the files are complete
    std::filesystem::path manifest;
    std::string keyId;
    int reconnections = 0;  // connections made again, all cameras together
};

// The file of one camera in the request's folder.
std::filesystem::path evidenceFileOf(const EvidenceRequest& request, int camera);

// Writes one video file per camera, then manifest.json and its minisign
// signature (the user's key, made on first use). Runs on the calling thread
// (the cameras on threads of their own, joined before it returns).
EvidenceOutcome runEvidenceExport(const EvidenceRequest& request, std::stop_token cancel,
                                  ExportObserver& observer);

}  // namespace ambro::exports
