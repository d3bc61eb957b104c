#include "backup/save.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "backup/copy_photo.h"
#include "backup/delete_dir.h"
#include "ui/toolkit/run_timer.h"
#include "ui/toolkit/status_box.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;

constexpr char kSelectionInBackup[] =
    "Enregistrement impossible : des photos sélectionnées se trouvent dans le répertoire de "
    "sauvegarde.";
constexpr char kSaving[] = "\r\n\r\nEnregistrement en cours";
constexpr char kNothingToSave[] = "Aucune photo ne correspond à la recherche.";
constexpr char kSaved[] =
    "Retrouvez le fichier de sauvegarde dans le répertoire Ordalis'\r\n"
    "  ATTENTION\r\n"
    "celui-ci est effacé et remplacé à chaque nouvel enregistrement.";
constexpr char kNotCopied[] = "\r\nNon copiée : ";
constexpr char kPhotosSaved[] = "photos enregistrées";

// Where a path itself lies, as its components: the folders on its way resolved
// (links, "..", "."), its own last name kept as it is, since the removal takes a
// link away and never what it points to.
class Locator {
 public:
  std::vector<std::string> Components(std::string_view path) {
    const auto [folder, name] = Split(path);
    std::vector<std::string> components = FolderComponents(folder);
    if (!name.empty()) components.emplace_back(name);
    return components;
  }

  // True when path is the folder of these components or lies inside it.
  bool Within(std::string_view path, const std::vector<std::string>& folder) {
    const auto [parent, name] = Split(path);
    const std::vector<std::string>& above = FolderComponents(parent);
    const std::size_t shared = std::min(above.size(), folder.size());
    if (!std::equal(folder.begin(), folder.begin() + static_cast<std::ptrdiff_t>(shared),
                    above.begin())) {
      return false;
    }
    if (folder.size() <= above.size()) return true;
    return folder.size() == above.size() + 1 && !name.empty() && folder.back() == name;
  }

 private:
  // The folder part and the last name. A last part "." or ".." is no name: the
  // whole path is then a folder to resolve.
  static std::pair<std::string_view, std::string_view> Split(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." || name == ".." || path == "/") return {path, {}};
    if (slash == std::string_view::npos) return {".", name};
    return {path.substr(0, slash == 0 ? 1 : slash), name};
  }

  // The photos of a selection mostly share one folder: it is resolved once.
  const std::vector<std::string>& FolderComponents(std::string_view folder) {
    if (resolved_ && folder == lastFolder_) return lastComponents_;
    std::error_code error;
    fs::path path = fs::absolute(fs::path(folder), error);
    if (error) path = fs::path(folder);
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) resolved = path.lexically_normal();
    lastComponents_.clear();
    for (const fs::path& part : resolved) {
      if (!part.empty() && part != ".") lastComponents_.push_back(part.string());
    }
    lastFolder_ = folder;
    resolved_ = true;
    return lastComponents_;
  }

  bool resolved_ = false;
  std::string lastFolder_;
  std::vector<std::string> lastComponents_;
};

// Clears a flag however the scope is left.
class Raised {
 public:
  explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
  ~Raised() { flag_ = false; }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  bool& flag_;
};

}  // namespace

Save::Save(TextList& list1, int& selectionCount, StatusBox& txtDate, QLabel& label4,
           QLabel& lblNbrphot, RunTimer& timer1, QPushButton& cmdEnregistre,
           const std::string& backupFolder, std::function<bool()> quitting)
    : list1_(list1),
      selectionCount_(selectionCount),
      txtDate_(txtDate),
      label4_(label4),
      lblNbrphot_(lblNbrphot),
      timer1_(timer1),
      cmdEnregistre_(cmdEnregistre),
      backupFolder_(backupFolder),
      quitting_(std::move(quitting)) {}

bool Save::SelectionInsideBackup() const {
  if (backupFolder_.empty()) return false;
  Locator locator;
  const std::vector<std::string> backup = locator.Components(backupFolder_);
  for (int i = 0; i < list1_.ListCount(); ++i) {
    const std::string_view entry = list1_.List(i);
    if (!entry.empty() && locator.Within(entry, backup)) return true;
  }
  return false;
}

void Save::CmdEnregistre_Click() {
  // A second save inside the first, run from the events the first lets through,
  // would empty the folder being filled and overwrite the first one's message.
  if (saving_ || Quitting()) return;
  if (SelectionInsideBackup()) {
    txtDate_.SetText(QString::fromUtf8(kSelectionInBackup));
    return;
  }
  const Raised saving(saving_);

  DeleteDir(backupFolder_);
  std::error_code error;
  fs::create_directory(backupFolder_, error);
  txtDate_.SetText(QString::fromUtf8(kSaving));

  // Events let through between two copies may shorten the list (a change of
  // folder) or lengthen it (ticks of the run): the entries present when the
  // save began are the ones to copy, as long as they are still there.
  const int n = list1_.ListCount();
  int copied = 0;
  std::vector<std::string> notCopied;
  for (int i = 0; i < n; ++i) {
    if (i < list1_.ListCount()) {
      std::string entry(list1_.List(i));
      if (CopyPhoto(entry, backupFolder_) == kCopyOk) {
        ++copied;
      } else {
        notCopied.push_back(std::move(entry));
      }
    }
    QCoreApplication::processEvents();
    if (Quitting()) return;
  }

  if (selectionCount_ <= 0) {
    txtDate_.SetText(QString::fromUtf8(kNothingToSave));
  } else {
    label4_.setText(QString::fromUtf8(kPhotosSaved));
    lblNbrphot_.setText(QString::number(copied));
    selectionCount_ = 0;
    list1_.Clear();
    QString message = QString::fromUtf8(kSaved);
    for (const std::string& path : notCopied) {
      message += QString::fromUtf8(kNotCopied) + QFile::decodeName(QByteArray::fromStdString(path));
    }
    txtDate_.SetText(message);
  }
  timer1_.stop();
  cmdEnregistre_.setEnabled(false);
}

}  // namespace ordalis
