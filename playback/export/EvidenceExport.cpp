/*
 * Exports several cameras over one time range into a folder and signs a manifest of the result.
 * runEvidenceExport checks the folder and loads the signing key before any video is written, then
 * runs one CameraExport per camera through ExportRunner. Only when every camera completed does it
 * describe the files, read each one back for its size and SHA-256, and write manifest.json with
 * its minisign signature. A failure at any step ends the export with an EvidenceResult and a
 * detail, and removes the video files unless the run was incomplete and partial files were asked
 * for.
 */
#include "playback/export/EvidenceExport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>

#include "export/ExportManifest.h"
#include "export/MinisignSignature.h"
#include "export/Sha256.h"
#include "export/SigningKey.h"
#include "platform/DateTime.h"
#include "platform/NewFile.h"
#include "platform/Version.h"
#include "playback/export/ExportRunner.h"

namespace ambro::exports {

namespace {

namespace fs = std::filesystem;

std::string compactTime(std::int64_t ms) {
    // manifestTime's first 19 characters with the colons removed, so "YYYY-MM-DDThh:mm:ss" becomes
    // "YYYY-MM-DDThhmmss", which can stand in a file name.
    std::string text = manifestTime(ms).substr(0, 19);  // YYYY-MM-DDThh:mm:ss
    text.erase(std::remove(text.begin(), text.end(), ':'), text.end());
    return text;
}

// The folder is made when missing; an earlier export in it is never replaced.
bool prepareFolder(const EvidenceRequest& request, EvidenceOutcome& outcome) {
    std::error_code error;
    fs::create_directories(request.folder, error);
    // is_directory also rejects a path that already exists as an ordinary file.
    if (error || !fs::is_directory(request.folder, error)) {
        outcome.result = EvidenceResult::FolderUnusable;
        outcome.detail = request.folder.string();
        return false;
    }
    // Every name the export would write is checked before anything is written, so a clash leaves
    // the folder as it was.
    std::vector<fs::path> taken = {request.folder / ExportManifest::kFileName};
    for (const int camera : request.cameras) taken.push_back(evidenceFileOf(request, camera));
    for (const auto& path : taken) {
        if (fs::exists(path, error)) {
            outcome.result = EvidenceResult::FileExists;
            outcome.detail = path.string();
            return false;
        }
    }
    return true;
}

std::optional<SigningKey> signingKey(const EvidenceRequest& request, EvidenceOutcome& outcome) {
    const auto keyFile = request.keyFile ? request.keyFile : SigningKey::defaultFile();
    // This message stands only when no key file path is known: no path was given and defaultFile()
    // found none.
    std::string keyError = "no user data folder (neither XDG_DATA_HOME nor HOME is set)";
    auto key = keyFile ? SigningKey::loadOrCreate(*keyFile, keyError) : std::nullopt;
    if (!key) {
        outcome.result = EvidenceResult::NoSigningKey;
        outcome.detail = keyError;
    }
    return key;
}

// manifest.json, then its signature: both through a temporary name.
bool writeManifest(const EvidenceRequest& request, ExportManifest& manifest,
                   const SigningKey& key, EvidenceOutcome& outcome) {
    // Set before toJson() so that the signed text names the public key that verifies it.
    manifest.signingKey = key.publicKey().text();
    const std::string text = manifest.toJson();
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The trusted comment passed to the signature holds the current Unix time in seconds and the
    // manifest's name.
    const std::string trusted = "timestamp:" +
                                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count()) +
                                "\tfile:" + ExportManifest::kFileName + "\tprehashed";
    const std::string signature = minisignSignature(key, bytes, trusted);
    const fs::path manifestFile = request.folder / ExportManifest::kFileName;
    const fs::path signatureFile = manifestFile.string() + ".minisig";
    std::string error;
    if (!platform::replaceFile(manifestFile, bytes, error) ||
        !platform::replaceFile(
            signatureFile,
            std::span(reinterpret_cast<const std::uint8_t*>(signature.data()), signature.size()),
            error)) {
        std::error_code ignored;
        // Removed when either write fails, so the folder never holds a manifest without its
        // signature.
        fs::remove(manifestFile, ignored);
        outcome.result = EvidenceResult::ManifestNotWritten;
        outcome.detail = error;
        return false;
    }
    outcome.result = EvidenceResult::Written;
    outcome.manifest = manifestFile;
    outcome.keyId = key.publicKey().keyIdText();
    return true;
}

ExportManifest describe(const EvidenceRequest& request, const ExportRunner& runner) {
    const auto& parts = runner.parts();
    ExportManifest manifest;
    manifest.serverAddress = request.session.host;
    manifest.serverPort = request.session.port;
    // Both generations serve recordings over the same playback protocol,
    // which does not say which generation answers.
    manifest.serverGeneration = "unknown";
    // A databaseType of 1 is named "video-server"; every other value is named "dvr".
    manifest.serverDatabase = request.session.databaseType == 1 ? "video-server" : "dvr";
    // front() needs at least one part; runEvidenceExport returns before this point when no camera
    // is asked for.
    manifest.serverVersion = parts.front()->serverVersion();
    manifest.user = request.session.user;
    manifest.rangeFrom = manifestTime(request.fromMs);
    manifest.rangeTo = manifestTime(request.toMs);
    manifest.clientVersion = request.client + " " + platform::kVersion;
    const auto now = platform::DateTime::localNow();
    // The 100 ns file-time steps divided by 10000 give milliseconds since 1601, the unit
    // manifestTime takes; a clock with no file time gives 0.
    manifest.exportTime = manifestTime(now.toFileTime().value_or(0) / 10000);
    for (const auto& part : parts) manifest.files.push_back(part->described());
    // Manifest times are compared as text, which follows time order in their fixed
    // YYYY-MM-DDThh:mm:ss form.
    for (const auto& file : manifest.files) {
        if (manifest.deliveredFrom.empty() || file.firstPicture < manifest.deliveredFrom) {
            manifest.deliveredFrom = file.firstPicture;
        }
        manifest.deliveredTo = std::max(manifest.deliveredTo, file.lastPicture);
    }
    return manifest;
}

// Sizes and hashes of the finished files; false when one cannot be read.
bool hashFiles(const ExportRunner& runner, ExportManifest& manifest, EvidenceOutcome& outcome) {
    const auto& parts = runner.parts();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // manifest.files[i] belongs to parts[i] because describe() adds the files in the order of
        // the parts.
        const auto digest = digestFile(parts[i]->request().file);
        if (!digest) {
            outcome.result = EvidenceResult::CannotReadBack;
            outcome.detail = parts[i]->request().file.string();
            return false;
        }
        manifest.files[i].size = digest->size;
        manifest.files[i].sha256 = digest->sha256;
    }
    return true;
}

std::vector<CameraExportRequest> cameraRequests(const EvidenceRequest& request) {
    std::vector<CameraExportRequest> parts;
    for (const int camera : request.cameras) {
        CameraExportRequest part;
        part.session = request.session;
        // Pictures are not held to real time, so the files are played as fast as the server
        // answers.
        part.session.pacedPictures = false;
        part.camera = camera;
        part.fromMs = request.fromMs;
        part.toMs = request.toMs;
        part.file = evidenceFileOf(request, camera);
        part.codec = request.codec;
        part.watermark = request.watermark;
        part.reconnectFor = request.reconnectFor;
        parts.push_back(std::move(part));
    }
    return parts;
}

void noteFailures(const ExportRunner& runner, EvidenceOutcome& outcome) {
    for (const auto& part : runner.parts()) {
        // An empty failure means the camera finished. "interrupted" came from the shared stop
        // rather than from the camera itself, so it is not listed.
        if (part->failure().empty() || part->failure() == "interrupted") continue;
        outcome.failures.push_back({part->request().camera, part->failure(), part->writeFailed()});
    }
}

}  // namespace

fs::path evidenceFileOf(const EvidenceRequest& request, int camera) {
    char name[32];
    // For example, camera 3 gives "camera03_", followed by the range's start from compactTime and
    // the extension.
    std::snprintf(name, sizeof name, "camera%02d_", camera);
    return request.folder / (name + compactTime(request.fromMs) + request.extension);
}

EvidenceOutcome runEvidenceExport(const EvidenceRequest& request, std::stop_token cancel,
                                  ExportObserver& observer) {
    EvidenceOutcome outcome;
    if (request.cameras.empty() || !prepareFolder(request, outcome)) return outcome;
    const auto key = signingKey(request, outcome);
    // The key is ready before any camera runs, so a missing key costs no playback.
    if (!key) return outcome;
    ExportRunner runner(cameraRequests(request), request.parallel, request.keepPartial);
    const bool complete = runner.run(cancel, observer);
    for (const auto& part : runner.parts()) outcome.reconnections += part->reconnections();
    if (!complete) {
        noteFailures(runner, outcome);
        outcome.result =
            cancel.stop_requested() ? EvidenceResult::Cancelled : EvidenceResult::Incomplete;
        // Partial files stay only when the run was not cancelled and keepPartial was asked for.
        if (cancel.stop_requested() || !request.keepPartial) runner.removeFiles();
        return outcome;
    }
    auto manifest = describe(request, runner);
    if (!hashFiles(runner, manifest, outcome)) {
        runner.removeFiles();
        return outcome;
    }
    for (const auto& file : manifest.files) {
        outcome.files.push_back({request.folder / file.name, file.pictures});
    }
    (void)writeManifest(request, manifest, *key, outcome);
    return outcome;
}

}  // namespace ambro::exports
