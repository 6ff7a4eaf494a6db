/*
 * Finds a theme by name in a fixed table, reads its style sheet from a resource and sets it on the
 * application. The lookup, the open and the read all come before the first change to the
 * application, which is why a failed call leaves the look untouched.
 */
#include "theme_manager.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>

#include <utility>

#include "resources.h"

namespace {

struct Theme {
    const char* name;
    const char* styleSheet;  // a resource path
};

constexpr Theme kThemes[] = {
    {"Sapphire Kamri", ":/themes/sapphire_kamri.qss"},
};

// The match is exact and case-sensitive: "sapphire kamri" finds nothing and gives null.
const Theme* FindTheme(const QString& name) {
    for (const Theme& theme : kThemes) {
        if (name == QLatin1String(theme.name)) return &theme;
    }
    return nullptr;
}

// Returns false in every case, so each failed check can report and leave in one statement.
bool Fail(const QString& name, bool showErrorDialog) {
    if (showErrorDialog) {
        QMessageBox::warning(nullptr, QApplication::applicationName(),
                             QStringLiteral("The theme \"%1\" could not be applied; the default look is used.")
                                 .arg(name));
    }
    return false;
}

}  // namespace

bool ThemeManager::TrySetStyle(const QString& name, bool showErrorDialog) {
    InitKestraneResources();
    const Theme* theme = FindTheme(name);
    if (theme == nullptr) return Fail(name, showErrorDialog);
    QFile file(QString::fromLatin1(theme->styleSheet));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return Fail(name, showErrorDialog);
    const QString styleSheet = QString::fromUtf8(file.readAll());
    // An empty sheet counts as a failure, since setting it would clear the application's style
    // sheet.
    if (styleSheet.isEmpty()) return Fail(name, showErrorDialog);

    // The style sheet is drawn over Fusion, which looks the same on every platform.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    qApp->setStyleSheet(styleSheet);
    return true;
}
