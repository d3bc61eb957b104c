// CopyPhoto: copies one photo into a folder under its own file name and says
// plainly whether it worked; a file of that name is replaced only by a whole copy.
#pragma once

#include <string>
#include <string_view>

namespace ordalis {

inline constexpr std::string_view kCopyOk = "OK";
inline constexpr std::string_view kCopyNoFile = "Le fichier n'existe pas";
inline constexpr std::string_view kCopyFailed = "Une erreur c'est produite";

// Returns kCopyOk when folder now holds a full copy of source under the source's
// file name; kCopyNoFile when source is not an existing regular file (a folder is
// not one, a link to a file is); kCopyFailed when the copy did not happen, for
// instance when folder does not exist or cannot be written. The source is never
// changed, and after a failure the folder holds what it held before. Never throws.
std::string CopyPhoto(const std::string& source, const std::string& folder);

}  // namespace ordalis
