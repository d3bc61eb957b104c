#include "ui/command_line.h"

#include <string_view>

#include "ordalis_version.h"

namespace ordalis {

CommandLineAsks ReadCommandLine(int argc, const char* const* argv) {
  for (int a = 1; a < argc; ++a) {
    const std::string_view argument = argv[a];
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help") return CommandLineAsks::kHelp;
    if (argument == "--version") return CommandLineAsks::kVersion;
  }
  return CommandLineAsks::kWindow;
}

std::string HelpText() {
  return "usage: ordalis [--help | --version]\n"
         "Opens the Ordalis' window: among the JPEG photos of a folder it picks those\n"
         "taken on a chosen day, month and year and copies them into the folder\n"
         "\"Sauvegarde Ordalis\" (in the pictures folder for an installed program).\n"
         "A second start on the same display that saves into the same folder brings\n"
         "the open window to the front.\n"
         "Qt's own options (-platform, -display, -style...) are taken as Qt takes them.\n";
}

std::string VersionText() { return "ordalis " ORDALIS_VERSION "\n"; }

namespace {

bool Named(const char* value) { return value != nullptr && *value != '\0'; }

// The value of Qt's option name (-name value, or --name value), the last given.
std::string_view QtOption(int argc, const char* const* argv, std::string_view name) {
  std::string_view value;
  for (int a = 1; a + 1 < argc; ++a) {
    std::string_view argument = argv[a];
    if (argument.starts_with("--")) argument.remove_prefix(1);
    if (argument.size() == name.size() + 1 && argument.front() == '-' && argument.substr(1) == name) {
      value = argv[++a];
    }
  }
  return value;
}

// A platform that looks for an X or Wayland display: xcb, wayland, or one of
// Wayland's own (wayland-egl...); its options follow a colon.
bool NeedsADisplay(std::string_view platform) {
  platform = platform.substr(0, platform.find(':'));
  return platform == "xcb" || platform.starts_with("wayland");
}

}  // namespace

bool DisplayNamed(int argc, const char* const* argv, const DisplayEnvironment& environment) {
  std::string_view platforms = QtOption(argc, argv, "platform");
  if (platforms.empty() && Named(environment.platform)) platforms = environment.platform;
  // Qt tries each platform of a list in turn.
  while (!platforms.empty()) {
    const std::size_t end = platforms.find(';');
    if (!NeedsADisplay(platforms.substr(0, end))) return true;
    platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
  }
  return !QtOption(argc, argv, "display").empty() || Named(environment.display) ||
         Named(environment.waylandDisplay);
}

std::string DisplayArgument(int argc, const char* const* argv) {
  return std::string(QtOption(argc, argv, "display"));
}

std::string NoDisplayText() {
  return "ordalis: no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set.\n";
}

std::string DisplayRefusedText() { return "ordalis: the window cannot be opened: Qt could use no display.\n"; }

}  // namespace ordalis
