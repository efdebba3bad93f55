// The line table of a firmware file as arm-none-eabi-objdump --dwarf=decodedline prints it,
// the oracle of the code profile's source-line figures.
#pragma once

#include <QString>
#include <QStringList>
#include <sstream>
#include <string>
#include <vector>

#include "core/types.h"
#include "tests/support/test_tool.h"

// One row of objdump --dwarf=decodedline: file name, line, address, statement flag.
struct CP_LINE_ROW {
  std::string sFile;
  U32 Line = 0; // 0 for an end-of-sequence row ("-")
  U64 Addr = 0;
  bool Stmt = false; // the row starts a statement ("x")
};

inline std::vector<CP_LINE_ROW> CP_ReadLineRows(const std::string& sElf) {
  std::vector<CP_LINE_ROW> Rows;
  std::istringstream Out(TEST_RunTool("arm-none-eabi-objdump --dwarf=decodedline " + sElf));
  for (std::string sLine; std::getline(Out, sLine);) {
    std::istringstream Line(sLine);
    std::string sFile, sNum, sAddr;
    if (!(Line >> sFile >> sNum >> sAddr) || sAddr.rfind("0x", 0) != 0) continue;
    CP_LINE_ROW Row;
    Row.sFile = sFile;
    Row.Line = sNum == "-" ? 0 : (U32)std::stoul(sNum);
    Row.Addr = std::stoull(sAddr, nullptr, 16);
    Row.Stmt = sLine.size() > 1 && sLine.back() == 'x';
    Rows.push_back(Row);
  }
  return Rows;
}

// The line the symbol database gives for Addr, from addr2line's line for it (Addr2Line):
// where the row addr2line takes (the last one at the greatest address <= Addr) is not a
// statement, the line of the statement row before it, since the database places addresses
// on statement rows only (the one deliberate difference to addr2line).
inline int CP_StatementLine(const std::vector<CP_LINE_ROW>& aRows, U64 Addr, int Addr2Line) {
  int Last = -1;
  for (size_t i = 0; i < aRows.size(); i++)
    if (aRows[i].Addr <= Addr && (Last < 0 || aRows[i].Addr >= aRows[(size_t)Last].Addr))
      Last = (int)i;
  if (Last < 0 || aRows[(size_t)Last].Stmt) return Addr2Line;
  for (int i = Last; i >= 0; i--)
    if (aRows[(size_t)i].Stmt && aRows[(size_t)i].Line > 0) return (int)aRows[(size_t)i].Line;
  return Addr2Line;
}

// The cells of an exported CSV line: quoted cells unquoted, doubled quotes halved.
inline QStringList CP_CsvCells(const QString& Line) {
  QStringList Cells;
  QString Cell;
  bool Quoted = false;
  for (int i = 0; i < Line.size(); i++) {
    const QChar c = Line[i];
    if (Quoted && c == '"' && i + 1 < Line.size() && Line[i + 1] == '"') {
      Cell += c;
      i++;
    } else if (c == '"') {
      Quoted = !Quoted;
    } else if (c == ',' && !Quoted) {
      Cells << Cell;
      Cell.clear();
    } else {
      Cell += c;
    }
  }
  return Cells << Cell;
}
