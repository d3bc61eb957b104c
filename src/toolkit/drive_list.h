// A drive list: the mounted volumes of the machine, a drive being a volume's
// root folder. Change comes only when the user picks another drive. The volumes
// are asked for off the window's thread: a drive that does not answer is left
// out until it does, and the list stays usable meanwhile.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ordalis {

class Errands;

class DriveList : public QComboBox {
  Q_OBJECT

 public:
  // Gives the roots of the volumes to offer, on a thread of its own; the
  // machine's mounted volumes unless a caller supplies its own.
  using VolumeSource = std::function<QStringList()>;

  explicit DriveList(QWidget* parent = nullptr);
  ~DriveList() override;

  void SetVolumeSource(VolumeSource source);
  // Asks for the volumes anew; once they come, the list shows them, keeping the
  // chosen drive when it is still there. One question at a time: one asked
  // meanwhile is asked once the answer comes.
  void Refresh();

  QString Drive() const { return drive_; }
  // Shows the drive that holds the folder, without raising Change.
  void ShowDriveOf(const QString& folder);
  // The root of the deepest listed volume holding the folder; empty when none does.
  QString DriveOf(const QString& folder) const;

  // The machine's mounted volumes that answered within a second; a volume
  // whose question is still unanswered from an earlier look is not asked again.
  static QStringList MountedVolumes();

 signals:
  void Change();
  // A fresh list of the volumes is shown.
  void Listed();

 protected:
  void showPopup() override;

 private:
  void Pick(int row);
  void Show(const QString& drive);
  void Fill(const QStringList& roots);

  VolumeSource source_;
  QString drive_;
  // The folder last shown, whose drive is found again once the volumes come.
  QString folder_;
  bool asking_ = false;
  bool askAgain_ = false;
  std::unique_ptr<Errands> errands_;
};

}  // namespace ordalis
