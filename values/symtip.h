// SYMTIP_: the rich tool tip of a symbol as rows of key and value. The values layer fills it;
// the window framework, which lies above, installs the entries that show it and measure it.
#pragma once

#include <QString>
#include <QStringList>

// One tool tip: title and rows.
struct SYMTIP {
  QString Title;      // first line
  QStringList Keys;   // row keys
  QStringList Values; // row values, matched by index
};

// What the window framework installs; a null entry keeps the default.
struct SYMTIP_HOST {
  void (*pfShow)(const SYMTIP& Tip);        // clears the tool tip, then sets title and rows
  bool (*pfFitsWidth)(const QString& Text); // the text fits at the mouse cursor
};

enum { SYMTIP_DEFAULT_WIDTH = 120 }; // characters that fit without a host

// Installs the entries (copied); null removes them.
void SYMTIP_SetHost(const SYMTIP_HOST* pHost);
// Whether the text fits the tool tip: the host's answer, else at most the default width.
bool SYMTIP_FitsWidth(const QString& Text);
// Hands the tool tip to the host and keeps it as the last one filled.
void SYMTIP_Show(const SYMTIP& Tip);
const SYMTIP& SYMTIP_GetLast();
