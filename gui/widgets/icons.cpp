// Icons and pixmaps by file name, cached.
#include "gui/widgets/icons.h"

#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>

#include "gui/widgets/colors.h"
#include "gui/widgets/icons_priv.h"

namespace {

const char* const _ICON_FOLDER = ":/Resources/Icons/";
const char* const _LOGO_FOLDER = ":/Resources/Logos/";

// The arrows recoloured with the user's colours.
struct RECOLORED {
  const char* sName; // file name
  I32 ActiveColor;   // COLOR_ID when active
  I32 InactiveColor; // COLOR_ID when not
};
const RECOLORED _aRecolored[] = {
    {"arrow-pc.png", COLOR_PC_ACTIVE, COLOR_PC_INACTIVE},
    {"arrow-pc-12.png", COLOR_PC_ACTIVE, COLOR_PC_INACTIVE},
    {"arrow-pc-yellow.png", COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE},
    {"arrow-pc-yellow-12.png", COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE},
};

// File-type icons by lower-case extension; the last row is the fallback.
struct FILE_TYPE_ICON {
  const char* sExtensions; // extensions separated by '|'
  const char* sIcon;       // icon file
};
const FILE_TYPE_ICON _aFileTypeIcons[] = {
    {"h|hpp", "document-attribute-h.png"},
    {"c|cpp", "document-attribute-c.png"},
    {"s|asm", "document-attribute-s.png"},
    {"svd|xml|yelkin|js|ydebug|ydebug.user", "document-text.png"},
    {"", "document-empty.png"},
};

// Keyed by the name itself, one map per active flag, so names and flags never collide.
struct ICON_CACHE {
  QHash<QString, QPixmap> aPixmaps[2]; // [Active]
  QHash<QString, QIcon> Icons;         // icons by name
  int LoadCount = 0;                   // images read, failed reads included
};

ICON_CACHE& _Cache() {
  static ICON_CACHE Cache;
  return Cache;
}

const RECOLORED* _FindRecolored(const QString& sFileName) {
  for (const RECOLORED& r : _aRecolored) {
    if (sFileName == QLatin1String(r.sName)) return &r;
  }
  return nullptr;
}

// A name with a folder in it is a file path, read as it stands; a plain name is compiled in.
bool _IsPath(const QString& sFileName) {
  return sFileName.contains(QLatin1Char('/')) || sFileName.contains(QLatin1Char('\\'));
}

QPixmap _Load(const QString& sFileName) {
  if (sFileName.isEmpty()) return QPixmap();
  ++_Cache().LoadCount;
  if (_IsPath(sFileName)) return QPixmap(sFileName);
  QPixmap Pixmap(_ICON_FOLDER + sFileName);
  if (Pixmap.isNull()) Pixmap = QPixmap(_LOGO_FOLDER + sFileName);
  return Pixmap;
}

// The compiled-in file of a plain name, as _Load looks for it; empty when there is none.
QString _ResourcePath(const QString& sFileName) {
  for (const char* sFolder : {_ICON_FOLDER, _LOGO_FOLDER}) {
    const QString Path = QLatin1String(sFolder) + sFileName;
    if (QFileInfo::exists(Path)) return Path;
  }
  return QString();
}

// An icon of a compiled-in file that reads the file when first drawn or measured: the form
// makes far more icons (menus, context menus, hidden windows' tool bars) than a start shows.
// It then answers as the icon made from the file's pixmap, which it holds.
class CFileIconEngine : public QIconEngine {
public:
  explicit CFileIconEngine(const QString& sFileName) : _Name(sFileName) {}

  void paint(QPainter* pPainter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override {
    _Icon().paint(pPainter, Rect, Qt::AlignCenter, Mode, State);
  }
  QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
    return _Icon().pixmap(Size, 1.0, Mode, State); // the caller scales for the screen
  }
  // The engine's own answer, without the screen's scale (the caller applies it): the one
  // pixmap's size, shrunk to fit.
  QSize actualSize(const QSize& Size, QIcon::Mode, QIcon::State) override {
    _Icon();
    QSize Actual = _Pixmap.size();
    if (Actual.width() > Size.width() || Actual.height() > Size.height())
      Actual.scale(Size, Qt::KeepAspectRatio);
    return Actual;
  }
  bool isNull() override { return _Icon().isNull(); }
  QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override {
    return _Icon().availableSizes(Mode, State);
  }
  QIconEngine* clone() const override { return new CFileIconEngine(*this); }
  QString key() const override { return QStringLiteral("CFileIconEngine"); }

private:
  const QIcon& _Icon() {
    if (!_Read) {
      _Read = true;
      _Pixmap = GetPixmap(_Name, true);
      if (!_Pixmap.isNull()) _Loaded = QIcon(_Pixmap);
    }
    return _Loaded;
  }

  QString _Name;      // the file name
  bool _Read = false; // whether the file has been read
  QPixmap _Pixmap;    // its pixmap, once read
  QIcon _Loaded;      // the icon of that pixmap
};

} // namespace

QPixmap GetPixmap(const QString& sFileName, bool Active) {
  QHash<QString, QPixmap>& Pixmaps = _Cache().aPixmaps[Active ? 1 : 0];
  auto It = Pixmaps.constFind(sFileName);
  if (It != Pixmaps.constEnd()) return *It;
  QPixmap Pixmap = _Load(sFileName);
  if (const RECOLORED* pRecolored = _FindRecolored(sFileName)) {
    if (!Pixmap.isNull()) {
      Pixmap = RecolorPixmap(
          Pixmap, GetAppColor(Active ? pRecolored->ActiveColor : pRecolored->InactiveColor));
    }
  }
  Pixmaps.insert(sFileName, Pixmap);
  return Pixmap;
}

QIcon GetIcon(const QString& sFileName) {
  QHash<QString, QIcon>& Icons = _Cache().Icons;
  auto It = Icons.constFind(sFileName);
  if (It != Icons.constEnd()) return *It;
  QIcon Icon;
  if (_FindRecolored(sFileName) != nullptr || _IsPath(sFileName)) {
    // Paths and recoloured arrows as read now: an arrow keeps the colours of its making.
    const QPixmap Pixmap = GetPixmap(sFileName, true);
    if (!Pixmap.isNull()) Icon = QIcon(Pixmap);
  } else if (!sFileName.isEmpty() && !_ResourcePath(sFileName).isEmpty()) {
    Icon = QIcon(new CFileIconEngine(sFileName));
  }
  Icons.insert(sFileName, Icon);
  return Icon;
}

QPixmap RecolorPixmap(const QPixmap& Pixmap, const QColor& Color) {
  QImage Image = Pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  const int Hue = Color.hsvHue();
  const int Saturation = qMin(255, (int)(Color.hsvSaturation() * 1.05));
  for (int y = 0; y < Image.height(); ++y) {
    QRgb* pLine = reinterpret_cast<QRgb*>(Image.scanLine(y));
    for (int x = 0; x < Image.width(); ++x) {
      const QColor P = QColor::fromRgba(pLine[x]);
      const int Value = qMin(255, (int)(P.value() * 1.15));
      pLine[x] = QColor::fromHsv(Hue, Saturation, Value, P.alpha()).rgba();
    }
  }
  return QPixmap::fromImage(Image, Qt::AutoColor);
}

QString ICONS_FileTypeIconName(const QString& sExtension) {
  const QString Lower = sExtension.toLower();
  for (const FILE_TYPE_ICON& Row : _aFileTypeIcons) {
    const QStringList Extensions = QString::fromLatin1(Row.sExtensions).split(QLatin1Char('|'));
    if (Row.sExtensions[0] == '\0' || Extensions.contains(Lower)) {
      return QString::fromLatin1(Row.sIcon);
    }
  }
  return QString();
}

QIcon GetFileTypeIcon(const QString& sExtension) {
  return GetIcon(ICONS_FileTypeIconName(sExtension));
}

QCursor CreateRectSelectCursor() {
  return QCursor(GetPixmap(QStringLiteral("cursor-rect-sel.png"), true), 4, 11);
}

void DropRecoloredPixmaps(I32 ColorId) {
  ICON_CACHE& Cache = _Cache();
  for (const RECOLORED& r : _aRecolored) {
    const QString Name = QString::fromLatin1(r.sName);
    if (r.ActiveColor == ColorId) {
      Cache.aPixmaps[1].remove(Name);
      Cache.Icons.remove(Name);
    }
    if (r.InactiveColor == ColorId) Cache.aPixmaps[0].remove(Name);
  }
}

int ICONS_GetLoadCount() {
  return _Cache().LoadCount;
}
