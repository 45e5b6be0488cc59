/*
 * Turns how exports::PictureFile::finish ended into a message and an exit status: a written file
 * prints its name and picture count on out, a failed write prints the file's error, and an
 * abandoned file says `what` was not finished, with "no picture" standing in for an empty `why`.
 */
#include "tools/cli/PictureFileReport.h"

#include "tools/cli/ExitStatus.h"
#include "tools/cli/Interrupt.h"

namespace ambro::cli {

int finishAndReport(exports::PictureFile& file, bool complete, const std::string& what,
                    const std::string& why, std::ostream& out, std::ostream& err) {
    switch (file.finish(complete)) {
        case exports::FileEnd::Written:
            out << file.file() << ": " << file.framesWritten() << " pictures\n";
            return kSuccess;
        case exports::FileEnd::WriteFailed:
            err << file.error() << "\n";
            return kCannotWriteFile;
        case exports::FileEnd::Abandoned:
            break;
    }
    err << "the " << what << " was not finished (" << (why.empty() ? "no picture" : why)
        << "); nothing was written\n";
    // An abandoned file is kInterrupted when interrupted() reports so, else kOperationFailed.
    return interrupted() ? kInterrupted : kOperationFailed;
}

}  // namespace ambro::cli
