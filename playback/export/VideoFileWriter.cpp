/*
 * Wraps FFmpeg's muxer, encoder and scaler for one output file. open() builds every library object
 * and writes the header to a ".part" file before it returns a writer. write() converts each
 * bottom-up BGR picture, stamps it with a rising millisecond time and feeds the encoder; drain()
 * then moves the encoder's packets into the file. In Matroska a subtitle stream carries each
 * picture's time text, written one picture late so that its duration is known. finish() flushes,
 * writes the trailer, closes the file and renames it; a writer destroyed before that deletes the
 * partial file.
 */
#include "playback/export/VideoFileWriter.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/DateTime.h"

namespace ambro::exports {

namespace {

// MPEG-4 Part 2 at quantiser 2: close to the decoded pictures.
constexpr int kHighQualityQuantiser = 2;
// Encoder, video stream and time track all start with this one-millisecond base, so picture times
// reach the encoder unchanged.
constexpr AVRational kMillisecond{1, 1000};

std::string describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

bool VideoFileWriter::knowsContainer(const std::filesystem::path& file) {
    const std::string name = file.string();
    return av_guess_format(nullptr, name.c_str(), nullptr) != nullptr;
}

bool VideoFileWriter::knowsEncoder(const std::string& codec) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.c_str());
    return encoder && encoder->type == AVMEDIA_TYPE_VIDEO;
}

struct VideoFileWriter::Parts {
    std::filesystem::path file;
    std::filesystem::path partial;
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVStream* timeStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* converter = nullptr;
    bool fileOpen = false;

    // Frees in the reverse order of building. The output is closed only while open, because
    // finish() closes it itself and clears fileOpen. Freeing the format context also frees its
    // streams.
    ~Parts() {
        sws_freeContext(converter);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        if (format && fileOpen) avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

namespace {

bool isMatroska(const AVFormatContext& format) {
    return std::string(format.oformat->name).find("matroska") != std::string::npos;
}

}  // namespace

// The recording's own date, and in Matroska a text track of picture times.
// A time without a zone is read by FFmpeg as this machine's local time:
// the recorder's wall clock is taken to be in the same zone.
bool VideoFileWriter::hasTimeTrack() const { return parts_->timeStream != nullptr; }

void VideoFileWriter::describeRecording(Parts& parts, const Settings& settings) {
    if (!settings.recordedAt.empty()) {
        av_dict_set(&parts.format->metadata, "creation_time", settings.recordedAt.c_str(), 0);
        av_dict_set(&parts.format->metadata, "DATE_RECORDED", settings.recordedAt.c_str(), 0);
    }
    // There is no time track unless one was asked for and the container is Matroska. If the stream
    // cannot be made, the writer simply has none and hasTimeTrack() says so.
    if (!settings.timeTrack || !isMatroska(*parts.format)) return;
    parts.timeStream = avformat_new_stream(parts.format, nullptr);
    if (!parts.timeStream) return;
    parts.timeStream->time_base = kMillisecond;
    parts.timeStream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    parts.timeStream->codecpar->codec_id = AV_CODEC_ID_SUBRIP;
    av_dict_set(&parts.timeStream->metadata, "title", "recording time", 0);
}

std::unique_ptr<VideoFileWriter> VideoFileWriter::open(const Settings& settings,
                                                       std::string& error) {
    // The libraries' own chatter (encoder statistics) is not the command's
    // output; their errors still show.
    av_log_set_level(AV_LOG_ERROR);
    auto parts = std::make_unique<Parts>();
    parts->file = settings.file;
    // Everything is written to the name plus ".part"; finish() renames it to the real name.
    parts->partial = settings.file;
    parts->partial += ".part";
    const std::string name = settings.file.string();
    if (avformat_alloc_output_context2(&parts->format, nullptr, nullptr, name.c_str()) < 0 ||
        !parts->format) {
        error = "no container is known for the name " + name;
        return nullptr;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.codec.c_str());
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) {
        error = "the installed FFmpeg has no video encoder named " + settings.codec;
        return nullptr;
    }
    parts->encoder = avcodec_alloc_context3(codec);
    AVCodecContext& encoder = *parts->encoder;
    encoder.width = settings.width;
    encoder.height = settings.height;
    encoder.time_base = kMillisecond;
    // Uses the encoder's first listed pixel format, or YUV 4:2:0 when it lists none; the scaler
    // converts into this format.
    encoder.pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    if (settings.codec == "mpeg4") {
        // Uses a fixed quantiser instead of a bit rate. global_quality is in lambda units, so the
        // quantiser is multiplied by FF_QP2LAMBDA.
        encoder.flags |= AV_CODEC_FLAG_QSCALE;
        encoder.global_quality = FF_QP2LAMBDA * kHighQualityQuantiser;
    }
    // Containers that keep codec setup data in their header need the encoder to put it there
    // instead of into the stream.
    if (parts->format->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int result = avcodec_open2(parts->encoder, codec, nullptr); result < 0) {
        error = "the encoder " + settings.codec + " cannot encode " +
                std::to_string(settings.width) + " x " + std::to_string(settings.height) + ": " +
                describe(result);
        return nullptr;
    }
    // The stream's parameters are copied after avcodec_open2, once the encoder has produced its
    // setup data.
    parts->stream = avformat_new_stream(parts->format, nullptr);
    parts->stream->time_base = kMillisecond;
    avcodec_parameters_from_context(parts->stream->codecpar, parts->encoder);
    describeRecording(*parts, settings);

    const std::string partial = parts->partial.string();
    if (const int result = avio_open(&parts->format->pb, partial.c_str(), AVIO_FLAG_WRITE);
        result < 0) {
        error = "cannot write " + name + ": " + describe(result);
        return nullptr;
    }
    parts->fileOpen = true;
    // Writing the header parses the recording's date, which reads the local
    // time zone.
    auto zone = platform::lockTimeZone();
    // Writing the header may change a stream's time base, which is why drain() and writeTimeText()
    // rescale every packet.
    const int written = avformat_write_header(parts->format, nullptr);
    // The zone lock is released before the result is looked at, so no error path keeps it.
    zone.unlock();
    if (const int result = written; result < 0) {
        error = "cannot write " + name + ": " + describe(result);
        std::error_code ignored;
        std::filesystem::remove(parts->partial, ignored);
        return nullptr;
    }
    parts->frame = av_frame_alloc();
    parts->frame->format = encoder.pix_fmt;
    parts->frame->width = encoder.width;
    parts->frame->height = encoder.height;
    parts->packet = av_packet_alloc();
    // Converts BGR24 pictures of the encoder's size into its pixel format, without scaling.
    parts->converter =
        sws_getContext(encoder.width, encoder.height, AV_PIX_FMT_BGR24, encoder.width,
                       encoder.height, encoder.pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (av_frame_get_buffer(parts->frame, 0) < 0 || !parts->packet || !parts->converter) {
        error = "no memory for pictures of " + std::to_string(encoder.width) + " x " +
                std::to_string(encoder.height);
        std::error_code ignored;
        std::filesystem::remove(parts->partial, ignored);
        return nullptr;
    }
    return std::unique_ptr<VideoFileWriter>(new VideoFileWriter(std::move(parts)));
}

VideoFileWriter::VideoFileWriter(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

// An unfinished writer first closes everything through Parts' destructor and then deletes the
// partial file. The path is copied first because parts_ goes away.
VideoFileWriter::~VideoFileWriter() {
    if (finished_) return;
    const auto partial = parts_->partial;
    parts_.reset();
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
}

bool VideoFileWriter::write(const std::uint8_t* pixels, std::size_t stride, std::int64_t timeMs,
                            std::string& error, const std::string& timeText) {
    AVFrame& frame = *parts_->frame;
    // The encoder may still hold a reference to the frame's buffer from the last picture. This
    // call gives the frame a buffer of its own before it is overwritten.
    if (av_frame_make_writable(&frame) < 0) {
        error = "the encoder's picture cannot be written";
        return false;
    }
    // Bottom-up rows: start at the last row and step backwards.
    const std::uint8_t* top = pixels + stride * static_cast<std::size_t>(frame.height - 1);
    // Example: height 288 and stride 1056 start at byte 287 × 1056 = 303072. The negative stride
    // then walks up to row 0, so the frame comes out top-down.
    const int strides[] = {-static_cast<int>(stride)};
    sws_scale(parts_->converter, &top, strides, 0, frame.height, frame.data, frame.linesize);
    // Times must rise: after a picture at 40, another at 40 or 30 gets 41. The first picture keeps
    // its time, since lastPts_ starts at -1.
    frame.pts = std::max(timeMs, lastPts_ + 1);
    lastPts_ = frame.pts;
    // The previous picture's line is written now that this picture's time ends it; this picture's
    // line then waits for the next one.
    if (parts_->timeStream && !writeTimeText(frame.pts, error)) return false;
    pendingText_ = timeText;
    pendingPts_ = frame.pts;
    if (const int result = avcodec_send_frame(parts_->encoder, &frame); result < 0) {
        error = "the picture could not be encoded: " + describe(result);
        return false;
    }
    ++frames_;
    return drain(false, error);
}

bool VideoFileWriter::drain(bool flushing, std::string& error) {
    for (;;) {
        const int received = avcodec_receive_packet(parts_->encoder, parts_->packet);
        // EAGAIN means the encoder wants more input. EOF is the normal end only while flushing;
        // otherwise it counts as an error.
        if (received == AVERROR(EAGAIN) || (flushing && received == AVERROR_EOF)) return true;
        if (received < 0) {
            error = "the picture could not be encoded: " + describe(received);
            return false;
        }
        av_packet_rescale_ts(parts_->packet, parts_->encoder->time_base, parts_->stream->time_base);
        parts_->packet->stream_index = parts_->stream->index;
        if (const int result = av_interleaved_write_frame(parts_->format, parts_->packet);
            result < 0) {
            error = "cannot write " + parts_->file.string() + ": " + describe(result);
            return false;
        }
    }
}

// The previous picture's line, shown until `untilMs`.
bool VideoFileWriter::writeTimeText(std::int64_t untilMs, std::string& error) {
    // Nothing is pending before the first picture, or when the caller passed no text.
    if (pendingText_.empty()) return true;
    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, static_cast<int>(pendingText_.size())) < 0) {
        av_packet_free(&packet);
        error = "no memory for the time track";
        return false;
    }
    std::copy(pendingText_.begin(), pendingText_.end(), packet->data);
    packet->pts = packet->dts = pendingPts_;
    // Each line lasts at least one millisecond: a line at 1000 ended by a picture at 1040 lasts
    // 40, and one ended at 1000 lasts 1.
    packet->duration = std::max<std::int64_t>(untilMs - pendingPts_, 1);
    packet->stream_index = parts_->timeStream->index;
    av_packet_rescale_ts(packet, kMillisecond, parts_->timeStream->time_base);
    const int result = av_interleaved_write_frame(parts_->format, packet);
    av_packet_free(&packet);
    // The line is cleared even when the write failed, so the same line is never written twice.
    pendingText_.clear();
    if (result < 0) {
        error = "cannot write " + parts_->file.string() + ": " + describe(result);
        return false;
    }
    return true;
}

bool VideoFileWriter::finish(std::string& error) {
    // A null frame puts the encoder into draining, and drain(true) then writes every remaining
    // packet until EOF.
    if (avcodec_send_frame(parts_->encoder, nullptr) < 0 || !drain(true, error)) return false;
    // The last picture's line lasts one usual picture interval.
    constexpr std::int64_t kLastLineMs = 40;
    if (parts_->timeStream && !writeTimeText(pendingPts_ + kLastLineMs, error)) return false;
    if (const int result = av_write_trailer(parts_->format); result < 0) {
        error = "cannot write " + parts_->file.string() + ": " + describe(result);
        return false;
    }
    // The file is closed before the rename, and fileOpen is cleared so that Parts does not close
    // it again.
    avio_closep(&parts_->format->pb);
    parts_->fileOpen = false;
    std::error_code renamed;
    std::filesystem::rename(parts_->partial, parts_->file, renamed);
    if (renamed) {
        error = "cannot write " + parts_->file.string() + ": " + renamed.message();
        return false;
    }
    // Set only after the rename, so on any earlier failure the destructor still removes the
    // partial file.
    finished_ = true;
    return true;
}

}  // namespace ambro::exports
