#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ambro::media {

// A decoded picture: bottom-up BGR rows `stride` bytes apart, and its time
// in milliseconds (the stream's own time stamp where there is one, else when
// it arrived; only differences between pictures of one stream mean anything).
struct Picture {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::int64_t timeMs = 0;

    bool empty() const { return width == 0 || height == 0; }
    // Makes room for `bytes` (what the decoder writes) and describes the
    // picture; keeps the buffer when it is large enough.
    void reserveFor(int pictureWidth, int pictureHeight, std::size_t rowStride, std::size_t bytes);
};

// The newest decoded picture, handed from the thread that decodes to the
// window that draws it, for live and playback sessions alike. Buffers are
// swapped, never copied: publishing gives the decoding thread back an older
// buffer to decode into, taking gives the window the newest picture for its
// old one. A slow window only ever misses pictures; it never holds up the
// decoding thread.
class LatestPicture {
public:
    // Puts `picture` into the slot; `picture` receives the buffer it replaces.
    void publish(Picture& picture);
    // Swaps the newest picture into `picture` when there is one not yet taken.
    bool take(Picture& picture);
    // Forgets a picture not yet taken.
    void clear();
    // Whether anyone looks at the pictures: a window that is hidden says
    // no, and the decoding thread then skips decoding until a picture that
    // stands alone comes after it says yes again.
    void setWanted(bool wanted) { wanted_.store(wanted); }
    bool wanted() const { return wanted_.load(); }

private:
    std::mutex mutex_;
    Picture ready_;
    bool fresh_ = false;
    std::atomic<bool> wanted_{true};
};

}  // namespace ambro::media
