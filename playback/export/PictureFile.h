#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "playback/export/VideoFileWriter.h"

namespace ambro::exports {

// How a picture file ended.
enum class [[nodiscard]] FileEnd {
    Written,      // complete, under its own name
    Abandoned,    // not complete, or no picture: nothing left behind
    WriteFailed,  // the file could not be written (error() says why); nothing left behind
};

// The video file of a recording or an export: the first picture opens it
// with that picture's size, and pictures of another size (the server changed
// it) are left out. Times are taken from the first picture. Not locked: its
// owner serialises the calls.
class PictureFile {
public:
    PictureFile(std::string file, std::string codec)
        : file_(std::move(file)), codec_(std::move(codec)) {}

    // Times are then milliseconds since 1601 on the recorder's wall clock:
    // the file carries the first picture's as its recording date and, in
    // Matroska, every picture's on a time track.
    void keepRecordingTimes() { recordingTimes_ = true; }
    // The time of the picture that opened the file, once one has.
    std::optional<std::int64_t> firstTimeMs() const { return firstTimeMs_; }
    // Writes the picture at `timeMs` (any origin; the file starts at its
    // first picture). False when it was not written: another size, or an
    // error, which failed() then reports.
    bool add(const std::uint8_t* pixels, std::size_t stride, int width, int height,
             std::int64_t timeMs);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& file() const { return file_; }
    int framesWritten() const { return writer_ ? writer_->framesWritten() : 0; }
    // Once no more pictures come: the file finished when `complete` and
    // it has a picture; otherwise nothing is left behind.
    FileEnd finish(bool complete);

private:
    std::string file_;
    std::string codec_;
    std::unique_ptr<VideoFileWriter> writer_;
    int width_ = 0;
    int height_ = 0;
    std::optional<std::int64_t> firstTimeMs_;
    std::string error_;
    bool recordingTimes_ = false;
};

}  // namespace ambro::exports
