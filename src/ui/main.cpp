// Opens the window on the process's current folder with the criteria set to
// today; the backup folder lies beside the executable.
#include <QApplication>
#include <QGuiApplication>
#include <QString>

#include "selection/system_calendar.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("org.ordalis.Ordalis"));

  const ordalis::SystemCalendar calendar;
  const QString backupFolder =
      QCoreApplication::applicationDirPath() + QStringLiteral("/Sauvegarde Ordalis");
  ordalis::Form1 form(calendar, backupFolder.toStdString());
  form.show();
  return app.exec();
}
