// Path helpers the backup room shares: a path without its trailing separators,
// its folder and its last name, and a path with every link on it resolved.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace ordalis {

// "/a/b//" gives "/a/b"; the root stays "/". Judged this way, a path that is a
// link names the link, never what it points to.
inline std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder a path names its last entry in: "/a/b" gives "/a", "/a" gives
// "/", "b" gives ".".
inline std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The last name of a path: "/a/b.jpg" gives "b.jpg"; empty after a trailing "/".
inline std::string_view NameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether a last name names an entry of its own folder, not the folder itself
// or the one above it.
inline bool IsEntryName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// The absolute path with every link, "." and ".." resolved; empty when some
// part of it cannot be found.
inline std::string RealPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

}  // namespace ordalis
