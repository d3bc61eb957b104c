// What the program's command line asks for, read before any display is looked
// for, so that --help and --version answer on a terminal without one; and the
// command line's own texts, in French under a French locale, in English otherwise.
#pragma once

#include <string>
#include <vector>

namespace ordalis {

enum class CommandLineAsks { kWindow, kHelp, kVersion };

// The first of -h, --help and --version before "--" wins; any other argument is
// left to Qt (-platform, -display...), and what Qt does not take is read
// afterwards by FolderOf.
CommandLineAsks ReadCommandLine(int argc, const char* const* argv);

// Where the options end: the index of the first "--", or argc. Qt is given the
// arguments before it only, so that a folder after it is never taken for one of
// Qt's options.
int OptionsEnd(int argc, const char* const* argv);

enum class Language { kEnglish, kFrench };

// The locale variables that name the language of messages (null when unset).
struct LocaleEnvironment {
  const char* all = nullptr;       // LC_ALL
  const char* messages = nullptr;  // LC_MESSAGES
  const char* lang = nullptr;      // LANG
};

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides,
// as for any program of the system: French for a French locale ("fr",
// "fr_FR.UTF-8", "fr_CA"...), English for any other or for none.
Language MessagesLanguage(const LocaleEnvironment& environment);

// The folder the window opens on, from what Qt left of the arguments before
// "--" (their bytes as given) and the arguments after it; relative to current.
// Empty, with an empty message, when none is given. A message, and no folder,
// for an option that neither Qt nor the program knows, or for a second folder.
struct CommandLineFolder {
  std::string folder;
  std::string message;  // said on the standard error, with status 2
};
CommandLineFolder FolderOf(const std::vector<std::string>& leftOptions, const std::vector<std::string>& afterOptions,
                           const std::string& current, Language language);

std::string HelpText(Language language);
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
std::string NoDisplayText(Language language);
// Said when Qt found none it could use all the same, after Qt's own words.
std::string DisplayRefusedText(Language language);
// Said with status 1 when the open window holds its socket but does not answer.
std::string NotAnsweringText(Language language);

}  // namespace ordalis
