// CopyPhoto: copies one photo into a folder under its own file name and says
// plainly whether it worked, and why not; a file of that name is replaced only by
// a whole copy, and no copy shorter than its photo is ever left under its name.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "backup/cause.h"

namespace ordalis {

inline constexpr std::string_view kCopyOk = "OK";
inline constexpr std::string_view kCopyNoFile = "Le fichier n'existe pas";
inline constexpr std::string_view kCopyFailed = "Une erreur c'est produite";

// Copies the file from into the new file to, which it must not find already
// there; false with the system's error otherwise. The system's own copy unless a
// test puts a faulty one in its place.
using FileCopier =
    std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error)>;

// Returns kCopyOk when folder now holds a full copy of source under the source's
// file name; kCopyNoFile when source is not an existing regular file (a folder is
// not one, a link to a file is); kCopyFailed when the copy did not happen, for
// instance when folder does not exist or cannot be written. The source is never
// changed, and after a failure the folder holds what it held before. Never throws.
std::string CopyPhoto(const std::string& source, const std::string& folder);

// The same copy, telling why it failed: kNone when the whole photo was copied,
// kVanished when source is not an existing regular file, kShortCopy when the copy
// came out shorter or longer than the photo (it is then removed), otherwise the
// system's error. copier, when given, makes the copy in place of the system's.
Cause CopyPhotoInto(const std::string& source, const std::string& folder, const FileCopier& copier = {});

}  // namespace ordalis
