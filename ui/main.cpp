// Start-up: the application, its title and icon, the theme, the main window, and
// the event loop, which ends when the main window closes.
#include <QApplication>
#include <QIcon>

#include "folder_picker.h"
#include "resources.h"
#include "shell_services.h"
#include "tform1.h"
#include "theme_manager.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrane"));
    InitKestraneResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kestrane.png")));

    // On failure the dialog has been shown and the default look stays.
    ThemeManager::TrySetStyle(kStartupThemeName, true);

    TForm1 form(CreateDesktopShellServices(), CreateDialogFolderPicker());
    form.show();
    return QApplication::exec();
}
