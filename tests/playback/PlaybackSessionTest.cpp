/*
 * Exercises PlaybackSession against the fake playback server. It covers the opening (work path,
 * log-in, camera list, recording days) and its failure statuses, and the bytes that day and file
 * choices send. It also covers paced frame requests, pause, seek and stop, decoded pictures and
 * snapshots, and how broken streams, silent replies and close end the session. Most tests open
 * with openNow, which returns the opening's status. A RecordingObserver collects what the session
 * reports asynchronously, read through waitFor and read. The fixture sets a 2 s reply timeout, and
 * single tests shorten or lengthen it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/ByteOrder.h"
#include "playback/PlaybackMessage.h"
#include "playback/PlaybackSession.h"
#include "tests/playback/PlaybackTestSupport.h"
#include "tests/support/FakePlaybackSettings.h"
#include "tests/support/Mpeg4Fixtures.h"
#include "tests/support/TurboJpeg.h"

namespace ambro::playback {
namespace {

using namespace std::chrono_literals;
using platform::loadLe16;
using platform::loadLe32;
using test::Bytes;
using test::FakePlaybackScript;
using test::FakePlaybackServer;

// Fixed clock value, giving the snapshot stem 20240105083000250.
const platform::DateTime kSnapshotTime{2024, 1, 5, 5, 8, 30, 0, 250};

class PlaybackSessionTest : public testing::Test {
protected:
    // Snapshots go to a SnapShot folder under the temporary folder. Database type 1 is sent with
    // each camera request. The clock is fixed so snapshot names can be predicted.
    PlaybackSettings settingsFor(const FakePlaybackServer& server) {
        PlaybackSettings settings = test::playbackSettingsFor(server, folder.path() / "SnapShot");
        settings.databaseType = 1;
        settings.clock = [] { return kSnapshotTime; };
        return settings;
    }
    std::unique_ptr<PlaybackSession> openSession(const FakePlaybackServer& server) {
        auto session = std::make_unique<PlaybackSession>(settingsFor(server), observer);
        // kOpen is the status of a completed opening; any other value names the step that failed.
        EXPECT_EQ(session->openNow(), opening::kOpen);
        return session;
    }
    // Opens the session and chooses the first row of day 2024-01-05.
    std::unique_ptr<PlaybackSession> sessionWithFile(const FakePlaybackServer& server) {
        auto session = openSession(server);
        const auto rows = session->chooseDay({"2024", "01", "05"});
        EXPECT_TRUE(rows && !rows->empty());
        if (rows && !rows->empty()) {
            EXPECT_TRUE(session->chooseFile(rows->front()));
        }
        return session;
    }
    // Runs the pacing tick until playback finishes (bounded); records for
    // each request how many frames were outstanding when it was made.
    void paceToTheEnd(PlaybackSession& session, std::vector<int>* outstanding = nullptr) {
        // Bounded at 1000 ticks of 5 ms, so a stalled session fails the test instead of hanging.
        for (int tick = 0; tick < 1000; ++tick) {
            const int next = session.nextFrame();
            const PaceResult result = session.pace();
            if (result == PaceResult::Finished) return;
            if (result == PaceResult::Requested && outstanding) {
                // next is read before pace and shownFrames after it, so the difference is how many
                // frames were requested ahead of those shown at that moment.
                outstanding->push_back(next - session.shownFrames());
            }
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "playback did not finish";
    }

    test::TemporaryFolder folder;
    test::RecordingObserver observer;
    // Every test runs with a 2 s reply timeout unless it opens a narrower scope of its own.
    test::ReplyTimeoutScope timeout{2s};
};

TEST_F(PlaybackSessionTest, OpeningLogsInAndListsTheNamedCameras) {
    FakePlaybackServer server;
    PlaybackSession session(settingsFor(server), observer);
    session.start();
    // start runs the opening without blocking; the result arrives through the observer.
    ASSERT_TRUE(observer.waitFor([&] { return !observer.openings.empty(); }));
    EXPECT_EQ(observer.read([&] { return observer.openings; }), std::vector<int>{opening::kOpen});
    EXPECT_EQ(session.cameras(), (std::vector<CameraEntry>{{1, "Gate"}, {3, "Yard"}}));
    EXPECT_EQ(session.cameraNumber(), 1);
    EXPECT_EQ(session.recordingDays(), (std::vector<std::uint32_t>{20240101, 20240105}));

    const auto messages = server.messages();
    // Work path, log-in, one request for each camera 1–32, and one for the current camera's
    // recording days.
    ASSERT_EQ(messages.size(), 2u + 32u + 1u);
    EXPECT_EQ(messages[0].group, 4);
    EXPECT_EQ(messages[0].command, 0);
    EXPECT_EQ(messages[1].command, 4);
    // The log-in message carries the encoded credentials from byte 72 to its end.
    const std::string credentials(messages[1].bytes.begin() + 72, messages[1].bytes.end());
    EXPECT_EQ(credentials, encodeCredentials("admin", "secret"));
    for (int camera = 1; camera <= 32; ++camera) {
        const auto& request = messages[1 + camera].bytes;
        // Byte 64 holds the camera number, and byte 66 the database type set in settingsFor.
        EXPECT_EQ(request[64], camera);
        EXPECT_EQ(request[66], 1) << "database type";
    }
    EXPECT_EQ(messages.back().bytes[64], 1) << "the days of the current camera";
}

TEST_F(PlaybackSessionTest, TheFirstNamedCameraIsTheCurrentOne) {
    FakePlaybackScript script;
    // Cameras 1–3 have empty names, so camera 4 becomes current and its days are requested.
    script.cameraNames = {"", "", "", "Dock"};
    FakePlaybackServer server(script);
    auto session = openSession(server);
    EXPECT_EQ(session->cameraNumber(), 4);
    EXPECT_EQ(server.messages().back().bytes[64], 4);
}

TEST_F(PlaybackSessionTest, EachFailedOpeningStepHasItsStatusAndMessage) {
    // 300 ms, so the silent cases fail quickly.
    test::ReplyTimeoutScope shortTimeout{300ms};
    std::uint16_t closedPort = 0;
    {
        // A server made and destroyed leaves a port with nothing listening, for the
        // refused-connect case.
        FakePlaybackServer probe;
        closedPort = probe.port();
    }
    struct Case {
        const char* name;
        std::function<void(FakePlaybackScript&)> change;
        std::function<void(PlaybackSettings&)> settingsChange;
        int status;
        const char* message;
    };
    // Statuses 5 to 10 follow the opening: name lookup, connect, work path, version, log-in,
    // cameras. A reply of the wrong kind fails like no reply, and an empty password fails as a
    // refused log-in.
    const Case cases[] = {
        {"unknown host", nullptr, [](auto& s) { s.host = "no-such-host.invalid"; }, 5, "Network Error"},
        {"refused connect", nullptr, [&](auto& s) { s.port = std::to_string(closedPort); }, 6,
         "Connect Failed"},
        {"silent work path", [](auto& s) { s.unanswered = {{4, 0}}; }, nullptr, 7,
         "Send WorkPath Error"},
        {"work path answered by another reply",
         [](auto& s) { s.rawReplies[{4, 0}] = test::framed(test::playbackMessage(4, 4, 104)); },
         nullptr, 7, "Send WorkPath Error"},
        {"version 4", [](auto& s) { s.version = 4; }, nullptr, 8, "Server Version Error"},
        {"login refused", [](auto& s) { s.loginAccepted = false; }, nullptr, 9, "Login Failed"},
        {"empty password", nullptr, [](auto& s) { s.password.clear(); }, 9, "Login Failed"},
        {"silent camera request", [](auto& s) { s.unanswered = {{5, 17}}; }, nullptr, 10,
         "Open DB Failed"},
        {"short camera reply",
         [](auto& s) { s.rawReplies[{5, 17}] = test::framed(test::playbackMessage(5, 17, 100)); },
         nullptr, 10, "Open DB Failed"},
    };
    for (const auto& c : cases) {
        FakePlaybackScript script;
        if (c.change) c.change(script);
        FakePlaybackServer server(script);
        PlaybackSettings settings = settingsFor(server);
        if (c.settingsChange) c.settingsChange(settings);
        test::RecordingObserver quiet;
        PlaybackSession session(settings, quiet);
        EXPECT_EQ(session.openNow(), c.status) << c.name;
        EXPECT_EQ(openingFailureMessage(c.status), c.message) << c.name;
        session.close();
        // A failed opening reports only through its status; no ending is reported, even after
        // close.
        EXPECT_EQ(quiet.endings, 0) << c.name << ": the opening's message is the only one";
    }
}

TEST_F(PlaybackSessionTest, VersionFiveIsAcceptedAndAnEmptyPasswordIsNeverSent) {
    FakePlaybackScript script;
    script.version = 5;
    FakePlaybackServer server(script);
    // Version 5 opens normally, since openSession expects kOpen.
    openSession(server);

    FakePlaybackServer other;
    PlaybackSettings settings = settingsFor(other);
    settings.password.clear();
    PlaybackSession session(settings, observer);
    EXPECT_EQ(session.openNow(), opening::kLoginFailed);
    // With no password the log-in message (4, 4) is never sent, and the opening fails as a refused
    // log-in.
    EXPECT_TRUE(other.messagesOf(4, 4).empty());
}

TEST_F(PlaybackSessionTest, RecordingDaysEndAtTheFirstZero) {
    FakePlaybackScript script;
    script.recordingDays = {20240101, 0, 20240105};
    FakePlaybackServer server(script);
    auto session = openSession(server);
    // Days after the first 0 are dropped by the session as well as by the day tree.
    EXPECT_EQ(session->recordingDays(), std::vector<std::uint32_t>{20240101});
    EXPECT_EQ(buildDayTree(session->recordingDays()).days().size(), 1u);
}

TEST_F(PlaybackSessionTest, CameraChangeAsksForThatCamerasDays) {
    FakePlaybackServer server;
    auto session = openSession(server);
    ASSERT_TRUE(session->selectCamera(3));
    EXPECT_EQ(session->cameraNumber(), 3);
    EXPECT_EQ(server.messages().back().bytes[64], 3);
    ASSERT_TRUE(session->chooseDay({"2024", "01", "05"}));
    const auto day = server.messagesOf(5, 2).back().bytes;
    // The day request carries the script's database reference plus the camera number: 3 here, 1 in
    // the default case below.
    EXPECT_EQ(loadLe32(day.data() + 68), FakePlaybackScript{}.databaseReference + 3);
}

TEST_F(PlaybackSessionTest, DayAndFileChoicesCarryTheDayTheTimeAndTheDaylightFlag) {
    FakePlaybackServer server;
    auto session = openSession(server);
    const auto rows = session->chooseDay({"2024", "01", "05"});
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, (std::vector<TimeCodeRow>{{"08:30:00", false}, {"12:34:56DST", true}}));
    const auto day = server.messagesOf(5, 2).back().bytes;
    // The day request holds the day number at byte 64, the database reference plus camera at 68,
    // and 1 at 72.
    EXPECT_EQ(loadLe32(day.data() + 64), 20240105u);
    EXPECT_EQ(loadLe32(day.data() + 68), FakePlaybackScript{}.databaseReference + 1);
    EXPECT_EQ(day[72], 1);

    struct Case {
        TimeCodeRow row;
        platform::DateTime time;
        std::uint8_t daylight;
    };
    // Both rows send the same date. Only byte 85 follows the row's DST flag, while byte 84 is 1
    // either way.
    const Case cases[] = {
        {(*rows)[1], {2024, 1, 0, 5, 12, 34, 56, 1}, 1},
        {(*rows)[0], {2024, 1, 0, 5, 8, 30, 0, 1}, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(session->chooseFile(c.row));
        const auto file = server.messagesOf(5, 8).back().bytes;
        EXPECT_EQ(platform::DateTime::fromBytes(file.data() + 68), c.time) << c.row.text;
        EXPECT_EQ(file[84], 1);
        EXPECT_EQ(file[85], c.daylight) << c.row.text;
        EXPECT_EQ(session->filePath(), FakePlaybackScript{}.filePath);
    }
    // An empty row text is refused.
    EXPECT_FALSE(session->chooseFile({"", false}));
}

TEST_F(PlaybackSessionTest, TwentyFiveFramesAreAskedForAsTenTenAndFive) {
    FakePlaybackServer server;
    auto session = sessionWithFile(server);
    ASSERT_EQ(session->play(), PlayResult::Started);
    // The open-file message is 72 bytes plus the file path.
    EXPECT_EQ(server.messagesOf(0, 0).back().bytes.size(), 72u + FakePlaybackScript{}.filePath.size());
    std::vector<int> outstanding;
    paceToTheEnd(*session, &outstanding);
    const auto requests = server.frameRequests();
    // 25 frames give three requests: 0–9, 10–19 and 20–24. Each is made while fewer than kLowWater
    // frames are outstanding.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].front(), 0);
    EXPECT_EQ(requests[0].size(), 10u);
    EXPECT_EQ(requests[1].front(), 10);
    EXPECT_EQ(requests[1].size(), 10u);
    EXPECT_EQ(requests[2].front(), 20);
    EXPECT_EQ(requests[2].size(), 5u);
    for (const int count : outstanding) EXPECT_LT(count, PlaybackSession::kLowWater);
    EXPECT_EQ(session->shownFrames(), 25);
    EXPECT_FALSE(session->playing());
    // The first frame request carries the file handle at byte 72 and the file's time at byte 80.
    const auto request = server.messagesOf(0, 3).front().bytes;
    EXPECT_EQ(loadLe32(request.data() + 72), FakePlaybackScript{}.file.handle);
    EXPECT_EQ(platform::DateTime::fromBytes(request.data() + 80),
              (platform::DateTime{2024, 1, 0, 5, 8, 30, 0, 1}));
}

TEST_F(PlaybackSessionTest, SeekRestartsAtTheKeyFrameAtOrBelowTheServersFrame) {
    FakePlaybackScript script;
    script.file.frameCount = 100;
    script.file.lastTime = {2024, 1, 5, 5, 8, 30, 4, 0};
    script.file.keyFrames = {0, 30, 60};
    // The fake answers the two seeks with frames 57 and 75. The session restarts at the key frame
    // at or below each: 30 and 60.
    script.seekFrames = {57, 75};
    FakePlaybackServer server(script);
    auto session = sessionWithFile(server);
    ASSERT_EQ(session->play(), PlayResult::Started);

    struct Case {
        int position;
        int restart;
        platform::DateTime target;
    };
    // Positions 50 and 75 of 100 frames over 4 s map to 2 s and 3 s after 08:30:00, the time sent
    // in each seek.
    const Case cases[] = {{50, 30, {2024, 1, 5, 5, 8, 30, 2, 0}},
                          {75, 60, {2024, 1, 5, 5, 8, 30, 3, 0}}};
    for (const auto& c : cases) {
        ASSERT_EQ(session->seek(c.position), SeekResult::Restarted);
        EXPECT_EQ(session->nextFrame(), c.restart);
        EXPECT_EQ(session->shownFrames(), c.restart);
        // A seek clears pause and sets both the next and the shown frame to the restart.
        EXPECT_FALSE(session->paused());
        const auto seek = server.messagesOf(0, 5).back().bytes;
        EXPECT_EQ(loadLe32(seek.data() + 68), script.file.handle);
        EXPECT_EQ(platform::DateTime::fromBytes(seek.data() + 72), c.target);
    }
    // The next request starts at 60, the last restart.
    ASSERT_EQ(session->pace(), PaceResult::Requested);
    ASSERT_TRUE(server.waitForMessages(0, 3, 2));
    EXPECT_EQ(server.frameRequests().back().front(), 60);
}

TEST_F(PlaybackSessionTest, PausedPlaybackAsksForNothingUntilResumed) {
    FakePlaybackServer server;
    auto session = sessionWithFile(server);
    ASSERT_EQ(session->play(), PlayResult::Started);
    // A second play toggles pause instead of restarting.
    EXPECT_EQ(session->play(), PlayResult::PauseToggled);
    EXPECT_TRUE(session->paused());
    for (int tick = 0; tick < 50; ++tick) {
        EXPECT_NE(session->pace(), PaceResult::Requested);
        std::this_thread::sleep_for(5ms);
    }
    // The single request from before the pause is all the server has received.
    EXPECT_EQ(server.frameRequests().size(), 1u);
    EXPECT_EQ(session->play(), PlayResult::PauseToggled);
    paceToTheEnd(*session);
    EXPECT_EQ(session->shownFrames(), 25);
}

TEST_F(PlaybackSessionTest, StopClosesTheFileAndExchangesTheWorkPathAgain) {
    FakePlaybackServer server;
    auto session = sessionWithFile(server);
    ASSERT_EQ(session->play(), PlayResult::Started);
    EXPECT_TRUE(session->stop());
    EXPECT_FALSE(session->playing());
    const auto close = server.messagesOf(0, 1);
    ASSERT_EQ(close.size(), 1u);
    // The close message carries the file handle at byte 64, and the work path has now been sent
    // twice.
    EXPECT_EQ(loadLe32(close[0].bytes.data() + 64), FakePlaybackScript{}.file.handle);
    EXPECT_EQ(server.messagesOf(4, 0).size(), 2u);
    // Stopped twice: no handle is left to close.
    EXPECT_TRUE(session->stop());
    EXPECT_EQ(server.messagesOf(0, 1).size(), 1u);
}

TEST_F(PlaybackSessionTest, AFileTheServerCannotOpenIsReportedAsSuch) {
    FakePlaybackScript script;
    // The server answers the open with a zero handle: play fails and no frames are requested.
    script.file.handle = 0;
    FakePlaybackServer server(script);
    auto session = sessionWithFile(server);
    EXPECT_EQ(session->play(), PlayResult::FileNotOpened);
    EXPECT_FALSE(session->playing());
    EXPECT_TRUE(server.frameRequests().empty());
}

TEST_F(PlaybackSessionTest, PicturesOf176PixelsGetEveryOddRowFromTheEvenRowBelow) {
    FakePlaybackScript script;
    script.file.payloads = test::fixturePayloads("mpeg4/libxvid_176x144_bf0.m4v");
    FakePlaybackServer server(script);
    auto session = sessionWithFile(server);
    ASSERT_EQ(session->play(), PlayResult::Started);
    ASSERT_TRUE(observer.waitFor([&] { return observer.lastShown >= 3; }));
    media::Picture picture;
    ASSERT_TRUE(session->pictures().take(picture));
    ASSERT_EQ(picture.width, 176);
    ASSERT_EQ(picture.height, 144);
    // Three bytes per pixel; each even row must equal the row after it.
    const std::size_t stride = 176 * 3;
    for (int row = 0; row < 144; row += 2) {
        ASSERT_TRUE(std::equal(picture.pixels.begin() + row * stride,
                               picture.pixels.begin() + (row + 1) * stride,
                               picture.pixels.begin() + (row + 1) * stride))
            << row;
    }
    EXPECT_GT(session->pictureStatistics().pictures, 0);
}

TEST_F(PlaybackSessionTest, SnapshotsAreNamedByTheLocalTimeAndNeverReplaceOneAnother) {
    FakePlaybackScript script;
    script.file.payloads = test::fixturePayloads("mpeg4/libxvid_176x144_bf0.m4v");
    FakePlaybackServer server(script);
    auto session = sessionWithFile(server);
    ASSERT_EQ(session->play(), PlayResult::Started);
    // Both snapshots are taken at the same fixed clock value, so the second gets a _2 suffix
    // instead of overwriting the first.
    session->requestSnapshot();
    ASSERT_TRUE(observer.waitFor([&] { return observer.snapshots.size() == 1; }));
    session->requestSnapshot();
    ASSERT_TRUE(observer.waitFor([&] { return observer.snapshots.size() == 2; }));
    const auto snapshots = observer.read([&] { return observer.snapshots; });
    EXPECT_EQ(snapshots[0], folder.path() / "SnapShot" / "20240105083000250.jpg");
    EXPECT_EQ(snapshots[1], folder.path() / "SnapShot" / "20240105083000250_2.jpg");
    int width = 0;
    int height = 0;
    // The file must decode as a JPEG of the picture's 176×144.
    ASSERT_TRUE(test::turboDecodeBgr(test::readFile(snapshots[0].string()), width, height));
    EXPECT_EQ(width, 176);
    EXPECT_EQ(height, 144);
}

TEST_F(PlaybackSessionTest, ABrokenStreamEndsTheSessionWithOneDisconnected) {
    // One prefix byte, a little-endian 32-bit length and 64 zero bytes, sent where the first
    // frames would be.
    const auto prefixed = [](std::uint8_t first, std::uint32_t length) {
        Bytes bytes(5 + 64, 0);
        bytes[0] = first;
        platform::storeLe32(bytes.data() + 1, length);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Broken prefixes: a first byte of 1, a zero length, a length of 262137, and a length below
    // the 64-byte header.
    const Case cases[] = {
        {"prefix byte 1", prefixed(1, 64)},
        {"length 0", prefixed(0, 0)},
        {"length 262137", prefixed(0, 262137)},
        {"length shorter than a header", prefixed(0, 10)},
    };
    for (const auto& c : cases) {
        FakePlaybackScript script;
        script.insteadOfFirstFrames = c.bytes;
        FakePlaybackServer server(script);
        test::RecordingObserver watcher;
        PlaybackSession session(settingsFor(server), watcher);
        ASSERT_EQ(session.openNow(), opening::kOpen);
        const auto rows = session.chooseDay({"2024", "01", "05"});
        ASSERT_TRUE(rows && session.chooseFile(rows->front()));
        ASSERT_EQ(session.play(), PlayResult::Started);
        // Each case must end the session through the observer. Afterwards pace reports Finished
        // and no day can be chosen.
        ASSERT_TRUE(watcher.waitFor([&] { return watcher.endings > 0; })) << c.name;
        EXPECT_TRUE(session.ended());
        EXPECT_EQ(session.pace(), PaceResult::Finished);
        EXPECT_FALSE(session.chooseDay({"2024", "01", "05"}));
        session.close();
        // close after an ending must not report a second ending.
        EXPECT_EQ(watcher.endings, 1) << c.name;
    }
}

TEST_F(PlaybackSessionTest, AHeaderOnlyMessageIsSkippedByItsTransportLength) {
    FakePlaybackScript script;
    // A header-only message whose bytes after 64 are all 0xFF. Only its transport length tells how
    // far to skip, and playback must go on with no ending.
    Bytes headerOnly = test::playbackMessage(0, kHeaderOnlyCommand, 200);
    std::fill(headerOnly.begin() + 64, headerOnly.end(), 0xFF);
    script.beforeFirstFrames = test::framed(headerOnly);
    script.file.payloads = test::fixturePayloads("mpeg4/libxvid_176x144_bf0.m4v");
    FakePlaybackServer server(script);
    auto session = sessionWithFile(server);
    ASSERT_EQ(session->play(), PlayResult::Started);
    ASSERT_TRUE(observer.waitFor([&] { return observer.lastShown >= 1; }));
    EXPECT_GT(session->pictureStatistics().pictures, 0);
    EXPECT_EQ(observer.read([&] { return observer.endings; }), 0);
}

TEST_F(PlaybackSessionTest, AFrameWhosePictureRunsPastItsMessageIsPassedOver) {
    FakePlaybackScript script;
    const auto payloads = test::fixturePayloads("mpeg4/libxvid_176x144_bf0.m4v");
    Bytes overlong = test::frameMessage(payloads[0]);
    // The first frame's picture length at byte 72 is one byte longer than its payload. That frame
    // is passed over, yet all 25 frames end up shown and no ending is reported.
    platform::storeLe32(overlong.data() + 72, static_cast<std::uint32_t>(payloads[0].size() + 1));
    Bytes frames = test::framed(overlong);
    // Nine good frames follow, cycling through the fixture payloads.
    for (int i = 1; i < 10; ++i) {
        const Bytes frame = test::framed(test::frameMessage(payloads[i % payloads.size()]));
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    script.insteadOfFirstFrames = frames;
    script.file.payloads = payloads;
    FakePlaybackServer server(script);
    auto session = sessionWithFile(server);
    ASSERT_EQ(session->play(), PlayResult::Started);
    paceToTheEnd(*session);
    EXPECT_EQ(session->shownFrames(), 25);
    EXPECT_EQ(observer.read([&] { return observer.endings; }), 0);
}

TEST_F(PlaybackSessionTest, AReplyThatNeverComesEndsTheSessionAfterTheReplyTimeout) {
    test::ReplyTimeoutScope shortTimeout{300ms};
    FakePlaybackScript script;
    // The day request (5, 2) is never answered, so chooseDay fails after 300 ms and the session
    // reports one ending.
    script.unanswered = {{5, 2}};
    FakePlaybackServer server(script);
    auto session = openSession(server);
    EXPECT_FALSE(session->chooseDay({"2024", "01", "05"}));
    ASSERT_TRUE(observer.waitFor([&] { return observer.endings > 0; }));
    EXPECT_TRUE(session->ended());
    session->close();
    EXPECT_EQ(observer.endings, 1);
}

TEST_F(PlaybackSessionTest, CloseEndsAWaitForASilentServerAtOnce) {
    test::ReplyTimeoutScope longTimeout{60s};
    FakePlaybackScript script;
    script.unanswered = {{5, 2}};
    FakePlaybackServer server(script);
    auto session = openSession(server);
    // Starts non-empty, so the check below shows that chooseDay really returned nullopt.
    std::optional<std::vector<TimeCodeRow>> rows{std::vector<TimeCodeRow>{}};
    std::thread chooser([&] { rows = session->chooseDay({"2024", "01", "05"}); });
    // Waits until the request is at the server, so close meets a wait in progress.
    ASSERT_TRUE(server.waitForMessages(5, 2, 1));
    const auto started = std::chrono::steady_clock::now();
    session->close();
    chooser.join();
    // Far below the reply timeout: the wait was ended, not run out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_FALSE(rows);
    // A close that ends the wait reports no ending.
    EXPECT_EQ(observer.endings, 0);
}

TEST_F(PlaybackSessionTest, CloseDuringTheOpeningReportsNothing) {
    test::ReplyTimeoutScope longTimeout{60s};
    FakePlaybackScript script;
    // The work path is never answered, so the opening waits. Close must end it well before the 60
    // s timeout, report neither an opening nor an ending, and drop the connection.
    script.unanswered = {{4, 0}};
    FakePlaybackServer server(script);
    PlaybackSession session(settingsFor(server), observer);
    session.start();
    ASSERT_TRUE(server.waitForMessages(4, 0, 1));
    const auto started = std::chrono::steady_clock::now();
    session.close();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(observer.openings.empty());
    EXPECT_EQ(observer.endings, 0);
    EXPECT_TRUE(server.waitForClientGone());
}

}  // namespace
}  // namespace ambro::playback
