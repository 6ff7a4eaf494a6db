// Folders dropped on the window from a file manager. A local folder gives itself,
// a local file gives its folder, in the platform's notation; anything else (a web
// address, text, a file that is not there) is refused, and the cursor says so.
// The filter takes the drag from whatever widget it is installed on, the path
// field included, so that no widget ever inserts the dropped URL as text.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QMimeData;

// The folder that dropped data names, or nothing when it names none.
std::optional<QString> DroppedFolder(const QMimeData& data);

class FolderDropFilter final : public QObject {
    Q_OBJECT

public:
    FolderDropFilter(QObject* parent, std::function<void(const QString& folder)> onDrop);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> onDrop_;
    bool dragUsable_ = false;  // what the drag under way was found to hold when it entered
};
