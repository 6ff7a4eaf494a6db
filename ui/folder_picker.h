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
    virtual std::optional<QString> chooseFolder(const QString& prompt) = 0;
};

// The platform's folder dialog: folders only, nothing preselected.
std::unique_ptr<FolderPicker> CreateDialogFolderPicker();
