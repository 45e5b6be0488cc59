#pragma once

#include <QTimer>
#include <map>
#include <memory>
#include <optional>

#include "app/KeyValueStore.h"
#include "app/MainWindow.h"
#include "app/PasswordVault.h"
#include "app/SessionParameters.h"
#include "app/SessionWindowFactory.h"
#include "workbench/model/AlarmList.h"
#include "workbench/model/CommandLine.h"
#include "workbench/model/NamedLayout.h"
#include "workbench/model/ServerPanelModel.h"
#include "workbench/model/TourRunner.h"
#include "workbench/model/WorkbenchKeys.h"

class QSplitter;
class QTabWidget;

namespace ambro::live {
class LiveToolbarStrip;
}

namespace ambro::workbench {

class AlarmsPanel;
class HelpOverlay;
class ServerConnection;
class ServerPanel;
class TileWall;

// The main window as a workbench: the saved servers on the left with their
// alarms, the wall of live tiles in the middle with the selected tile's
// toolbars below it. The two session commands of the main window stay on
// its command bar and in its menu, and open the server's own windows as
// they always did.
class WorkbenchWindow : public app::MainWindow {
    Q_OBJECT
public:
    static constexpr const char* kKey = "Workbench";

    WorkbenchWindow(app::KeyValueStore& lists, app::KeyValueStore& preferences,
                    app::PasswordVault& vault, app::SessionWindowFactory& windows,
                    QWidget* parent = nullptr);
    ~WorkbenchWindow() override;

    // What the command line asked for, once the window is shown.
    void open(const CommandLine& line);

    TileWall* wall() const { return wall_; }
    ServerPanel* serverPanel() const { return servers_; }
    AlarmsPanel* alarmsPanel() const { return alarmsPanel_; }
    QTabWidget* sideTabs() const { return tabs_; }
    HelpOverlay* helpOverlay() const { return help_; }
    live::LiveToolbarStrip* toolbarStrip() const { return strip_; }
    const ServerPanelModel& panelModel() const { return panel_; }
    const AlarmList& alarms() const { return alarms_; }
    const LayoutBook& book() const { return book_; }
    const TourRunner& tour() const { return tourRunner_; }
    QAction* commandAction(Command command) const;

    // The steps behind the commands, for the commands and for tests.
    void showInTile(int tile, const AmbroUrl& url);
    void setWallLayout(WallLayout layout);
    void saveLayout(const std::string& name);
    bool openLayout(const std::string& name);
    bool startTour(const Tour& tour);
    void tourTick();
    void showTourStep(const TourStep& step);
    void connectServer(const ServerId& id);
    void disconnectServer(const ServerId& id);
    void acknowledge(std::uint64_t id);
    void acknowledgeAll();
    bool showAlarmCamera(std::uint64_t id);
    void toggleFullScreen();
    bool wallOnly() const { return wallOnly_; }
    // An alarm poll of a connected server (from its connection).
    void alarmArrived(const ServerId& id, const platform::DateTime& time,
                      const std::array<std::uint16_t, 8>& masks);
    // The password a server's entry leads to, with its settings.
    app::SessionParameters parametersFor(app::SessionKind kind, const ServerId& id);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildWidgets();
    void buildCommands();
    void nameOverflowButtons();
    QAction* addCommand(QMenu* menu, Command command, const QString& text,
                        std::function<void()> run, bool bindKeys = true);
    void reloadServers();
    void refreshPanel();
    void refreshAlarms();
    void refreshToolbars();
    void tileMenu(int tile, QPoint where);
    void saveLayoutAsked();
    void openLayoutAsked();
    void startTourAsked();
    void pressToolbarButton(int index);
    void addServer(ServerKind kind);
    void editServer(const ServerId& id);
    void removeServer(const ServerId& id);
    // `start`, a playback address, names the camera and moment to play.
    void openPlayback(const ServerId& id, const std::optional<AmbroUrl>& start = std::nullopt);
    void restoreState();
    void storeState();
    BookStore bookStore();
    std::vector<ServerId> listedServers(ServerKind kind) const;

    app::KeyValueStore& lists_;
    app::KeyValueStore& preferences_;
    app::PasswordVault& vault_;
    app::SessionWindowFactory& windows_;
    ServerPanelModel panel_;
    AlarmList alarms_;
    LayoutBook book_;
    TourRunner tourRunner_;
    QTimer tourTimer_;
    int tourTile_ = 0;
    std::map<std::string, std::unique_ptr<ServerConnection>> connections_;
    std::map<Command, QAction*> commands_;

    QSplitter* splitter_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    ServerPanel* servers_ = nullptr;
    AlarmsPanel* alarmsPanel_ = nullptr;
    TileWall* wall_ = nullptr;
    live::LiveToolbarStrip* strip_ = nullptr;
    HelpOverlay* help_ = nullptr;
    bool wallOnly_ = false;
    bool wasMaximised_ = false;
};

}  // namespace ambro::workbench
