/*
 * Centres a frame in an area, then clamps its corner so that overflow goes right and down.
 */
#include "window_placement.h"

#include <QStyle>

#include <algorithm>

QPoint FramePosition(QSize frame, QRect available) {
    const QRect centred = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frame, available);
    // A frame 1000 wide in an area 800 wide starting at 0 centres at -100, and max moves it to 0.
    return {std::max(centred.left(), available.left()), std::max(centred.top(), available.top())};
}
