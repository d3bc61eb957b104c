// Small helpers for tests that fill folders and read the file list back.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "toolkit/file_list.h"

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

}  // namespace ordalis::test
