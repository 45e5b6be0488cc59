/*
 * Runs LiveSession end to end against fake servers driven by scripts. A Recorder implements
 * LiveSessionObserver and records each callback through ObservedEvents' update. The test thread
 * reads those records under the shared mutex, waiting with waitFor or, when pictures must be
 * shown, with tickUntil, which pumps displayTick itself. The OlderGeneration fixture builds a
 * FakeOlderServer from a script, creates a LiveSession aimed at its endpoint and starts it. Tests
 * then compare the requests the server recorded with what the session was asked to do, and the
 * callbacks with what the script made the server answer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "live/older/CommandBlock.h"
#include "live/older/CredentialBlock.h"
#include "live/LiveSession.h"
#include "net/TwoPortPassword.h"
#include "platform/ByteOrder.h"
#include "platform/Deadline.h"
#include "tests/support/FakeLiveServer.h"
#include "tests/support/FakeOlderServer.h"
#include "tests/support/Mpeg4Fixtures.h"
#include "tests/support/ObservedEvents.h"
#include "tests/support/PayloadBuilder.h"

namespace ambro::live {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::FakeOlderServer;
using test::FakeOlderServerScript;

// Records what the session reports, with bounded waits for it.
class Recorder : public LiveSessionObserver, public test::ObservedEvents {
public:
    // Each failure is kept as one "text|detail" string, so a case's whole outcome can be compared
    // as a single value against LoginFailureCase's failure field.
    void connectFailed(LiveFailure failure, const std::string& detail) override {
        update([&] { failures.push_back(std::string(liveFailureText(failure)) + "|" + detail); });
    }
    // Only the latest generation is kept; ready holding any value is what startReady waits for.
    void sessionReady(Generation generation) override { update([&] { ready = generation; }); }
    void disconnected(const std::string& headline, const std::string& detail) override {
        update([&] { disconnects.push_back(headline + "|" + detail); });
    }
    void cameraListChanged(const CameraCatalogue& catalogue) override {
        update([&] { catalogues.push_back(catalogue); });
    }
    void cameraSelected(const CameraAbilities& abilities) override {
        update([&] { selections.push_back(abilities); });
    }
    void ioModulesChanged(const std::vector<IoModule>& list) override {
        update([&] { modules = list; });
    }
    void alarmRaised(const AlarmInputs& alarm) override { update([&] { alarms.push_back(alarm); }); }
    void streamStarted() override { update([&] { ++streams; }); }
    // Every decoded picture is counted, but only the last one's size is kept.
    void pictureDecoded(const PictureView& picture) override {
        update([&] {
            ++decoded;
            width = picture.width;
            height = picture.height;
        });
    }
    // Counted apart from decoded, so a test can tell decoding from handing a picture over for
    // display.
    void pictureReady(const PictureView&) override { update([&] { ++drawn; }); }
    void snapshotSaved(const std::filesystem::path& file) override {
        update([&] { snapshots.push_back(file); });
    }
    // Runs the display tick as a window would, unpaced, until the condition
    // holds (for at most five seconds).
    template <typename Condition>
    bool tickUntil(LiveSession& session, Condition condition) {
        // The tick runs before the lock is taken, because a tick can report to this recorder, and
        // update writes under the same mutex; only the condition is read under it.
        for (int i = 0; i < 1000; ++i) {
            (void)session.displayTick(false);
            {
                std::lock_guard lock(mutex);
                if (condition()) return true;
            }
            // The pause gives the session's own threads time to read from the server between
            // ticks.
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // These fields are written only inside update, on the session's threads, so tests must hold
    // mutex while reading them.
    std::vector<std::string> failures;
    std::vector<std::string> disconnects;
    std::optional<Generation> ready;
    std::vector<CameraCatalogue> catalogues;
    std::vector<CameraAbilities> selections;
    std::vector<IoModule> modules;
    std::vector<AlarmInputs> alarms;
    std::vector<std::filesystem::path> snapshots;
    int streams = 0;
    int decoded = 0;
    int drawn = 0;
    int width = 0;
    int height = 0;
};

// Splits the MPEG-4 fixture into pictures and wraps each in a payload without a checksum. Frames
// are stamped from time 0 onwards, apart milliseconds apart; with the default 40 ms the third
// frame carries 80.
std::vector<test::FakeOlderFrame> fixtureFrames(std::chrono::milliseconds apart = 40ms) {
    std::vector<test::FakeOlderFrame> frames;
    std::int64_t at = 0;
    for (const auto& picture : test::splitIntoPictures(
             test::readFile(test::fixturePath("mpeg4/mpeg4_176x144_bf0.m4v")))) {
        frames.push_back({test::PayloadBuilder(test::PayloadMarker::NoChecksum, picture.bytes).build(),
                          test::fakeFrameTime(at)});
        at += apart.count();
    }
    return frames;
}

class OlderGeneration : public testing::Test {
protected:
    // The server is made first because the settings need its endpoint. start does not wait; tests
    // learn the outcome from the recorder.
    void start(FakeOlderServerScript script, std::string user = "admin",
               std::string password = "pw") {
        server = std::make_unique<FakeOlderServer>(std::move(script));
        session = std::make_unique<LiveSession>(
            LiveSessionSettings{server->endpoint(), user, password, snapshots, AMBRO_PTZ_SETUP_DIR},
            recorder);
        session->start();
    }
    // Returns false when waitFor gives up before sessionReady has been reported.
    bool startReady(FakeOlderServerScript script) {
        start(std::move(script));
        return recorder.waitFor([&] { return recorder.ready.has_value(); });
    }
    // The session is destroyed first, so it is gone before the server it talks to. The snapshot
    // directory is removed last.
    void TearDown() override {
        session.reset();
        server.reset();
        std::filesystem::remove_all(snapshots);
    }
    // Keeps the server's recorded requests with this code, in the order they arrived.
    std::vector<test::OlderRequest> requestsOf(std::int32_t code) const {
        std::vector<test::OlderRequest> found;
        for (const auto& request : server->requests()) {
            if (request.code == code) found.push_back(request);
        }
        return found;
    }

    // The process id and the test's name make the directory different for each test and each run,
    // so no test sees another's snapshot files.
    const std::filesystem::path snapshots =
        std::filesystem::temp_directory_path() /
        ("ambro-live-" + std::to_string(::getpid()) + "-" +
         testing::UnitTest::GetInstance()->current_test_info()->name());
    Recorder recorder;
    std::unique_ptr<FakeOlderServer> server;
    std::unique_ptr<LiveSession> session;
};

TEST_F(OlderGeneration, LogInSequenceByteForByte) {
    FakeOlderServerScript script;
    script.modules = {{4, 9, {"Door", "Window"}, {"Siren"}}, {4, 2, {}, {}}};
    ASSERT_TRUE(startReady(script));
    EXPECT_EQ(session->generation(), Generation::Older);
    EXPECT_EQ(session->state(), LiveState::OlderGenerationStarted);

    // The control connection: client type 2, then the coded password and the user.
    const auto control = server->control().recorded();
    ASSERT_FALSE(control.empty());
    // The first byte is 7 and the second is the coded password's length plus 7. Then come the
    // coded password and the user name, each ending in a zero byte.
    Bytes login = {7, static_cast<std::uint8_t>(net::codeTwoPortPassword("pw").size() + 7)};
    for (const char c : net::codeTwoPortPassword("pw")) login.push_back(static_cast<std::uint8_t>(c));
    login.push_back(0);
    for (const char c : std::string("admin")) login.push_back(static_cast<std::uint8_t>(c));
    login.push_back(0);
    EXPECT_EQ(control[0], login);
    EXPECT_EQ(server->control().clientType, 2u);

    // The session socket: hello, key, password, modules, client check.
    const std::vector<std::int32_t> expected = {0,  13, 6,  15, 16, 17, 18,
                                                19, 16, 17, 18, 19, 37};
    // Only the first 13 codes are compared, since requests sent after log-in may follow them.
    const auto codes = server->codes();
    ASSERT_GE(codes.size(), expected.size());
    EXPECT_EQ(std::vector<std::int32_t>(codes.begin(), codes.begin() + 13), expected);
    const auto requests = server->requests();
    // The requests coded 0, 13, 15 and 37 carry no payload at all.
    for (const std::size_t i : {0u, 1u, 3u, 12u}) EXPECT_TRUE(requests[i].payload.empty()) << i;
    // The password request must carry, byte for byte, the credential block for admin and pw raised
    // with 3233 and 17.
    const auto block = exponentiateCredentials(credentialBlock("admin", "pw"), 3233, 17);
    EXPECT_EQ(requests[2].payload, Bytes(block.begin(), block.end()));
    // Each of the two scripted modules gets its own run of codes 16 to 19. That is why those codes
    // appear twice, the first run starting with module 1's number and the second with module 2's.
    EXPECT_EQ(requests[4].payload, (Bytes{1, 0}));  // module 1 as a 16-bit number
    EXPECT_EQ(requests[8].payload, (Bytes{2, 0}));

    // The modules were reported on a session thread, so the records are read under the recorder's
    // lock.
    std::lock_guard lock(recorder.mutex);
    ASSERT_EQ(recorder.modules.size(), 2u);
    EXPECT_EQ(recorder.modules[0].outputCount, 9);
    EXPECT_EQ(recorder.modules[0].inputNames[1], "Window");
    EXPECT_EQ(recorder.modules[0].outputNames[0], "Siren");
}

// The version the fake server reports, the view word the catalogue should end up with, and the
// camera table size expected for that version.
struct VersionCase {
    std::int32_t version;
    std::uint32_t viewWordSeen;
    std::size_t tableSize;
    friend void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.version; }
};

class ServerVersion : public OlderGeneration, public testing::WithParamInterface<VersionCase> {};

TEST_P(ServerVersion, DecidesTheViewWordAndTheCameraTable) {
    FakeOlderServerScript script;
    script.version = GetParam().version;
    script.viewWord = 0b1111;
    ASSERT_TRUE(startReady(script));
    ASSERT_TRUE(session->refreshCameraList());
    const CameraCatalogue catalogue = session->catalogue();
    EXPECT_EQ(catalogue.serverVersion, GetParam().version);
    EXPECT_EQ(catalogue.viewWord, GetParam().viewWordSeen);
    EXPECT_EQ(CameraListModel::tableSize(catalogue.serverVersion), GetParam().tableSize);
    EXPECT_EQ(catalogue.cameras.cameraCount(), 2);
}

// The script always offers 0b1111: a server at 8199 leaves the catalogue with a view word of 0,
// while 8299 and 8300 keep it. At 8300 the table grows from 32 * 68 to 64 * 68 bytes.
INSTANTIATE_TEST_SUITE_P(Versions, ServerVersion,
                         testing::Values(VersionCase{8199, 0, 32 * 68},
                                         VersionCase{8299, 0b1111, 32 * 68},
                                         VersionCase{8300, 0b1111, 64 * 68}));

// Each case changes one step of the script so that log-in fails there, then names the one report
// it expects, either a failure or a disconnect, and the state left behind. An empty string means
// no report of that kind.
struct LoginFailureCase {
    const char* name;
    friend void PrintTo(const LoginFailureCase& c, std::ostream* out) { *out << c.name; }
    std::function<void(FakeOlderServerScript&)> change;
    std::string failure;      // connectFailed: text|detail
    std::string disconnect;   // disconnected: headline|detail
    LiveState state;
};

class LoginFailure : public OlderGeneration,
                     public testing::WithParamInterface<LoginFailureCase> {};

TEST_P(LoginFailure, EndsWithItsMessage) {
    FakeOlderServerScript script;
    GetParam().change(script);
    start(script);
    ASSERT_TRUE(recorder.waitFor(
        [&] { return !recorder.failures.empty() || !recorder.disconnects.empty(); }));
    // After the first report, 50 ms more let any second report arrive, so the exact comparisons
    // below also catch a duplicate.
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(recorder.mutex);
    EXPECT_FALSE(recorder.ready.has_value());
    EXPECT_EQ(recorder.failures,
              GetParam().failure.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{GetParam().failure});
    EXPECT_EQ(recorder.disconnects,
              GetParam().disconnect.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{GetParam().disconnect});
    EXPECT_EQ(session->state(), GetParam().state);
}

// ModulusZero is reported exactly as KeyClosed is, and NineModules exactly as HelloClosed is.
// PasswordRefused comes as a disconnect rather than a failed connection, and only ClientRejected
// leaves the session Rejected.
INSTANTIATE_TEST_SUITE_P(
    Steps, LoginFailure,
    testing::Values(
        LoginFailureCase{"HelloClosed", [](auto& s) { s.closeOn = {0}; },
                         "Connected Failed|the server ended the log-in", "",
                         LiveState::OlderGenerationStarted},
        LoginFailureCase{"KeyClosed", [](auto& s) { s.closeOn = {13}; },
                         "Connected Failed|Get Key Error", "", LiveState::OlderGenerationStarted},
        LoginFailureCase{"ModulusZero", [](auto& s) { s.modulus = 0; },
                         "Connected Failed|Get Key Error", "", LiveState::OlderGenerationStarted},
        LoginFailureCase{"PasswordRefused", [](auto& s) { s.passwordStatus = 0; }, "",
                         "Disconnect|Name Or Password Error, Re-Connect Again",
                         LiveState::OlderGenerationStarted},
        LoginFailureCase{"NineModules", [](auto& s) { s.modules.resize(9); },
                         "Connected Failed|the server ended the log-in", "",
                         LiveState::OlderGenerationStarted},
        LoginFailureCase{"ClientRejected", [](auto& s) { s.clientCheckStatus = 7; },
                         "Server Reject Ambro Client|Server Reject Ambro Client Type", "",
                         LiveState::Rejected}),
    [](const auto& info) { return std::string(info.param.name); });

// The server is built by hand rather than through start, since its control answer must be changed
// before the session connects.
TEST_F(OlderGeneration, ControlLoginRefusedUsesTheControlAnswer) {
    // The control connection refuses before the session socket says a word.
    FakeOlderServerScript script;
    server = std::make_unique<FakeOlderServer>(script);
    server->control().loginStatus = 0;
    session = std::make_unique<LiveSession>(
        LiveSessionSettings{server->endpoint(), "admin", "pw", snapshots, AMBRO_PTZ_SETUP_DIR},
        recorder);
    session->start();
    ASSERT_TRUE(recorder.waitFor([&] { return !recorder.failures.empty(); }));
    EXPECT_EQ(session->state(), LiveState::Failed);
    // No session-socket code was recorded, so the refusal ended log-in before that socket was
    // used.
    EXPECT_TRUE(server->codes().empty());
}

TEST_F(OlderGeneration, ACommandDuringTheStreamIsServedAndTheStreamRestarts) {
    FakeOlderServerScript script;
    script.frames = fixtureFrames();
    // The server sends two frames before it answers a command; the session must read past them to
    // find the reply.
    script.framesBeforeReply = 2;
    ASSERT_TRUE(startReady(script));
    ASSERT_EQ(session->selectCamera(2), SelectResult::Selected);
    ASSERT_TRUE(server->waitForCode(36, 1));
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.streams >= 1; }));
    const int framesBefore = server->framesSent();
    // The quality command goes out while the server streams; the frames that
    // come before its reply are read and dropped, and it succeeds.
    EXPECT_TRUE(session->imageCommand(ImageCommand::ofQuality(QualityChoice::High)));
    ASSERT_TRUE(server->waitForCode(kQualityCode, 1));
    // A second request with code 36 after the quality command is the stream starting again.
    ASSERT_TRUE(server->waitForCode(36, 2));
    EXPECT_GE(server->framesSent(), framesBefore + 2);
    EXPECT_TRUE(recorder.disconnects.empty());
    const auto quality = requestsOf(kQualityCode);
    ASSERT_EQ(quality.size(), 1u);
    // Two little-endian 32-bit words, 75 and then 1.
    EXPECT_EQ(quality[0].payload, (Bytes{75, 0, 0, 0, 1, 0, 0, 0}));
    // And pictures flow.
    ASSERT_TRUE(recorder.tickUntil(*session, [&] { return recorder.decoded > 0; }));
}

TEST_F(OlderGeneration, AFullRingWaitsForTheDisplayAndPacingHoldsEarlyFrames) {
    FakeOlderServerScript script;
    // A second apart: the pacing shows one, then holds the next.
    script.frames = fixtureFrames(1000ms);
    // The frames go out 1 ms apart in real time, while their time stamps stay a second apart.
    script.frameInterval = 1ms;
    ASSERT_TRUE(startReady(script));
    ASSERT_EQ(session->selectCamera(0), SelectResult::Selected);
    // Nothing is displayed: the session stops reading once 32 frames wait,
    // and once the socket's buffers are full the server can send no more.
    int sent = -1;
    // Polls every 300 ms, for at most 50 rounds, until two readings agree, that is until the
    // server has stopped sending.
    for (int i = 0; i < 50 && server->framesSent() != sent; ++i) {
        sent = server->framesSent();
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_EQ(server->framesSent(), sent);
    EXPECT_GE(sent, 32);
    // The first tick shows the first frame; the next is a second ahead.
    EXPECT_TRUE(session->displayTick());
    EXPECT_FALSE(session->displayTick());
    // The display frees the ring and reading goes on.
    EXPECT_TRUE(recorder.tickUntil(*session, [&] { return server->framesSent() > sent + 5; }));
}

TEST_F(OlderGeneration, CloseWhileTheSessionWaitsReturnsPromptlyAndSaysNothing) {
    FakeOlderServerScript script;
    script.silentOn = {5};  // the camera list is never answered
    ASSERT_TRUE(startReady(script));
    // later hands the refresh to the session, which leaves the test thread free to call close
    // while the refresh waits for an answer that never comes.
    session->later([](LiveSession& live) { (void)live.refreshCameraList(); });
    ASSERT_TRUE(server->waitForCode(5));
    const auto start = std::chrono::steady_clock::now();
    session->close();
    // close must return within a second despite the unanswered request, and must report neither a
    // disconnect nor a failure.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    std::lock_guard lock(recorder.mutex);
    EXPECT_TRUE(recorder.disconnects.empty());
    EXPECT_TRUE(recorder.failures.empty());
}

TEST_F(OlderGeneration, ABrokenStreamEndsTheSessionWithItsMessage) {
    FakeOlderServerScript script;
    script.frames = fixtureFrames();
    // Every frame's header goes out as sent; its data packet does not carry
    // the stream's status.
    script.tamper = [sent = std::make_shared<int>(0)](std::int32_t code, std::int32_t& status,
                                                      std::int32_t&) {
        if (code != -1 || (*sent)++ % 2 == 0) return false;
        status = 99;
        return true;
    };
    ASSERT_TRUE(startReady(script));
    ASSERT_EQ(session->selectCamera(0), SelectResult::Selected);
    ASSERT_TRUE(recorder.waitFor([&] { return !recorder.disconnects.empty(); }));
    EXPECT_EQ(recorder.disconnects[0], "Disconnect|Disconnected");
}

TEST_F(OlderGeneration, CameraCommandsOutputsAndAlarms) {
    FakeOlderServerScript script;
    script.modules = {{4, 9, {"Door"}, {"Siren"}}, {4, 9, {"Hall", "Stair", "Roof", "Cellar"}, {}}};
    // Module 2's scripted inputs 1 and 4 are set; the alarm must carry that mask unchanged, with
    // the scripted time.
    script.alarmMasks[1] = 0b1001;
    script.alarmTime = test::fakeFrameTime(0);
    ASSERT_TRUE(startReady(script));
    ASSERT_EQ(session->selectCamera(2), SelectResult::Selected);
    // Older servers above version 6099 get the long form with the speed.
    EXPECT_EQ(session->domeAction(ptz::DomeAction::PanLeft, 4), PtzResult::Sent);
    EXPECT_EQ(session->goPreset(17, 1), PtzResult::Sent);
    EXPECT_TRUE(session->forceOutput(2, 3));
    const auto control = server->control().recorded();
    const auto has = [&](const Bytes& request) {
        return std::find(control.begin(), control.end(), request) != control.end();
    };
    EXPECT_TRUE(has(Bytes{54, 1, 0, 2, 4}));
    EXPECT_TRUE(has(Bytes{54, 14, 16, 2, 3}));  // preset list entry 0: preset 17
    EXPECT_TRUE(has(Bytes{100, 1, 33}));        // output 3 of module 2

    // Alarms are reported only once input monitoring has been turned on.
    session->setInputMonitor(true);
    ASSERT_TRUE(recorder.waitFor([&] { return !recorder.alarms.empty(); }));
    EXPECT_EQ(recorder.alarms[0].masks[1], 0b1001);
    EXPECT_EQ(recorder.alarms[0].time, test::fakeFrameTime(0));
}

TEST_F(OlderGeneration, TheStatusPageAsksForStatusesEverySecondWhateverWasPosted) {
    FakeOlderServerScript script;
    script.statuses[2] = 3;
    ASSERT_TRUE(startReady(script));
    session->setCameraStatusPage(true);
    ASSERT_TRUE(server->waitForCode(kCameraStatusCode, 1));
    // A camera chosen while the page is shown is sent at once (well within
    // the second between two status requests), and only once.
    const auto before = requestsOf(kCameraStatusCode).size();
    session->later([](LiveSession& live) { (void)live.selectCamera(0); });
    ASSERT_TRUE(server->waitForCode(kCameraSelectCode, 1, 4s));
    // At most one more status request can come between the count taken above and the camera
    // selection, so the selection did not wait for the next round of statuses.
    EXPECT_LE(requestsOf(kCameraStatusCode).size(), before + 1);
    // Status requests go on after the selection, and the camera was still asked for only once.
    ASSERT_TRUE(server->waitForCode(kCameraStatusCode, before + 2, 4s));
    EXPECT_EQ(requestsOf(kCameraSelectCode).size(), 1u);
    // The status scripted for camera 2 is read back as the server sent it.
    EXPECT_EQ(session->cameraStatus()[2], 3);
}

TEST_F(OlderGeneration, SnapshotIsWrittenFromTheNextPicture) {
    FakeOlderServerScript script;
    script.frames = fixtureFrames();
    ASSERT_TRUE(startReady(script));
    ASSERT_EQ(session->selectCamera(0), SelectResult::Selected);
    session->requestSnapshot();
    ASSERT_TRUE(recorder.tickUntil(*session, [&] { return !recorder.snapshots.empty(); }));
    EXPECT_EQ(recorder.snapshots[0].parent_path(), snapshots);
    EXPECT_EQ(recorder.snapshots[0].extension(), ".jpg");
    // More than 600 bytes shows that a decoded picture was really encoded into the file.
    EXPECT_GT(std::filesystem::file_size(recorder.snapshots[0]), 600u);
}

TEST(CurrentGenerationLiveSession, UnsupportedSizeStopsVideoOffTheReader) {
    // Frame size code 3 is one the session cannot show, so after it video must be stopped from the
    // reading side.
    test::FakeLiveServerScript script = test::FakeLiveServerScript::withCameras(51, 1);
    script.videoFrames = {{1, 3, 0, Bytes(100, 0x42), 0, false}};  // size code 3
    test::FakeLiveServer server(script);
    Recorder recorder;
    LiveSession session({server.endpoint(), "admin", "pw", "/tmp", AMBRO_PTZ_SETUP_DIR}, recorder);
    session.start();
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.ready.has_value(); }));
    // The handshake's 9 command requests, 2 logins, the dome, then mask 0.
    ASSERT_TRUE(server.waitForRequests(13, 5s));
    std::vector<std::uint32_t> masks;
    for (const auto& request : server.requests()) {
        // Each command 32 on the first connection carries its mask as a little-endian word at byte
        // 16. The expected masks are 1, which starts video, and then 0, sent once the unsupported
        // frame arrives.
        if (request.connection == 0 && request.head.command == 32) {
            masks.push_back(platform::loadLe32(request.bytes.data() + 16));
        }
    }
    EXPECT_EQ(masks, (std::vector<std::uint32_t>{1, 0}));
}

}  // namespace
}  // namespace ambro::live
