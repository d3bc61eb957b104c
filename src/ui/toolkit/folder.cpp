#include "ui/toolkit/folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace ordalis {
namespace {

QChar FoldAscii(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') ? QChar(static_cast<char16_t>(u - u'A' + u'a')) : c;
}

bool SameLetter(QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); }

}  // namespace

bool CanList(const QString& folder) {
  // Opening the listing is the only honest test: permission bits say nothing
  // to root, and the folder may have gone since it was last shown.
  std::error_code error;
  const std::filesystem::directory_iterator listing(QFile::encodeName(folder).toStdString(), error);
  return !error;
}

QString CleanFolder(const QString& folder) {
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

bool MatchesWildcard(QStringView pattern, QStringView name) {
  // Greedy walk with one backtrack point: linear in practice and never
  // exponential, whatever the number of stars.
  qsizetype p = 0;
  qsizetype n = 0;
  qsizetype starAt = -1;
  qsizetype resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || SameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starAt >= 0) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

QStringList SplitPatterns(const QString& patterns) {
  QStringList result;
  for (const QString& part : patterns.split(u';')) {
    const QString pattern = part.trimmed();
    if (!pattern.isEmpty()) result.append(pattern);
  }
  return result;
}

}  // namespace ordalis
