// ordalis-exif FILE|FOLDER...: prints the metadata list of each photo, as the
// window's sort run reads it, with every byte a terminal could act on escaped.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "exif/read_exif.h"

namespace fs = std::filesystem;

namespace {

std::string Escaped(std::string_view line) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(line.size());
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte <= 0x7E) {
      out += c;
    } else {
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0x0F];
    }
  }
  return out;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return lower;
}

// The folder's regular files named *.jpg, letter case ignored, in the order the
// window's file list shows them.
bool ListPhotos(const std::string& folder, std::vector<std::string>& names) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code statError;
    if (!it->is_regular_file(statError)) continue;
    std::string name = it->path().filename().string();
    if (name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".jpg") names.push_back(std::move(name));
  }
  if (error) return false;
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    return la != lb ? la < lb : a < b;
  });
  return true;
}

void Print(const std::string& path) {
  ordalis::TextList list;
  const bool complete = ordalis::ReadExif(path, list);
  std::string out = "== " + path + (complete ? " true\n" : " false\n");
  for (int i = 0; i < list.ListCount(); ++i) {
    out += std::to_string(list.ItemData(i));
    out += '\t';
    out += Escaped(list.List(i));
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

bool Readable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: ordalis-exif FILE|FOLDER...\n", stderr);
    return 2;
  }
  int status = 0;
  for (int a = 1; a < argc; ++a) {
    const std::string argument = argv[a];
    std::error_code error;
    if (fs::is_directory(argument, error)) {
      std::vector<std::string> names;
      if (!ListPhotos(argument, names)) {
        std::fprintf(stderr, "ordalis-exif: cannot list the folder %s\n", argument.c_str());
        status = 1;
        continue;
      }
      const std::string prefix = argument.ends_with('/') ? argument : argument + "/";
      for (const std::string& name : names) Print(prefix + name);
    } else if (Readable(argument)) {
      Print(argument);
    } else {
      std::fprintf(stderr, "ordalis-exif: cannot read %s\n", argument.c_str());
      status = 1;
    }
  }
  return std::fflush(stdout) == 0 ? status : 1;
}
