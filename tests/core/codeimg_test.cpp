// Code image: segments, host pointers and code bytes from the target.

#include "core/codeimg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class CodeImg : public ::testing::Test {
protected:
  void TearDown() override { CODEIMG_Clear(); }

  // Two segments: 100 file bytes at 0x1000 (DataLen from FileSize), and 0x40 bytes at 0x8000
  // of which the file holds none.
  void SetTwoSegments() {
    for (int i = 0; i < 100; i++)
      m_abFile[i] = (U8)(i + 1);
    CODEIMG_SEGMENT aSeg[2] = {
        {0x80001000, 0x1000, 100, 0x100, 0, 40, 1, m_abFile},
        {0x80008000, 0x8000, 0, 0x40, 0, 40, 1, nullptr},
    };
    ASSERT_EQ(CODEIMG_SetSegments(2, aSeg), 0);
    memset(m_abFile, 0xEE, sizeof(m_abFile)); // the image holds its own copy
  }

  U8 m_abFile[100];
};

TEST_F(CodeImg, SetSegmentsCopiesAndBounds) {
  SetTwoSegments();
  const CODEIMG_IMAGE* p = CODEIMG_GetImage();
  ASSERT_EQ(p->NumSegments, 2u);
  EXPECT_EQ(p->MinLoadAddr, 0x80001000u);
  EXPECT_EQ(p->MaxLoadEnd, 0x80008000u); // the second segment, with no file bytes
  EXPECT_EQ(p->MinAddr, 0x1000u);
  EXPECT_EQ(p->MaxAddrEnd, 0x8040u);
  EXPECT_EQ(p->TotalSize, 0x140u);
  EXPECT_EQ(p->paSegments[0].DataLen, 100u);
  EXPECT_EQ(p->paSegments[0].Machine, 40u);
  EXPECT_EQ(p->paSegments[1].DataLen, 0u);
  EXPECT_EQ(p->paSegments[1].pData, nullptr);

  CODEIMG_SetPath("/tmp/prog.elf");
  EXPECT_STREQ(p->acPath, "/tmp/prog.elf");
  EXPECT_EQ(CODEIMG_SetSegments(0, p->paSegments), -1);
  EXPECT_EQ(p->NumSegments, 0u);
  EXPECT_EQ(p->MinAddr, 0u);
  EXPECT_STREQ(p->acPath, "");
  EXPECT_EQ(CODEIMG_SetSegments(1, nullptr), -1);
}

TEST_F(CodeImg, HostPointers) {
  SetTwoSegments();
  struct ROW {
    U64 Addr;
    U64 NumBytes;
    int Offset; // into the first segment's file bytes; -1 for null
  };
  const ROW aRows[] = {
      {0x1000, 100, 0}, {0x1060, 4, 0x60}, {0x1060, 8, -1}, // bytes 96..103: past the copy
      {0x0FFF, 2, -1},  {0x1063, 1, 0x63}, {0x1064, 1, -1},
      {0x1000, 0, -1},  {0x8000, 1, -1},   {0x1000, ~0ull, -1},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(testing::Message() << std::hex << Row.Addr << " len " << Row.NumBytes);
    const U8* pHost = CODEIMG_GetHostPtr(Row.Addr, Row.NumBytes);
    if (Row.Offset < 0) {
      EXPECT_EQ(pHost, nullptr);
      continue;
    }
    ASSERT_NE(pHost, nullptr);
    EXPECT_EQ(pHost, CODEIMG_GetImage()->paSegments[0].pData + Row.Offset);
    EXPECT_EQ(pHost[0], Row.Offset + 1);
  }
}

TEST_F(CodeImg, TargetBytesFillSegments) {
  SetTwoSegments();
  const U8 abCode[4] = {0xA1, 0xA2, 0xA3, 0xA4};

  // A segment without a host copy gets one of its full size, zero-filled around the bytes.
  EXPECT_EQ(CODEIMG_WriteData(0x8010, 4, abCode), 0);
  const U8* p = CODEIMG_GetHostPtr(0x800E, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<U8>(p, p + 8), (std::vector<U8>{0, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0, 0}));
  EXPECT_EQ(CODEIMG_GetImage()->paSegments[1].DataLen, 0x40u);

  // A host copy shorter than the segment grows to the segment's size.
  EXPECT_EQ(CODEIMG_WriteData(0x1070, 4, abCode), 0);
  EXPECT_EQ(CODEIMG_GetImage()->paSegments[0].DataLen, 0x100u);
  p = CODEIMG_GetHostPtr(0x1062, 0x12);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0x63);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[0xE], 0xA1);

  // Bytes running past a segment's end are refused; an uncovered address makes a segment.
  EXPECT_EQ(CODEIMG_WriteData(0x803E, 4, abCode), -1);
  EXPECT_EQ(CODEIMG_WriteData(0x9000, 4, abCode), 0);
  const CODEIMG_IMAGE* pImg = CODEIMG_GetImage();
  ASSERT_EQ(pImg->NumSegments, 3u);
  const CODEIMG_SEGMENT& New = pImg->paSegments[2];
  EXPECT_EQ(New.Addr, 0x9000u);
  EXPECT_EQ(New.Size, 4u);
  EXPECT_EQ(New.DataLen, 4u);
  EXPECT_EQ(New.Machine, 0u);
  EXPECT_EQ(pImg->MaxAddrEnd, 0x9004u);
  EXPECT_EQ(memcmp(CODEIMG_GetHostPtr(0x9000, 4), abCode, 4), 0);

  EXPECT_EQ(CODEIMG_WriteData(0x9000, 0, abCode), -1);
  EXPECT_EQ(CODEIMG_WriteData(0x9000, 4, nullptr), -1);
  EXPECT_EQ(CODEIMG_WriteData(~0ull, 2, abCode), -1);
}

TEST_F(CodeImg, TargetBytesIntoAnEmptyImage) {
  const U8 abCode[2] = {1, 2};
  ASSERT_EQ(CODEIMG_WriteData(0x2000, 2, abCode), 0);
  const CODEIMG_IMAGE* p = CODEIMG_GetImage();
  EXPECT_EQ(p->NumSegments, 1u);
  EXPECT_EQ(p->MinAddr, 0x2000u);
  EXPECT_EQ(p->MaxAddrEnd, 0x2002u);
  EXPECT_EQ(p->MinLoadAddr, 0u);
}

} // namespace
