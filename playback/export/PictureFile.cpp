/*
 * Opens a VideoFileWriter lazily on the first picture and remembers that picture's size and time.
 * Later pictures are checked against that size and written at times relative to the first.
 * finish() either lets the writer complete the file or drops the writer, which removes its output.
 */
#include "playback/export/PictureFile.h"

#include "export/ExportManifest.h"

namespace ambro::exports {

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
            settings.recordedAt = manifestTime(timeMs);
            settings.timeTrack = true;
        }
        writer_ = VideoFileWriter::open(settings, error_);
        if (!writer_) return false;
        width_ = width;
        height_ = height;
        firstTimeMs_ = timeMs;
    }
    if (width != width_ || height != height_) return false;
    // Example: a first picture at 5000 and the next at 5040 go into the file at 0 and 40.
    return writer_->write(pixels, stride, timeMs - *firstTimeMs_, error_,
                          writer_->hasTimeTrack() ? manifestTime(timeMs) : std::string());
}

FileEnd PictureFile::finish(bool complete) {
    if (!failed() && complete && writer_ && writer_->finish(error_)) return FileEnd::Written;
    writer_.reset();  // removes what was written
    return failed() ? FileEnd::WriteFailed : FileEnd::Abandoned;
}

}  // namespace ambro::exports
