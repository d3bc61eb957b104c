#include "backup/outcome.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ostream>

namespace ordalis {
namespace {

// Bytes that are not printable ASCII, and the backslash, written \xHH and \\:
// no path can cut the line or act on a terminal.
std::string Escaped(std::string_view bytes) {
  std::string escaped;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      escaped += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string PathAt(int fd, std::string_view name) {
  std::string path;
  if (fd >= 0) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
      path.assign(target, static_cast<std::size_t>(length));
    }
  }
  if (name.empty()) return path.empty() ? "?" : path;
  if (path.empty()) return std::string(name);
  if (path.back() != '/') path += '/';
  return path.append(name);
}

Failure LastFailure(std::string_view call, int at, std::string_view name) {
  const int error = errno;
  return SystemFailure(error, call, PathAt(at, name));
}

Failure LastFailure(std::string_view call, std::string_view path) {
  const int error = errno;
  return SystemFailure(error, call, std::string(path));
}

std::string JournalLine(const Failure& failure, Cause told) {
  std::string line = "ordalis: ";
  line += CauseText(told);
  line += ": ";
  line += failure.call.empty() ? std::string_view("?") : failure.call;
  line += " \"";
  line += Escaped(failure.path.empty() ? std::string_view("?") : std::string_view(failure.path));
  line += "\": ";
  if (failure.error == 0) return line + "no system error";
  // Neither depends on the locale nor on another thread's call.
  const char* const text = ::strerrordesc_np(failure.error);
  const char* const name = ::strerrorname_np(failure.error);
  line += text != nullptr ? text : "unknown error";
  line += " (";
  line += name != nullptr ? name : "?";
  line += ' ';
  line += std::to_string(failure.error);
  line += ')';
  return line;
}

std::ostream& operator<<(std::ostream& out, const Failure& failure) {
  return out << JournalLine(failure, failure.cause);
}

Cause Told(const Failure& failure, DiskAtStart disk) {
  const Cause told = CauseInSave(failure.cause, failure.error, disk);
  if (told == Cause::kOther || told == Cause::kDiskError) {
    const std::string line = JournalLine(failure, told) + "\n";
    // One write: the lines of the save's threads never mix. What the standard
    // error does with it is its own affair.
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return told;
  }
  return told;
}

}  // namespace ordalis
