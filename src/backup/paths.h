// Path helpers the backup room shares: a path without its trailing separators,
// and a path with every link on it resolved.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

namespace ordalis {

// "/a/b//" gives "/a/b"; the root stays "/". Judged this way, a path that is a
// link names the link, never what it points to.
inline std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The absolute path with every link, "." and ".." resolved; empty when some
// part of it cannot be found.
inline std::string RealPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

}  // namespace ordalis
