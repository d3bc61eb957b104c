// A file list: the files of one folder that match a set of wildcard patterns, as
// the folder's listing gave them, with a current index that code moves and that
// raises Click before the setting returns. The user may walk it to read its
// names but never moves that index. It never lists a folder itself.
#pragma once

#include <QListView>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/busy_pointer.h"

class QStringListModel;

namespace ordalis {

class FileList : public QListView {
  Q_OBJECT

 public:
  explicit FileList(QWidget* parent = nullptr);

  QString Path() const { return path_; }
  // Shows the folder's regular files, named by the file system's bytes, as its
  // listing gave them, and leaves no file selected.
  void Show(const QString& folder, std::vector<std::string> files);

  // While another folder's listing is on its way, the list shows that it waits
  // for it, and a run does not walk the files it still shows.
  void SetListing(bool listing);
  bool Listing() const { return pointer_.Busy(); }

  QString Pattern() const { return pattern_; }
  // ";"-separated wildcard patterns, letter case ignored; the files are picked anew.
  void SetPattern(const QString& patterns);

  int ListCount() const { return static_cast<int>(names_.size()); }
  // -1 when no file is selected.
  int ListIndex() const { return index_; }
  // Raises Click before returning, also while the list is disabled for the user.
  // An index outside -1 .. ListCount()-1 is refused and raises nothing.
  bool SetListIndex(int index);
  // The selected file's name as shown, empty when none is selected. A name that
  // is not valid UTF-8 shows the replacement character where its bytes are not.
  QString FileName() const;
  QString List(int index) const;
  // The selected file's name as the file system's bytes: the name to open it by.
  std::string_view FileNameBytes() const;
  // Any file's name as the file system's bytes, empty outside 0 .. ListCount()-1.
  std::string_view ListBytes(int index) const;

 signals:
  void Click();

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  // The user's keys and clicks move a reading cursor only: the selection stays
  // the file that code chose.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void keyboardSearch(const QString& search) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void Relist();
  void ShowSelection();
  void TellReadingCursor();

  QString path_;
  QString pattern_ = QStringLiteral("*");
  // Every regular file of the folder, and those the pattern picks.
  std::vector<std::string> files_;
  std::vector<std::string> names_;
  int index_ = -1;
  BusyPointer pointer_;  // while another folder's listing is on its way
  QStringListModel* model_;
  // A run moves the selection once per timer tick; the view follows once per
  // frame so that scrolling and painting never cost a tick each.
  QTimer showTimer_;
};

}  // namespace ordalis
