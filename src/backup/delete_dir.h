// DeleteDir: removes a folder with everything in it, stopping at the first entry
// it may not remove; never follows a link, never touches hidden entries and never
// enters another file system mounted inside it.
#pragma once

#include <string>

#include "backup/cause.h"

namespace ordalis {

// Removes the folder at path and all it holds, subfolders depth first, and tells
// whether the folder is gone. The first failure ends the removal at every level;
// what was removed before it stays removed. It fails at:
// - a folder that does not exist or cannot be listed (nothing is made);
// - a file whose owner has no write permission, which is kept whoever runs this;
// - a folder that still holds hidden entries (names starting with "."), which
//   are never listed and never removed;
// - a subfolder that is a mount point (another device, or another mount of the
//   same device), which is never entered;
// - an empty path, or the root of the file system.
// A link, to a file or a folder, is removed itself; when path is a link, only the
// link goes. Never throws.
bool DeleteDir(std::string path);

// The same, saying in why what stopped it when it fails.
bool DeleteDir(std::string path, Cause& why);

}  // namespace ordalis
