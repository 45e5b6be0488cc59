// Measures the playback window's timeline and speeds against the fake
// playback server on loopback, with real CIF (352 x 288) and D1 (704 x 576)
// MPEG-4 pictures (a key frame every 10) in a ten-minute file:
//   1. a click on the timeline until the picture of that moment is drawn:
//      median and slowest of 20 clicks at moments spread over the file;
//   2. the window's processor time playing D1 at 1x and 8x: the whole
//      process (decoding, drawing, the fake server) and the window's thread;
//   3. pictures shown a second at 16x, and whether the player fell back to
//      key frames only.
// With --screenshots FOLDER the window is grabbed playing and after a
// paused step.
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProcessUntil.h"
#include "playback/view/PictureView.h"
#include "playback/view/PlaybackDialog.h"
#include "playback/view/TimelineWidget.h"
#include "tests/support/FakePlaybackServer.h"
#include "tests/support/FakePlaybackSettings.h"
#include "tests/support/Mpeg4Fixtures.h"
#include "tests/support/PayloadBuilder.h"

namespace {

// Looks often: the delay to a picture is what is measured.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // Keeps the event loop running and checks the condition every 200 microseconds, so a measured
    // delay is not rounded up by a coarse wait. Callers read a true result as the condition having
    // been met before the timeout.
    return ambro::test::processUntil(condition, timeout, std::chrono::microseconds(200));
}

using namespace std::chrono_literals;
using namespace ambro;
using Clock = std::chrono::steady_clock;

// Ten minutes at 25 pictures a second is 15,000 pictures, which matches the file's ten-minute span
// from 08:30 to 08:40.
constexpr int kFrames = 25 * 600;
// Every tenth picture is a key frame. At 25 pictures a second the key frames are 400 ms apart.
constexpr int kKeyInterval = 10;

// One picture format to bench. The name labels printouts and screenshot files, the fixture
// supplies the pictures, and width and height are written into the fake file.
struct Size {
    const char* name;
    const char* fixture;
    std::uint32_t width;
    std::uint32_t height;
};

// Reads the fixture stream and splits it into single pictures. Each picture is wrapped by
// PayloadBuilder in the order its calls are chained here.
std::vector<test::Bytes> payloadsOf(const char* fixture) {
    std::vector<test::Bytes> payloads;
    const auto stream = test::readFile(test::fixturePath(fixture));
    for (const auto& picture : test::splitIntoPictures(stream)) {
        // If the fixture holds fewer than ten pictures, the later resize leaves no payloads. For
        // example, 127 pictures are cut to 120.
        payloads.push_back(
            test::PayloadBuilder(test::PayloadMarker::None, picture.bytes).word(0).flipTail().build());
    }
    // Whole groups only, so that frame i's payload is a key frame when i is.
    payloads.resize(payloads.size() / kKeyInterval * kKeyInterval);
    return payloads;
}

// Builds a script for the fake server: one file with the format's size, kFrames pictures, a key
// frame list and the fixture's payloads.
test::FakePlaybackScript scriptFor(const Size& size) {
    test::FakePlaybackScript script;
    script.file.width = size.width;
    script.file.height = size.height;
    script.file.frameCount = kFrames;
    script.file.firstTime = {2024, 1, 5, 5, 8, 30, 0, 0};
    script.file.lastTime = {2024, 1, 5, 5, 8, 40, 0, 0};
    script.file.keyFrames.clear();
    for (int key = 0; key < kFrames; key += kKeyInterval) {
        // The largest key index is 14,990, which fits in the 16-bit field.
        script.file.keyFrames.push_back(static_cast<std::uint16_t>(key));
    }
    script.file.payloads = payloadsOf(size.fixture);
    // One file of the day, from 08:30 to 08:40.
    script.timeCodes = {105083000};
    return script;
}

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// User plus system time of the whole process, across all its threads. The fake server runs in this
// process, so its time is included.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor time of the calling thread only. It is called from main, which runs the window's event
// loop, so it measures the window's thread apart from the rest.
double threadCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

playback::PlaybackSettings settingsFor(const test::FakePlaybackServer& server) {
    return test::playbackSettingsFor(server, std::filesystem::temp_directory_path() / "ambro-timeline-bench");
}

// Milliseconds since midnight. For example, at(8, 31) is (8 × 60 + 31) × 60 × 1000 = 30,660,000.
constexpr playback::DayMs at(int hour, int minute, int second = 0) {
    return ((hour * 60LL + minute) * 60 + second) * 1000;
}

// Opens the window on 2024-01-05 and waits until the file's times are known.
bool openDay(playback::PlaybackDialog& dialog) {
    dialog.resize(1024, 720);
    dialog.show();
    // The day tree is read only after the camera list has filled.
    if (!runUntil([&] { return dialog.cameraList()->count() > 0; }, 5s)) return false;
    QTreeWidgetItem* day = dialog.dayTree()->topLevelItem(0)->child(0)->child(0)->child(1);
    // Emitting the tree's own signal stands in for a user clicking the day.
    emit dialog.dayTree()->itemClicked(day, 0);
    // Exactly one file with a non-zero length means the day's file times have arrived.
    return runUntil(
        [&] {
            const auto& files = dialog.player().timeline().files();
            return files.size() == 1 && files[0].length;
        },
        5s);
}

// Takes the values by value, so sorting does not reorder the caller's vector. The index is rounded
// down: share 0.5 of 20 values gives index 9, the lower middle; share 1.0 gives the largest value;
// an empty list gives 0.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

void measureClicks(const Size& size, const std::string& screenshots) {
    test::FakePlaybackServer server(scriptFor(size));
    playback::PlaybackDialog dialog(settingsFor(server), [](QWidget*, const QString&) {});
    if (!openDay(dialog)) {
        std::printf("%s: the day did not open\n", size.name);
        return;
    }
    if (!screenshots.empty()) {
        dialog.timeline()->clicked(at(8, 31));
        runUntil([&] { return dialog.pictureView()->drawnPictures() > 10; }, 5s);
        const std::string path = screenshots + "/playing-" + size.name + ".png";
        std::printf("screenshot %s: %s\n", path.c_str(),
                    dialog.grab().save(QString::fromStdString(path)) ? "saved" : "failed");
    }
    std::vector<double> delays;
    for (int i = 0; i < 20; ++i) {
        // Moments spread over the file, most of them inside a group.
        const playback::DayMs moment = at(8, 30) + 1000 + (i * 28'537) % (9 * 60 * 1000);
        const auto clicked = Clock::now();
        dialog.timeline()->clicked(moment);
        const bool shown = runUntil(
            [&] {
                const auto position = dialog.player().position();
                // ±40 ms is one picture at 25 pictures a second. The position alone is not enough:
                // at least one picture must also have been drawn.
                return position && position->at >= moment - 40 && position->at < moment + 40 &&
                       dialog.pictureView()->drawnPictures() > 0;
            },
            5s);
        // Clicks not shown within 5 s are dropped, and the printout's count shows how many
        // remained.
        if (shown) delays.push_back(seconds(Clock::now() - clicked) * 1000);
        // The condition is never true, so this just processes events for 50 ms before the next
        // click.
        runUntil([] { return false; }, 50ms);
    }
    std::printf("%s: click on the timeline to the picture of that moment, %zu of 20 clicks: "
                "median %.1f ms, slowest %.1f ms\n",
                size.name, delays.size(), percentile(delays, 0.5), percentile(delays, 1.0));
    if (!screenshots.empty()) {
        // Pauses, then steps two pictures forward, so the screenshot and time text show a paused
        // step.
        dialog.pressKey(playback::PlaybackKey::PlayPause);
        dialog.pressKey(playback::PlaybackKey::PictureForward);
        dialog.pressKey(playback::PlaybackKey::PictureForward);
        runUntil([] { return false; }, 500ms);
        const std::string path = screenshots + "/paused-step-" + size.name + ".png";
        std::printf("screenshot %s: %s (%s)\n", path.c_str(),
                    dialog.grab().save(QString::fromStdString(path)) ? "saved" : "failed",
                    dialog.timeText()->text().toStdString().c_str());
    }
    dialog.exitAction()->trigger();
}

void measureSpeeds(const Size& size) {
    test::FakePlaybackServer server(scriptFor(size));
    playback::PlaybackDialog dialog(settingsFor(server), [](QWidget*, const QString&) {});
    if (!openDay(dialog)) return;
    // Plays from the start of the file and waits until a few pictures are drawn before changing
    // speed.
    dialog.timeline()->clicked(at(8, 30));
    runUntil([&] { return dialog.pictureView()->drawnPictures() > 5; }, 5s);
    struct Speed {
        int level;
        double seconds;
    };
    // Each entry is a speed level, compared with player().speed() and named by speedText, and the
    // seconds to measure at that level.
    const Speed speeds[] = {{3, 4}, {6, 4}, {7, 4}};
    for (const Speed& speed : speeds) {
        while (dialog.player().speed() < speed.level) dialog.pressKey(playback::PlaybackKey::Faster);
        // Waits 500 ms at the new speed before the baselines are taken.
        runUntil([] { return false; }, 500ms);
        const auto before = dialog.player().position();
        const int drawn = dialog.pictureView()->drawnPictures();
        // Decoded pictures come from the session's statistics and drawn pictures from the view, so
        // the two rates can differ.
        const int shown = dialog.session().pictureStatistics().pictures;
        const double cpu = processCpuSeconds();
        const double windowCpu = threadCpuSeconds();
        const auto started = Clock::now();
        runUntil([] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::duration<double>(speed.seconds)));
        const double elapsed = seconds(Clock::now() - started);
        const auto after = dialog.player().position();
        // Seconds of recording covered, taken from the change in position. It is 0 if either
        // position is missing. For example, 32,000 ms covered in 4 s prints 8.0 s a second.
        const double recorded = before && after ? static_cast<double>(after->at - before->at) / 1000 : 0;
        // Processor use is processor seconds per elapsed second × 100. The process figure can pass
        // 100% when several threads are busy.
        std::printf("%s at %s: %.0f pictures decoded/s, %.0f drawn/s, %.1f s of recording a second%s; "
                    "processor %.0f%% of a core (window thread %.0f%%)\n",
                    size.name, playback::TimelinePlayer::speedText(speed.level).c_str(),
                    (dialog.session().pictureStatistics().pictures - shown) / elapsed,
                    (dialog.pictureView()->drawnPictures() - drawn) / elapsed, recorded / elapsed,
                    dialog.player().keyFramesOnly() ? ", key frames only" : "",
                    100 * (processCpuSeconds() - cpu) / elapsed,
                    100 * (threadCpuSeconds() - windowCpu) / elapsed);
    }
    dialog.exitAction()->trigger();
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string screenshots;
    // The flag needs a following value. If it is given more than once, the last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--screenshots") screenshots = argv[i + 1];
    }
    // The application object must exist before any dialog is built.
    QApplication application(argc, argv);
    const Size sizes[] = {{"CIF", "mpeg4/bench_352x288.m4v", 352, 288},
                          {"D1", "mpeg4/bench_704x576.m4v", 704, 576}};
    // Each measurement builds its own fake server and dialog, so no state carries over between
    // formats or between runs.
    for (const Size& size : sizes) measureClicks(size, screenshots);
    for (const Size& size : sizes) measureSpeeds(size);
    return 0;
}
