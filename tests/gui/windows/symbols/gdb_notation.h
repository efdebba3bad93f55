// The variable windows' value texts against gdb's "print": both texts as trees, compared item
// by item; where the windows' notation differs from gdb's on purpose, the difference is a row
// of one table, named, and no other difference passes.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "tests/gui/windows/symbols/gdb_values.h"

// One deliberate notation difference: its name and whether it explains a window text for a
// gdb text (both one scalar item, or the whole text of a summary that stops early).
struct GDB_NOTATION_ROW {
  const char* sName;
  bool (*pfExplains)(const QString& Gdb, const QString& Shown);
};

namespace gdbnotation {

// An enumerator: gdb names it, the window gives the name and the number in parentheses.
inline bool _Enumerator(const QString& Gdb, const QString& Shown) {
  static const QRegularExpression Ident("^[A-Za-z_]\\w*$");
  return Ident.match(Gdb).hasMatch() && Shown.startsWith(Gdb + " (") && Shown.endsWith(')');
}

// A function pointer: gdb "(cmp_fn) 0x133 <cmp_s64>", the window "cmp_s64 (0x00000133)";
// a pointer to data: gdb "(int *) 0x20000010 <g_x>", the window "g_x (0x20000010)" or the
// bare address.
inline bool _Pointer(const QString& Gdb, const QString& Shown) {
  static const QRegularExpression G("^(?:\\(.*\\) )?0x([0-9a-f]+)(?: <([\\w.+]+)>)?");
  static const QRegularExpression W("^(?:([\\w.+]+) )?\\(?0x([0-9A-Fa-f]+)\\)?");
  const QRegularExpressionMatch g = G.match(Gdb), w = W.match(Shown);
  if (!g.hasMatch() || !w.hasMatch()) return false;
  if (g.captured(1).toULongLong(nullptr, 16) != w.captured(2).toULongLong(nullptr, 16))
    return false;
  const QString GdbName = g.captured(2).section('+', 0, 0);
  return w.captured(1).isEmpty() || GdbName.isEmpty() || w.captured(1) == GdbName;
}

// A character: gdb "66 'B'", the window "66 ('B')", "66", or the octal escape gdb shows.
inline bool _Character(const QString& Gdb, const QString& Shown) {
  static const QRegularExpression G("^(-?\\d+) '(.*)'$");
  const QRegularExpressionMatch g = G.match(Gdb);
  if (!g.hasMatch()) return false;
  return Shown == g.captured(1) || Shown.startsWith(g.captured(1) + " (");
}

// A text: the window's preview stops at the first zero byte after some text and marks a text
// without a terminating zero by "...", and it leaves '"' unescaped; gdb prints the array.
inline bool _Text(const QString& Gdb, const QString& Shown) {
  if (!Gdb.startsWith('"') || !Shown.startsWith('"')) return false;
  QString g = Gdb.mid(1, Gdb.lastIndexOf('"') - 1).replace("\\\"", "\"");
  QString w = Shown.mid(1, Shown.size() - 2).replace("\\\"", "\"");
  if (w.endsWith("...")) w.chop(3);
  return !w.isEmpty() && g.startsWith(w);
}

// The window's summary shows a bounded number of items and levels: "..." and "{...}".
inline bool _Bounded(const QString&, const QString& Shown) {
  return Shown == "..." || Shown == "{...}" || Shown == "[...]";
}

// A _Bool: gdb names it, the window gives its number.
inline bool _Boolean(const QString& Gdb, const QString& Shown) {
  return (Gdb == "true" && Shown == "1") || (Gdb == "false" && Shown == "0");
}

// A NaN: gdb gives its sign and payload, "-nan(0x7fffff)"; the window "nan".
inline bool _NotANumber(const QString& Gdb, const QString& Shown) {
  static const QRegularExpression G("^-?nan(\\(0x[0-9a-f]+\\))?$");
  return G.match(Gdb).hasMatch() && Shown.toLower().contains("nan");
}

// A floating-point number: gdb writes 17 significant digits, the window the fewest that read
// back as the same value ("-0.1" for gdb's "-0.10000000000000001").
inline bool _Float(const QString& Gdb, const QString& Shown) {
  bool OkG = false, OkW = false;
  const double g = Gdb.toDouble(&OkG), w = Shown.toDouble(&OkW);
  return OkG && OkW && Gdb.contains('.') && g == w;
}

} // namespace gdbnotation

// clang-format off
inline const GDB_NOTATION_ROW GDB_aNotation[] = {
  {"enumerator: name and number", gdbnotation::_Enumerator},
  {"pointer: symbol and address", gdbnotation::_Pointer},
  {"character: number and character", gdbnotation::_Character},
  {"text: up to the first zero after text, '...' without a zero, '\"' unescaped", gdbnotation::_Text},
  {"summary: bounded items and levels", gdbnotation::_Bounded},
  {"boolean: its number", gdbnotation::_Boolean},
  {"NaN: without sign and payload", gdbnotation::_NotANumber},
  {"floating point: the fewest digits of the same value", gdbnotation::_Float},
};
// clang-format on

// Parses the window's text as gdb's: "[a, b]" is an array as "{a, b}" is. A bracket inside
// a quoted text, or one that does not open or close an item ("a[1]"), is left alone.
inline GDB_NODE GDB_ParseShown(const QString& Shown) {
  QString s = Shown;
  bool Quoted = false;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == '"' && (i == 0 || s[i - 1] != '\\')) {
      // The window leaves a quote inside a text unescaped: only one before the end of an item
      // ends the text.
      const QChar Next = i + 1 < s.size() ? s[i + 1] : QChar(',');
      if (!Quoted || Next == ',' || Next == '}' || Next == ']')
        Quoted = !Quoted;
      else
        s.insert(i++, QChar('\\'));
      continue;
    }
    if (Quoted) continue;
    const QChar Before = i > 0 ? s[i - 1] : QChar(' ');
    const QChar After = i + 1 < s.size() ? s[i + 1] : QChar(',');
    if (s[i] == '[' && (Before == ' ' || Before == '{')) s[i] = '{';
    if (s[i] == ']' && (After == ',' || After == '}' || After == ']')) s[i] = '}';
  }
  return GDB_Parse(s);
}

// Every part of gdb's value is "<optimized out>".
inline bool GDB_AllGone(const GDB_NODE& Node) {
  if (!Node.Aggregate) return Node.Text.contains("<optimized out>");
  for (const GDB_NODE& Item : Node.Items)
    if (!GDB_AllGone(Item)) return false;
  return !Node.Items.isEmpty();
}

// The notation row of an aggregate gone as a whole.
#define GDB_GONE_ROW "gone aggregate: one <optimized out>"

// Compares gdb's tree with the window's: empty when they agree up to the table's rows, else
// the first difference. The names of the rows used are added to *pUsed.
inline QString GDB_CompareTexts(const GDB_NODE& Gdb, const GDB_NODE& Shown, QStringList* pUsed,
                                const QString& Path = QString()) {
  // An aggregate gone as a whole: gdb names each part gone, the window says it once.
  if (Gdb.Aggregate && !Shown.Aggregate && Shown.Text == "<optimized out>" && GDB_AllGone(Gdb)) {
    if (pUsed && !pUsed->contains(GDB_GONE_ROW)) *pUsed << GDB_GONE_ROW;
    return QString();
  }
  if (!Shown.Aggregate) {
    if (Gdb.Aggregate || Shown.Text != Gdb.Text) {
      const QString GdbText = Gdb.Aggregate ? QStringLiteral("{...}") : Gdb.Text;
      for (const GDB_NOTATION_ROW& Row : GDB_aNotation) {
        if ((!Gdb.Aggregate || Row.pfExplains == gdbnotation::_Bounded) &&
            Row.pfExplains(GdbText, Shown.Text)) {
          if (pUsed && !pUsed->contains(Row.sName)) *pUsed << Row.sName;
          return QString();
        }
      }
      return Path + ": gdb " + GdbText + ", window " + Shown.Text;
    }
    return QString();
  }
  if (!Gdb.Aggregate) return Path + ": gdb " + Gdb.Text + ", window an aggregate";
  for (int i = 0; i < Shown.Items.size(); ++i) {
    const GDB_NODE& s = Shown.Items[i];
    if (i == Shown.Items.size() - 1 && s.Text == "..." && i < Gdb.Items.size()) {
      for (const GDB_NOTATION_ROW& Row : GDB_aNotation)
        if (Row.pfExplains == gdbnotation::_Bounded && pUsed && !pUsed->contains(Row.sName))
          *pUsed << Row.sName;
      return QString();
    }
    if (i >= Gdb.Items.size()) return Path + ": the window has more items than gdb";
    if (s.Name != Gdb.Items[i].Name)
      return Path + ": gdb names " + Gdb.Items[i].Name + ", the window " + s.Name;
    const QString Why = GDB_CompareTexts(
        Gdb.Items[i], s, pUsed, Path + (s.Name.isEmpty() ? QString("[%1]").arg(i) : "." + s.Name));
    if (!Why.isEmpty()) return Why;
  }
  if (Shown.Items.size() != Gdb.Items.size()) return Path + ": the window has fewer items than gdb";
  return QString();
}
