/*
 * Builds the session windows the launcher runs. create picks the kind, turns the connect dialog's
 * parameters into that session's settings through liveSettingsOf or playbackSettingsOf, and wraps
 * the resulting dialog in a SessionWindow whose run, loggedIn and startAt pass straight to it.
 * Every typed text field goes through wireText on its way into the settings, while the text
 * encoding is copied as it stands. When the factory holds preferences, they set reconnection, the
 * live picture stall time and a playback memory for each server; without them, reconnection is on
 * and the playback window gets no memory.
 */
#include "app/SessionWindows.h"

#include <QString>

#include "app/MessageBox.h"
#include "app/SnapshotFolder.h"
#include "app/StoredPlaybackMemory.h"
#include "live/view/LiveViewDialog.h"
#include "net/SessionEndpoint.h"
#include "platform/DataFolders.h"
#include "playback/view/PlaybackDialog.h"

namespace ambro::app {

namespace {

// The wire takes the low byte of each character the user typed.
std::string wireText(const std::string& utf8) {
    // The UTF-8 text is decoded to UTF-16 before lowByteText sees it, so a typed "é" reaches it as
    // one unit and not as its two UTF-8 bytes.
    return net::lowByteText(QString::fromStdString(utf8).toStdU16String());
}

// Owns its dialog by value, and hands it showMessage as the way it reports messages to the user.
class LiveWindow : public SessionWindow {
public:
    LiveWindow(live::LiveSessionSettings settings, QWidget* parent, live::LiveViewOptions options)
        : dialog_(std::move(settings), showMessage, parent, options) {}
    int run() override { return dialog_.exec(); }
    bool loggedIn() const override { return dialog_.loggedIn(); }

private:
    live::LiveViewDialog dialog_;
};

// Besides its dialog, owns the memory that the dialog is given as a raw pointer.
class PlaybackWindow : public SessionWindow {
public:
    PlaybackWindow(playback::PlaybackSettings settings, QWidget* parent,
                   std::unique_ptr<StoredPlaybackMemory> memory, playback::PlaybackViewOptions options)
        : memory_(std::move(memory)),
          dialog_(std::move(settings), showMessage, parent, memory_.get(), options) {}
    int run() override { return dialog_.exec(); }
    bool loggedIn() const override { return dialog_.loggedIn(); }
    // Only the playback window forwards startAt; LiveWindow keeps the base class's version, which
    // does nothing.
    void startAt(int camera, const platform::DateTime& at) override { dialog_.startAt(camera, at); }

private:
    // memory_ is declared before dialog_, so it is built first and memory_.get() already points at
    // it when dialog_ is constructed; it is also destroyed after the dialog.
    std::unique_ptr<StoredPlaybackMemory> memory_;
    playback::PlaybackDialog dialog_;
};

}  // namespace

live::LiveSessionSettings liveSettingsOf(const SessionParameters& parameters) {
    live::LiveSessionSettings settings;
    // Both the address and the port go to the wire as wire text, not as numbers.
    settings.endpoint = {wireText(parameters.address), wireText(parameters.port)};
    settings.userName = wireText(parameters.userName);
    settings.password = wireText(parameters.password);
    settings.snapshotFolder =
        resolveSnapshotFolder(QString::fromStdString(parameters.snapshotFolder));
    settings.ptzDirectory = platform::ptzFolder().string();
    // The encoding name is not passed through wireText; the session gets it exactly as the dialog
    // stored it.
    settings.textEncoding = parameters.textEncoding;
    return settings;
}

playback::PlaybackSettings playbackSettingsOf(const SessionParameters& parameters) {
    playback::PlaybackSettings settings;
    settings.host = wireText(parameters.address);
    settings.port = wireText(parameters.port);
    settings.user = wireText(parameters.userName);
    settings.password = wireText(parameters.password);
    // An unset database type becomes 0, which SessionParameters gives as "DVR".
    settings.databaseType = static_cast<std::uint8_t>(parameters.databaseType.value_or(0));
    settings.snapshotFolder = resolveSnapshotFolder(QStringLiteral("SnapShot"));
    settings.textEncoding = parameters.textEncoding;
    return settings;
}

std::unique_ptr<SessionWindow> SessionWindows::create(SessionKind kind,
                                                      const SessionParameters& parameters,
                                                      QWidget* parent) {
    // Any kind other than Playback gets a live window.
    if (kind == SessionKind::Playback) {
        // The memory's key is built from the address and port as typed (UTF-8), not from their
        // wire text.
        auto memory = preferences_ ? std::make_unique<StoredPlaybackMemory>(
                                         preferences_->store(), parameters.address, parameters.port)
                                   : nullptr;
        playback::PlaybackViewOptions options;
        options.reconnect = preferences_ ? preferences_->reconnectAutomatically() : true;
        return std::make_unique<PlaybackWindow>(playbackSettingsOf(parameters), parent,
                                                std::move(memory), options);
    }
    live::LiveViewOptions options;
    options.reconnect = preferences_ ? preferences_->reconnectAutomatically() : true;
    // stallAfter is set only with preferences; otherwise the live window keeps the default of
    // LiveViewOptions.
    if (preferences_) options.stallAfter = std::chrono::seconds(preferences_->pictureStallSeconds());
    return std::make_unique<LiveWindow>(liveSettingsOf(parameters), parent, options);
}

}  // namespace ambro::app
