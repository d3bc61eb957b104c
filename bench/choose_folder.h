// A folder chosen in the window as a user chooses it, for the benchmarks that
// time what the window does next.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>

#include "toolkit/dir_list.h"
#include "toolkit/folder.h"
#include "ui/form1.h"

namespace ordalis::bench {

// Chooses folder and lets the window's event loop run until the folder's
// listing has come: true when the lists show it.
inline bool Choose(Form1& form, const QString& folder) {
  DirList& dirs = *form.Controls().Dir1;
  dirs.SetPath(folder);
  const QDeadlineTimer deadline(60000);
  while (!dirs.Asked().isEmpty() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  return dirs.Asked().isEmpty() && dirs.Path() == CleanFolder(folder);
}

}  // namespace ordalis::bench
