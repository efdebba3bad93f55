// Shared helpers of the line table tests: parsing a built unit, rows as comparable records.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/types.h"
#include "elf/dwarf/dwarf_line.h"
#include "line_builder.h"

struct LINEINFO_DELETER {
  void operator()(DWARF_LINEINFO* p) const { _dwarf_lineno_release(p); }
};
typedef std::unique_ptr<DWARF_LINEINFO, LINEINFO_DELETER> LINEINFO_PTR;

// The registers a row keeps.
struct TEST_ROW {
  U64 Addr;
  U64 Line;
  U64 File;
  U64 Column;
  U32 IsStmt;
  U32 BasicBlock;
  bool operator==(const TEST_ROW& o) const {
    return Addr == o.Addr && Line == o.Line && File == o.File && Column == o.Column &&
           IsStmt == o.IsStmt && BasicBlock == o.BasicBlock;
  }
};
std::ostream& operator<<(std::ostream& os, const TEST_ROW& r);

// One file entry as the tests compare it.
struct TEST_FILE {
  std::string Name;
  std::string FullPath; // "" when none was made
  U64 DirIndex;
  U64 ModTime;
  U64 Size;
  bool operator==(const TEST_FILE& o) const {
    return Name == o.Name && FullPath == o.FullPath && DirIndex == o.DirIndex &&
           ModTime == o.ModTime && Size == o.Size;
  }
};
std::ostream& operator<<(std::ostream& os, const TEST_FILE& f);

// Parses the builder's unit (at offset 0) with an optional compilation directory.
I32 ParseBuilt(const CLineBuilder& Builder, LINEINFO_PTR* pInfo, const char* sCompDir = nullptr,
               I32* pStep = nullptr);
// The table's rows in program order (the row array is made for the table).
std::vector<const DWARF_LINE*> RowList(const DWARF_LINEINFO* pInfo);
std::vector<TEST_ROW> Rows(const DWARF_LINEINFO* pInfo);
// The rows that end a sequence: (row index, the address after the sequence).
std::vector<std::pair<size_t, U64>> SeqEnds(const DWARF_LINEINFO* pInfo);
std::vector<TEST_FILE> Files(const DWARF_LINEINFO* pInfo);
