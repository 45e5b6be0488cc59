/*
 * Starts the desktop client. It answers --version and --help before Qt starts, checks that sockets
 * work, and parses the remaining arguments. It then builds the two stores, the preferences, the
 * password vault and the session factory, which the main window and the session launcher hold by
 * reference. The window is either the classic MainWindow or the workbench, chosen on the command
 * line or by preference. Its live, playback and preferences actions are wired to the launcher and
 * the preferences dialog before the event loop runs.
 */
#include <QApplication>
#include <QIcon>
#include <iostream>
#include <string_view>

#include "app/IniKeyValueStore.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/NetworkBringUp.h"
#include "app/PasswordVault.h"
#include "app/Preferences.h"
#include "app/PreferencesDialog.h"
#include "app/SessionLauncher.h"
#include "app/SessionWindows.h"
#include "platform/NetworkStatus.h"
#include "platform/SecretStore.h"
#include "platform/Version.h"
#include "workbench/WorkbenchWindow.h"
#include "workbench/model/CommandLine.h"

using namespace ambro;

int main(int argc, char* argv[]) {
    // Only a single argument equal to one of these words takes this path; any other arguments go
    // on to parseCommandLine. No QApplication exists yet, so this works without a display.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "ambro " << platform::kVersion << "\n";
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::cout << workbench::CommandLine::kUsage;
        return 0;
    }
    QApplication application(argc, argv);
    // The icon of the desktop entry, drawn for this program.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/ambro.svg")));
    // When sockets are unavailable, the message box is shown and the program exits with 1 before
    // any store or window is made.
    if (!platform::socketsAvailable()) {
        app::showMessage(nullptr,
                         QStringLiteral("Fehler beim Initialisieren der Windows-Sockets."));
        return 1;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));

    std::vector<std::string> arguments;
    // mid(1) drops the program's own name, so the parser sees only the user's arguments.
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        arguments.push_back(argument.toStdString());
    }
    const workbench::CommandLine line = workbench::parseCommandLine(arguments);
    // A parse error prints the error and the usage to stderr and exits with 2, distinct from the 1
    // of the socket failure.
    if (!line.error.empty()) {
        std::cerr << "ambro: " << line.error << "\n" << workbench::CommandLine::kUsage;
        return 2;
    }

    // The server lists and the preferences are kept in two separate stores; the window style is
    // read from the preferences store only.
    app::IniKeyValueStore store(app::IniKeyValueStore::defaultPath());
    app::IniKeyValueStore preferencesStore(app::IniKeyValueStore::preferencesPath());
    app::Preferences preferences(preferencesStore);
    platform::SecretStore secrets;
    app::PasswordVault vault(secrets, preferences);
    app::SessionWindows sessions(preferences);
    // The single-session window of before: on request, or by preference.
    const bool classic =
        line.classic || preferencesStore.value(app::Preferences::kKey, "MainWindow") == "classic";
    // The window is always owned through window; bench is a second, non-owning pointer to the same
    // object, and stays null for the classic window.
    std::unique_ptr<app::MainWindow> window;
    workbench::WorkbenchWindow* bench = nullptr;
    if (classic) {
        window = std::make_unique<app::MainWindow>();
    } else {
        auto made = std::make_unique<workbench::WorkbenchWindow>(store, preferencesStore, vault,
                                                                  sessions);
        bench = made.get();
        window = std::move(made);
    }
    // Declared after everything it refers to, so it is destroyed first: its destructor closes the
    // sessions while the window, stores and factory still exist.
    app::SessionLauncher launcher(*window, store, vault, sessions,
                                  app::NetworkBringUp::forThisMachine());
    // The lambdas capture locals by reference, which holds because they only run inside
    // application.exec() in this same scope.
    QObject::connect(window->liveViewAction(), &QAction::triggered,
                     [&] { launcher.run(app::SessionKind::Live); });
    QObject::connect(window->playbackAction(), &QAction::triggered,
                     [&] { launcher.run(app::SessionKind::Playback); });
    QObject::connect(window->preferencesAction(), &QAction::triggered, [&] {
        app::PreferencesDialog dialog(preferences, window.get());
        (void)dialog.exec();
    });
    window->show();
    // The parsed command line is handed on only to the workbench, after it is shown; the classic
    // window uses only its classic flag.
    if (bench) bench->open(line);
    return application.exec();
}
