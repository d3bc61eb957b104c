// A folder list: the current folder with its ancestors above it and its
// subfolders below it; the user opens an entry by double-click or Enter.
#pragma once

#include <QString>
#include <QTreeWidget>

namespace ordalis {

class DirList : public QTreeWidget {
  Q_OBJECT

 public:
  explicit DirList(QWidget* parent = nullptr);

  QString Path() const { return path_; }
  // Moves to the folder and raises Change when the current folder changes.
  // A folder that cannot be listed is refused: false, and the list stays.
  bool SetPath(const QString& folder);

 signals:
  void Change();
  // An entry the user opened could not be listed; the list stayed where it was.
  void Refused(const QString& folder);

 protected:
  // Levels show by indentation alone: nothing here opens or folds.
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void Fill();
  void TellOpenFolder();
  void Open(QTreeWidgetItem* item);

  QString path_;
};

}  // namespace ordalis
