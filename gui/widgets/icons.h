// Icons and pixmaps by file name, from the compiled-in resources (":/Resources/Icons/", then
// ":/Resources/Logos/"), cached for the life of the process by name and active flag. A failed
// load is cached too, as a null pixmap. The program-counter and call-site arrows are recoloured
// with the user's colours; SetAppColor drops those whose colour changed. GUI thread only.
#pragma once

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "core/types.h"

// The pixmap of a file name (a name with a slash or backslash is a file path); Active selects
// the active variant of recoloured names. An empty name gives a null pixmap.
QPixmap GetPixmap(const QString& sFileName, bool Active = true);
// The icon made from GetPixmap(sFileName, true); a null icon when that is null. A compiled-in
// file (other than a recoloured arrow) is read when the icon is first drawn or measured; a
// null icon when there is no such file.
QIcon GetIcon(const QString& sFileName);
// Every pixel takes the colour's hue and (1.05 ×) saturation, keeping its own value (× 1.15)
// and alpha, so shading survives.
QPixmap RecolorPixmap(const QPixmap& Pixmap, const QColor& Color);
// The icon of a file type by its extension (without the dot, any case).
QIcon GetFileTypeIcon(const QString& sExtension);
// The cursor of rectangle selection, hot spot (4, 11).
QCursor CreateRectSelectCursor();
// Drops the cached arrows recoloured with the colour id (and their icons); the next request
// rebuilds them. SetAppColor calls it when a colour changes.
void DropRecoloredPixmaps(I32 ColorId);
