// ordalis-exif [--] FILE|FOLDER...: prints the metadata list of each photo, as the
// window's sort run reads it, line by line as it goes, with every byte a terminal
// could act on escaped, in the paths as in the lines.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "exif/head_reader.h"
#include "exif/photo_head.h"
#include "exif/read_exif.h"
#include "toolkit/file_listing.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUsage =
    "usage: ordalis-exif [--] FILE|FOLDER...\n"
    "       ordalis-exif -h|--help|--version\n"
    "Prints the metadata list of each photo, as the window reads it; a folder\n"
    "stands for its *.jpg files, in the order of the window's file list.\n";

constexpr std::string_view kVersion = "ordalis-exif " ORDALIS_VERSION "\n";

// Printable ASCII, the backslash apart: the only bytes printed as they are.
bool StaysAsItIs(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte <= 0x7E && byte != '\\';
}

// Printable ASCII stays; the backslash and every other byte become \\ and \xHH,
// so that neither a file's bytes nor its name can forge a line or move a terminal.
// One pass into room made for the longest outcome, four bytes for each: a file
// may give megabytes of bytes to escape.
void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Most text is printable: its longest such start goes as it is.
  const auto plain = std::find_if_not(text.begin(), text.end(), StaysAsItIs);
  out.append(text.begin(), plain);
  text.remove_prefix(static_cast<std::size_t>(plain - text.begin()));
  if (text.empty()) return;
  const std::size_t start = out.size();
  out.resize(start + 4 * text.size());
  char* to = out.data() + start;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (StaysAsItIs(c)) {
      *to++ = c;
    } else if (byte == '\\') {
      *to++ = '\\';
      *to++ = '\\';
    } else {
      *to++ = '\\';
      *to++ = 'x';
      *to++ = kDigits[byte >> 4];
      *to++ = kDigits[byte & 0x0F];
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

// Only the main thread prints: the stream needs no lock of its own for each line.
void Write(std::string_view text) { ::fwrite_unlocked(text.data(), 1, text.size(), stdout); }

void Complain(std::string_view what, std::string_view path) {
  std::string message = "ordalis-exif: ";
  message += what;
  AppendEscaped(message, path);
  message += '\n';
  std::fwrite(message.data(), 1, message.size(), stderr);
}

// Each line goes out as soon as it is made: the output of a file is never held
// whole, whatever the file makes the reader write.
void Print(const ordalis::PhotoHead& head, ordalis::TextList& list, std::string& line) {
  const bool complete = ordalis::ReadExif(head, list);
  line.assign("== ");
  AppendEscaped(line, head.Path());
  line += complete ? " true\n" : " false\n";
  Write(line);
  for (int i = 0; i < list.ListCount(); ++i) {
    line.assign(std::to_string(list.ItemData(i)));
    line += '\t';
    AppendEscaped(line, list.List(i));
    line += '\n';
    Write(line);
  }
}

bool Readable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// What the command does for one argument or photo, in the order of the output.
struct Step {
  enum class Kind { kPrint, kCannotList, kCannotRead } kind;
  std::string path;
};

int UsageError(std::string_view why, std::string_view argument) {
  if (!why.empty()) Complain(why, argument);
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Options come first and "--" ends them, so that any name can be read.
  std::vector<std::string> paths;
  bool optionsOver = false;
  for (int a = 1; a < argc; ++a) {
    const std::string_view argument = argv[a];
    if (!optionsOver && argument.starts_with('-')) {
      if (argument == "--") {
        optionsOver = true;
      } else if (argument == "-h" || argument == "--help") {
        Write(kUsage);
        return std::fflush(stdout) == 0 ? 0 : 1;
      } else if (argument == "--version") {
        Write(kVersion);
        return std::fflush(stdout) == 0 ? 0 : 1;
      } else {
        return UsageError("unknown option ", argument);
      }
      continue;
    }
    paths.emplace_back(argument);
  }
  if (paths.empty()) return UsageError("", "");

  // Every photo is known before the first is read, so that their heads are read
  // ahead, several at once, while the ones before are printed.
  std::vector<Step> steps;
  std::vector<std::string> photos;
  for (const std::string& argument : paths) {
    std::error_code error;
    if (fs::is_directory(argument, error)) {
      const auto names = ordalis::ListFiles(argument, ordalis::kPhotoPatterns);
      if (!names) {
        steps.push_back({Step::Kind::kCannotList, argument});
        continue;
      }
      const std::string prefix = argument.ends_with('/') ? argument : argument + "/";
      for (const std::string& name : *names) {
        photos.push_back(prefix + name);
        steps.push_back({Step::Kind::kPrint, {}});
      }
    } else if (Readable(argument)) {
      photos.push_back(argument);
      steps.push_back({Step::Kind::kPrint, {}});
    } else {
      steps.push_back({Step::Kind::kCannotRead, argument});
    }
  }

  int status = 0;
  // Photos already in memory are read here, one after the other; the reader's
  // threads read ahead only once the medium is waited on.
  ordalis::HeadReader reader(std::move(photos), ordalis::ReadAheadLimits{.warmOnCaller = true});
  ordalis::TextList list;
  std::string line;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Kind::kPrint:
        Print(*reader.Next(), list, line);
        break;
      case Step::Kind::kCannotList:
        Complain("cannot list the folder ", step.path);
        status = 1;
        break;
      case Step::Kind::kCannotRead:
        Complain("cannot read ", step.path);
        status = 1;
        break;
    }
  }
  return std::fflush(stdout) == 0 ? status : 1;
}
