// Start-up: the command line, the application, its title and icon, Qt's Chinese
// texts, the theme, the main window, and the event loop, which ends when the main
// window closes.
#include <QApplication>
#include <QIcon>
#include <QTranslator>

#include "command_line.h"
#include "folder_picker.h"
#include "qt_translations.h"
#include "resources.h"
#include "shell_services.h"
#include "tform1.h"
#include "theme_manager.h"

int main(int argc, char* argv[]) {
    // Before any display is needed.
    if (const auto usageError = kestrane::AnswerWithoutTheWindow(argc, argv)) return *usageError;

    QApplication app(argc, argv);
    if (const auto usageError = kestrane::CheckCommandLine(QApplication::arguments())) return *usageError;
    QApplication::setApplicationName(kApplicationTitle);
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrane"));
    InitKestraneResources();
    QTranslator qtTexts;
    if (LoadQtChineseTranslations(qtTexts)) QApplication::installTranslator(&qtTexts);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kestrane.png")));

    // On failure the dialog has been shown and the default look stays.
    ThemeManager::TrySetStyle(kStartupThemeName, true);

    TForm1 form(CreateDesktopShellServices(), CreateDialogFolderPicker());
    form.show();
    return QApplication::exec();
}
