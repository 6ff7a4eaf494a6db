#include "folder_picker.h"

#include <QDir>
#include <QFileDialog>

namespace {

class DialogFolderPicker final : public FolderPicker {
public:
    std::optional<QString> chooseFolder(const QString& prompt) override {
        // No owner: the application's window owns the dialog.
        const QString folder =
            QFileDialog::getExistingDirectory(nullptr, prompt, QString(), QFileDialog::ShowDirsOnly);
        if (folder.isEmpty()) return std::nullopt;
        return QDir::toNativeSeparators(folder);
    }
};

}  // namespace

std::unique_ptr<FolderPicker> CreateDialogFolderPicker() {
    return std::make_unique<DialogFolderPicker>();
}
