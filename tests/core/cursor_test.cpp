// The bounded cursor: skips and texts that stop at the end with a sticky error, and loads in
// both byte orders.

#include <gtest/gtest.h>

#include "core/cursor.h"

// Runs one cursor over a short array, then over input that is too short or null. CURSOR_Init
// starts it afresh each time and clears the error the previous step left. A failed step returns
// nullptr or 0 and leaves nothing to read.
TEST(Cursor, SkipsAndTextsStopAtTheEnd) {
  const U8 aData[] = {'a', 'b', 0, 'c', 'd'};
  CURSOR Cur;
  CURSOR_Init(&Cur, aData, sizeof(aData));
  EXPECT_STREQ(CURSOR_Text(&Cur), "ab");
  EXPECT_EQ(CURSOR_Left(&Cur), 2u);
  // The text took 'a', 'b' and its NUL, so the cursor stands at index 3. A skip returns the
  // position before the move.
  EXPECT_EQ(CURSOR_Skip(&Cur, 1), aData + 3);
  EXPECT_EQ(CURSOR_Text(&Cur), nullptr) << "no NUL before the end";
  EXPECT_EQ(Cur.Error, 1);
  EXPECT_EQ(Cur.pPos, Cur.pEnd);
  EXPECT_EQ(CURSOR_Skip(&Cur, 0), nullptr) << "the error is sticky";

  CURSOR_Init(&Cur, aData, sizeof(aData));
  EXPECT_EQ(CURSOR_Skip(&Cur, 6), nullptr);
  EXPECT_EQ(CURSOR_Left(&Cur), 0u);
  CURSOR_Init(&Cur, nullptr, 8);
  EXPECT_EQ(CURSOR_Left(&Cur), 0u) << "null data is empty";
  EXPECT_EQ(CURSOR_ReadBE(&Cur, 1), 0u);
  EXPECT_EQ(Cur.Error, 1);
}

TEST(Cursor, LoadsAndReadsInBothByteOrders) {
  const U8 aData[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(CURSOR_Load(aData, 8, false), 0x0807060504030201ull);
  EXPECT_EQ(CURSOR_Load(aData, 8, true), 0x0102030405060708ull);
  EXPECT_EQ(CURSOR_Load(aData, 3, false), 0x030201u);
  EXPECT_EQ(CURSOR_Load(aData, 3, true), 0x010203u);
  CURSOR Cur;
  CURSOR_Init(&Cur, aData, sizeof(aData));
  // The refused size sets no error, or the reads that follow would fail.
  EXPECT_EQ(CURSOR_ReadLE(&Cur, 5), 0u) << "not a value size";
  EXPECT_EQ(CURSOR_Left(&Cur), 8u) << "consumes nothing";
  EXPECT_EQ(CURSOR_ReadBE(&Cur, 2), 0x0102u);
  EXPECT_EQ(CURSOR_ReadLE(&Cur, 4), 0x06050403u);
  // 2 + 4 bytes are consumed, so only two of the four are left.
  EXPECT_EQ(CURSOR_ReadLE(&Cur, 4), 0u);
  EXPECT_EQ(Cur.Error, 1);
}
