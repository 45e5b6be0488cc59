// The current-generation live server against the client's own connection,
// session and headless tool.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <condition_variable>

#include "live/current/CurrentGenerationSession.h"
#include "net/LiveConnection.h"
#include "net/ServerBlocks.h"
#include "net/StreamIo.h"
#include "platform/ByteOrder.h"
#include "ptz/PtzProtocol.h"
#include "tests/sim/SimHarness.h"
#include "tests/support/DecoderHarness.h"

namespace ambro::test {
namespace {

using namespace std::chrono_literals;
using platform::loadLe32;

// Tests the current-generation live server through the client's own connection, session and
// headless tool. The first tests read the video socket directly with VideoReader, which takes the
// status record and then one framed picture at a time. They check the handshake, the status
// record, the decoded pictures of each camera kind, the size code, two clients at once, lost
// cameras and dome descriptions. The later tests go through CurrentGenerationSession with
// PictureWaiter as its listener, and check that presets, panning and output pulses reach the
// simulated installation.
constexpr std::size_t kStatusRecord = 1200;
constexpr std::size_t kVideoHead = 36;

// Bounds each blocking receive on the video socket to 10 s, so a server that stops sending fails
// the test instead of hanging it.
void setReceiveTimeout(net::SocketField& socket) {
    timeval timeout{10, 0};
    ::setsockopt(socket.load(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// One framed picture from the video socket; the fields are taken from fixed bytes of its head, and
// payload is empty when the head's total equals the head size.
struct VideoFrame {
    int camera = 0;  // 1-based, from the head
    int sizeCode = 0;
    int kind = 0;
    Bytes payload;
};

// Reads the video connection of a session that has no reader threads.
class VideoReader {
public:
    // The server sends a status record of kStatusRecord bytes before any picture, so it is read
    // here first; otherwise next() would parse it as a picture head. received_ is false when fewer
    // bytes came before the timeout or close.
    explicit VideoReader(net::LiveConnection& connection) : socket_(connection.videoSocket()) {
        setReceiveTimeout(socket_);
        statusRecord_.resize(kStatusRecord);
        received_ = net::receiveExactly(socket_, statusRecord_.data(), kStatusRecord) ==
                    net::IoResult::Done;
    }
    bool statusReceived() const { return received_; }
    const Bytes& statusRecord() const { return statusRecord_; }

    // Reads one head, checks it, then reads exactly the payload; any short read, wrong magic or
    // bad length ends the stream with nullopt.
    std::optional<VideoFrame> next() {
        std::uint8_t head[kVideoHead];
        if (net::receiveExactly(socket_, head, kVideoHead) != net::IoResult::Done) {
            return std::nullopt;
        }
        // Bytes 4 to 7 hold the frame's whole length, head included, so the payload is total minus
        // kVideoHead; for example a total of 1036 gives a 1000-byte payload.
        const std::uint32_t total = loadLe32(head + 4);
        // The magic is compared as the little-endian load of the same four characters, so byte
        // order is the same on both sides. Totals below the head size or above the upper bound are
        // refused before anything is allocated.
        if (loadLe32(head) != loadLe32(reinterpret_cast<const std::uint8_t*>("eSoR")) ||
            total < kVideoHead || total > 716800) {
            return std::nullopt;
        }
        // Aggregate order is camera, sizeCode, kind, so byte 33 is the camera, byte 32 the size
        // code and byte 34 the kind.
        VideoFrame frame{head[33], head[32], head[34], Bytes(total - kVideoHead)};
        const int length = static_cast<int>(frame.payload.size());
        // A zero-length payload, as a lost camera sends, needs no second read.
        if (length &&
            net::receiveExactly(socket_, frame.payload.data(), length) != net::IoResult::Done) {
            return std::nullopt;
        }
        return frame;
    }
    // The first key picture of `camera` and the pictures after it.
    std::vector<VideoFrame> picturesOf(int camera, int count) {
        std::vector<VideoFrame> frames;
        // At most 400 frames are read, so a camera that never sends a key picture cannot loop
        // forever. Frames of other cameras are dropped, and so are non-key frames (kind not 0)
        // until the first key picture is kept. The result may hold fewer than count frames if the
        // stream ends.
        for (int read = 0; read < 400 && static_cast<int>(frames.size()) < count; ++read) {
            auto frame = next();
            if (!frame) break;
            if (frame->camera != camera || (frames.empty() && frame->kind != 0)) continue;
            frames.push_back(std::move(*frame));
        }
        return frames;
    }

private:
    net::SocketField& socket_;
    Bytes statusRecord_;
    bool received_ = false;
};

// sim is declared before connection, so the simulator is running and its port is known when the
// connection is built. TearDown interrupts the connection before it closes the sockets.
class CurrentGeneration : public testing::Test {
protected:
    SimHarness sim;
    net::LiveConnection connection{{"127.0.0.1", std::to_string(sim.currentPort())}, "admin", "1234"};

    void TearDown() override {
        connection.interrupt();
        connection.closeSockets();
    }
};

TEST_F(CurrentGeneration, HandshakeGivesTheCamerasAndIoNames) {
    ASSERT_EQ(connection.connectSession(), net::ConnectOutcome::Accepted);
    const auto& cameras = connection.cameraList().cameras;
    const auto& catalogue = sim.installation().cameras();
    ASSERT_EQ(static_cast<int>(cameras.size()), catalogue.count());
    for (int i = 0; i < catalogue.count(); ++i) {
        // Camera numbers in the list are 1-based, while the catalogue is indexed from 0.
        EXPECT_EQ(cameras[static_cast<std::size_t>(i)].number, i + 1);
        EXPECT_EQ(cameras[static_cast<std::size_t>(i)].name, catalogue.camera(i).name);
    }
    EXPECT_EQ(connection.ioNames().inputNames, sim.installation().io().flatInputNames());
    EXPECT_EQ(connection.ioNames().outputNames, sim.installation().io().flatOutputNames());
}

TEST_F(CurrentGeneration, StatusRecordCarriesEveryCameraStatus) {
    ASSERT_EQ(connection.connectSession(), net::ConnectOutcome::Accepted);
    VideoReader video(connection);
    ASSERT_TRUE(video.statusReceived());
    // The 16-bit little-endian field at offset 12 must be zero, and from offset 18 there is one
    // status byte per camera, camera i at 18 + i.
    EXPECT_EQ(platform::loadLe16(video.statusRecord().data() + 12), 0);
    const auto& catalogue = sim.installation().cameras();
    for (int i = 0; i < catalogue.count(); ++i) {
        EXPECT_EQ(video.statusRecord()[18 + static_cast<std::size_t>(i)],
                  static_cast<std::uint8_t>(catalogue.camera(i).status));
    }
}

// One expected row per camera: the size code in its frame heads, the picture size to decode at,
// and the container features the decoder must report (vertical flip, extended header mode, privacy
// masks).
struct CameraCase {
    int camera;  // 1-based
    int sizeCode;
    int width;
    int height;
    bool flip;
    bool extended;
    bool masks;
};

// Test names in ctest show the printed parameter.
void PrintTo(const CameraCase& c, std::ostream* out) {
    *out << "camera " << c.camera;
}

// Each camera in the instantiation gets its own test on the shared fixture.
class CameraPictures : public CurrentGeneration, public testing::WithParamInterface<CameraCase> {};

TEST_P(CameraPictures, DecodeUprightWithTheirContainerFeatures) {
    const CameraCase& c = GetParam();
    ASSERT_EQ(connection.connectSession(), net::ConnectOutcome::Accepted);
    VideoReader video(connection);
    // Channel mask bit n selects camera n + 1; camera 4 gives 1u << 3, which is 0x8.
    ASSERT_TRUE(connection.requestVideoChannels(1u << (c.camera - 1)));
    // The six frames begin with a key picture, so the decoder starts from a picture it can decode.
    const auto frames = video.picturesOf(c.camera, 6);
    ASSERT_EQ(frames.size(), 6u);
    DecoderHarness decoder(c.width, c.height);
    bool produced = false;
    for (const auto& frame : frames) {
        EXPECT_EQ(frame.sizeCode, c.sizeCode);
        ASSERT_EQ(decoder.decode(frame.payload), 0);
        // Not every frame has to yield a picture, but at least one of the six must.
        produced = produced || decoder.decoder().pictureProduced();
    }
    ASSERT_TRUE(produced);
    EXPECT_TRUE(decoder.guardIntact());
    EXPECT_EQ(decoder.decoder().verticalFlip(), c.flip);
    EXPECT_EQ(decoder.decoder().extendedHeaderMode(), c.extended);
    const DecodedPicture picture{c.width, c.height, decoder.picture()};
    // On failure the blueness near the top and near the bottom is printed to show which way up the
    // picture is.
    EXPECT_TRUE(upright(picture)) << picture.blueness(c.height / 8, c.height / 8) << " "
                                  << picture.blueness(c.height - c.height / 4, c.height / 8);
    // The synthesiser's masks for this camera inside the whole picture; only camera 4 expects any.
    const auto masks = sim.installation().synthesiser().masksIn(c.camera - 1, {0, 0, c.width, c.height});
    EXPECT_EQ(masks.empty(), !c.masks);
    for (const auto& mask : masks) {
        EXPECT_TRUE(picture.blackInside(mask)) << mask.x << "," << mask.y;
        // A strip 4 pixels wide that ends 2 pixels left of the mask must hold no black, so the
        // black really stops at the mask's edge; for a mask at x = 100 the strip covers x 94 to
        // 97.
        const sim::PixelRect beside{mask.x - 6, mask.y, 4, mask.height};
        EXPECT_EQ(picture.blackPixels(beside), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CameraPictures,
                         testing::Values(CameraCase{1, 24, 352, 288, false, false, false},
                                         CameraCase{2, 24, 352, 288, false, false, false},
                                         CameraCase{3, 24, 352, 288, false, false, false},
                                         CameraCase{4, 4, 320, 240, false, true, true},
                                         CameraCase{5, 24, 352, 288, false, false, false},
                                         CameraCase{6, 24, 352, 288, false, false, false},
                                         CameraCase{7, 23, 352, 240, true, false, false}),
                         [](const testing::TestParamInfo<CameraCase>& info) {
                             return "Camera" + std::to_string(info.param.camera);
                         });

// Uses its own simulator so liveSizeCode can be set; with 21 the plain cameras must send size code
// 21 pictures decodable at 176x144. It cleans up by hand because it has no fixture.
TEST(CurrentGenerationSize, ChosenSizeCodeForThePlainCameras) {
    SimHarness sim([](sim::SimOptions& options) { options.liveSizeCode = 21; });
    net::LiveConnection connection({"127.0.0.1", std::to_string(sim.currentPort())}, "admin", "1234");
    ASSERT_EQ(connection.connectSession(), net::ConnectOutcome::Accepted);
    VideoReader video(connection);
    // Bit 2 selects camera 3.
    ASSERT_TRUE(connection.requestVideoChannels(1u << 2));
    const auto frames = video.picturesOf(3, 3);
    ASSERT_EQ(frames.size(), 3u);
    DecoderHarness decoder(176, 144);
    for (const auto& frame : frames) {
        EXPECT_EQ(frame.sizeCode, 21);
        EXPECT_EQ(decoder.decode(frame.payload), 0);
    }
    EXPECT_TRUE(upright({176, 144, decoder.picture()}));
    connection.interrupt();
    connection.closeSockets();
}

// Each client picks a different camera (bit 2 for camera 3, bit 4 for camera 5), and each reader
// must get three of its own pictures. The second connection is closed here, the first by TearDown.
TEST_F(CurrentGeneration, TwoClientsWatchTwoCamerasAtOnce) {
    ASSERT_EQ(connection.connectSession(), net::ConnectOutcome::Accepted);
    net::LiveConnection second({"127.0.0.1", std::to_string(sim.currentPort())}, "admin", "1234");
    ASSERT_EQ(second.connectSession(), net::ConnectOutcome::Accepted);
    VideoReader firstVideo(connection);
    VideoReader secondVideo(second);
    ASSERT_TRUE(connection.requestVideoChannels(1u << 2));
    ASSERT_TRUE(second.requestVideoChannels(1u << 4));
    EXPECT_EQ(firstVideo.picturesOf(3, 3).size(), 3u);
    EXPECT_EQ(secondVideo.picturesOf(5, 3).size(), 3u);
    second.interrupt();
    second.closeSockets();
}

// Bit 7 selects camera 8, which the test expects to send frames whose head total equals the head
// size, so the payload is empty.
TEST_F(CurrentGeneration, LostCameraSendsEmptyPictures) {
    ASSERT_EQ(connection.connectSession(), net::ConnectOutcome::Accepted);
    VideoReader video(connection);
    ASSERT_TRUE(connection.requestVideoChannels(1u << 7));
    const auto frames = video.picturesOf(8, 2);
    ASSERT_EQ(frames.size(), 2u);
    for (const auto& frame : frames) EXPECT_TRUE(frame.payload.empty());
}

TEST_F(CurrentGeneration, DomeDescriptionsNameShippedDescriptionFiles) {
    ASSERT_EQ(connection.connectSession(), net::ConnectOutcome::Accepted);
    const auto& catalogue = sim.installation().cameras();
    for (int i = 0; i < catalogue.count(); ++i) {
        // Descriptions are requested by 0-based camera index, and present must match whether the
        // catalogue camera has a dome.
        const auto reply = connection.requestPtzDescription(static_cast<std::uint32_t>(i));
        ASSERT_TRUE(reply);
        const net::PtzDescription& description = *reply;
        EXPECT_EQ(description.present, catalogue.camera(i).hasDome()) << i;
        if (!description.present) continue;
        // The reported address is passed on plus one, and the protocol file named by the server
        // must load from the PTZ setup folder and support presets, pan and zoom.
        const ptz::PtzProtocol protocol(AMBRO_PTZ_SETUP_DIR, description.protocolName,
                                        static_cast<int>(description.address) + 1,
                                        static_cast<int>(description.speedLevel));
        EXPECT_FALSE(protocol.failed()) << description.protocolName;
        EXPECT_TRUE(protocol.hasPreset() && protocol.hasPan() && protocol.hasZoom());
    }
}

// The client's current-generation session: pictures through its own video
// reader and decoder.
class PictureWaiter : public live::CurrentGenerationSession::Listener {
public:
    // Copies only width * 3 bytes of each row and drops any stride padding; width 352 keeps 1056
    // bytes a row whatever the stride. The lock guards latest_ and count_, which pictureAfter
    // reads.
    void pictureDecoded(const live::PictureView& picture) override {
        std::lock_guard lock(mutex_);
        latest_ = {picture.width, picture.height, {}};
        const std::size_t row = static_cast<std::size_t>(picture.width) * 3;
        for (int y = 0; y < picture.height; ++y) {
            const std::uint8_t* start = picture.pixels + y * picture.stride;
            latest_.bgr.insert(latest_.bgr.end(), start, start + row);
        }
        ++count_;
        arrived_.notify_all();
    }
    // A picture that arrived at least `settle` after the call.
    std::optional<DecodedPicture> pictureAfter(std::chrono::milliseconds settle) {
        // The count is taken after the sleep, so the wait needs a picture decoded after the settle
        // time. Without one in 10 s the result is nullopt.
        std::this_thread::sleep_for(settle);
        std::unique_lock lock(mutex_);
        const int seen = count_;
        if (!arrived_.wait_for(lock, 10s, [&] { return count_ > seen; })) return std::nullopt;
        return latest_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    DecodedPicture latest_;
    int count_ = 0;
};

// Members are built in declaration order and destroyed in reverse, so the session, which holds the
// connection, listener and latest picture, goes first. TearDown closes the session before it
// interrupts and closes the connection.
class ClientSession : public testing::Test {
protected:
    void TearDown() override {
        session.close();
        connection.interrupt();
        connection.closeSockets();
    }
    SimHarness sim;
    PictureWaiter pictures;
    net::LiveConnection connection{{"127.0.0.1", std::to_string(sim.currentPort())}, "admin", "1234"};
    media::LatestPicture latest;
    live::CurrentGenerationSession session{connection, pictures, AMBRO_PTZ_SETUP_DIR, latest};
};

class DomePresets : public ClientSession, public testing::WithParamInterface<int> {};

TEST_P(DomePresets, MoveTheCameraPicture) {
    ASSERT_EQ(session.connect(), net::ConnectOutcome::Accepted);
    const int camera = GetParam();
    // selectCamera takes a 0-based index.
    ASSERT_EQ(session.selectCamera(camera - 1), live::SelectResult::Selected);
    const auto before = pictures.pictureAfter(500ms);
    ASSERT_TRUE(before);
    ASSERT_EQ(session.goPreset(3), live::PtzResult::Sent);
    const auto after = pictures.pictureAfter(300ms);
    ASSERT_TRUE(after);
    // The picture after the preset must differ from the one before by a mean of more than 20, so
    // the dome's move shows in the picture itself.
    EXPECT_GT(meanDifference(*before, *after), 20.0);
    // The simulated dome must then sit exactly at preset 3's x and zoom.
    const auto at = sim.installation().dome(camera - 1)->positionAt(std::chrono::steady_clock::now());
    const auto preset = sim::DomeModel::presetPosition(3);
    EXPECT_DOUBLE_EQ(at.x, preset.x);
    EXPECT_DOUBLE_EQ(at.zoom, preset.zoom);
}

// Cameras 1 to 3 are the domes; the suite name lists their protocols in that order.
INSTANTIATE_TEST_SUITE_P(PelcoDPelcoPVisca, DomePresets, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Camera" + std::to_string(info.param);
                         });

TEST_F(ClientSession, PanningMovesTheDomeAndTheOutputPulseIsLogged) {
    ASSERT_EQ(session.connect(), net::ConnectOutcome::Accepted);
    const double start = sim.installation().dome(0)->positionAt(std::chrono::steady_clock::now()).x;
    // Position is read again right after the action returns Sent, so the dome must already have
    // moved right by then.
    ASSERT_EQ(session.cameraAction(ptz::DomeAction::PanRight), live::PtzResult::Sent);
    EXPECT_GT(sim.installation().dome(0)->positionAt(std::chrono::steady_clock::now()).x, start);

    // The pulse must show in the simulator log as forced on and then forced off, each within 5 s.
    ASSERT_TRUE(session.pulseOutput(2));
    EXPECT_TRUE(sim.waitForLog("output 2 (Floodlight) of module 1 forced on", 5s));
    EXPECT_TRUE(sim.waitForLog("output 2 (Floodlight) of module 1 forced off", 5s));
}

}  // namespace
}  // namespace ambro::test
