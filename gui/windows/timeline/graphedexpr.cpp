// GRAPHEDEXPR: writing and reading the "GraphedExpression" lines.
#include "gui/windows/timeline/graphedexpr.h"

#include <QStringList>

#include "core/const.h"
#include "core/strconv.h"
#include "gui/framework/CUserFile.h"

namespace {

const char* const _sKeyExpr = "GraphedExpression";
const char* const _sKeyFormat = "DisplayFormat";
const char* const _sKeyZone = "MemoryZone";
const char* const _sKeyColor = "Color";

QString _Item(const char* sKey, const QString& Value) {
  return QString::fromLatin1(sKey) + QLatin1Char('=') + Value;
}

} // namespace

QString GRAPHEDEXPR_FormatName(I32 Format) {
  switch (Format) {
  case DISPLAY_FORMAT_BINARY:
    return QStringLiteral("DISPLAY_FORMAT_BINARY");
  case DISPLAY_FORMAT_CHAR:
    return QStringLiteral("DISPLAY_FORMAT_CHAR");
  case DISPLAY_FORMAT_DEC:
    return QStringLiteral("DISPLAY_FORMAT_DEC");
  case DISPLAY_FORMAT_HEX:
    return QStringLiteral("DISPLAY_FORMAT_HEX");
  default:
    return QString();
  }
}

QString GRAPHEDEXPR_MakeLine(const GRAPHED_EXPR& Rec) {
  QStringList Items;
  // Quoting keeps the comma of an expression such as f(a, b) from ending the item when the line is
  // read back.
  Items << _Item(_sKeyExpr, StrConv::AddQuotes(Rec.Expression));
  // A format of 0 means none and writes no item, so reading the line leaves the default 0.
  if (Rec.DisplayFormat != 0)
    Items << _Item(_sKeyFormat, GRAPHEDEXPR_FormatName(Rec.DisplayFormat));
  if (!Rec.MemoryZone.isEmpty()) Items << _Item(_sKeyZone, StrConv::AddQuotes(Rec.MemoryZone));
  // The name carries red, green and blue but no alpha.
  if (Rec.Color.isValid()) Items << _Item(_sKeyColor, Rec.Color.name());
  return Items.join(QStringLiteral(", "));
}

QList<GRAPHED_EXPR> GRAPHEDEXPR_ParseLines(const CUserFile& File) {
  QList<GRAPHED_EXPR> Records;
  const QString Expr = QString::fromLatin1(_sKeyExpr);
  for (const QString& Line : File.GetLines(Expr + QLatin1Char('='))) {
    // Starts afresh for each line, so keys that a line lacks keep their defaults instead of the
    // previous line's values.
    GRAPHED_EXPR Rec;
    for (const QString& Item : USERFILE_SplitItems(Line)) {
      // Splitting at the first equals sign keeps later ones in the value: an expression a==b comes
      // back whole.
      const int Eq = Item.indexOf(QLatin1Char('='));
      if (Eq < 0) continue;
      const QString Key = StrConv::RemoveQuotes(Item.left(Eq).trimmed());
      const QString Value = StrConv::RemoveQuotes(Item.mid(Eq + 1).trimmed());
      // If a key occurs twice in a line, the later item wins.
      if (Key == Expr) {
        Rec.Expression = Value;
      } else if (Key == QLatin1String(_sKeyFormat)) {
        // Text must stay alive during the call below, which gets a pointer into its bytes.
        const QByteArray Text = Value.toUtf8();
        Rec.DisplayFormat = (I32)CONST_GetValue(Text.constData());
      } else if (Key == QLatin1String(_sKeyZone)) {
        Rec.MemoryZone = Value;
      } else if (Key == QLatin1String(_sKeyColor)) {
        // Text that is no colour gives an invalid QColor, which stands for the palette colour.
        Rec.Color = QColor(Value);
      }
    }
    Records << Rec;
  }
  return Records;
}
