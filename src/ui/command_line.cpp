/*
 * Reads the command line and the locale in small functions that keep no state, and builds the
 * texts to print as strings without printing them. One scan finds a request for help or version,
 * stopping where the options end. Another turns the arguments left over into a single folder path
 * or an error message. A third looks up the value of a Qt option, to tell whether a display is
 * named before Qt looks for one. Messages come from one table per language, chosen by the locale
 * variables, with the offending argument put in place of "%s".
 */
#include "ui/command_line.h"

#include <string_view>
#include <vector>

#include "ordalis_version.h"

namespace ordalis {

CommandLineAsks ReadCommandLine(int argc, const char* const* argv) {
  for (int a = 1; a < OptionsEnd(argc, argv); ++a) {
    const std::string_view argument = argv[a];
    if (argument == "-h" || argument == "--help") return CommandLineAsks::kHelp;
    if (argument == "--version") return CommandLineAsks::kVersion;
  }
  return CommandLineAsks::kWindow;
}

// Starts at 1 because argv[0] is the program's name. With no argument at all it returns argc, and
// loops bounded by the result do not run.
int OptionsEnd(int argc, const char* const* argv) {
  for (int a = 1; a < argc; ++a) {
    if (std::string_view(argv[a]) == "--") return a;
  }
  return argc;
}

namespace {

// The command line's texts, one table per language; %s stands for an argument.
struct Texts {
  std::string_view help;
  // This text and secondFolder must each hold one "%s", in both languages, since Filled relies on
  // finding it.
  std::string_view unknownOption;
  std::string_view secondFolder;
  std::string_view noDisplay;
  std::string_view displayRefused;
  std::string_view notAnswering;
};

constexpr Texts kEnglish{
    .help = "usage: ordalis [--help | --version] [--] [FOLDER]\n"
            "Opens the Ordalis window on FOLDER, or on the current folder: among the JPEG\n"
            "photos of a folder it picks those taken on a chosen day, month and year and\n"
            "copies them into the folder \"Sauvegarde Ordalis\" (in the pictures folder for\n"
            "an installed program).\n"
            "A second start on the same display that saves into the same folder brings\n"
            "the open window to the front, on FOLDER when one is given.\n"
            "Qt's own options (-platform, -display, -style...) are taken as Qt takes them;\n"
            "\"--\" ends the options, before a folder whose name begins with \"-\".\n",
    .unknownOption = "ordalis: unknown option: %s\nTry 'ordalis --help' for more information.\n",
    .secondFolder = "ordalis: only one folder can be given; '%s' is one too many.\n"
                    "Try 'ordalis --help' for more information.\n",
    .noDisplay = "ordalis: no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set.\n",
    .displayRefused = "ordalis: the window cannot be opened: Qt could use no display.\n",
    .notAnswering = "ordalis: Ordalis is already open but does not answer.\n",
};

constexpr Texts kFrench{
    .help = "usage : ordalis [--help | --version] [--] [DOSSIER]\n"
            "Ouvre la fenêtre d'Ordalis sur DOSSIER, ou sur le dossier courant : parmi les\n"
            "photos JPEG d'un dossier, elle choisit celles prises un jour, un mois et une\n"
            "année donnés et les copie dans le dossier « Sauvegarde Ordalis » (dans le\n"
            "dossier des images pour un programme installé).\n"
            "Un second lancement sur le même écran, qui enregistre dans le même dossier,\n"
            "ramène la fenêtre ouverte au premier plan, sur DOSSIER s'il est donné.\n"
            "Les options de Qt (-platform, -display, -style...) sont prises comme Qt les prend ;\n"
            "« -- » termine les options, avant un dossier dont le nom commence par « - ».\n",
    .unknownOption = "ordalis : option inconnue : %s\nVoir « ordalis --help » pour en savoir plus.\n",
    .secondFolder = "ordalis : un seul dossier peut être donné ; « %s » est de trop.\n"
                    "Voir « ordalis --help » pour en savoir plus.\n",
    .noDisplay = "ordalis : aucun écran où ouvrir la fenêtre : ni DISPLAY ni WAYLAND_DISPLAY n'est défini.\n",
    .displayRefused = "ordalis : la fenêtre ne peut pas s'ouvrir : Qt n'a trouvé aucun écran utilisable.\n",
    .notAnswering = "ordalis : Ordalis est déjà ouvert mais ne répond pas.\n",
};

const Texts& TextsIn(Language language) { return language == Language::kFrench ? kFrench : kEnglish; }

// The text must contain "%s": otherwise find gives npos, and npos + 2 wraps round to 1, which
// would repeat nearly the whole text after the argument. The argument is inserted as it is and not
// searched, so a "%s" inside it stays.
std::string Filled(std::string_view text, std::string_view argument) {
  const std::size_t at = text.find("%s");
  return std::string(text.substr(0, at)).append(argument).append(text.substr(at + 2));
}

// A variable set to an empty string counts as unset, here and wherever the environment is read
// below.
bool Named(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

Language MessagesLanguage(const LocaleEnvironment& environment) {
  std::string_view locale;
  // The search stops at the first named variable even when it is not French: with LC_ALL "C" and
  // LANG "fr_FR.UTF-8" the messages are in English.
  for (const char* value : {environment.all, environment.messages, environment.lang}) {
    if (Named(value)) {
      locale = value;
      break;
    }
  }
  // language[_territory][.codeset][@modifier]
  if (!locale.starts_with("fr")) return Language::kEnglish;
  // The size test comes first so that locale[2] is read only when it exists. The character after
  // "fr" must end the language code: "fr_CA" is French, while a three-letter code such as "fro" is
  // not.
  return locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@' ? Language::kFrench
                                                                                        : Language::kEnglish;
}

CommandLineFolder FolderOf(const std::vector<std::string>& leftOptions, const std::vector<std::string>& afterOptions,
                           const std::string& current, Language language) {
  std::vector<std::string> folders;
  for (const std::string& argument : leftOptions) {
    // A lone "-" is a name, as for most commands.
    if (argument.size() > 1 && argument.front() == '-') {
      // Only the arguments before "--" are tested for a dash; "-photos" given after it is taken as
      // a folder. The first unknown option returns at once, so it is reported ahead of a surplus
      // folder.
      return {.folder = {}, .message = Filled(TextsIn(language).unknownOption, argument)};
    }
    folders.push_back(argument);
  }
  folders.insert(folders.end(), afterOptions.begin(), afterOptions.end());
  if (folders.empty()) return {};
  // Names the first folder too many: given "a", "b" and "c", the message quotes "b".
  if (folders.size() > 1) return {.folder = {}, .message = Filled(TextsIn(language).secondFolder, folders[1])};
  const std::string& folder = folders.front();
  // An absolute path stands by itself, and with no known current folder a relative one is returned
  // as given.
  if (folder.starts_with('/') || current.empty()) return {.folder = folder, .message = {}};
  // The slash is added only when missing: "photos" becomes "/home/photos" from "/home", and
  // "/photos" from "/".
  return {.folder = current + (current.ends_with('/') ? "" : "/") + folder, .message = {}};
}

std::string HelpText(Language language) { return std::string(TextsIn(language).help); }

// The literals are joined at compile time, so ORDALIS_VERSION must itself be a string literal.
std::string VersionText() { return "ordalis " ORDALIS_VERSION "\n"; }

namespace {

// The value of Qt's option name (-name value, or --name value), the last given.
std::string_view QtOption(int argc, const char* const* argv, std::string_view name) {
  std::string_view value;
  // The bound a + 1 < argc guarantees a value after the name; an option standing last has none and
  // is ignored.
  for (int a = 1; a + 1 < argc; ++a) {
    std::string_view argument = argv[a];
    if (argument.starts_with("--")) argument.remove_prefix(1);
    // The sizes must match too, so a longer option that merely begins with the name is not taken
    // for it.
    if (argument.size() == name.size() + 1 && argument.front() == '-' && argument.substr(1) == name) {
      // Stepping over the value keeps it from being read as an option itself. The scan goes on, so
      // a later occurrence replaces this one.
      value = argv[++a];
    }
  }
  return value;
}

// A platform that looks for an X or Wayland display: xcb, wayland, or one of
// Wayland's own (wayland-egl...); its options follow a colon.
bool NeedsADisplay(std::string_view platform) {
  // Without a colon, find gives npos and substr keeps the whole name.
  platform = platform.substr(0, platform.find(':'));
  return platform == "xcb" || platform.starts_with("wayland");
}

}  // namespace

bool DisplayNamed(int argc, const char* const* argv, const DisplayEnvironment& environment) {
  std::string_view platforms = QtOption(argc, argv, "platform");
  // The environment's platform counts only when the command line gives none. If both are empty,
  // the loop below is skipped and a display must be named.
  if (platforms.empty() && Named(environment.platform)) platforms = environment.platform;
  // Qt tries each platform of a list in turn.
  while (!platforms.empty()) {
    const std::size_t end = platforms.find(';');
    // One platform that needs no display is enough: "wayland;offscreen" gives true with no display
    // named, while "wayland;xcb" goes on to the test after the loop.
    if (!NeedsADisplay(platforms.substr(0, end))) return true;
    platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
  }
  return !QtOption(argc, argv, "display").empty() || Named(environment.display) ||
         Named(environment.waylandDisplay);
}

std::string DisplayArgument(int argc, const char* const* argv) {
  return std::string(QtOption(argc, argv, "display"));
}

std::string NoDisplayText(Language language) { return std::string(TextsIn(language).noDisplay); }

std::string DisplayRefusedText(Language language) { return std::string(TextsIn(language).displayRefused); }

std::string NotAnsweringText(Language language) { return std::string(TextsIn(language).notAnswering); }

}  // namespace ordalis
