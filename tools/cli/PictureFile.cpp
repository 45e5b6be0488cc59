/*
 * Writes pictures into one video file that the first picture opens: add() creates a
 * VideoFileWriter sized to that picture and records its size and time, and then writes each later
 * picture of the same size with its time made relative to the first. An error is kept in error_,
 * and once it is set add() refuses every further picture. finish() either completes the writer and
 * prints the picture count, or drops the writer and says why nothing was kept, returning the exit
 * status.
 */
#include "tools/cli/PictureFile.h"

#include "export/ExportManifest.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/Interrupt.h"

namespace ambro::cli {

bool PictureFile::add(const std::uint8_t* pixels, std::size_t stride, int width, int height,
                      std::int64_t timeMs) {
    if (failed()) return false;
    if (!writer_) {
        VideoFileWriter::Settings settings;
        settings.file = file_;
        settings.width = width;
        settings.height = height;
        settings.codec = codec_;
        if (recordingTimes_) {
            settings.recordedAt = exports::manifestTime(timeMs);
            settings.timeTrack = true;
        }
        writer_ = VideoFileWriter::open(settings, error_);
        if (!writer_) return false;
        width_ = width;
        height_ = height;
        firstTimeMs_ = timeMs;
    }
    // The opening picture always passes this check; a later picture of another size returns false
    // without touching error_, so failed() stays false and the file goes on.
    if (width != width_ || height != height_) return false;
    return writer_->write(pixels, stride, timeMs - *firstTimeMs_, error_,
                          recordingTimes_ ? exports::manifestTime(timeMs) : std::string());
}

int PictureFile::finish(bool complete, const std::string& what, const std::string& why,
                        std::ostream& out, std::ostream& err) {
    if (!failed() && complete && writer_) {
        const int frames = writer_->framesWritten();
        if (writer_->finish(error_)) {
            out << file_ << ": " << frames << " pictures\n";
            return kSuccess;
        }
    }
    // Reached when the file was not complete, was never opened, or its writer's finish() returned
    // false.
    writer_.reset();
    if (failed()) {
        err << error_ << "\n";
        return kCannotWriteFile;
    }
    err << "the " << what << " was not finished (" << (why.empty() ? "no picture" : why)
        << "); nothing was written\n";
    return interrupted() ? kInterrupted : kOperationFailed;
}

}  // namespace ambro::cli
