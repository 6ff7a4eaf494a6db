// Where the window opens: centred in the screen's free area, and, when that area
// is smaller than the window (a high scale factor on a small screen), with its
// title bar and left edge on the screen, so that it can still be moved and read.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The top left corner of the window's frame (title bar included), of size `frame`.
QPoint FramePosition(QSize frame, QRect available);
