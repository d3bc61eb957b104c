// Opens the window on the process's current folder with the criteria set to
// today; the backup folder lies beside the executable when run from its own
// folder, in the user's pictures folder when installed or when that is unwritable.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QString>

#include <string>

#include "backup/backup_location.h"
#include "selection/system_calendar.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("org.ordalis.Ordalis"));

  const auto encoded = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
  const std::string programFolder = encoded(QCoreApplication::applicationDirPath());
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QDir::homePath();
  const bool installed = ordalis::IsInstalled(programFolder, ORDALIS_INSTALL_BINDIR, ORDALIS_BIN_TO_DESKTOP_ENTRY);
  const std::string backupFolder = ordalis::BackupFolderFor(programFolder, installed, encoded(pictures));

  const ordalis::SystemCalendar calendar;
  ordalis::Form1 form(calendar, backupFolder);
  form.show();
  return app.exec();
}
