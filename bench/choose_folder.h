// A folder chosen in the window as a user chooses it, for the benchmarks that
// time what the window does next.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include "toolkit/dir_list.h"
#include "toolkit/folder.h"
#include "ui/form1.h"

namespace ordalis::bench {

// Chooses folder and lets the window's event loop wait, as it waits for a
// user, until the folder's listing has come: true when the lists show it.
inline bool Choose(Form1& form, const QString& folder) {
  DirList& dirs = *form.Controls().Dir1;
  QEventLoop loop;
  const auto answered = [&loop] { loop.quit(); };
  QObject::connect(&dirs, &DirList::Listed, &loop, answered);
  QObject::connect(&dirs, &DirList::Refused, &loop, answered);
  QTimer::singleShot(60000, &loop, answered);
  dirs.SetPath(folder);
  if (!dirs.Asked().isEmpty()) loop.exec();
  return dirs.Asked().isEmpty() && dirs.Path() == CleanFolder(folder);
}

}  // namespace ordalis::bench
