// A folder list: the current folder with its ancestors above it and its
// subfolders below it; the user opens an entry by double-click or Enter. A
// folder is listed once, off the window's thread, its files with its subfolders.
#pragma once

#include <QSet>
#include <QString>
#include <QTreeWidget>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/busy_pointer.h"
#include "toolkit/file_listing.h"

namespace ordalis {

class Errands;

class DirList : public QTreeWidget {
  Q_OBJECT

 public:
  // Lists a folder, on a thread of its own: ListFolder unless a caller supplies its own.
  using Lister = std::function<std::optional<FolderEntries>(const std::string& folder)>;

  explicit DirList(QWidget* parent = nullptr);
  ~DirList() override;

  void SetLister(Lister lister) { lister_ = std::move(lister); }

  QString Path() const { return path_; }
  // Asks for the folder's listing; once it comes, moves there and raises Change
  // when the current folder changed. A folder that cannot be listed is refused:
  // Refused, and the list stays. A folder asked for later drops the answer of
  // one asked before; meanwhile the list shows that it is listing. While many
  // listings are held (a share that stopped answering), a folder not already
  // on its way is refused.
  void SetPath(const QString& folder);
  // The folder asked for whose listing has not come yet; empty when none.
  QString Asked() const { return asked_; }
  // The regular files of Path(), from the listing that gave its subfolders.
  const std::vector<std::string>& Files() const { return files_; }

 signals:
  // A folder's listing was asked for.
  void Asking(const QString& folder);
  void Change();
  // A listing came, after Change when the folder changed.
  void Listed();
  // A folder could not be listed; the list stayed where it was.
  void Refused(const QString& folder);

 protected:
  // Levels show by indentation alone: nothing here opens or folds.
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void Fill(std::vector<std::string> folders);
  void Retire();
  void TellOpenFolder();
  void Open(QTreeWidgetItem* item);
  void Answer(const QString& folder, std::optional<FolderEntries> entries);

  QString path_;
  std::vector<std::string> files_;
  // The current folder's subfolders, shown again when a listing is refused.
  std::vector<std::string> folders_;
  // The number of entries of each listing shown before, oldest first; their
  // entries are kept, hidden.
  std::deque<std::size_t> retired_;
  QString asked_;
  QSet<QString> listing_;  // folders whose listing is on its way
  BusyPointer pointer_;  // while a listing is on its way
  Lister lister_;
  std::unique_ptr<Errands> errands_;
};

}  // namespace ordalis
