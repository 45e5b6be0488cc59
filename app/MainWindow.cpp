/*
 * Builds the main window. The welcome view sits in the centre, and a fixed command bar holds the
 * Live View and playback actions. The Session menu shares those same action objects, so disabling
 * or triggering one acts in both places. Preferences lives in the Settings menu, and its shortcut
 * is also registered on the window.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "app/WelcomeView.h"

namespace ambro::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromLatin1(kWelcomeTitle));
    setCentralWidget(new WelcomeView(this));

    auto* commandBar = addToolBar(QStringLiteral("Commands"));
    commandBar->setObjectName(QStringLiteral("commandBar"));
    commandBar->setMovable(false);
    liveView_ = commandBar->addAction(QStringLiteral("Live View"));
    playback_ = commandBar->addAction(QStringLiteral("Ambro Remote Play Back"));

    sessionMenu_ = menuBar()->addMenu(QStringLiteral("&Session"));
    sessionMenu_->addAction(liveView_);
    sessionMenu_->addAction(playback_);
    settingsMenu_ = menuBar()->addMenu(QStringLiteral("Se&ttings"));
    preferences_ = settingsMenu_->addAction(QStringLiteral("&Preferences..."));
    preferences_->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    preferences_->setShortcutContext(Qt::WindowShortcut);
    addAction(preferences_);  // the key works while the menu bar is hidden
    resize(480, 360);
}

QMenu* MainWindow::addMenuBeforeSettings(const QString& title) {
    auto* menu = new QMenu(title, this);
    // Inserting before the Settings menu's action keeps Settings last, however many menus are
    // added.
    menuBar()->insertMenu(settingsMenu_->menuAction(), menu);
    return menu;
}

}  // namespace ambro::app
