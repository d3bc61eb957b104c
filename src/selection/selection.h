// The selection: the paths of the photos a sort run kept, in the order it kept
// them, and their count. "Enregistrer" is enabled exactly while it holds a
// photo; changed tells the window when that may have changed.
#pragma once

#include <QObject>

#include <string>
#include <vector>

namespace ordalis {

class Selection : public QObject {
  Q_OBJECT

 public:
  explicit Selection(QObject* parent = nullptr);

  void Clear();
  // A kept photo, as the file system names it.
  void Add(std::string path);
  // A whole count: a run keeps at most one photo per file of its folder.
  int Count() const { return static_cast<int>(paths_.size()); }
  const std::vector<std::string>& Paths() const { return paths_; }

 signals:
  void changed(int count);

 private:
  std::vector<std::string> paths_;
};

}  // namespace ordalis
