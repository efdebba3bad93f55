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
