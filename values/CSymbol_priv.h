// Internals of the symbol value objects that white-box tests check: the symbol cache keys.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "core/types.h"
#include "elf/elfp_loc.h"

class CSymbol;
struct DWARF_PIECE;
struct DWARF_EVAL_RESULT;

// Key of a symbol built from a database handle. The parent is named by its serial number, not
// its address: a parent destroyed and another made at the same address must not match.
struct SYM_HANDLE_KEY {
  U64 hSym;         // database handle
  U64 Pc;           // PC the location was evaluated at
  I32 Index;        // index among the parent's children
  U8 HasParent;     // 0 for a root
  U32 ParentSerial; // the parent's serial number when HasParent
};

// Key of an expression result: its text, its type's name and its location.
struct SYM_EXPR_KEY {
  QString Text;     // expression text
  QString TypeName; // CTypeDesc::GetTypeName of its type
  ELF_SYM_LOC Loc;  // location; pieces beyond NumPieces are zeroed
  bool Signed;      // the type's sign: "signed char" and "char" share the type name
};

bool operator==(const SYM_HANDLE_KEY& A, const SYM_HANDLE_KEY& B);
bool operator==(const SYM_EXPR_KEY& A, const SYM_EXPR_KEY& B);
// The bucket hashes: the 64-bit mixes of the two key kinds (31-multiplier chains over the
// fields, texts by the low 32 bits of their djb2 hash).
size_t qHash(const SYM_HANDLE_KEY& Key, size_t Seed = 0);
size_t qHash(const SYM_EXPR_KEY& Key, size_t Seed = 0);
U64 _SymHandleKeyHash(const SYM_HANDLE_KEY& Key);
U64 _SymExprKeyHash(const SYM_EXPR_KEY& Key);

// Entries of the symbol cache, its generation, and a way to empty it.
int _SymCacheSize();
U64 _SymCacheGeneration();
void _SymCacheClear();
// The cached copy under a key, null when none (no generation check).
const CSymbol* _SymCacheFind(const SYM_HANDLE_KEY& Key);
const CSymbol* _SymCacheFind(const SYM_EXPR_KEY& Key);

// The bytes a constant piece holds: as many as it gives (implicit bytes), at most 8; all 8 of
// its value when it gives no count.
QByteArray _SymConstPieceBytes(const ELF_LOC_PIECE& Piece);
// A constant piece moved by a member's offset: the bytes from there on, none when the offset
// lies at or past the bytes given.
ELF_SYM_LOC _SymConstAtOffset(const ELF_LOC_PIECE& Piece, I64 Offset);

// Computed locations: byte I of a piece (from its start, in target order) into *pByte; false
// when it cannot be read.
typedef std::function<bool(const DWARF_PIECE& Piece, U64 I, U8* pByte)> SYM_PIECE_READER;
// Byte I of a piece that holds its bytes (a computed value, implicit bytes), past its bit
// offset; false for the other kinds and past the bytes.
bool _SymConstPieceByte(const DWARF_PIECE& Piece, U64 I, U8* pByte);
// The location of bytes [Off, Off + Size) of a value of WholeSize bytes that the pieces make:
// memory or a register where one piece holds them from its start, else their bytes as a
// constant (at most 8, read through ReadByte); no pieces when a byte is optimised out,
// unreadable, or split below a byte.
ELF_SYM_LOC _SymSlicePieces(const DWARF_EVAL_RESULT& R, U64 WholeSize, U64 Off, U64 Size,
                            const SYM_PIECE_READER& ReadByte);

// How many bytes of [Off, Off + Size) of a value of WholeSize bytes the pieces place and how
// many they leave out (optimised-out pieces, or bytes past the last piece).
void _SymCoverPieces(const DWARF_EVAL_RESULT& R, U64 WholeSize, U64 Off, U64 Size, U64* pPlaced,
                     U64* pMissing);

// Base moved by a signed byte offset into *pAddr; false when that leaves the address space
// (below 0, past the top of 64 bits, or past 32 bits where Base is a 4-byte address).
bool _SymOffsetAddr(U64 Base, I64 Offset, U64* pAddr);

// Bytes as a value text shows them: the escaped-text helper of the core (printable ASCII as it
// is, other bytes as a backslash and three octal digits, up to the first zero byte), with line
// feed, carriage return and tab written as "\n", "\r" and "\t".
QString _SymEscapedText(const QByteArray& Bytes);
