// Asks the user for a folder. Behind an interface so that tests can confirm or
// cancel the choice without a dialog.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWidget;

class FolderPicker {
public:
    virtual ~FolderPicker() = default;

    // The chosen folder in the platform's notation, or nothing when cancelled.
    // Browsing starts at `startFolder`.
    virtual std::optional<QString> chooseFolder(const QString& prompt, const QString& startFolder) = 0;
};

// Qt's folder dialog, which speaks the language of Qt's loaded translations (the
// platform's own dialog would speak the system's): folders only, none made there.
std::unique_ptr<FolderPicker> CreateDialogFolderPicker();
