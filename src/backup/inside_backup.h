// Whether a photo lies inside the backup folder, judged by what the file system
// holds rather than by how its path is written: links, second mounts and ".."
// all lead to the same folder identity.
#pragma once

#include <string>
#include <vector>

namespace ordalis {

// True when one of the photos, once every link on its way and its own link are
// followed, is a file inside the folder at backup (a folder on its real path has
// the backup folder's device and inode). A photo that cannot be found is not
// inside; nor is anything when backup is no folder, or only a link to one, since
// the removal then takes the link alone.
bool AnyPhotoInside(const std::vector<std::string>& photos, const std::string& backup);

}  // namespace ordalis
