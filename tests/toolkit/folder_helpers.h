// Small helpers for tests that fill folders and read the file list back.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include "toolkit/dir_list.h"
#include "toolkit/file_list.h"
#include "toolkit/file_listing.h"
#include "toolkit/folder.h"

namespace ordalis::test {

// An empty file at path.
inline void Touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The names the list shows, in its order.
inline QStringList Names(const FileList& list) {
  QStringList names;
  for (int i = 0; i < list.ListCount(); ++i) names.append(list.List(i));
  return names;
}

// Shows the folder in the file list from its listing, as the window does once
// the folder list has it; false, and the list left alone, when it cannot be listed.
inline bool ShowFolder(FileList& list, const QString& folder) {
  const auto entries = ListFolder(QFile::encodeName(folder).toStdString());
  if (!entries) return false;
  list.Show(folder, entries->files);
  return true;
}

// Waits for the folder list's listing to come.
inline bool Listed(const DirList& list) {
  return QTest::qWaitFor([&] { return list.Asked().isEmpty(); });
}

// Asks the folder list for the folder and waits for the answer: true when the
// list moved there.
inline bool GoTo(DirList& list, const QString& folder) {
  list.SetPath(folder);
  return Listed(list) && list.Path() == CleanFolder(folder);
}

}  // namespace ordalis::test
