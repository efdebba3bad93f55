// Computed locations: the location of a byte range of a value made of pieces, the way members
// and elements of a split local are placed: memory and registers where one piece holds them,
// their bytes as a constant where they are computed or cross pieces, none where a byte is
// optimised out or the pieces split below a byte.
#include <gtest/gtest.h>

#include <map>

#include "core/coreif.h"
#include "elf/dwarf/dwarf_loceval.h"
#include "values/CSymbol_priv.h"

namespace {

DWARF_PIECE _Piece(U8 Kind, U64 Value, U64 Bytes, const U8* pBytes = nullptr) {
  DWARF_PIECE p = {};
  p.Kind = Kind;
  p.Value = Value;
  p.BitSize = 8 * Bytes;
  p.pBytes = pBytes;
  p.Size = pBytes != nullptr ? Bytes : 0;
  return p;
}

// An int[4] split as optimised code splits it: memory, a register, a computed value, and an
// element optimised out. Register 3 holds 0x44332211; memory reads as its address's low byte.
class SymSliceTest : public ::testing::Test {
protected:
  void SetUp() override {
    R.NumPieces = 4;
    R.aPieces[0] = _Piece(DWARF_PIECE_MEMORY, 0x20000100, 4);
    R.aPieces[1] = _Piece(DWARF_PIECE_REGISTER, 3, 4);
    R.aPieces[2] = _Piece(DWARF_PIECE_VALUE, 0xfffffffb, 4);
    R.aPieces[3] = _Piece(DWARF_PIECE_OPTIMIZED_OUT, 0, 4);
  }
  ELF_SYM_LOC Slice(U64 Off, U64 Size) {
    return _SymSlicePieces(R, 16, Off, Size, [this](const DWARF_PIECE& p, U64 i, U8* pByte) {
      ++aReads[p.Kind];
      if (p.Kind == DWARF_PIECE_MEMORY) return *pByte = (U8)(p.Value + i), true;
      if (p.Kind == DWARF_PIECE_REGISTER) return *pByte = (U8)(0x44332211u >> (8 * i)), true;
      if (p.Kind == DWARF_PIECE_VALUE) return *pByte = (U8)(p.Value >> (8 * i)), true;
      return false;
    });
  }

  DWARF_EVAL_RESULT R = {};
  std::map<U8, int> aReads; // bytes read, by piece kind
};

TEST_F(SymSliceTest, ElementsTakeThePieceThatHoldsThem) {
  ELF_SYM_LOC L = Slice(0, 4);
  ASSERT_EQ(1u, L.NumPieces);
  EXPECT_EQ((U32)LOC_ADDR, L.aPieces[0].Kind);
  EXPECT_EQ(0x20000100u, L.aPieces[0].Addr);
  L = Slice(2, 2); // the upper half of the element in memory
  EXPECT_EQ(0x20000102u, L.aPieces[0].Addr);
  L = Slice(4, 4);
  EXPECT_EQ((U32)LOC_REG, L.aPieces[0].Kind);
  EXPECT_EQ(3u, L.aPieces[0].Reg);
  EXPECT_TRUE(aReads.empty()); // places, nothing read
  L = Slice(8, 4);
  ASSERT_EQ(1u, L.NumPieces);
  EXPECT_EQ((U32)LOC_CONST, L.aPieces[0].Kind);
  EXPECT_EQ(0xfffffffbu, L.aPieces[0].Value);
  EXPECT_EQ(4u, L.aPieces[0].Size);
  EXPECT_EQ(0u, Slice(12, 4).NumPieces); // optimised out
}

TEST_F(SymSliceTest, BytesAcrossPiecesAreReadTogether) {
  // The upper half of the register piece and the lower half of the computed one.
  ELF_SYM_LOC L = Slice(6, 4);
  ASSERT_EQ(1u, L.NumPieces);
  EXPECT_EQ((U32)LOC_CONST, L.aPieces[0].Kind);
  EXPECT_EQ(0xfffb4433u, L.aPieces[0].Value);
  // Eight bytes from memory into the register; a byte optimised out spoils a range.
  EXPECT_EQ(0x4433221103020100ull, Slice(0, 8).aPieces[0].Value);
  EXPECT_EQ(0u, Slice(10, 4).NumPieces);
  EXPECT_EQ(0u, Slice(0, 16).NumPieces); // more than a constant holds
  EXPECT_EQ(0u, Slice(16, 4).NumPieces); // past the value
}

// What a structure shows of itself: which of its bytes the pieces place and which they leave
// out, also past the last piece.
TEST_F(SymSliceTest, CoverCountsPlacedAndMissingBytes) {
  // clang-format off
  struct CASE { U64 Whole, Off, Size, Placed, Missing; };
  const CASE aCases[] = {
    {16, 0,  16, 12, 4}, // the whole array: one element out
    {16, 4,  4,  4,  0}, // the register element
    {16, 12, 4,  0,  4}, // the element out
    {16, 10, 4,  2,  2}, // across the computed element and the one out
    {20, 12, 8,  0,  8}, // past the last piece: out as well
    {16, 8,  16, 0,  0}, // past the value: nothing counted
  };
  // clang-format on
  for (const CASE& c : aCases) {
    U64 Placed = 99, Missing = 99;
    _SymCoverPieces(R, c.Whole, c.Off, c.Size, &Placed, &Missing);
    EXPECT_EQ(c.Placed, Placed) << c.Off << "+" << c.Size;
    EXPECT_EQ(c.Missing, Missing) << c.Off << "+" << c.Size;
  }
}

// A pointer moved by a signed offset: negative offsets reach below it, an address below 0 or
// past the top of a 4-byte address space is refused.
TEST(SymOffsetAddr, RefusesAddressesThatWrap) {
  // clang-format off
  struct CASE { U64 Base; I64 Offset; bool Ok; U64 Addr; };
  const CASE aCases[] = {
    {0x2000000c, -4,                true,  0x20000008},
    {0x2000000c, -0x2000000c,       true,  0},
    {0x2000000c, -0x20000010,       false, 0},
    {0x2000000c, -0x120000000ll,    false, 0},
    {0xfffffffc, 3,                 true,  0xffffffff},
    {0xfffffffc, 4,                 false, 0},
    {0x2000000c, INT64_MIN,         false, 0},
    {0x2000000c, INT64_MAX,         false, 0},
  };
  // clang-format on
  const U32 Before = Core::Info.DefaultAddrSize;
  Core::Info.DefaultAddrSize = 4; // a Cortex-M target
  for (const CASE& c : aCases) {
    U64 Addr = 0;
    EXPECT_EQ(c.Ok, _SymOffsetAddr(c.Base, c.Offset, &Addr)) << c.Base << " " << c.Offset;
    if (c.Ok) {
      EXPECT_EQ(c.Addr, Addr) << c.Base << " " << c.Offset;
    }
  }
  // An 8-byte address space ends at the top of 64 bits only.
  Core::Info.DefaultAddrSize = 8;
  U64 Addr = 0;
  EXPECT_TRUE(_SymOffsetAddr(0xfffffffc, 4, &Addr));
  EXPECT_EQ(0x100000000ull, Addr);
  EXPECT_FALSE(_SymOffsetAddr(~0ull - 3, 4, &Addr));
  Core::Info.DefaultAddrSize = Before;
}

TEST_F(SymSliceTest, WholeValuesAndBitPieces) {
  // A location without pieces is the whole value.
  R.NumPieces = 1;
  R.aPieces[0] = _Piece(DWARF_PIECE_REGISTER, 0, 0);
  EXPECT_EQ((U32)LOC_REG, _SymSlicePieces(R, 4, 0, 4, nullptr).aPieces[0].Kind);
  const U8 ab[2] = {0x34, 0x12};
  R.aPieces[0] = _Piece(DWARF_PIECE_IMPLICIT, 0, 2, ab);
  const ELF_SYM_LOC L = _SymSlicePieces(R, 2, 0, 2, [](const DWARF_PIECE& p, U64 i, U8* pByte) {
    return *pByte = p.pBytes[i], true;
  });
  EXPECT_EQ(0x1234u, L.aPieces[0].Value);
  // Pieces running past the value, or so large that their end wraps, place nothing.
  R.NumPieces = 2;
  R.aPieces[0] = _Piece(DWARF_PIECE_REGISTER, 0, 4);
  R.aPieces[1] = _Piece(DWARF_PIECE_REGISTER, 1, 4);
  R.aPieces[0].BitSize = ~0ull << 3;
  EXPECT_EQ(0u, _SymSlicePieces(R, 8, 4, 4, nullptr).NumPieces);
  R.aPieces[0].BitSize = 72;
  EXPECT_EQ(0u, _SymSlicePieces(R, 8, 4, 4, nullptr).NumPieces);
  R.aPieces[0].BitSize = 32;
  EXPECT_EQ(1u, _SymSlicePieces(R, 8, 4, 4, nullptr).aPieces[0].Reg);
  EXPECT_EQ(0u, _SymSlicePieces(R, 8, 4, ~0ull - 2, nullptr).NumPieces);
  R.NumPieces = 1;
  // A piece of 3 bits has no byte location.
  R.aPieces[0] = _Piece(DWARF_PIECE_REGISTER, 0, 0);
  R.aPieces[0].BitSize = 3;
  EXPECT_EQ(0u, _SymSlicePieces(R, 1, 0, 1, nullptr).NumPieces);
}

// The bytes of a computed value or implicit bytes start at the bit piece's offset, as those of
// memory and registers do.
TEST(SymConstPieceByte, BitOffsetSkipsBytes) {
  const U8 ab[4] = {0x11, 0x22, 0x33, 0x44};
  // clang-format off
  struct CASE { U8 Kind; U64 BitOffset; U64 I; bool Ok; U8 Byte; };
  const CASE aCases[] = {
    {DWARF_PIECE_VALUE,    0,  0, true,  0x11},
    {DWARF_PIECE_VALUE,    16, 0, true,  0x33},
    {DWARF_PIECE_VALUE,    16, 1, true,  0x44},
    {DWARF_PIECE_VALUE,    56, 1, true,  0x00}, // past the value: zero
    {DWARF_PIECE_IMPLICIT, 8,  0, true,  0x22},
    {DWARF_PIECE_IMPLICIT, 8,  2, true,  0x44},
    {DWARF_PIECE_IMPLICIT, 8,  3, false, 0},    // past the bytes
    {DWARF_PIECE_IMPLICIT, ~0ull, 1, false, 0},
    {DWARF_PIECE_REGISTER, 0,  0, false, 0},
  };
  // clang-format on
  for (const CASE& c : aCases) {
    DWARF_PIECE p = _Piece(c.Kind, 0x44332211, 4, c.Kind == DWARF_PIECE_IMPLICIT ? ab : nullptr);
    p.BitOffset = c.BitOffset;
    U8 Byte = 0;
    ASSERT_EQ(c.Ok, _SymConstPieceByte(p, c.I, &Byte)) << c.BitOffset << " " << c.I;
    if (c.Ok) {
      EXPECT_EQ(c.Byte, Byte) << c.BitOffset << " " << c.I;
    }
  }
}

} // namespace
