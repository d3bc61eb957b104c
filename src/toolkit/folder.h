// Folder helpers shared by the folder, drive and file lists: a folder's clean
// absolute form, and the order of folder names.
#pragma once

#include <QString>

namespace ordalis {

// Absolute, with "." and ".." resolved and no trailing separator (but "/").
QString CleanFolder(const QString& folder);

// Names ordered with ASCII letter case ignored; names equal that way fall back
// to their raw order, so the order never depends on the locale.
bool NameLess(const QString& a, const QString& b);

}  // namespace ordalis
