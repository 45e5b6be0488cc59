#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace ambro::exports {

// Encodes pictures into a video file with FFmpeg's libraries: the container
// from the file's extension (.mkv, .mp4, .avi, ...), MPEG-4 Part 2 at high
// quality unless another encoder is named. The file is written under a
// temporary name beside it and appears under its own name only when
// finished; a writer that is not finished removes what it wrote.
class VideoFileWriter {
public:
    struct Settings {
        std::filesystem::path file;
        int width = 0;
        int height = 0;
        std::string codec = "mpeg4";
        // The wall-clock time of the first picture, "YYYY-MM-DDThh:mm:ss.mmm"
        // (the recorder's local time): the container's recording date
        // (DATE_RECORDED, creation_time). Empty: none.
        std::string recordedAt;
        // A subtitle track with each picture's wall-clock time, where the
        // container takes one (Matroska).
        bool timeTrack = false;
    };

    // Whether FFmpeg knows a container for the file's name, and an encoder
    // of this name: what a command checks before it connects.
    static bool knowsContainer(const std::filesystem::path& file);
    static bool knowsEncoder(const std::string& codec);

    // None, with `error` saying why, when the file or the encoder cannot be
    // set up.
    static std::unique_ptr<VideoFileWriter> open(const Settings& settings, std::string& error);
    ~VideoFileWriter();

    VideoFileWriter(const VideoFileWriter&) = delete;
    VideoFileWriter& operator=(const VideoFileWriter&) = delete;

    // One picture: bottom-up BGR rows `stride` bytes apart, shown at
    // `timeMs` milliseconds after the first picture (times that do not go
    // forward are moved one millisecond past the last).
    // `timeText` is the picture's line of the time track, if there is one.
    bool write(const std::uint8_t* pixels, std::size_t stride, std::int64_t timeMs,
               std::string& error, const std::string& timeText = {});
    // Flushes the encoder, closes the file and gives it its name.
    bool finish(std::string& error);

    int framesWritten() const { return frames_; }
    // The file has a time track (Matroska asked for one): only then does a
    // picture need its line.
    bool hasTimeTrack() const;

private:
    struct Parts;
    explicit VideoFileWriter(std::unique_ptr<Parts> parts);
    static void describeRecording(Parts& parts, const Settings& settings);
    bool drain(bool flushing, std::string& error);
    bool writeTimeText(std::int64_t untilMs, std::string& error);

    std::unique_ptr<Parts> parts_;
    int frames_ = 0;
    std::int64_t lastPts_ = -1;
    std::string pendingText_;  // the time-track line of the last picture
    std::int64_t pendingPts_ = 0;
    bool finished_ = false;
};

}  // namespace ambro::exports
