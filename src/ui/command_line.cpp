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
         "A second start brings the open window to the front.\n"
         "Qt's own options (-platform, -display, -style...) are taken as Qt takes them.\n";
}

std::string VersionText() { return "ordalis " ORDALIS_VERSION "\n"; }

}  // namespace ordalis
