/*
 * Makes folder paths absolute and clean, and orders names by their UTF-16 units with only ASCII
 * capitals folded.
 */
#include "toolkit/folder.h"

#include <QDir>
#include <QFileInfo>


namespace ordalis {
namespace {

QChar FoldAscii(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') ? QChar(static_cast<char16_t>(u - u'A' + u'a')) : c;
}

}  // namespace

QString CleanFolder(const QString& folder) {
  // Worked out on the text of the path: links are not followed, and a relative folder starts from
  // the current directory.
  return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

bool NameLess(const QString& a, const QString& b) {
  const qsizetype n = qMin(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const QChar x = FoldAscii(a[i]);
    const QChar y = FoldAscii(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace ordalis
