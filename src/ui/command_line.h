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

}  // namespace ordalis
