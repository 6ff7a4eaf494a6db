#include "folder_picker.h"

#include <QDir>
#include <QFileDialog>

namespace {

class DialogFolderPicker final : public FolderPicker {
public:
    std::optional<QString> chooseFolder(const QString& prompt, const QString& startFolder) override {
        // No owner: the application's window owns the dialog. Read-only: the
        // dialog offers no way to make, rename or delete a folder.
        const QString folder = QFileDialog::getExistingDirectory(
            nullptr, prompt, startFolder,
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
        if (folder.isEmpty()) return std::nullopt;
        return QDir::toNativeSeparators(folder);
    }
};

}  // namespace

std::unique_ptr<FolderPicker> CreateDialogFolderPicker() {
    return std::make_unique<DialogFolderPicker>();
}
