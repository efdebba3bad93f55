// Statistics arrays: counters of both variants side by side, adding arrays, the list with its
// stamps, and the snapshot section checked with xz.

#include "core/inststat.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/codeimg.h"
#include "core/hostif.h"
#include "core/inststat_priv.h"
#include "tests/core/snapshot_stream.h"

namespace {

using snaptest::BYTES;

const U64 GIB4 = 1ull << 32;

struct VARIANT {
  const char* sName;
  int AddrSize;
};
const VARIANT aVariants[] = {{"32-bit", 4}, {"64-bit", 8}};

void DestroyAll() {
  while (INSTSTAT_GetNumArrays() > 0)
    INSTSTAT_Destroy(INSTSTAT_GetArray(0));
}

class InstStat : public snaptest::StreamTest {
protected:
  void TearDown() override {
    DestroyAll();
    CODEIMG_Clear();
  }

  INSTSTAT_ARRAY* Create(int AddrSize) {
    INSTSTAT_ARRAY* p = INSTSTAT_Create(AddrSize);
    EXPECT_NE(p, nullptr);
    return p;
  }
};

TEST_F(InstStat, CountersOfBothVariants) {
  for (const VARIANT& V : aVariants) {
    INSTSTAT_ARRAY* p = Create(V.AddrSize);
    EXPECT_EQ(INSTSTAT_Is64(p), V.AddrSize == 8) << V.sName;
    EXPECT_EQ(INSTSTAT_Get(p, 0x1000), 0u) << V.sName;
    EXPECT_EQ(INSTSTAT_Increment(p, 0x1000), 0);
    EXPECT_EQ(INSTSTAT_Increment(p, 0x1001), 0); // same counter
    EXPECT_EQ(INSTSTAT_Get(p, 0x1000), 2u) << V.sName;
    EXPECT_EQ(INSTSTAT_Add(p, 0x1000, 5), 0);
    EXPECT_EQ(INSTSTAT_Set(p, 0x2000, 9), 0);
    EXPECT_EQ(INSTSTAT_Get(p, 0x1000), 7u) << V.sName;
    EXPECT_EQ(INSTSTAT_Get(p, 0x2001), 9u) << V.sName;

    // A range across the border of two 1 MB pages.
    const U64 aIn[] = {11, 12, 13};
    const U64 First = 0x1FFFFC;
    EXPECT_EQ(INSTSTAT_SetRange(p, First, 3, aIn), 0);
    EXPECT_EQ(INSTSTAT_Get(p, First), 11u) << V.sName;
    EXPECT_EQ(INSTSTAT_Get(p, First + 3), 12u) << V.sName;
    EXPECT_EQ(INSTSTAT_Get(p, First + 4), 13u) << V.sName;
    U64 aOut[5] = {1, 1, 1, 1, 1};
    INSTSTAT_GetRange(p, First - 2, 5, aOut);
    EXPECT_EQ(std::vector<U64>(aOut, aOut + 5), (std::vector<U64>{0, 11, 12, 13, 0})) << V.sName;

    INSTSTAT_Clear(p);
    EXPECT_EQ(INSTSTAT_Get(p, 0x1000), 0u) << V.sName;
    EXPECT_EQ(INSTSTAT_Get(p, First), 0u) << V.sName;
    INSTSTAT_Destroy(p);
  }
}

// Arrays of the two variants created in turn each keep their own operations: the 32-bit ones
// fold addresses above 4 GiB onto their low 32 bits, the 64-bit one keeps them apart.
TEST_F(InstStat, EachArrayKeepsItsVariant) {
  INSTSTAT_ARRAY* pA = Create(4);
  INSTSTAT_ARRAY* pB = Create(8);
  INSTSTAT_ARRAY* pC = Create(0); // before any core: 32-bit
  for (INSTSTAT_ARRAY* p : {pA, pB, pC}) {
    EXPECT_EQ(INSTSTAT_Increment(p, 0x10), 0);
    EXPECT_EQ(INSTSTAT_Increment(p, GIB4 + 0x10), 0);
    EXPECT_EQ(INSTSTAT_Add(p, 0x7000000000000000ull, 3), 0);
  }
  for (INSTSTAT_ARRAY* p : {pA, pC}) {
    EXPECT_FALSE(INSTSTAT_Is64(p));
    EXPECT_EQ(INSTSTAT_Get(p, 0x10), 2u);
    EXPECT_EQ(INSTSTAT_Get(p, GIB4 + 0x10), 2u);
    EXPECT_EQ(INSTSTAT_Get(p, 0), 3u); // low 32 bits of 0x7000000000000000
  }
  EXPECT_TRUE(INSTSTAT_Is64(pB));
  EXPECT_EQ(INSTSTAT_Get(pB, 0x10), 1u);
  EXPECT_EQ(INSTSTAT_Get(pB, GIB4 + 0x10), 1u);
  EXPECT_EQ(INSTSTAT_Get(pB, 0x7000000000000000ull), 3u);
  EXPECT_EQ(INSTSTAT_Get(pB, 0), 0u);
}

// The 32-bit variant neither stores nor reads counters beyond the top of its address space.
TEST_F(InstStat, RangesStopAtTheTopOf32Bits) {
  INSTSTAT_ARRAY* p = Create(4);
  const U64 aIn[] = {1, 2, 3, 4};
  EXPECT_EQ(INSTSTAT_SetRange(p, 0xFFFFFFFC, 4, aIn), 0);
  EXPECT_EQ(INSTSTAT_Get(p, 0xFFFFFFFE), 2u);
  EXPECT_EQ(INSTSTAT_Get(p, 0), 0u);
  U64 aOut[4] = {9, 9, 9, 9};
  INSTSTAT_GetRange(p, 0xFFFFFFFC, 4, aOut);
  EXPECT_EQ(std::vector<U64>(aOut, aOut + 4), (std::vector<U64>{1, 2, 0, 0}));
  EXPECT_EQ(INSTSTAT_GetNumPages(p), 1u);
}

// Adding one array to another, for every pair of variants: counters at page and leaf borders,
// destination counters already present, and an array added to itself.
TEST_F(InstStat, AddArrayAcrossVariants) {
  const U64 aAddr[] = {0x0, 0x10, 0xFFFFE, 0x100000, 0x3FFFFE, 0x400000, 0x80001234, 0xFFFFFFFE};
  for (const VARIANT& Dst : aVariants) {
    for (const VARIANT& Src : aVariants) {
      INSTSTAT_ARRAY* pDst = Create(Dst.AddrSize);
      INSTSTAT_ARRAY* pSrc = Create(Src.AddrSize);
      std::map<U64, U64> Expected;
      U64 Value = 1;
      for (U64 Addr : aAddr) {
        ASSERT_EQ(INSTSTAT_Add(pSrc, Addr, Value), 0);
        Expected[Addr] += Value;
        if (Value % 3 == 0) {
          ASSERT_EQ(INSTSTAT_Set(pDst, Addr, 1000), 0);
          Expected[Addr] += 1000;
        }
        Value++;
      }
      ASSERT_EQ(INSTSTAT_Set(pDst, 0x5000, 77), 0);
      Expected[0x5000] = 77;
      std::string What = std::string(Src.sName) + " into " + Dst.sName;
      EXPECT_EQ(INSTSTAT_AddArray(pDst, pSrc), 0) << What;
      for (const auto& [Addr, Sum] : Expected)
        EXPECT_EQ(INSTSTAT_Get(pDst, Addr), Sum) << What << " at " << std::hex << Addr;
      EXPECT_EQ(INSTSTAT_Get(pDst, 0x12), 0u) << What;
      EXPECT_EQ(INSTSTAT_AddArray(pDst, pDst), 0) << What;
      for (const auto& [Addr, Sum] : Expected)
        EXPECT_EQ(INSTSTAT_Get(pDst, Addr), 2 * Sum) << What << " at " << std::hex << Addr;
      EXPECT_EQ(INSTSTAT_Get(pSrc, 0x10), 2u) << What; // the source is unchanged
      INSTSTAT_Destroy(pSrc);
      INSTSTAT_Destroy(pDst);
    }
  }
  INSTSTAT_ARRAY* p = Create(4);
  EXPECT_EQ(INSTSTAT_AddArray(p, nullptr), -1);
  EXPECT_EQ(INSTSTAT_AddArray(nullptr, p), -1);
}

TEST_F(InstStat, ListAndStamps) {
  INSTSTAT_ARRAY* ap[INSTSTAT_MAX_ARRAYS];
  for (int i = 0; i < INSTSTAT_MAX_ARRAYS; i++) {
    ap[i] = Create(i % 2 ? 8 : 4);
    ASSERT_NE(ap[i], nullptr);
    EXPECT_EQ(INSTSTAT_GetStamp(ap[i]), 0u);
    INSTSTAT_SetStamp(ap[i], 100 + i);
  }
  EXPECT_EQ(INSTSTAT_Create(4), nullptr);
  EXPECT_EQ(INSTSTAT_Create(8), nullptr);
  EXPECT_EQ(INSTSTAT_GetNumArrays(), (U32)INSTSTAT_MAX_ARRAYS);
  for (int i = 3; i < INSTSTAT_MAX_ARRAYS; i++)
    INSTSTAT_Destroy(ap[i]);
  INSTSTAT_Destroy(ap[1]);
  ASSERT_EQ(INSTSTAT_GetNumArrays(), 2u);
  EXPECT_EQ(INSTSTAT_GetArray(0), ap[0]);
  EXPECT_EQ(INSTSTAT_GetArray(1), ap[2]);
  EXPECT_EQ(INSTSTAT_GetArray(2), nullptr);
  EXPECT_EQ(INSTSTAT_GetStamp(ap[0]), 100u);
  EXPECT_EQ(INSTSTAT_GetStamp(ap[2]), 102u);
  INSTSTAT_SetStamp(ap[1], 5); // no longer listed
  EXPECT_EQ(INSTSTAT_GetNumArrays(), 2u);
  EXPECT_EQ(INSTSTAT_GetStamp(ap[1]), 0u);
  EXPECT_EQ(INSTSTAT_Increment(nullptr, 0), -1);
  EXPECT_EQ(INSTSTAT_Get(nullptr, 0), 0u);
}

//
// Snapshot section
//

class InstStatSection : public InstStat {
protected:
  // Three segments: one across a 1 MB page border, one of a single byte (no counters), one of
  // an odd size (its last byte has no counter of its own).
  void SetImage() {
    CODEIMG_SEGMENT aSeg[3] = {
        {0, 0xFFF00, 0, 0x240, 0, 40, 1, nullptr},
        {0, 0x200000, 0, 1, 0, 40, 1, nullptr},
        {0, 0x300010, 0, 7, 0, 40, 1, nullptr},
    };
    ASSERT_EQ(CODEIMG_SetSegments(3, aSeg), 0);
  }

  // Counters inside and around the segments.
  void Fill(INSTSTAT_ARRAY* p) {
    for (U64 a = 0xFFE00; a < 0x100200; a += 2)
      ASSERT_EQ(INSTSTAT_Set(p, a, a * 7 + 1), 0);
    ASSERT_EQ(INSTSTAT_Set(p, 0x200000, 5), 0);
    for (U64 a = 0x300010; a < 0x300018; a += 2)
      ASSERT_EQ(INSTSTAT_Set(p, a, a), 0);
  }

  // The section as the layout says, built from the array's counters.
  static BYTES Expected(const INSTSTAT_ARRAY* p, U64 Stamp) {
    const CODEIMG_IMAGE* pImg = CODEIMG_GetImage();
    BYTES Body;
    snaptest::Put(&Body, Stamp, 8);
    snaptest::Put(&Body, pImg->NumSegments, 4);
    for (U32 i = 0; i < pImg->NumSegments; i++) {
      const CODEIMG_SEGMENT& Seg = pImg->paSegments[i];
      snaptest::Put(&Body, Seg.Size / 2, 8);
      snaptest::Put(&Body, Seg.Addr, 8);
      for (U64 k = 0; k < Seg.Size / 2; k++)
        snaptest::Put(&Body, INSTSTAT_Get(p, Seg.Addr + 2 * k), 8);
    }
    BYTES Section;
    snaptest::Put(&Section, INSTSTAT_MAGIC, 8);
    snaptest::Put(&Section, Body.size(), 8);
    Section.insert(Section.end(), Body.begin(), Body.end());
    return Section;
  }

  // Loads the stream into the array; returns the result.
  I32 Load(const std::string& File, INSTSTAT_ARRAY* p) {
    I32 r = 99;
    ReadStream(File, [&](int h) { r = INSTSTAT_Load(p, h); });
    return r;
  }
};

TEST_F(InstStatSection, SavedLayoutAndLoadBack) {
  SetImage();
  for (const VARIANT& Saved : aVariants) {
    for (const VARIANT& Loaded : aVariants) {
      std::string What = std::string(Saved.sName) + " loaded into " + Loaded.sName;
      INSTSTAT_ARRAY* p = Create(Saved.AddrSize);
      Fill(p);
      INSTSTAT_SetStamp(p, 0x123456789ull);
      SNAPSHOT_SetErrorText("");
      std::string File = WriteStream("stat.snap", [&](int h) {
        EXPECT_EQ(INSTSTAT_Save(p, h), 0);
        EXPECT_EQ(INSTSTAT_Save(p, h), 0); // two sections in a row
      });
      BYTES Section = Expected(p, 0x123456789ull);
      BYTES Two = Section;
      Two.insert(Two.end(), Section.begin(), Section.end());
      EXPECT_EQ(snaptest::ReadStreamContent(File), Two) << What;
      EXPECT_EQ(snaptest::Get(Section, 8, 8), 12u + (16 + 8 * 0x120) + 16 + (16 + 8 * 3));

      INSTSTAT_ARRAY* pBack = Create(Loaded.AddrSize);
      ASSERT_EQ(INSTSTAT_Set(pBack, 0x400000, 42), 0); // outside every segment: kept
      ASSERT_EQ(INSTSTAT_Set(pBack, 0xFFF00, 42), 0);  // inside: replaced
      ReadStream(File, [&](int h) {
        EXPECT_EQ(INSTSTAT_Load(pBack, h), 0) << What;
        EXPECT_EQ(INSTSTAT_Load(pBack, h), 0) << What;
      });
      EXPECT_STREQ(SNAPSHOT_ErrorText, "");
      EXPECT_EQ(INSTSTAT_GetStamp(pBack), 0x123456789ull) << What;
      EXPECT_EQ(Expected(pBack, 0x123456789ull), Section) << What;
      EXPECT_EQ(INSTSTAT_Get(pBack, 0x400000), 42u) << What;
      EXPECT_EQ(INSTSTAT_Get(pBack, 0xFFE00), 0u) << What; // saved only within the segments
      INSTSTAT_Destroy(pBack);
      INSTSTAT_Destroy(p);
    }
  }
}

TEST_F(InstStatSection, AnotherSectionIsLeftAlone) {
  SetImage();
  std::string File = WriteContent("other.snap", {1, 2, 3, 4, 5, 6, 7, 8, 9});
  INSTSTAT_ARRAY* p = Create(4);
  ASSERT_EQ(INSTSTAT_Set(p, 0x10, 3), 0);
  INSTSTAT_SetStamp(p, 8);
  ReadStream(File, [&](int h) {
    EXPECT_EQ(INSTSTAT_Load(p, h), -2);
    U8 b = 0;
    EXPECT_EQ(CFILE_ReadByHandle(h, &b, 1), 0);
    EXPECT_EQ(b, 1);
  });
  EXPECT_EQ(INSTSTAT_Get(p, 0x10), 3u);
  EXPECT_EQ(INSTSTAT_GetStamp(p), 8u);
  EXPECT_EQ(INSTSTAT_Save(p, 12345), -1); // not a stream
}

// Hostile sections: counts that the section's size cannot hold are refused before anything is
// allocated (a count of 2^61 counters would otherwise be one huge allocation), and the array's
// counters and stamp stay as they were.
TEST_F(InstStatSection, BadSectionsAreRefused) {
  struct ROW {
    const char* sWhat;
    U64 SectionSize; // the size field
    U32 NumSegments; // the segment count field
    U64 n;           // counters claimed by the one segment record written
    U64 NumCounters; // counters that really follow
    bool Early;      // refused before any counter was stored
  };
  const ROW aRows[] = {
      {"count of 2^61 counters", 12 + 16 + 8 * 4, 1, 1ull << 61, 4, true},
      {"count above the size", 12 + 16 + 8 * 4, 1, 5, 5, true},
      {"size says more than the stream", 12 + 16 + 8 * 100000000ull, 1, 100000000, 4, true},
      {"size field too small", 8, 1, 4, 4, true},
      {"segment count above the size", 12 + 16 + 8 * 4, 4, 4, 4, true},
      {"counters cut short", 12 + 16 + 8 * 4, 1, 4, 2, true},
      {"size beyond the records", 12 + 16 + 8 * 6, 1, 4, 6, false},
      {"header cut short", 12 + 16 + 8 * 4, 0, 0, 0, true},
  };
  for (const VARIANT& V : aVariants) {
    for (const ROW& Row : aRows) {
      BYTES Content;
      snaptest::Put(&Content, INSTSTAT_MAGIC, 8);
      snaptest::Put(&Content, Row.SectionSize, 8);
      snaptest::Put(&Content, 77, 8);
      if (Row.NumSegments) {
        snaptest::Put(&Content, Row.NumSegments, 4);
        snaptest::Put(&Content, Row.n, 8);
        snaptest::Put(&Content, 0x20000000, 8);
        for (U64 k = 0; k < Row.NumCounters; k++)
          snaptest::Put(&Content, 0x1111 * (k + 1), 8);
      }
      std::string File = WriteContent("bad.snap", Content);
      INSTSTAT_ARRAY* p = Create(V.AddrSize);
      ASSERT_EQ(INSTSTAT_Set(p, 0x10, 3), 0);
      INSTSTAT_SetStamp(p, 8);
      SNAPSHOT_SetErrorText("");
      std::string What = std::string(V.sName) + ": " + Row.sWhat;
      EXPECT_EQ(Load(File, p), -1) << What;
      EXPECT_STREQ(SNAPSHOT_ErrorText, "") << What;
      EXPECT_EQ(INSTSTAT_GetStamp(p), 8u) << What;
      EXPECT_EQ(INSTSTAT_Get(p, 0x10), 3u) << What;
      if (Row.Early) {
        EXPECT_EQ(INSTSTAT_Get(p, 0x20000000), 0u) << What;
        EXPECT_EQ(INSTSTAT_GetNumPages(p), INSTSTAT_Is64(p) ? 0u : 1u) << What;
      }
      INSTSTAT_Destroy(p);
    }
  }
}

} // namespace
