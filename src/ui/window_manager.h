// What the window asks of the desktop's window manager beyond Qt's own flags:
// no task-bar entry, staying above other windows once asked, without the window
// being rebuilt or moved, and the keyboard. Where the platform is not X11, Qt's
// flags do it.
#pragma once

class QWidget;

namespace ordalis {

// Before the window is first shown.
void AskForNoTaskBarEntry(QWidget& window);

// At any time while the window is shown; later calls change nothing.
void KeepAboveOtherWindows(QWidget& window);

// Once the window is shown: some window managers give a window of its kind (a
// tool window, without task-bar entry) no keyboard of their own accord (openbox).
void AskForTheKeyboard(QWidget& window);

// When another start asks for the window: shown, in front, with the keyboard.
void BringToFront(QWidget& window);

// On a press of the left button: the window manager moves the window with the
// pointer until the button is released.
void StartMoveWithThePointer(QWidget& window);

}  // namespace ordalis
