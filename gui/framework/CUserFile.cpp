// The per-user file, the window-setting numbering and the watched-expression lines.
#include "gui/framework/CUserFile.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/const.h"
#include "core/log.h"
#include "core/qutil.h"
#include "core/strconv.h"
#include "core/yfile.h"

namespace {

const USER_SETTING_ROW _aSetting[] = {
#define USERFILE_ROW(Name, Id, Key, Base) {Id, Key, Base},
    WINDOW_USER_SETTING_LIST(USERFILE_ROW)
#undef USERFILE_ROW
};
const int _NUM_SETTINGS = (int)(sizeof(_aSetting) / sizeof(_aSetting[0]));

// The dock-area words, in the order StrToDockArea searches for them.
struct AREA_WORD {
  int Area;          // dock-area code
  const char* sWord; // as written (upper case)
};
const AREA_WORD _aAreaWord[] = {
    {DOCK_AREA_BOTTOM, "BOTTOM"},
    {DOCK_AREA_LEFT, "LEFT"},
    {DOCK_AREA_RIGHT, "RIGHT"},
    {DOCK_AREA_FLOATING, "FLOATING"},
};

const char _EXPR_KEY[] = "WatchedExpression";
const char _DEFAULT_WATCH_WINDOW[] = "Watched Data 1";

// The kinds of line the program reads and writes; a line of any other key is kept as it is.
const char* const _asKnownKey[] = {
    "OpenWindow",           // a window's settings
    "WatchedExpression",    // a watch window's expression
    "OpenToolbar",          // a tool bar's place
    "TableHeader",          // a table's columns
    "OpenDocument",         // a source document in a tab
    "SnapshotMemoryRegion", // a snapshot's memory range, kept as it is
    "SnapshotRegister",     // a snapshot's register, kept as it is
};

QStringList _Items(const QString& Line) {
  return USERFILE_SplitItems(Line);
}

void _CopyText(const QString& Text, char* pDest) {
  const QByteArray Bytes = Text.left(USER_SETTING_MAX_TEXT).toUtf8();
  const size_t Len = std::min((size_t)Bytes.size(), (size_t)USER_SETTING_MAX_TEXT);
  memcpy(pDest, Bytes.constData(), Len);
  pDest[Len] = 0;
}

// A "WatchedExpression" item's key and value: text before and after the first "=", trimmed,
// quotes removed.
void _SplitExprItem(const QString& Item, QString* pKey, QString* pValue) {
  const int Eq = (int)Item.indexOf(QLatin1Char('='));
  *pKey = (Eq < 0 ? Item : Item.left(Eq)).trimmed();
  *pValue = Eq < 0 ? QString() : USERFILE_Unquote(Item.mid(Eq + 1).trimmed());
}

bool _IsExpressionLine(const QString& Line) {
  return Line.startsWith(QLatin1String(_EXPR_KEY)) &&
         Line.mid((int)sizeof(_EXPR_KEY) - 1).startsWith(QLatin1Char('='));
}

} // namespace

//
// The file
//

CUserFile::CUserFile(const QString& Path) : _Path(Path) {
  *this = FromText(Path, YFile::ReadText(Path));
}

CUserFile CUserFile::FromText(const QString& Path, const QString& Text) {
  CUserFile File;
  File._Path = Path;
  if (!Text.isEmpty()) {
    // Any line ending: a lone CR ends a line as well.
    QString Lf = Text;
    Lf.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), '\n');
    File._Lines = Lf.split(QLatin1Char('\n'));
  }
  return File;
}

QString CUserFile::GetLine(int N) const {
  return N >= 0 && N < _Lines.size() ? _Lines[N] : QString();
}

QStringList CUserFile::GetLines(const QString& Prefix) const {
  if (Prefix.isEmpty()) return _Lines;
  QStringList Lines;
  for (const QString& Line : _Lines)
    if (Line.startsWith(Prefix)) Lines << Line;
  return Lines;
}

QString CUserFile::GetLineValue(int N, const QString& Key) const {
  if (N < 0 || N >= _Lines.size()) return QString();
  for (const QString& Item : _Items(_Lines[N]))
    if (Item.contains(Key)) return USERFILE_GetItemValue(Item);
  return QString();
}

QString CUserFile::GetLineKeyValue(int N, const QString& Key) const {
  if (N < 0 || N >= _Lines.size()) return QString();
  for (const QString& Item : _Items(_Lines[N])) {
    if (!Item.contains(QLatin1Char('='))) continue;
    if (USERFILE_GetKey(Item).trimmed() == Key) {
      const QString Value = USERFILE_GetItemValue(Item);
      return Value.isNull() ? QString("") : Value;
    }
  }
  return QString();
}

void CUserFile::SortLines(QStringList& Lines) {
  std::stable_sort(Lines.begin(), Lines.end(), [](const QString& a, const QString& b) {
    return USERFILE_GetKey(a) < USERFILE_GetKey(b);
  });
}

// A failed write leaves the old file whole (the writer logs the file and the reason).
bool CUserFile::Write(const QString& Path, QStringList Lines) {
  SortLines(Lines);
  return YFile::WriteText(Path, Lines.join(QLatin1Char('\n')), nullptr, true) == 0;
}

QString USERFILE_GetKey(const QString& Item) {
  const int Eq = (int)Item.indexOf(QLatin1Char('='));
  return Eq < 0 ? Item : Item.left(Eq);
}

QString USERFILE_GetItemValue(const QString& Item) {
  const int Eq = (int)Item.indexOf(QLatin1Char('='));
  if (Eq < 0) return QString();
  const QString Rest = Item.mid(Eq + 1);
  if (Rest.trimmed().startsWith(QLatin1Char('"'))) return Rest;
  const int Next = (int)Item.indexOf(QLatin1Char('='), Eq + 1);
  return Next < 0 ? Rest : Item.mid(Eq + 1, Next - Eq - 1);
}

// A doubled quote inside a quoted text turns the quoting off and on again, so one flag walks
// both.
QStringList USERFILE_SplitItems(const QString& Line) {
  QStringList Items;
  bool Quoted = false;
  qsizetype Start = 0;
  for (qsizetype i = 0; i < Line.size(); ++i) {
    const QChar c = Line[i];
    if (c == QLatin1Char('"')) {
      Quoted = !Quoted;
    } else if (c == QLatin1Char(',') && !Quoted) {
      Items << Line.mid(Start, i - Start);
      Start = i + 1;
    }
  }
  Items << Line.mid(Start);
  return Items;
}

QString USERFILE_Quote(const QString& Text) {
  QString Inner = Text;
  Inner.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + Inner + QLatin1Char('"');
}

QString USERFILE_Unquote(const QString& Value) {
  if (Value.size() < 2 || !Value.startsWith(QLatin1Char('"')) || !Value.endsWith(QLatin1Char('"')))
    return StrConv::RemoveQuotes(Value);
  QString Inner = Value.mid(1, Value.size() - 2);
  return Inner.replace(QLatin1String("\"\""), QLatin1String("\""));
}

bool USERFILE_IsKnownLine(const QString& Line, const QStringList& WindowKeys) {
  QString Text = Line.trimmed();
  if (Text.startsWith(QLatin1Char('"'))) Text.remove(0, 1);
  const QString Key = USERFILE_GetKey(Text).trimmed();
  if (Key.isEmpty()) return false;
  for (const char* sKey : _asKnownKey)
    if (Key == QLatin1String(sKey)) return true;
  return WindowKeys.contains(Key);
}

void StripLineComment(QString& Line) {
  int Cut = (int)Line.indexOf(QLatin1String("//"));
  if (Cut < 0) Cut = (int)Line.indexOf(QLatin1Char('#'));
  if (Cut >= 0) Line.truncate(Cut);
}

//
// The settings table
//

const USER_SETTING_ROW* USERFILE_GetSettingTable(int* pCount) {
  *pCount = _NUM_SETTINGS;
  return _aSetting;
}

int USERFILE_FindSetting(const QString& Key, bool BaseOnly) {
  for (const USER_SETTING_ROW& Row : _aSetting)
    if ((Row.Base || !BaseOnly) && Key == QLatin1String(Row.sKey)) return Row.Id;
  return -1;
}

QString USERFILE_GetSettingKey(int Id, bool BaseOnly) {
  for (const USER_SETTING_ROW& Row : _aSetting)
    if (Row.Id == Id && (Row.Base || !BaseOnly)) return QLatin1String(Row.sKey);
  return QString();
}

int USERFILE_ParseSettingValue(int Id, const QString& Value) {
  const QString Text = StrConv::RemoveQuotes(Value);
  switch (Id) {
  case USER_SETTING_OPEN_WINDOW:
    return (int)Util::HashStr(Text);
  case USER_SETTING_DOCK_AREA:
    return StrToDockArea(Text);
  case USER_SETTING_TOP_OF_STACK:
  case USER_SETTING_FILTER_BAR_SHOWN:
  case USER_SETTING_TOTAL_VALUE_BAR_SHOWN:
  case USER_SETTING_TOOL_BAR_SHOWN:
    return StrConv::StrToBool(Text, nullptr) ? 1 : 0;
  default:
    return Text.toInt();
  }
}

QString DockAreaToStr(int Area) {
  for (const AREA_WORD& Row : _aAreaWord)
    if (Row.Area == Area) return QLatin1String(Row.sWord);
  return QString();
}

int StrToDockArea(const QString& Value) {
  for (const AREA_WORD& Row : _aAreaWord)
    if (Value.contains(QLatin1String(Row.sWord), Qt::CaseInsensitive)) return Row.Area;
  return 0;
}

//
// Watched expressions
//

bool USERFILE_ParseExpressionLine(const QString& Line, USER_EXPRESSION* pExpr, QString* pWindow) {
  if (!_IsExpressionLine(Line)) return false;
  memset(pExpr, 0, sizeof(*pExpr));
  *pWindow = QString();
  for (const QString& Item : _Items(Line)) {
    QString Key, Value;
    _SplitExprItem(Item, &Key, &Value);
    const QByteArray Utf8 = Value.left(USER_SETTING_MAX_TEXT).toUtf8();
    if (Key == QLatin1String(_EXPR_KEY)) {
      _CopyText(Value, pExpr->acExpression);
    } else if (Key == QLatin1String("RefreshRate")) {
      pExpr->RefreshRate = (U32)std::max<I64>(0, CONST_ParseSpeed(Utf8.constData()));
    } else if (Key == QLatin1String("DisplayFormat")) {
      pExpr->DisplayFormat = (U32)std::max<I64>(0, CONST_GetValue(Utf8.constData()));
    } else if (Key == QLatin1String("MemoryZone")) {
      _CopyText(Value, pExpr->acMemoryZone);
    } else if (Key == QLatin1String("Window")) {
      *pWindow = Value.isNull() ? QString("") : Value;
    }
  }
  return true;
}

// The window as the line's reader takes it (the last "Window" item), so that the lines a window
// loads and the lines it keeps when saving are the same.
bool USERFILE_IsExpressionOfWindow(const QString& Line, const QString& Name) {
  USER_EXPRESSION Expr;
  QString Window;
  if (!USERFILE_ParseExpressionLine(Line, &Expr, &Window)) return false;
  return Window.isNull() ? Name == QLatin1String(_DEFAULT_WATCH_WINDOW) : Window == Name;
}
