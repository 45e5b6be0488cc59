/*
 * Runs an evidence export inside the command itself. It checks the folder, loads or creates the
 * signing key, and builds one CameraExport per camera, all sharing one cancel flag. Worker threads
 * run the cameras while the calling thread redraws progress and watches for Ctrl-C. Afterwards it
 * either reports the failure, removing the files unless partial ones are kept, or hashes every
 * file, describes them in a manifest and writes the manifest with a minisign signature. The key is
 * obtained before any camera runs, so a missing key leaves no file behind. Hashing starts only
 * after all workers are joined.
 */
#include "tools/cli/EvidenceExport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <span>
#include <thread>

#include "export/ExportManifest.h"
#include "export/MinisignSignature.h"
#include "export/Sha256.h"
#include "export/SigningKey.h"
#include "platform/DateTime.h"
#include "platform/NewFile.h"
#include "platform/Version.h"
#include "tools/cli/CameraExport.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/ProgressLines.h"
#include "tools/cli/TextOutput.h"

namespace ambro::cli {

namespace {

namespace fs = std::filesystem;
using Exports = std::vector<std::unique_ptr<CameraExport>>;
// How often the watch loop in runCameras checks for Ctrl-C and redraws the progress lines.
constexpr auto kWatchStep = std::chrono::milliseconds(20);

std::string compactTime(std::int64_t ms) {
    // manifestTime's first 19 characters with the colons removed, so hh:mm:ss becomes hhmmss and
    // the text can be part of a file name.
    std::string text = exports::manifestTime(ms).substr(0, 19);  // YYYY-MM-DDThh:mm:ss
    text.erase(std::remove(text.begin(), text.end(), ':'), text.end());
    return text;
}

fs::path fileOf(const EvidenceRequest& request, int camera) {
    char name[32];
    // Two digits at least, e.g. camera 3 with extension ".mkv" gives "camera03_" + the compact
    // start time + ".mkv"; every camera of one export shares the same start time.
    std::snprintf(name, sizeof name, "camera%02d_", camera);
    return request.folder / (name + compactTime(request.fromMs) + request.extension);
}

// The folder is made when missing; an earlier export in it is never replaced.
bool prepareFolder(const EvidenceRequest& request, std::ostream& err) {
    std::error_code error;
    // The error_code overloads keep a failure from throwing; a folder that already exists is not
    // an error, and is_directory confirms the result.
    fs::create_directories(request.folder, error);
    if (error || !fs::is_directory(request.folder, error)) {
        err << "ambro-cli playback: cannot make the folder " << request.folder.string() << "\n";
        return false;
    }
    // Every name the export will write is checked before anything is written, so an existing
    // manifest or camera file stops the export with nothing touched.
    std::vector<fs::path> taken = {request.folder / exports::ExportManifest::kFileName};
    for (const int camera : request.cameras) taken.push_back(fileOf(request, camera));
    for (const auto& path : taken) {
        if (fs::exists(path, error)) {
            err << "ambro-cli playback: " << path.string()
                << " exists already; an export never replaces one\n";
            return false;
        }
    }
    return true;
}

std::string progressText(const CameraExport& part, const EvidenceRequest& request,
                         std::chrono::steady_clock::duration spent) {
    // covered is clamped to 0 and span to at least 1, so neither an early reached time nor an
    // empty range divides by zero or goes negative.
    const std::int64_t reached = part.reachedMs();
    const std::int64_t covered = std::max<std::int64_t>(reached - request.fromMs, 0);
    const std::int64_t span = std::max<std::int64_t>(request.toMs - request.fromMs, 1);
    const double seconds = std::chrono::duration<double>(spent).count();
    char speed[32];
    // The speed is recorded seconds per wall-clock second, e.g. 150000 ms covered in 10 s gives
    // "15.0x"; at zero elapsed time it shows 0.0x.
    std::snprintf(speed, sizeof speed, "%.1fx", seconds > 0 ? covered / 1000.0 / seconds : 0.0);
    const std::string time = exports::manifestTime(reached);
    // Characters 11 to 18 of manifestTime are the hh:mm:ss part, with "?" for a shorter text; the
    // percent is capped at 100, e.g. 150000 of a 600000 ms span gives 25%.
    return "camera " + std::to_string(part.request().camera) + ": " +
           std::to_string(part.pictures()) + " pictures, up to " +
           (time.size() >= 19 ? time.substr(11, 8) : "?") + " (" +
           std::to_string(std::min<std::int64_t>(covered * 100 / span, 100)) + "%), " + speed +
           (part.finished() ? (part.failure().empty() ? " done" : " failed") : "");
}

// Runs the cameras over `request.parallel` connections at once; a failure
// stops the others unless partial files are to be kept. Ctrl-C stops all.
void runCameras(const EvidenceRequest& request, Exports& parts, std::atomic<bool>& cancel,
                std::ostream& err) {
    // One connection at least, and never more than there are cameras.
    const auto count =
        std::clamp<std::size_t>(static_cast<std::size_t>(request.parallel), 1, parts.size());
    // Each worker takes the next index with an atomic increment, so each camera runs on exactly
    // one worker.
    std::atomic<std::size_t> next{0};
    // Counts the workers still in their loop; the watch loop below ends when it reaches zero.
    std::atomic<std::size_t> running{count};
    const auto work = [&] {
        for (std::size_t i = next++; i < parts.size() && !cancel.load(); i = next++) {
            // With keepPartial a failed camera does not cancel the others; every CameraExport also
            // holds this cancel flag.
            if (!parts[i]->run() && !request.keepPartial) cancel = true;
        }
        // Decremented only after a worker's loop ends, once no index is left or cancel was seen.
        --running;
    };
    ProgressLines lines(err, request.showProgress, parts.size());
    const auto started = std::chrono::steady_clock::now();
    const auto texts = [&] {
        std::vector<std::string> all;
        for (const auto& part : parts) {
            all.push_back(progressText(*part, request, std::chrono::steady_clock::now() - started));
        }
        return all;
    };
    {
        // The jthreads are joined when this block ends; the loop exits only when every worker has
        // left its loop, so the join waits only for the threads themselves to end.
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < count; ++i) workers.emplace_back(work);
        while (running.load() > 0) {
            // Ctrl-C sets the flag that both the workers and the running CameraExports observe.
            if (interrupted()) cancel = true;
            lines.draw(texts());
            std::this_thread::sleep_for(kWatchStep);
        }
    }  // the workers are joined here
    // A last redraw, marked final, after the join so each line shows its camera's end state.
    lines.draw(texts(), true);
}

void removeFiles(const Exports& parts) {
    for (const auto& part : parts) {
        std::error_code ignored;
        // Errors are ignored, so a camera whose file was never made is passed over.
        fs::remove(part->request().file, ignored);
    }
}

// manifest.json, then its signature: both through a temporary name.
int writeManifest(const EvidenceRequest& request, exports::ExportManifest& manifest,
                  const exports::SigningKey& key, std::ostream& out, std::ostream& err) {
    // Stored before toJson so the public key is part of the signed text.
    manifest.signingKey = key.publicKey().text();
    const std::string text = manifest.toJson();
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The trusted comment carries the signing time in Unix seconds and the manifest's file name,
    // separated by tabs.
    const std::string trusted = "timestamp:" +
                                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count()) +
                                "\tfile:" + exports::ExportManifest::kFileName + "\tprehashed";
    const std::string signature = exports::minisignSignature(key, bytes, trusted);
    const fs::path manifestFile = request.folder / exports::ExportManifest::kFileName;
    // The signature file is the manifest's path with ".minisig" appended.
    const fs::path signatureFile = manifestFile.string() + ".minisig";
    std::string error;
    // The manifest is written first and the signature second; if either fails the manifest is
    // removed again, so it is never left behind without its signature.
    if (!platform::replaceFile(manifestFile, bytes, error) ||
        !platform::replaceFile(
            signatureFile,
            std::span(reinterpret_cast<const std::uint8_t*>(signature.data()), signature.size()),
            error)) {
        std::error_code ignored;
        fs::remove(manifestFile, ignored);
        err << "ambro-cli playback: " << error << "\n";
        return kCannotWriteFile;
    }
    // Printed only after both files are in place.
    out << manifestFile.string() << ": signed by key " << key.publicKey().keyIdText() << "\n";
    return kSuccess;
}

exports::ExportManifest describe(const EvidenceRequest& request, const Exports& parts) {
    exports::ExportManifest manifest;
    manifest.serverAddress = request.server.host;
    manifest.serverPort = request.server.port;
    // Both generations serve recordings over the same playback protocol,
    // which does not say which generation answers.
    manifest.serverGeneration = "unknown";
    // Database type 1 is named "video-server"; any other value is named "dvr".
    manifest.serverDatabase = request.database == 1 ? "video-server" : "dvr";
    // Taken from the first camera, so at least one camera is required.
    manifest.serverVersion = parts.front()->serverVersion();
    manifest.user = request.server.user;
    manifest.rangeFrom = exports::manifestTime(request.fromMs);
    manifest.rangeTo = exports::manifestTime(request.toMs);
    manifest.clientVersion = std::string("ambro-cli ") + platform::kVersion;
    const auto now = platform::DateTime::localNow();
    // The file time is divided by 10000 to give the milliseconds that manifestTime takes; a
    // missing file time becomes 0.
    manifest.exportTime = exports::manifestTime(now.toFileTime().value_or(0) / 10000);
    for (const auto& part : parts) manifest.files.push_back(part->described());
    for (const auto& file : manifest.files) {
        // An empty deliveredFrom means not yet set; both bounds are compared as manifest time
        // texts, so the earliest and latest are found by string order.
        if (manifest.deliveredFrom.empty() || file.firstPicture < manifest.deliveredFrom) {
            manifest.deliveredFrom = file.firstPicture;
        }
        manifest.deliveredTo = std::max(manifest.deliveredTo, file.lastPicture);
    }
    return manifest;
}

// Sizes and hashes of the finished files; false when one cannot be read.
bool hashFiles(const Exports& parts, exports::ExportManifest& manifest, std::ostream& err) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto digest = exports::digestFile(parts[i]->request().file);
        if (!digest) {
            err << "ambro-cli playback: cannot read back " << parts[i]->request().file.string()
                << "\n";
            return false;
        }
        manifest.files[i].size = digest->size;
        manifest.files[i].sha256 = digest->sha256;
    }
    return true;
}

int reportFailure(const EvidenceRequest& request, const Exports& parts, std::ostream& err) {
    int status = kOperationFailed;
    for (const auto& part : parts) {
        // Cameras that had no failure, or that only stopped because the shared flag cancelled
        // them, are not listed; the failing cameras are listed.
        if (part->failure().empty() || part->failure() == "interrupted") continue;
        err << "camera " << part->request().camera << ": " << terminalText(part->failure())
            << "\n";
        if (part->writeFailed()) status = kCannotWriteFile;
    }
    // After Ctrl-C every file is removed, even with keepPartial.
    if (interrupted()) {
        removeFiles(parts);
        err << "the export was interrupted; nothing was written\n";
        return kInterrupted;
    }
    if (request.keepPartial) {
        err << "the export is not complete: no manifest was written; the other cameras' files "
               "were kept (--keep-partial)\n";
    } else {
        removeFiles(parts);
        err << "the export is not complete: no file was kept\n";
    }
    return status;
}

}  // namespace

int runEvidenceExport(const EvidenceRequest& request, std::ostream& out, std::ostream& err) {
    if (!prepareFolder(request, err)) return kCannotWriteFile;
    const auto keyFile = exports::SigningKey::defaultFile();
    // Filled in ahead of time because it is what gets reported when defaultFile finds no folder;
    // loadOrCreate sets its own message when it fails.
    std::string keyError = "no user data folder (neither XDG_DATA_HOME nor HOME is set)";
    const auto key = keyFile ? exports::SigningKey::loadOrCreate(*keyFile, keyError) : std::nullopt;
    if (!key) {
        err << "ambro-cli playback: the signing key: " << keyError << "\n";
        return kCannotWriteFile;
    }
    // Declared before parts because each CameraExport keeps a reference to it, so it is destroyed
    // after them.
    std::atomic<bool> cancel{false};
    Exports parts;
    for (const int camera : request.cameras) {
        CameraExportRequest part;
        part.session.host = request.server.host;
        part.session.port = request.server.port;
        part.session.user = request.server.user;
        part.session.password = request.server.password;
        part.session.databaseType = request.database;
        part.session.pacedPictures = false;
        part.camera = camera;
        part.fromMs = request.fromMs;
        part.toMs = request.toMs;
        // The same names that prepareFolder found free.
        part.file = fileOf(request, camera);
        part.codec = request.codec;
        part.watermark = request.watermark;
        parts.push_back(std::make_unique<CameraExport>(std::move(part), cancel));
    }
    runCameras(request, parts, cancel, err);
    // Complete only without Ctrl-C and when every camera finished without failure; a camera never
    // started after a cancel counts as unfinished.
    const bool complete = !interrupted() && std::all_of(parts.begin(), parts.end(), [](const auto& part) {
        return part->finished() && part->failure().empty();
    });
    if (!complete) return reportFailure(request, parts, err);
    auto manifest = describe(request, parts);
    // If any file cannot be read back, all camera files are removed and no manifest is written.
    if (!hashFiles(parts, manifest, err)) {
        removeFiles(parts);
        return kCannotWriteFile;
    }
    // The camera files are listed before the manifest is written, so they are printed even when
    // writing the manifest then fails.
    for (const auto& file : manifest.files) {
        out << (request.folder / file.name).string() << ": " << file.pictures << " pictures\n";
    }
    return writeManifest(request, manifest, *key, out, err);
}

}  // namespace ambro::cli
