// A drive list: the mounted volumes of the machine, a drive being a volume's
// root folder. Change comes only when the user picks another drive.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

#include <functional>

namespace ordalis {

class DriveList : public QComboBox {
  Q_OBJECT

 public:
  // Gives the roots of the volumes to offer; the machine's mounted volumes unless
  // a caller supplies its own.
  using VolumeSource = std::function<QStringList()>;

  explicit DriveList(QWidget* parent = nullptr);

  void SetVolumeSource(VolumeSource source);
  // Reads the volumes anew, keeping the chosen drive when it is still there.
  void Refresh();

  QString Drive() const { return drive_; }
  // Shows the drive that holds the folder, without raising Change.
  void ShowDriveOf(const QString& folder);
  // The root of the deepest listed volume holding the folder; empty when none does.
  QString DriveOf(const QString& folder) const;

  static QStringList MountedVolumes();

 signals:
  void Change();

 protected:
  void showPopup() override;

 private:
  void Pick(int row);
  void Show(const QString& drive);

  VolumeSource source_;
  QString drive_;
};

}  // namespace ordalis
