#pragma once

#include <QMainWindow>

class QAction;
class QMenu;

namespace ambro::app {

// The program's one main window: the welcome view and the two session
// commands on its command bar; its menus hold the same two commands and
// "Preferences...", which whoever runs the window connects.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kWelcomeTitle = "Welcome Ambro";

    explicit MainWindow(QWidget* parent = nullptr);

    QAction* liveViewAction() const { return liveView_; }
    QAction* playbackAction() const { return playback_; }
    QAction* preferencesAction() const { return preferences_; }

protected:
    QMenu* sessionMenu() const { return sessionMenu_; }
    // A menu of a window built on this one, placed before "Settings".
    QMenu* addMenuBeforeSettings(const QString& title);

private:
    QAction* liveView_;
    QAction* playback_;
    QAction* preferences_;
    QMenu* sessionMenu_;
    QMenu* settingsMenu_;
};

}  // namespace ambro::app
