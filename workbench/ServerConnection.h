#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "live/ReconnectingLiveSession.h"
#include "platform/ServerText.h"
#include "workbench/model/ServerPanelModel.h"

namespace ambro::workbench {

// The server panel's own session with an expanded live server: it lists
// the server's cameras and views, and (older generation) keeps the input
// monitor open so that the server's alarms come in. It never asks for
// pictures. Names are turned into plain text here. With reconnecting on,
// a session the network ends is made again by the back-off (its timer
// polls on the window's thread) and the panel hears the attempt.
class ServerConnection : public QObject, private live::LiveSessionObserver {
    Q_OBJECT
public:
    static constexpr int kReconnectPoll = 200;  // ms

    struct Handlers {
        std::function<void(std::vector<ServerChild> children)> connected;
        std::function<void(std::string why)> refused;
        std::function<void()> disconnected;
        std::function<void(const live::AlarmInputs& alarm)> alarm;
        std::function<void(int attempt)> reconnecting;
    };

    ServerConnection(live::LiveSessionSettings settings, Handlers handlers, bool reconnect,
                     QObject* parent = nullptr);
    ~ServerConnection() override;

    void start();
    // Input names per module and camera names, as plain text.
    const std::vector<std::vector<std::string>>& inputNames() const { return inputNames_; }
    const std::vector<std::string>& cameraNames() const { return cameraNames_; }
    live::ReconnectingLiveSession& link() { return *link_; }

private:
    void connectFailed(live::LiveFailure failure, const std::string& detail) override;
    void sessionReady(live::Generation generation) override;
    void disconnected(const std::string& headline, const std::string& detail) override;
    void connectionStateChanged(const platform::ConnectionState& state) override;
    void cameraListChanged(const live::CameraCatalogue& catalogue) override;
    void ioModulesChanged(const std::vector<live::IoModule>& modules) override;
    void alarmRaised(const live::AlarmInputs& alarm) override;

    template <typename Work>
    void onWindowThread(Work work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    }

    void onCatalogue(const live::CameraCatalogue& catalogue);
    void reconnectTick();
    void showState(const platform::ConnectionState& state);

    Handlers handlers_;
    platform::ServerText text_;
    std::unique_ptr<live::ReconnectingLiveSession> link_;
    QTimer reconnectTimer_;
    std::vector<std::vector<std::string>> inputNames_;
    std::vector<std::string> cameraNames_;
    // The session now has its input monitor open (older generation).
    bool monitoring_ = false;
    // The attempt the panel was told of last.
    int toldAttempt_ = 0;
};

}  // namespace ambro::workbench
