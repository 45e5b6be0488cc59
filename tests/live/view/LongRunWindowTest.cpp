// Faults of windows left running for hours: notes that vanish, alarm lists
// that grow without end, sockets kept after a close, names that break the
// layout.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTreeWidget>
#include <filesystem>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

#include "live/view/InputMonitorDialog.h"
#include "live/view/LivePictureWidget.h"
#include "tests/live/view/WindowHarness.h"

namespace ambro::live {
namespace {

using namespace std::chrono_literals;
using test::processUntil;

// The local ports of the process's TCP sockets, one entry per socket. The
// fake servers run in this process: their sockets sit on their listening
// ports, the client's on ports of their own.
std::multiset<int> socketPorts() {
    std::multiset<int> ports;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // Each entry in /proc/self/fd is named by its descriptor number. Descriptors that are not
        // sockets fail getsockname and are skipped.
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET) {
            ports.insert(ntohs(address.sin_port));
        }
    }
    return ports;
}

// Counts every socket whose local port is not among the given ports. Sockets a fake server accepts
// share its listening port and so are not counted.
int clientSockets(const std::multiset<int>& serverPorts) {
    int count = 0;
    for (const int port : socketPorts()) count += serverPorts.count(port) ? 0 : 1;
    return count;
}

class LongRunWindow : public testing::Test {
protected:
    void open(const net::SessionEndpoint& endpoint) {
        dialog = std::make_unique<LiveViewDialog>(
            test::windowSettings(endpoint, std::filesystem::temp_directory_path()),
            [](QWidget*, const QString&) {});
        dialog->show();
    }
    std::unique_ptr<LiveViewDialog> dialog;
};

TEST_F(LongRunWindow, ASnapshotNoteOutlastsThePicturesUntilItsTimeOrTheNextNote) {
    test::FakeOlderServerScript script;
    test::FakeOlderServer server(script);
    open(server.endpoint());
    LivePictureWidget& picture = *dialog->pictureWidget();
    auto now = std::chrono::steady_clock::now();
    // The widget reads time through this clock, which stays frozen until the test moves now by
    // hand.
    picture.setClock([&] { return now; });

    picture.showNote("Snapshot not saved: cannot create the folder /x");
    for (int i = 0; i < 75; ++i) {  // two and a half seconds of pictures at 30 a second
        picture.pictureArrived();
        picture.repaint();
        now += 33ms;
    }
    EXPECT_EQ(picture.note(), "Snapshot not saved: cannot create the folder /x");
    picture.showNote("/pictures/SnapShot/one.jpg");
    // The note is still shown 1 ms before kNoteShown has passed since it was set, and gone exactly
    // at that point.
    now += LivePictureWidget::kNoteShown - 1ms;
    EXPECT_EQ(picture.note(), "/pictures/SnapShot/one.jpg");
    now += 1ms;
    EXPECT_EQ(picture.note(), std::nullopt);
}

TEST_F(LongRunWindow, AClosedOlderGenerationWindowHoldsNoSocket) {
    test::FakeOlderServerScript script;
    script.viewWord = 0b0001;  // "4 Channel", selected at start
    script.frames = test::olderFixtureFrames();
    test::FakeOlderServer server(script);
    // Taken after the fake server is up and before the window opens, so it holds the server's
    // ports but no client socket.
    const std::multiset<int> listening = socketPorts();
    open(server.endpoint());
    // The session socket and both control sockets are open once pictures come.
    ASSERT_TRUE(processUntil([&] { return dialog->pictureWidget()->picturesPainted() > 0; }));
    EXPECT_GE(clientSockets(listening), 3);
    dialog->reject();
    // Checked right after reject, while the dialog object still exists.
    EXPECT_EQ(clientSockets(listening), 0) << "the window is closed but not yet destroyed";
}

TEST_F(LongRunWindow, ServerNamesAreOneLinePlainTextCutWithTheWholeNameAsTooltip) {
    // Eight characters, four of them control characters, each of which is expected to show as "?".
    const std::string hostile = std::string("A\nB\tC\x1B" "D\x07", 8);
    // The longest name the list model holds, one less than its name size.
    const std::string longName(CameraListModel::kNameSize - 1, 'W');
    test::FakeOlderServerScript script;
    // The single byte 0xE9 is expected to show as é.
    script.cameras = {{0, hostile}, {1, longName}, {2, "Caf\xE9"}};
    test::FakeOlderServer server(script);
    open(server.endpoint());
    QComboBox* cameras = dialog->cameraList();
    ASSERT_TRUE(processUntil([&] { return cameras->count() >= 3; }));

    EXPECT_EQ(cameras->itemText(0), QStringLiteral("A?B?C?D?"));
    EXPECT_EQ(cameras->itemText(2), QStringLiteral("Caf\u00E9"));
    const QString whole = QString::fromStdString(longName);
    EXPECT_EQ(cameras->itemData(1, Qt::ToolTipRole).toString(), whole);
    EXPECT_LT(cameras->itemText(1).size(), whole.size());
    EXPECT_LT(cameras->fontMetrics().horizontalAdvance(cameras->itemText(1)),
              cameras->fontMetrics().horizontalAdvance(whole));
}

TEST(InputMonitor, KeepsTheNewestAlarmsOnly) {
    InputMonitorDialog monitor({{"Gate"}});
    AlarmInputs alarm;
    alarm.masks[0] = 1;
    // Each alarm is one second later than the last. For i = 3661 the time is December 1 at
    // 01:01:01, and the day moves on every 86400 alarms.
    const int alarms = static_cast<int>(AlarmTree::kKeptAlarms) + 250;
    for (int i = 0; i < alarms; ++i) {
        alarm.time = platform::DateTime::fromFields(2026, 12, 1 + i / 86400, i / 3600 % 24,
                                                    i / 60 % 60, i % 60);
        monitor.addAlarm(alarm);
    }
    const QTreeWidgetItem* root = monitor.tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("250 older alarms not shown"));
    int listed = 0;
    for (QTreeWidgetItemIterator it(monitor.tree()); *it; ++it) {
        // Only leaf items with the alarm's text are counted, so the root, date, time and note
        // items are not.
        if ((*it)->childCount() == 0 && (*it)->text(0) == QStringLiteral("(Module 01)Gate")) {
            ++listed;
        }
    }
    EXPECT_EQ(listed, static_cast<int>(AlarmTree::kKeptAlarms));
}

}  // namespace
}  // namespace ambro::live
