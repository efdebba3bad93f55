// Icons and pixmaps by file name, from the compiled-in resources (":/Resources/Icons/"),
// cached for the life of the process. A failed load is cached too, as a null pixmap.
// GUI thread only.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The pixmap of a file name; Active selects the active variant of recoloured names.
QPixmap GetPixmap(const QString& sFileName, bool Active = true);
// The icon made from GetPixmap(sFileName, true).
QIcon GetIcon(const QString& sFileName);
