/*
 * Takes the backup folder's device and inode once, then resolves each photo's folder to a real
 * path and climbs its parents until one has that identity or the root is passed. Answers are
 * remembered for one call only, so a folder moved during the call may go unseen.
 */
#include "backup/inside_backup.h"

#include <sys/stat.h>

#include <string_view>
#include <unordered_map>

#include "backup/paths.h"

namespace ordalis {
namespace {

struct Identity {
  dev_t device;
  ino_t inode;
};

// Walks a real folder path up to the root, looking for the backup folder's identity.
class Walker {
 public:
  explicit Walker(Identity backup) : backup_(backup) {}

  bool RealFolderInside(const std::string& real) {
    const auto known = byRealFolder_.find(real);
    if (known != byRealFolder_.end()) return known->second;
    bool inside = false;
    std::string folder = real;
    while (!folder.empty()) {
      struct stat info {};
      if (::stat(folder.c_str(), &info) == 0 && info.st_dev == backup_.device &&
          info.st_ino == backup_.inode) {
        inside = true;
        break;
      }
      // The root is compared before the climb ends, so a backup folder at "/" still matches.
      if (folder == "/") break;
      folder = std::string(FolderOf(folder));
    }
    byRealFolder_.emplace(real, inside);
    return inside;
  }

  bool PhotoInside(const std::string& photo) {
    struct stat own {};
    if (::lstat(photo.c_str(), &own) != 0) return false;
    // For a link, its target's folder decides; the answer stays out of byFolder_, since links side
    // by side may lead to different places.
    if (S_ISLNK(own.st_mode)) {
      const std::string real = RealPath(photo);
      return !real.empty() && RealFolderInside(std::string(FolderOf(real)));
    }
    // The photos of a selection mostly share one folder: it is resolved once.
    const std::string folder(FolderOf(photo));
    const auto known = byFolder_.find(folder);
    if (known != byFolder_.end()) return known->second;
    const std::string real = RealPath(folder);
    const bool inside = !real.empty() && RealFolderInside(real);
    byFolder_.emplace(folder, inside);
    return inside;
  }

 private:
  Identity backup_;
  std::unordered_map<std::string, bool> byFolder_;
  // Keyed by resolved path, so two spellings of one folder share a single climb.
  std::unordered_map<std::string, bool> byRealFolder_;
};

}  // namespace

bool AnyPhotoInside(const std::vector<std::string>& photos, const std::string& backup) {
  if (backup.empty()) return false;
  // With a trailing "/", lstat would follow a link and report the folder behind it.
  const std::string bare = WithoutTrailingSeparators(backup);
  struct stat info {};
  if (::lstat(bare.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  Walker walker(Identity{info.st_dev, info.st_ino});
  for (const std::string& photo : photos) {
    if (!photo.empty() && walker.PhotoInside(photo)) return true;
  }
  return false;
}

}  // namespace ordalis
