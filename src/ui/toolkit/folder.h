// Folder helpers shared by the folder and file lists: whether a folder can be
// listed at all, its clean absolute form, and file-name ordering and matching.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace ordalis {

// True when the folder exists and its entries can be read right now.
bool CanList(const QString& folder);

// Absolute, with "." and ".." resolved and no trailing separator (but "/").
QString CleanFolder(const QString& folder);

// Names ordered with ASCII letter case ignored; names equal that way fall back
// to their raw order, so the order never depends on the locale.
bool NameLess(const QString& a, const QString& b);

// "*" and "?" wildcards, letter case ignored; every other character is literal.
bool MatchesWildcard(QStringView pattern, QStringView name);

// The non-empty patterns of a ";"-separated list, blanks around each removed.
QStringList SplitPatterns(const QString& patterns);

}  // namespace ordalis
