// DWARF section readers: fixed-size values in both byte orders, LEB128 numbers, and reads that
// would pass the end.

#include <gtest/gtest.h>

#include <vector>

#include "elf/dwarf/dwarf_reader.h"

// Checks two ways of reading DWARF values against the same expected results: functions that take a
// buffer and an offset they advance, and functions that keep their place in a CURSOR. When the
// bytes run out, both return 0, so the failure shows only in the state: the offset becomes
// DWARF_BAD_OFFSET, or the cursor's Error becomes 1. Later reads from that state fail as well,
// until the offset is set again or the cursor is set up anew.
TEST(DwarfReader, FixedSizeValuesInBothByteOrders) {
  const U8 aData[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  struct CASE {
    U32 Size;
    U64 Le;
    U64 Be;
  };
  const CASE aCases[] = {
      {1, 0x01, 0x01},
      {2, 0x0201, 0x0102},
      {3, 0x030201, 0x010203},
      {4, 0x04030201, 0x01020304},
      {8, 0x0807060504030201ull, 0x0102030405060708ull},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Size);
    U64 Off = 0;
    EXPECT_EQ(_dwarf_read_le_at(aData, sizeof(aData), &Off, c.Size), c.Le);
    EXPECT_EQ(Off, c.Size);
    Off = 0;
    EXPECT_EQ(_dwarf_read_be_at(aData, sizeof(aData), &Off, c.Size), c.Be);
    CURSOR Cur;
    CURSOR_Init(&Cur, aData, sizeof(aData));
    EXPECT_EQ(CURSOR_ReadLE(&Cur, c.Size), c.Le);
    EXPECT_EQ(CURSOR_Left(&Cur), sizeof(aData) - c.Size);
    CURSOR_Init(&Cur, aData, sizeof(aData));
    EXPECT_EQ(CURSOR_ReadBE(&Cur, c.Size), c.Be);
    EXPECT_EQ(Cur.Error, 0);
  }
  U64 Off = 0;
  // A size that is refused leaves the offset where it was, unlike a read past the end, which
  // replaces it.
  EXPECT_EQ(_dwarf_read_le_at(aData, sizeof(aData), &Off, 5), 0u) << "not a value size";
  EXPECT_EQ(Off, 0u);
}

TEST(DwarfReader, ReadsStopAtTheEnd) {
  const U8 aData[] = {0xAA, 0xBB, 0xCC};
  U64 Off = 1;
  EXPECT_EQ(_dwarf_read_le_at(aData, sizeof(aData), &Off, 2), 0xCCBBu);
  // The read before took bytes 1 and 2, so the offset is now 3, the size of the data, and not even
  // one byte fits.
  EXPECT_EQ(_dwarf_read_le_at(aData, sizeof(aData), &Off, 1), 0u);
  EXPECT_EQ(Off, DWARF_BAD_OFFSET);
  EXPECT_EQ(_dwarf_read_le_at(aData, sizeof(aData), &Off, 1), 0u) << "stays failed";
  Off = 2;
  // One byte is left for a four-byte value; the part that exists is not returned.
  EXPECT_EQ(_dwarf_read_be_at(aData, sizeof(aData), &Off, 4), 0u);
  EXPECT_EQ(Off, DWARF_BAD_OFFSET);
  Off = 0;
  EXPECT_EQ(_dwarf_read_le_at(nullptr, 8, &Off, 4), 0u);

  CURSOR Cur;
  CURSOR_Init(&Cur, aData, sizeof(aData));
  EXPECT_EQ(CURSOR_ReadLE(&Cur, 2), 0xBBAAu);
  EXPECT_EQ(CURSOR_ReadLE(&Cur, 2), 0u);
  EXPECT_EQ(Cur.Error, 1);
  EXPECT_EQ(CURSOR_ReadLE(&Cur, 1), 0u) << "the error is sticky";
  // The third byte was never read, yet a failed cursor reports nothing left.
  EXPECT_EQ(CURSOR_Left(&Cur), 0u);
  EXPECT_EQ(CURSOR_ReadLE(nullptr, 1), 0u);
}

TEST(DwarfReader, Leb128) {
  struct CASE {
    std::vector<U8> Bytes;
    U64 Unsigned;
    I64 Signed;
  };
  // Both readings share the bytes and differ in bit 6 of the last group: 0x80 0x7F is 0x7F << 7 =
  // 0x3F80 unsigned, but with the sign extended it is -128.
  const CASE aCases[] = {
      {{0x02}, 2, 2},
      {{0x7F}, 127, -1},
      {{0x80, 0x01}, 128, 128},
      {{0x80, 0x7F}, 0x3F80, -128},
      {{0xE5, 0x8E, 0x26}, 624485, 624485},
      {{0xC0, 0xBB, 0x78}, 0x1E1DC0, -123456},
      // Nine groups fill 63 bits; the tenth is consumed and ignored.
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0x7FFFFFFFFFFFFFFFull, -1},
      {{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 1, 1},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Unsigned);
    U64 Off = 0;
    EXPECT_EQ(_dwarf_read_uleb_at(c.Bytes.data(), c.Bytes.size(), &Off), c.Unsigned);
    // The offset has to pass the ignored groups too, or the next value would be read from the
    // middle of this one.
    EXPECT_EQ(Off, c.Bytes.size());
    CURSOR Cur;
    CURSOR_Init(&Cur, c.Bytes.data(), c.Bytes.size());
    EXPECT_EQ(_dwarf_read_sleb_cursor(&Cur), c.Signed);
    EXPECT_EQ(CURSOR_Left(&Cur), 0u);
  }
  // A number whose continuation runs past the end fails.
  const U8 aCut[] = {0x80, 0x80};
  U64 Off = 0;
  EXPECT_EQ(_dwarf_read_uleb_at(aCut, sizeof(aCut), &Off), 0u);
  EXPECT_EQ(Off, DWARF_BAD_OFFSET);
  CURSOR Cur;
  CURSOR_Init(&Cur, aCut, sizeof(aCut));
  EXPECT_EQ(_dwarf_read_uleb_cursor(&Cur), 0u);
  EXPECT_EQ(Cur.Error, 1);
  EXPECT_EQ(_dwarf_read_uleb_cursor(nullptr), 0u);
  EXPECT_EQ(_dwarf_read_sleb_cursor(nullptr), 0);
}
