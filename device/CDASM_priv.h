// Internals of the assembler-source writer shared by its files and its white-box tests.
#pragma once

#include <string>
#include <vector>

#include "core/coreplugin.h"
#include "device/CDASM.h"

// One ELF symbol as the writer sees it; entry 0 stays all zero.
struct DASM_SYMBOL {
  U64 Start = 0;      // symbol value (functions rounded down to the instruction alignment)
  U64 End = 0;        // Start + Size
  U64 Size = 0;       // symbol size
  I32 Index = 0;      // ELF symbol index
  I32 Kind = 0;       // DASM_SYM_* kind
  std::string sName;  // demangled or raw name, at most 1023 characters
  std::string sLabel; // the name used in the output: unique where the name repeats
};
enum : I32 { DASM_SYM_OTHER = 0, DASM_SYM_UNTYPED = 1, DASM_SYM_OBJECT = 2, DASM_SYM_FUNC = 3 };

// Kinds of a data block (the current block): what lies at its start.
enum DASM_BLOCK_KIND : I32 {
  DASM_BLOCK_CODE = 0,   // instructions
  DASM_BLOCK_POOL = 1,   // literal pool or other data inside code
  DASM_BLOCK_TBB = 2,    // byte offsets of a TBB table
  DASM_BLOCK_TBH = 3,    // halfword offsets of a TBH table
  DASM_BLOCK_ADDR = 4,   // words of code addresses
  DASM_BLOCK_OBJECT = 5, // a data object in a data section
};

struct CDASM {
  DASM_OPTIONS Options = {}; // copied options
  ELF_FILE* pFile = nullptr; // the program file
  std::string sProgram;      // program file name, at most 255 characters
  // Program information.
  U64 LoadAddr = ~0ULL;   // lowest load address; all ones when indeterminable
  bool BigEndian = false; // the program's byte order
  U64 MaxFuncSize = 0;    // largest function symbol size
  U64 MaxObjSize = 0;     // largest object symbol size
  U64 DataBytes = 0;      // summed sizes of the exportable data sections
  U64 CodeBytes = 0;      // summed sizes of the exportable code sections
  U32 NumSections = 0;    // sections of the file
  I32 VectorSection = -1; // index of the vector table section; -1 none
  // The current section.
  U64 SecStart = 0;             // start address
  U64 SecEnd = 0;               // end address
  U32 SecIndex = 0;             // section index
  const U8* pSecData = nullptr; // its bytes in the file image
  std::string sSecName;         // its name
  // The current function.
  I64 Func = -1;              // its symbol index; -1 for code of no symbol
  U64 FuncStart = 0;          // its start (the first address for code of no symbol)
  U64 FuncCodeBytes = 0;      // code bytes printed for it
  U64 FuncPoolBytes = 0;      // data bytes printed inside it
  bool FallsThrough = false;  // its last instruction does not end control flow
  bool MayAlign = true;       // the function before it does not fall through
  U32 AnnouncedMode = 0;      // instruction set last announced in the output
  U32 LastMode = 0;           // instruction set of the last decoded instruction
  bool LastBlockCode = false; // the function's last block was code
  // Pool words that adr instructions of the current function address through a pool label.
  U64 PoolAddr = 0;  // address of the first such word
  U32 PoolWords = 0; // words addressed since the last pool label was written
  I32 FuncPools = 0; // pool labels written for the function
  // The current data block.
  I32 BlockKind = 0;  // DASM_BLOCK_KIND
  U64 BlockStart = 0; // first address
  U64 BlockEnd = 0;   // end address
  U32 ItemSize = 0;   // bytes per item
  // Symbols, labels and callers.
  std::vector<DASM_SYMBOL> aSym;           // per ELF symbol
  std::vector<U64> aLabel;                 // sorted label addresses
  std::vector<std::vector<I32>> aaCallers; // per symbol: the functions calling it
  // Output.
  float Progress = 0;      // progress accumulator, percent
  int LastProgress = -1;   // last value given to the progress hook
  std::string sText;       // the text, bounded by TextCapacity
  size_t TextCapacity = 0; // 50 bytes per exported byte
  bool Overflow = false;   // an append did not fit
  std::string sOutFile;    // the output file name, at most 255 characters
};

namespace DASM {

// Bounded text: an append that would not fit leaves the text as it is and sets Overflow.
struct TEXT {
  std::string* ps; // the text appended to
  size_t Capacity; // its bound
  bool* pOverflow; // set when an append did not fit
  void Add(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  void Put(const std::string& s);
};

void _Message(const char* sFormat, ...) __attribute__((format(printf, 1, 2)));
void _Progress(CDASM* p, double Bytes, double Total);

// Operand column: operands start at this character position (from 1).
U32 _OperandColumn();
// A name the output can use as a label: not empty, not starting with '$', '.' or '?'.
bool _IsValidName(const std::string& s);
// The symbol of the kind at (Exact) or containing the address; -1 when none.
I64 _SymAt(const CDASM* p, U64 Addr, bool Exact, U32 Kind);
// Label text of an address (branch targets, table entries); empty when none.
std::string _GetLabelText(const CDASM* p, U64 Addr);
// The value written symbolically ("name", "name+0xN", section-relative) or "0x%.08X".
std::string _SymbolicValue(const CDASM* p, U64 Value, bool Literal);
// Reads a 1, 2 or 4-byte item of the current section: 0, or -1 after the message.
int _ReadDataItem(CDASM* p, U64 Addr, U32 Size, U32* pValue);

// Code and data output of the current section from Start: 0, or -1 when the section failed.
int _PrintCodeSection(CDASM* p, U64 Start, TEXT* pOut);
int _PrintDataSection(CDASM* p, U64 Start, TEXT* pOut);
// Label collection of a table block of a code section (TBB, TBH and address tables).
void _CollectTableLabels(CDASM* p);

} // namespace DASM
