// gdb's value texts for the variable windows' oracle tests: a value as a tree, its numbers,
// and the numbers the windows show.
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include "core/types.h"

// gdb's value text as a tree: a scalar's text, or the items of "{...}" with their names.
struct GDB_NODE {
  QString Name;           // member name, empty for an element
  QString Text;           // the scalar's text; empty for an aggregate
  QList<GDB_NODE> Items;  // the members or elements of an aggregate
  bool Aggregate = false; // "{...}"
};

// value := '{' [item (',' item)*] '}' | scalar; item := [name ' = '] value
inline GDB_NODE GDB_ParseValue(const QString& s, int* pPos) {
  GDB_NODE Node;
  while (*pPos < s.size() && s[*pPos] == ' ')
    ++*pPos;
  if (*pPos < s.size() && s[*pPos] == '{') {
    Node.Aggregate = true;
    ++*pPos;
    while (*pPos < s.size() && s[*pPos] != '}') {
      while (*pPos < s.size() && (s[*pPos] == ' ' || s[*pPos] == ','))
        ++*pPos;
      static const QRegularExpression Name("\\G([A-Za-z_]\\w*) = ");
      const QRegularExpressionMatch m = Name.match(s, *pPos);
      QString Member;
      if (m.hasMatch()) {
        Member = m.captured(1);
        *pPos = m.capturedEnd();
      }
      GDB_NODE Item = GDB_ParseValue(s, pPos);
      Item.Name = Member;
      Node.Items.append(Item);
    }
    ++*pPos;
    return Node;
  }
  int Depth = 0;
  bool Quoted = false;
  const int Start = *pPos;
  for (; *pPos < s.size(); ++*pPos) {
    const QChar c = s[*pPos];
    if (c == '"' && (*pPos == Start || s[*pPos - 1] != '\\')) Quoted = !Quoted;
    if (Quoted) continue;
    // A character literal ("44 ','", "39 '\\''") may hold a comma or a brace.
    if (c == '\'') {
      for (++*pPos; *pPos < s.size() && s[*pPos] != '\''; ++*pPos)
        if (s[*pPos] == '\\') ++*pPos;
      continue;
    }
    if (c == '<' || c == '(') ++Depth;
    if (c == '>' || c == ')') --Depth;
    if (Depth <= 0 && (c == ',' || c == '}')) break;
  }
  Node.Text = s.mid(Start, *pPos - Start).trimmed();
  return Node;
}

inline GDB_NODE GDB_Parse(const QString& s) {
  int Pos = 0;
  return GDB_ParseValue(s, &Pos);
}

// The number a hexadecimal scalar shows ("0x1c", "(cmp_fn) 0x149 <cmp_u64>"); false for none.
inline bool GDB_Number(const QString& Text, U64* pValue) {
  static const QRegularExpression Hex("(?:^|\\s)(-?0x[0-9a-fA-F]+)");
  const QRegularExpressionMatch m = Hex.match(Text);
  bool Ok = false;
  if (!m.hasMatch()) return false;
  QString n = m.captured(1);
  const bool Negative = n.startsWith('-');
  const U64 v = n.mid(Negative ? 3 : 2).toULongLong(&Ok, 16);
  *pValue = Negative ? 0 - v : v;
  return Ok;
}

// The number a window text shows: "-7", "MODE_RUN (1)", "cmp_u64 (0x00000149)", "95 ('_')".
inline bool GDB_ShownNumber(const QString& Text, U64* pValue) {
  static const QRegularExpression Number("(?<![\\w'.])(-?0x[0-9a-fA-F]+|-?[0-9]+)(?![\\w'.])");
  const QRegularExpressionMatch m = Number.match(Text);
  if (!m.hasMatch()) return false;
  QString n = m.captured(1);
  const bool Negative = n.startsWith('-');
  if (Negative) n = n.mid(1);
  bool Ok = false;
  const U64 v = n.startsWith("0x") ? n.mid(2).toULongLong(&Ok, 16) : n.toULongLong(&Ok, 10);
  *pValue = Negative ? 0 - v : v;
  return Ok;
}

inline U64 GDB_Mask(U64 v, U32 Bits) {
  return Bits >= 64 ? v : v & ((1ull << Bits) - 1);
}

// "name = value" lines of "info locals" or "info args" (a value may span lines): name, value.
inline QList<QPair<QString, QString>> GDB_NamedValues(const QString& Output) {
  QList<QPair<QString, QString>> List;
  for (const QString& Line : Output.split('\n', Qt::SkipEmptyParts)) {
    const int Eq = (int)Line.indexOf(" = ");
    if (Eq > 0 && !Line.startsWith(' ') && !Line.contains("No locals") &&
        !Line.contains("No arguments")) {
      List.append({Line.left(Eq), Line.mid(Eq + 3)});
    } else if (!List.isEmpty()) {
      List.last().second += Line;
    }
  }
  return List;
}
