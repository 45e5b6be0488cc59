/*
 * Runs a multi-camera evidence export through exports::runEvidenceExport and turns its outcome
 * into messages and an exit status. TerminalProgress is handed to the export as its observer. On
 * each progress callback it checks for Ctrl-C, requests a stop on the stop_source whose token the
 * export holds, then redraws one line per camera. report maps each EvidenceResult to an exit code.
 * Incomplete and cancelled exports go through reportIncomplete, which first lists every camera's
 * failure.
 */
#include "tools/cli/EvidenceCommand.h"

#include <cstdio>
#include <ostream>
#include <stop_token>

#include "export/ExportManifest.h"
#include "playback/export/EvidenceExport.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/ProgressLines.h"
#include "tools/cli/TextOutput.h"

namespace ambro::cli {

namespace {

using exports::EvidenceOutcome;
using exports::EvidenceResult;

// A finished part gets " failed" or " done" after its summary, and an unfinished one gets nothing,
// e.g. "camera 3: <summary> done".
std::string progressText(const exports::ExportProgress& part) {
    return "camera " + std::to_string(part.camera) + ": " + part.summary() +
           (part.finished ? (part.failed ? " failed" : " done") : "");
}

// The progress lines on a terminal; Ctrl-C asks the export to stop.
class TerminalProgress : public exports::ExportObserver {
public:
    TerminalProgress(std::ostream& err, bool shown, std::size_t cameras, std::stop_source& stop)
        : lines_(err, shown, cameras), stop_(stop) {}

    void exportProgress(const std::vector<exports::ExportProgress>& cameras, bool last) override {
        // Ctrl-C is noticed here only when the export reports progress; the stop is requested
        // before drawing, so the export sees it at its next check of the token.
        if (interrupted()) stop_.request_stop();
        std::vector<std::string> texts;
        for (const auto& camera : cameras) texts.push_back(progressText(camera));
        lines_.draw(texts, last);
    }

private:
    ProgressLines lines_;
    // The stop_source belongs to runEvidenceExport, where it is declared before this observer and
    // so outlives it.
    std::stop_source& stop_;
};

// The status starts as kOperationFailed and becomes kCannotWriteFile if any listed failure was a
// write failure; failures are printed even for a cancelled export, whose kInterrupted then takes
// precedence.
int reportIncomplete(const EvidenceRequest& request, const EvidenceOutcome& outcome,
                     std::ostream& err) {
    int status = kOperationFailed;
    for (const auto& failure : outcome.failures) {
        err << "camera " << failure.camera << ": " << terminalText(failure.why) << "\n";
        if (failure.writeFailed) status = kCannotWriteFile;
    }
    if (outcome.result == EvidenceResult::Cancelled) {
        err << "the export was interrupted; nothing was written\n";
        return kInterrupted;
    }
    // Only the message depends on keepPartial here; whether files stay is left to the export
    // itself.
    if (request.evidence.keepPartial) {
        err << "the export is not complete: no manifest was written; the other cameras' files "
               "were kept (--keep-partial)\n";
    } else {
        err << "the export is not complete: no file was kept\n";
    }
    return status;
}

// Results that wrote nothing return at once; ManifestNotWritten still lists the camera files
// before failing with kCannotWriteFile, and only Written prints the manifest line.
int report(const EvidenceRequest& request, const EvidenceOutcome& outcome, std::ostream& out,
           std::ostream& err) {
    const char* const prefix = "ambro-cli playback: ";
    switch (outcome.result) {
        case EvidenceResult::FolderUnusable:
            err << prefix << "cannot make the folder " << outcome.detail << "\n";
            return kCannotWriteFile;
        case EvidenceResult::FileExists:
            err << prefix << outcome.detail << " exists already; an export never replaces one\n";
            return kCannotWriteFile;
        case EvidenceResult::NoSigningKey:
            err << prefix << "the signing key: " << outcome.detail << "\n";
            return kCannotWriteFile;
        case EvidenceResult::Incomplete:
        case EvidenceResult::Cancelled:
            return reportIncomplete(request, outcome, err);
        case EvidenceResult::CannotReadBack:
            err << prefix << "cannot read back " << outcome.detail << "\n";
            return kCannotWriteFile;
        case EvidenceResult::ManifestNotWritten:
        case EvidenceResult::Written:
            break;
    }
    for (const auto& file : outcome.files) {
        out << file.path.string() << ": " << file.pictures << " pictures\n";
    }
    if (outcome.result == EvidenceResult::ManifestNotWritten) {
        err << prefix << outcome.detail << "\n";
        return kCannotWriteFile;
    }
    out << outcome.manifest.string() << ": signed by key " << outcome.keyId << "\n";
    // The reconnection count is printed only when the request set reconnectFor.
    if (request.evidence.reconnectFor) out << "reconnections: " << outcome.reconnections << "\n";
    return kSuccess;
}

}  // namespace

int runEvidenceExport(const EvidenceRequest& request, std::ostream& out, std::ostream& err) {
    // Declared before the observer that keeps a reference to it, and its token is what lets Ctrl-C
    // end the export.
    std::stop_source stop;
    TerminalProgress progress(err, request.showProgress, request.evidence.cameras.size(), stop);
    const auto outcome = exports::runEvidenceExport(request.evidence, stop.get_token(), progress);
    return report(request, outcome, out, err);
}

}  // namespace ambro::cli
