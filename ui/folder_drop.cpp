/*
 * Turns drag events into one folder path and passes it to a callback when the drop comes. The
 * verdict reached as a drag enters is kept in dragUsable_ and answers the moves that follow, while
 * the drop reads its data afresh. Enter, move and drop settle the action through the same helper.
 */
#include "folder_drop.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

std::optional<QString> DroppedFolder(const QMimeData& data) {
    if (!data.hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data.urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return std::nullopt;
    const QFileInfo dropped(urls.first().toLocalFile());
    // Only the first URL counts. A folder /a/b/../c gives /a/c; a file /a/b.txt gives /a below.
    if (dropped.isDir()) return QDir::toNativeSeparators(QDir::cleanPath(dropped.filePath()));
    if (dropped.exists()) return QDir::toNativeSeparators(dropped.path());
    return std::nullopt;
}

FolderDropFilter::FolderDropFilter(QObject* parent, std::function<void(const QString&)> onDrop)
    : QObject(parent), onDrop_(std::move(onDrop)) {}

namespace {

// The folder is only named, never moved: a move would let the source delete what
// it thinks it has handed over.
bool AcceptAsLink(QDropEvent* event) {
    // Link is tried before copy, so a source offering both gets link; one offering only a move is
    // refused.
    for (const Qt::DropAction action : {Qt::LinkAction, Qt::CopyAction}) {
        if (event->possibleActions().testFlag(action)) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}

}  // namespace

bool FolderDropFilter::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        dragUsable_ = DroppedFolder(*drag->mimeData()).has_value();
        if (!dragUsable_ || !AcceptAsLink(drag)) drag->ignore();
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // No disk query here, however many moves arrive.
        if (!dragUsable_ || !AcceptAsLink(drag)) drag->ignore();
        return true;
    }
    case QEvent::DragLeave:
        dragUsable_ = false;
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        dragUsable_ = false;
        const std::optional<QString> folder = DroppedFolder(*drop->mimeData());
        if (folder && AcceptAsLink(drop)) {
            // Runs inside the drop event, after the action is accepted.
            onDrop_(*folder);
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}
