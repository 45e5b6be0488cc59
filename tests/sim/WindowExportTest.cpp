// Export from the playback window, offscreen, against the simulated
// installation: the files read back with FFmpeg's libraries.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QLabel>
#include <QProgressDialog>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "playback/view/PlaybackDialog.h"
#include "playback/view/WindowExport.h"
#include "tests/sim/SimHarness.h"
#include "tests/support/ProcessUntil.h"

namespace ambro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Milliseconds since midnight, kept in 64 bits: at(8, 9, 58) is 29,398,000.
constexpr playback::DayMs at(int hour, int minute, int second) {
    return ((hour * 60LL + minute) * 60 + second) * 1000;
}

// Every video picture's presentation time in milliseconds, as ffprobe
// (bounded by timeout(1)) reads it.
std::vector<std::int64_t> pictureTimesMs(const fs::path& file) {
    // Lists packet presentation times of the first video stream as bare CSV; stderr is merged in,
    // timeout stops a stuck ffprobe after 60 s, and the path is single-quoted.
    const std::string command = "timeout 60 ffprobe -v error -select_streams v:0 -show_entries "
                                "packet=pts_time -of csv=p=0 '" + file.string() + "' 2>&1";
    std::string output;
    // If popen fails, output stays empty and the result is an empty vector.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads until fread returns 0, at the end of ffprobe's output.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        ::pclose(pipe);
    }
    std::vector<std::int64_t> times;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Seconds become rounded milliseconds: "0.040000" gives 40.
        if (!line.empty()) times.push_back(std::llround(std::stod(line) * 1000));
    }
    // Packets can arrive in decode order rather than presentation order, so the times are sorted
    // before they are compared.
    std::sort(times.begin(), times.end());
    return times;
}

// Half-open [from, to) in 40 ms steps: every40(0, 2000) gives 50 times, 0 to 1960.
std::vector<std::int64_t> every40(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> times;
    for (std::int64_t t = from; t < to; t += 40) times.push_back(t);
    return times;
}

// Two cameras; the second records only the first ten seconds of each file.
class WindowExport : public testing::Test {
protected:
    // Each test calls this itself, because the fault list must be known before the simulated
    // installation is built.
    void open(std::vector<sim::FaultKind> faults = {}) {
        sim = std::make_unique<SimHarness>([&](sim::SimOptions& options) {
            options.cameras = 2;
            options.recordingGaps.push_back({1, 10, 590});
            for (const auto fault : faults) options.faults.add(fault);
        });
        fs::create_directories(folder);
        playback::PlaybackSettings settings;
        settings.host = "127.0.0.1";
        settings.port = std::to_string(sim->playbackPort());
        settings.user = "admin";
        settings.password = "1234";
        // Unlike playbackSettingsFor, snapshots and the export go into this test's own folder.
        settings.snapshotFolder = folder;
        dialog = std::make_unique<playback::PlaybackDialog>(
            settings, [this](QWidget*, const QString& text) { messages.push_back(text.toStdString()); });
        // Always answers with file, so no picker opens and the export lands where the checks look.
        dialog->setPathPicker([this](QWidget*, bool, const QString&) {
            return QString::fromStdString(file.string());
        });
        dialog->show();
        // Both cameras listed means the dialog has connected and loaded the installation.
        ASSERT_TRUE(processUntil([&] { return dialog->cameraList()->count() == 2; }, 10s));
        const auto days = sim->installation().recordings().daysOf(0, sim::Clock::now());
        ASSERT_GE(days.size(), 2u);
        day = days[days.size() - 2];  // recorded all day
    }
    void TearDown() override {
        // The dialog goes first so nothing is still writing into the folder being removed.
        dialog.reset();
        fs::remove_all(folder);
    }
    bool exported() {
        // Done once the export no longer runs, whether it finished, was cancelled or failed.
        return processUntil([&] { return !dialog->windowExport().running(); }, 60s);
    }
    bool leftNothing() const {
        // Neither the finished file nor the .part file being written may remain.
        return !fs::exists(file) && !fs::exists(file.string() + ".part");
    }

    // The process id in the name keeps concurrent runs from sharing a folder.
    const fs::path folder = fs::temp_directory_path() /
                            ("ambro-window-export-" + std::to_string(::getpid()));
    const fs::path file = folder / "export.mkv";
    std::unique_ptr<SimHarness> sim;
    std::unique_ptr<playback::PlaybackDialog> dialog;
    std::vector<std::string> messages;
    std::uint32_t day = 0;
};

TEST_F(WindowExport, AMarkedRangeAcrossTwoFilesHasExactlyItsPictures) {
    open();
    dialog->player().marks().mark({day, at(8, 9, 58)}, {day, at(9, 0, 2)});
    // The E key starts the export; its progress dialog must exist while it runs.
    QTest::keyClick(dialog.get(), Qt::Key_E);
    ASSERT_NE(dialog->windowExport().progressDialog(), nullptr);
    ASSERT_TRUE(exported());
    EXPECT_TRUE(messages.empty()) << messages.front();
    // 08:09:58 to 09:00:00 is 50 min 2 s, 3002 s, so the second file's pictures keep that gap in
    // their timestamps.
    constexpr std::int64_t kSecondFile = 3002000;  // 09:00:00 after 08:09:58
    // Two seconds at the end of the 08:00 file, then two at the start of the 09:00 file: 50
    // pictures each.
    auto expected = every40(0, 2000);
    const auto later = every40(kSecondFile, kSecondFile + 2000);
    expected.insert(expected.end(), later.begin(), later.end());
    EXPECT_EQ(pictureTimesMs(file), expected);
    // The progress dialog is gone once the export ends.
    EXPECT_EQ(dialog->windowExport().progressDialog(), nullptr);
}

// Nothing marked: the file of the picture shown, here the second camera's
// ten recorded seconds of 08:00.
TEST_F(WindowExport, TheEKeyWithNothingMarkedExportsTheFileShown) {
    open();
    // The second camera is chosen and activated as a user's choice would be.
    dialog->cameraList()->setCurrentIndex(1);
    emit dialog->cameraList()->activated(1);
    // day reads as a decimal year, month, day: day / 10000 is the year, day / 100 % 100 the month,
    // day % 100 the day.
    const QDate date(static_cast<int>(day / 10000), static_cast<int>(day / 100 % 100),
                     static_cast<int>(day % 100));
    dialog->goToEdit()->setDateTime(QDateTime(date, QTime(8, 0, 1)));
    dialog->goToButton()->click();
    ASSERT_TRUE(processUntil([&] { return dialog->player().position().has_value(); }, 10s));
    QTest::keyClick(dialog.get(), Qt::Key_E);
    ASSERT_TRUE(exported());
    EXPECT_TRUE(messages.empty()) << messages.front();
    // Ten seconds at 40 ms is 250 pictures, 0 to 9960.
    EXPECT_EQ(pictureTimesMs(file), every40(0, 10000));
}

TEST_F(WindowExport, CancelLeavesNoFile) {
    open();
    // A whole ten-minute file is marked, so the export is still running when the .part file shows
    // up.
    dialog->player().marks().mark({day, at(8, 0, 0)}, {day, at(8, 10, 0)});
    QTest::keyClick(dialog.get(), Qt::Key_E);
    ASSERT_TRUE(processUntil([&] { return fs::exists(file.string() + ".part"); }, 20s));
    // The progress dialog's push button is its cancel button.
    auto* cancel = dialog->windowExport().progressDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(exported());
    EXPECT_TRUE(leftNothing());
    // Cancelling is not a failure, so no message is shown.
    EXPECT_TRUE(messages.empty());
}

// The server drops the export's connection at its first picture.
TEST_F(WindowExport, AFailedExportLeavesNoFileAndSaysSo) {
    open({sim::FaultKind::CloseMidMessage});
    dialog->player().marks().mark({day, at(8, 9, 58)}, {day, at(9, 0, 2)});
    QTest::keyClick(dialog.get(), Qt::Key_E);
    ASSERT_TRUE(exported());
    EXPECT_TRUE(leftNothing());
    ASSERT_EQ(messages.size(), 1u);
    // The one message names the camera whose export failed.
    EXPECT_NE(messages.front().find("export of camera 1 failed"), std::string::npos) << messages.front();
}

}  // namespace
}  // namespace ambro::test
