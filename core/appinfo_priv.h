// Internals of the APP_ folder answers, for white-box tests.
#pragma once

#include <QString>

// The data folder for a data location and the generic data location of the platform.
QString APP_DataDirOf(const QString& Location, const QString& GenericLocation);
// The folder APP_ShowInExplorer opens for Path: a folder itself, a file's own folder.
QString APP_ExplorerFolderOf(const QString& Path);
