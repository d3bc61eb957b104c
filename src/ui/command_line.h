// What the program's command line asks for, read before any display is looked
// for, so that --help and --version answer on a terminal without one.
#pragma once

#include <string>

namespace ordalis {

enum class CommandLineAsks { kWindow, kHelp, kVersion };

// The first of -h, --help and --version wins; any other argument is left to Qt
// (-platform, -display...), and what Qt does not take is refused afterwards.
CommandLineAsks ReadCommandLine(int argc, const char* const* argv);

std::string HelpText();
std::string VersionText();

// What the program needs of its environment to find a display.
struct DisplayEnvironment {
  const char* platform = nullptr;        // QT_QPA_PLATFORM
  const char* display = nullptr;         // DISPLAY
  const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
};

// False when Qt would look for an X or Wayland display and none is named, in the
// command line (-display) or the environment: Qt would then end the program
// with an abort. True otherwise, and whenever the platform chosen (-platform, or
// QT_QPA_PLATFORM) needs no such display, such as offscreen.
bool DisplayNamed(int argc, const char* const* argv, const DisplayEnvironment& environment);

// The X display given to Qt on the command line (-display), empty when none is.
std::string DisplayArgument(int argc, const char* const* argv);

// Said on the standard error, with status 1, when no display is named.
std::string NoDisplayText();
// Said when Qt found none it could use all the same, after Qt's own words.
std::string DisplayRefusedText();

}  // namespace ordalis
