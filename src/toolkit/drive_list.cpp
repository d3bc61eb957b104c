#include "toolkit/drive_list.h"

#include <QFile>

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/errand.h"
#include "toolkit/folder.h"

namespace ordalis {
namespace {

bool Holds(const QString& root, const QString& folder) {
  if (root == u'/') return folder.startsWith(u'/');
  return folder == root || folder.startsWith(root + u'/');
}

// How long a look waits for the volumes' answers before it shows those that came.
constexpr std::chrono::seconds kAnswerWait(1);

// The kernel's own folders and file systems, which hold no one's photos.
constexpr std::array<std::string_view, 6> kSystemFolders = {"/dev", "/proc", "/run", "/sys", "/var/run", "/var/lock"};
constexpr std::array<std::string_view, 21> kSystemTypes = {
    "autofs", "binfmt_misc", "bpf",      "cgroup",     "cgroup2",  "configfs", "debugfs",
    "devpts", "devtmpfs",    "efivarfs", "fusectl",    "hugetlbfs", "mqueue",  "nsfs",
    "proc",   "pstore",      "rootfs",   "rpc_pipefs", "securityfs", "sysfs",  "tracefs"};

bool UnderSystemFolder(std::string_view root) {
  return std::any_of(kSystemFolders.begin(), kSystemFolders.end(), [&](std::string_view folder) {
    return root == folder || (root.starts_with(folder) && root[folder.size()] == '/');
  });
}

// A mount table field with its octal escapes (a blank is "\040") undone.
std::string Unescaped(const std::string& field) {
  const auto octal = [&](std::size_t at, char most) { return field[at] >= '0' && field[at] <= most; };
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1, '3') && octal(i + 2, '7') && octal(i + 3, '7')) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// The kernel's table of mounts, which asks no device.
std::vector<std::string> MountRoots() {
  std::vector<std::string> roots;
  std::ifstream table("/proc/self/mounts");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string device;
    std::string root;
    std::string type;
    if (!(fields >> device >> root >> type)) continue;
    root = Unescaped(root);
    if (UnderSystemFolder(root) || std::find(kSystemTypes.begin(), kSystemTypes.end(), type) != kSystemTypes.end()) {
      continue;
    }
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(std::move(root));
  }
  return roots;
}

// The volumes whose question is unanswered, across looks: a volume that does
// not answer costs one thread, however often the list is opened. Never freed,
// since a thread held by its volume may outlive everything else.
struct Unanswered {
  std::mutex mutex;
  std::set<std::string> roots;
};
Unanswered& UnansweredVolumes() {
  static auto* unanswered = new Unanswered;
  return *unanswered;
}

// One look's answers, shared with the threads that ask.
struct Look {
  std::mutex mutex;
  std::condition_variable answered;
  std::size_t waiting = 0;
  std::vector<std::string> ready;
};

}  // namespace

DriveList::DriveList(QWidget* parent)
    : QComboBox(parent), source_(&DriveList::MountedVolumes), errands_(std::make_unique<Errands>(*this)) {
  setEditable(false);
  // activated comes from the user alone, never from code setting the index.
  connect(this, &QComboBox::activated, this, &DriveList::Pick);
  Refresh();
}

DriveList::~DriveList() = default;

QStringList DriveList::MountedVolumes() {
  const auto look = std::make_shared<Look>();
  Unanswered& unanswered = UnansweredVolumes();
  for (std::string& root : MountRoots()) {
    {
      const std::lock_guard lock(unanswered.mutex);
      if (!unanswered.roots.insert(root).second) continue;
    }
    {
      const std::lock_guard lock(look->mutex);
      ++look->waiting;
    }
    // A volume is offered when it answers with a size: one with no medium, or a
    // share whose server went away, is not.
    const auto ask = [look, root]() {
      struct statvfs info {};
      const bool ready = ::statvfs(root.c_str(), &info) == 0 && (info.f_blocks > 0 || root == "/");
      {
        Unanswered& all = UnansweredVolumes();
        const std::lock_guard lock(all.mutex);
        all.roots.erase(root);
      }
      const std::lock_guard lock(look->mutex);
      if (ready) look->ready.push_back(root);
      --look->waiting;
      look->answered.notify_all();
    };
    try {
      std::thread(ask).detach();
    } catch (...) {
      // No thread to ask it with: left out of this look.
      const std::lock_guard lock(unanswered.mutex);
      unanswered.roots.erase(root);
      const std::lock_guard lookLock(look->mutex);
      --look->waiting;
    }
  }
  std::unique_lock lock(look->mutex);
  look->answered.wait_for(lock, kAnswerWait, [&] { return look->waiting == 0; });
  QStringList roots;
  for (const std::string& root : look->ready) roots.append(QFile::decodeName(QByteArray::fromStdString(root)));
  lock.unlock();
  roots.removeDuplicates();
  std::sort(roots.begin(), roots.end(), NameLess);
  return roots;
}

void DriveList::SetVolumeSource(VolumeSource source) {
  source_ = std::move(source);
  Refresh();
}

void DriveList::Refresh() {
  if (asking_) {
    askAgain_ = true;
    return;
  }
  asking_ = errands_->Run([source = source_] { return source(); },
                          [this](std::optional<QStringList> roots) {
                            asking_ = false;
                            // A later question's answer is the one to show.
                            if (askAgain_) {
                              askAgain_ = false;
                              Refresh();
                            } else if (roots) {
                              Fill(*roots);
                            }
                          });
}

void DriveList::Fill(const QStringList& roots) {
  QStringList clean;
  for (const QString& root : roots) clean.append(CleanFolder(root));
  QStringList shown;
  for (int row = 0; row < count(); ++row) shown.append(itemText(row));
  if (clean != shown) {
    const QSignalBlocker quiet(this);
    clear();
    addItems(clean);
  }
  // The drive of the folder shown before the volumes came.
  if (findText(drive_) < 0 && !folder_.isEmpty()) {
    const QString drive = DriveOf(folder_);
    if (!drive.isEmpty()) drive_ = drive;
  }
  Show(drive_);
  emit Listed();
}

void DriveList::showPopup() {
  // A stick plugged in since the last look shows up once the volumes answer;
  // the list as it stands opens meanwhile.
  Refresh();
  QComboBox::showPopup();
}

QString DriveList::DriveOf(const QString& folder) const {
  const QString clean = CleanFolder(folder);
  QString best;
  for (int row = 0; row < count(); ++row) {
    const QString root = itemText(row);
    if (Holds(root, clean) && root.size() > best.size()) best = root;
  }
  return best;
}

void DriveList::ShowDriveOf(const QString& folder) {
  folder_ = folder;
  const QString drive = DriveOf(folder);
  if (!drive.isEmpty()) drive_ = drive;
  Show(drive_);
}

void DriveList::Show(const QString& drive) {
  const QSignalBlocker quiet(this);
  setCurrentIndex(findText(drive));
}

void DriveList::Pick(int row) {
  const QString picked = itemText(row);
  if (picked.isEmpty() || picked == drive_) return;
  drive_ = picked;
  emit Change();
}

}  // namespace ordalis
