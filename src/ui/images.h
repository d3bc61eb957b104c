// The window's pictures, drawn by our own code at start: the background panel,
// the camera icon and the quit button's cross.
#pragma once

#include <QImage>

namespace ordalis {

// 526 x 306: a flat grey panel with a dark, soft-edged frame along its border.
QImage BackgroundImage();
// 32 x 32: a camera, for the window and the desktop's icon theme.
QImage CameraIcon();
// 13 x 13: a grey cross on a bevelled grey square.
QImage QuitCross();

}  // namespace ordalis
