// Internals of the icon cache for white-box tests.
#pragma once

#include <QString>

// Images read from files or resources since the start, failed reads included.
int ICONS_GetLoadCount();
// The icon file of a file extension (GetFileTypeIcon's table).
QString ICONS_FileTypeIconName(const QString& sExtension);
