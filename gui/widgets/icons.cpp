// Icons and pixmaps by file name, cached.
#include "gui/widgets/icons.h"

#include <QHash>

#include "core/qutil.h"
#include "core/types.h"

namespace {

const char* const _ICON_FOLDER = ":/Resources/Icons/";

QHash<U32, QPixmap> g_Pixmaps; // pixmap cache by key (_PixmapKey)
QHash<U32, QIcon> g_Icons;     // icon cache by the name's hash

// Key of a pixmap request: the name's hash rotated left by 16 bits, exclusive-or the active flag.
U32 _PixmapKey(const QString& sFileName, bool Active) {
  U32 Hash = (U32)Util::HashStr(sFileName);
  return ((Hash << 16) | (Hash >> 16)) ^ (Active ? 1u : 0u);
}

} // namespace

QPixmap GetPixmap(const QString& sFileName, bool Active) {
  U32 Key = _PixmapKey(sFileName, Active);
  auto It = g_Pixmaps.constFind(Key);
  if (It != g_Pixmaps.constEnd()) {
    return *It;
  }
  QPixmap Pixmap(_ICON_FOLDER + sFileName);
  g_Pixmaps.insert(Key, Pixmap);
  return Pixmap;
}

QIcon GetIcon(const QString& sFileName) {
  U32 Key = (U32)Util::HashStr(sFileName);
  auto It = g_Icons.constFind(Key);
  if (It != g_Icons.constEnd()) {
    return *It;
  }
  QPixmap Pixmap = GetPixmap(sFileName, true);
  QIcon Icon = Pixmap.isNull() ? QIcon() : QIcon(Pixmap);
  g_Icons.insert(Key, Icon);
  return Icon;
}
