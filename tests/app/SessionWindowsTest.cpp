/*
 * Checks how session parameters become the settings handed to the live and playback windows, and
 * how snapshot folders are resolved. Relative snapshot folders are expected under the user's
 * pictures folder. Both kinds of window are built without a parent. Playback memories are kept per
 * server in an in-memory key-value store.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include "app/SessionWindows.h"
#include "app/SnapshotFolder.h"
#include "app/StoredPlaybackMemory.h"
#include "tests/support/MemoryKeyValueStore.h"

namespace ambro::app {
namespace {

// Mirrors the expected base folder: the writable pictures location, or the home folder when the
// platform reports none.
std::filesystem::path picturesFolder() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) pictures = QDir::homePath();
    return std::filesystem::path(pictures.toStdString());
}

TEST(SnapshotFolder, RelativePathsGoUnderThePicturesFolderAbsoluteOnesStay) {
    EXPECT_EQ(resolveSnapshotFolder(QStringLiteral("SnapShot")), picturesFolder() / "SnapShot");
    EXPECT_EQ(resolveSnapshotFolder(QStringLiteral("cams/front")), picturesFolder() / "cams/front");
    // An empty setting falls back to the "SnapShot" folder name.
    EXPECT_EQ(resolveSnapshotFolder(QString()), picturesFolder() / "SnapShot");
    EXPECT_EQ(resolveSnapshotFolder(QStringLiteral("/var/tmp/shots")),
              std::filesystem::path("/var/tmp/shots"));
}

TEST(SessionWindows, EachKindGetsItsWindow) {
    const SessionParameters parameters{.address = "127.0.0.1", .port = "1", .userName = "admin",
                                       .password = "pw", .snapshotFolder = "SnapShot",
                                       .databaseType = std::nullopt};
    SessionWindows windows;
    // A null parent is passed, so creation needs no enclosing widget.
    EXPECT_TRUE(windows.create(SessionKind::Playback, parameters, nullptr));
    EXPECT_TRUE(windows.create(SessionKind::Live, parameters, nullptr));
}

TEST(SessionWindows, LiveIsHandedWireTextAndItsOwnSnapshotFolder) {
    SessionParameters parameters;
    parameters.address = "dvr";
    parameters.port = "17860";
    parameters.userName = "Jos\xC3\xA9";
    parameters.password = "pw";
    parameters.snapshotFolder = "Cams/Gate";
    const auto settings = liveSettingsOf(parameters);
    EXPECT_EQ(settings.endpoint.host, "dvr");
    // The two-byte UTF-8 name must arrive as the single byte 0xE9, so the live side gets Latin-1
    // wire text, not UTF-8.
    EXPECT_EQ(settings.userName, "Jos\xE9");
    EXPECT_EQ(settings.snapshotFolder, picturesFolder() / "Cams/Gate");
    // Only the end of the PTZ directory is checked, since its base depends on where the program
    // runs.
    EXPECT_TRUE(settings.ptzDirectory.ends_with("PTZSetup_New"));
}

TEST(SessionWindows, PlaybackIsHandedWireTextTheDatabaseAndTheSnapshotFolder) {
    SessionParameters parameters;
    parameters.address = "recorder.local";
    parameters.port = "7000";
    parameters.userName = "Jos\xC3\xA9";  // UTF-8 e acute
    parameters.password = "pw";
    parameters.snapshotFolder = "/elsewhere";  // the live session's folder
    parameters.databaseType = 1;
    const auto settings = playbackSettingsOf(parameters);
    EXPECT_EQ(settings.host, "recorder.local");
    EXPECT_EQ(settings.port, "7000");
    EXPECT_EQ(settings.user, "Jos\xE9");
    EXPECT_EQ(settings.databaseType, 1);
    // Playback always uses the default "SnapShot" folder under pictures, even though the
    // parameters carry the live session's "/elsewhere".
    EXPECT_EQ(settings.snapshotFolder, picturesFolder() / "SnapShot");
    parameters.databaseType.reset();
    // An unset database type is handed on as 0.
    EXPECT_EQ(playbackSettingsOf(parameters).databaseType, 0);
}

// Each server's playback memories are kept apart, under its address and port.
TEST(StoredPlaybackMemory, KeepsEachServersOwn) {
    test::MemoryKeyValueStore store;
    StoredPlaybackMemory first(store, "dvr", "7000");
    StoredPlaybackMemory second(store, "dvr", "7001");
    first.keep("Speed", "6");
    EXPECT_EQ(first.recall("Speed"), "6");
    EXPECT_EQ(second.recall("Speed"), std::nullopt);
    // The group key joins the address and port as "Playback\dvr:7000", so port 7001 on the same
    // host finds nothing.
    EXPECT_EQ(store.values.count({"Playback\\dvr:7000", "Speed"}), 1u);
}

}  // namespace
}  // namespace ambro::app
