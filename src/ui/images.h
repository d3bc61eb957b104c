// The window's pictures, drawn by our own code at start: the background panel,
// the camera icon and the quit button's cross.
#pragma once

#include <QImage>

namespace ordalis {

// 526 x 306: a flat grey panel with a dark, soft-edged frame along its border.
QImage BackgroundImage();
// A camera, size x size (32 x 32 for the window), for the window and the
// desktop's icon theme.
QImage CameraIcon(int size = 32);
// 13 x 13: a grey cross on a bevelled grey square.
QImage QuitCross();

}  // namespace ordalis
