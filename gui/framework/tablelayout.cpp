// The layout line of a table header, read without widgets.
#include "gui/framework/tablelayout.h"

#include <cstring>

#include "core/qutil.h"
#include "core/strconv.h"

namespace {

// Item positions of a layout line; position 3 (the visible count) has no key and is skipped.
enum KEY_POS { KEY_TABLE, KEY_SORT_COL, KEY_SORT_ORDER, KEY_NUM_VISIBLE, KEY_VISIBLE, KEY_WIDTHS };
// Indexed by KEY_POS. The reader and the writer both go through this table, so a new key needs its
// enum entry, its name here and its value in TABLELAYOUT_FormatLine at the same position.
const char* const _apKeyName[] = {"TableHeader", "SortCol",     "SortOrder",
                                  nullptr,       "VisibleCols", "ColWidths"};
const int _NUM_KEYS = sizeof(_apKeyName) / sizeof(_apKeyName[0]);
static_assert(_NUM_KEYS == KEY_WIDTHS + 1, "one name per key position");

// A saved 28 stays 28, while 27, 5 or 0 all become 27. A restored width is therefore never 0,
// which keeps 0 free to mean that no width was read.
const int _MIN_RESTORED_WIDTH = 28; // saved widths below become _NARROW_WIDTH
const int _NARROW_WIDTH = 27;
const char* const _NO_SORT = "None";

// Quotes are removed before hashing, so a quoted key in the line matches the bare TableKey of the
// header.
I32 _HashKey(const QString& Text) {
  return (I32)Util::HashStr(StrConv::RemoveQuotes(Text));
}

// The key position a part starts with, -1 when none.
int _FindKey(const QString& Part) {
  // A prefix match, tried in position order; the null name has to be skipped before it reaches
  // QLatin1String.
  for (int i = 0; i < _NUM_KEYS; ++i)
    if (_apKeyName[i] && Part.startsWith(QLatin1String(_apKeyName[i]))) return i;
  return -1;
}

// "[a;b;c]" to its parts, brackets removed, empty parts kept, at most the column limit.
QStringList _SplitList(const QString& Value) {
  // The cut to TABLE_HEADER_MAX_COLUMNS is what keeps the unchecked n++ writes into aVisible and
  // aWidth within their arrays. "[]" yields one empty part, not an empty list.
  QString Text = Value;
  Text.remove('[').remove(']');
  return Text.split(';').mid(0, TABLE_HEADER_MAX_COLUMNS);
}

int _FindColumn(const TABLE_LAYOUT_COLUMNS& Columns, const QString& Name) {
  return (int)Columns.asName.indexOf(Name);
}

bool _IsAvailable(const TABLE_LAYOUT_COLUMNS& Columns, int Column) {
  return Columns.Available.value(Column, true);
}

void _ParseItem(const QString& Part, const TABLE_LAYOUT_COLUMNS& Columns,
                TABLE_HEADER_LAYOUT* pLayout) {
  const int Key = _FindKey(Part);
  if (Key < 0) return;
  // Without a '=' indexOf gives -1, so mid(0) takes the whole part as the value.
  const QString Value = Part.mid(Part.indexOf('=') + 1).trimmed();
  switch (Key) {
  case KEY_TABLE:
    pLayout->TableHash = _HashKey(Value);
    break;
  case KEY_SORT_COL: {
    // Compared with the quotes still on: a bare None means no sorting, while a quoted "None" goes
    // on to the lookup as a column name.
    if (Value == _NO_SORT) {
      pLayout->SortColumn = -1;
      break;
    }
    const int Column = _FindColumn(Columns, StrConv::RemoveQuotes(Value));
    if (Column >= 0) pLayout->SortColumn = Column;
    break;
  }
  case KEY_SORT_ORDER:
    // "DESCENDING" does not contain "ASCENDING", so the substring test tells them apart; any other
    // text counts as descending.
    pLayout->SortOrder = Value.contains("ASCENDING", Qt::CaseInsensitive) ? 0 : 1;
    break;
  case KEY_VISIBLE: {
    int n = 0;
    // The names in the line are ignored here, but the VisibleCols item must still be present for
    // the columns to be filled in.
    if (!Columns.StoreVisibleColumns) {
      for (int Column = 0; Column < Columns.asName.size() && n < TABLE_HEADER_MAX_COLUMNS; ++Column)
        pLayout->aVisible[n++] = Column;
    } else {
      for (const QString& Name : _SplitList(Value)) {
        const int Column = _FindColumn(Columns, StrConv::RemoveQuotes(Name));
        // Unknown and unavailable columns are dropped and the rest close up: with B unavailable,
        // [A;B;C] gives the indexes of A and C.
        if (Column >= 0 && _IsAvailable(Columns, Column)) pLayout->aVisible[n++] = Column;
      }
    }
    if (n > 0) pLayout->NumVisible = n;
    break;
  }
  case KEY_WIDTHS: {
    int n = 0;
    for (const QString& Text : _SplitList(Value)) {
      bool Ok = false;
      const int Width = Text.trimmed().toInt(&Ok, 10);
      if (Ok) pLayout->aWidth[n++] = Width < _MIN_RESTORED_WIDTH ? _NARROW_WIDTH : Width;
    }
    break;
  }
  default:
    break;
  }
}

} // namespace

bool TABLELAYOUT_ParseLine(const QString& Line, const TABLE_LAYOUT_COLUMNS& Columns,
                           TABLE_HEADER_LAYOUT* pLayout) {
  QString Text = Line;
  int Comment = Text.indexOf("//");
  if (Comment < 0) Comment = Text.indexOf("$$");
  if (Comment >= 0) Text.truncate(Comment);
  QStringList Parts = Text.split(',');
  for (QString& Part : Parts)
    Part = Part.trimmed();
  // Checked before the memset so that a refused line leaves the caller's layout intact. The table
  // item must come first; the items after it may stand in any order. Parts[0] exists even for an
  // empty line, since split returns at least one part.
  if (_FindKey(Parts[0]) != KEY_TABLE ||
      _HashKey(Parts[0].mid(Parts[0].indexOf('=') + 1).trimmed()) != _HashKey(Columns.TableKey))
    return false;
  // Zero is also the default for items the line lacks: ascending order, and no visible columns,
  // which TABLELAYOUT_IsValid rejects.
  memset(pLayout, 0, sizeof(*pLayout));
  for (const QString& Part : Parts)
    _ParseItem(Part, Columns, pLayout);
  if (TABLELAYOUT_IsValid(*pLayout, (int)Columns.asName.size())) return true;
  memset(pLayout, 0, sizeof(*pLayout));
  return false;
}

QString TABLELAYOUT_FormatLine(const QString& Key, const QString& SortName, bool Ascending,
                               const QStringList& asVisible, const QList<int>& Widths) {
  QStringList Names, WidthTexts;
  for (const QString& Name : asVisible)
    Names << StrConv::AddQuotes(Name);
  for (int Width : Widths)
    WidthTexts << QString::number(Width);
  // One value per KEY_POS; the empty one only holds the place of the position without a key.
  const QString aValue[_NUM_KEYS] = {
      StrConv::AddQuotes(Key),
      SortName.isNull() ? QString(_NO_SORT) : StrConv::AddQuotes(SortName),
      StrConv::AddQuotes(Ascending ? "ASCENDING" : "DESCENDING"),
      QString(),
      "[" + Names.join(';') + "]",
      "[" + WidthTexts.join(';') + "]",
  };
  QString Line;
  for (int i = 0; i < _NUM_KEYS; ++i) {
    if (!_apKeyName[i]) continue;
    Line += QLatin1String(_apKeyName[i]) + "=" + aValue[i];
    // The last position has a key, so no separator is left trailing.
    if (i < _NUM_KEYS - 1) Line += ", ";
  }
  return Line;
}

bool TABLELAYOUT_IsValid(const TABLE_HEADER_LAYOUT& Layout, int NumColumns) {
  if (Layout.NumVisible <= 0) return false;
  for (int i = 0; i < Layout.NumVisible; ++i)
    if (Layout.aVisible[i] < 0 || Layout.aVisible[i] >= NumColumns) return false;
  return true;
}
