// Chunked record buffer: growth, moves across chunk boundaries, search, snapshot section.

#include "core/chunkbuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "core/hostif.h"
#include "tests/core/snapshot_stream.h"

namespace {

using snaptest::BYTES;

// 12-byte records in 40-byte chunks: three records a chunk and a 4-byte unused tail.
const U32 REC_SIZE = 12;
const U32 SMALL_CHUNK = 40;
typedef std::array<U8, REC_SIZE> REC;

// Byte i is Id * 31 + i modulo 256, so record 2 starts 62, 63, 64. As 31 is odd, ids give
// different records until they are 256 apart.
REC MakeRec(U32 Id) {
  REC r;
  for (U32 i = 0; i < REC_SIZE; i++)
    r[i] = (U8)(Id * 31 + i);
  return r;
}

// Reads the whole buffer in a single call, so the copy itself has to cross chunk boundaries. The
// count check is an EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<REC> Contents(const CHUNKBUF& b) {
  std::vector<REC> v((size_t)b.NumItems);
  if (b.NumItems > 0) {
    EXPECT_EQ(CHUNKBUF_Read(&b, 0, (U64)b.NumItems, v.data()), (U64)b.NumItems);
  }
  return v;
}

// Checks bytes 36 to 39 of each chunk, including chunks that hold no records yet. The offsets fit
// only buffers set up with SMALL_CHUNK and REC_SIZE.
bool TailsAreZero(const CHUNKBUF& b) {
  for (U32 c = 0; c < b.NumChunks; c++) {
    for (U32 i = 3 * REC_SIZE; i < SMALL_CHUNK; i++)
      if (b.papChunks[c][i] != 0) return false;
  }
  return true;
}

TEST(ChunkBuf, GrowsByWholeZeroFilledChunks) {
  CHUNKBUF b;
  CHUNKBUF_Init(&b, 10000, 24, CHUNKBUF_CompareI64); // 416 records a chunk, 16 bytes unused
  std::array<U8, 24> Rec;
  Rec.fill(0xAB);
  // One record more than a chunk holds, so the last append has to open a second chunk and the
  // capacity becomes 2 * 416 = 832.
  for (int i = 0; i < 417; i++)
    ASSERT_EQ(CHUNKBUF_Append(&b, Rec.data()), 0);
  EXPECT_EQ(b.NumChunks, 2u);
  EXPECT_EQ(b.Capacity, 832u);
  EXPECT_EQ(b.papChunks[0][415 * 24 + 23], 0xAB);
  EXPECT_EQ(b.papChunks[0][416 * 24], 0); // the unused tail
  EXPECT_EQ(b.papChunks[1][0], 0xAB);
  EXPECT_EQ(b.papChunks[1][24], 0);
  U8* pFirst = b.papChunks[0];
  EXPECT_EQ(CHUNKBUF_Reserve(&b, 1000), 0); // ceil(1000 / 416) = 3 chunks
  EXPECT_EQ(b.NumChunks, 3u);
  EXPECT_EQ(b.papChunks[0], pFirst); // records never move
  // A reserve below the present capacity succeeds and gives no chunks back.
  EXPECT_EQ(CHUNKBUF_Reserve(&b, 10), 0);
  EXPECT_EQ(b.NumChunks, 3u);
  CHUNKBUF_Free(&b);
  EXPECT_EQ(b.papChunks, nullptr);
  EXPECT_EQ(b.Capacity, 0u);

  CHUNKBUF None;
  CHUNKBUF_Init(&None, 100, 0, nullptr);
  EXPECT_EQ(CHUNKBUF_AddChunks(&None, 1), -1);
  EXPECT_EQ(CHUNKBUF_Append(&None, Rec.data()), -1);
  CHUNKBUF_Init(&None, 4, 8, nullptr); // no record fits a chunk
  EXPECT_EQ(CHUNKBUF_Append(&None, Rec.data()), -1);
}

// Inserts and removes at every kind of position, checked against a plain array after each
// step, with chunks of three records so that nearly every move crosses chunk boundaries.
TEST(ChunkBuf, InsertAndRemoveMatchAFlatArray) {
  CHUNKBUF b;
  CHUNKBUF_Init(&b, SMALL_CHUNK, REC_SIZE, nullptr);
  std::vector<REC> Model;
  // The fixed seed makes a failing step number reproducible.
  std::mt19937 Rng(7);
  U32 NextId = 0;
  for (int Step = 0; Step < 400; Step++) {
    U64 n = Model.size();
    // An empty model has to take the insert branch, since Rng() % n below would divide by zero.
    if (Rng() % 3 != 0 || n == 0) {
      // Index may equal n, which appends. With up to 8 records, an insert that starts in the last
      // slot of a chunk touches four chunks: 1 + 3 + 3 + 1.
      U64 Index = Rng() % (n + 1);
      U64 Count = Rng() % 9;
      std::vector<REC> New;
      for (U64 i = 0; i < Count; i++)
        New.push_back(MakeRec(NextId++));
      ASSERT_EQ(CHUNKBUF_Insert(&b, (I64)Index, (I64)Count, New.data()), 0);
      Model.insert(Model.begin() + (I64)Index, New.begin(), New.end());
    } else {
      U64 Index = Rng() % n;
      // Keeps the range inside the buffer: with n = 10 and Index = 7, Count is 0 to 3.
      U64 Count = Rng() % (n - Index + 1);
      ASSERT_EQ(CHUNKBUF_Remove(&b, Index, Count), 0);
      Model.erase(Model.begin() + (I64)Index, Model.begin() + (I64)(Index + Count));
    }
    // ASSERT stops at the first step that differs, as each later step builds on this state. The
    // tail check catches a move that runs straight through a chunk's end instead of skipping its
    // last 4 bytes.
    ASSERT_EQ(Contents(b), Model) << "step " << Step;
    ASSERT_TRUE(TailsAreZero(b)) << "step " << Step;
  }
  CHUNKBUF_Free(&b);
}

TEST(ChunkBuf, InsertRemoveReadEdges) {
  CHUNKBUF b;
  CHUNKBUF_Init(&b, SMALL_CHUNK, REC_SIZE, nullptr);
  std::vector<REC> Recs = {MakeRec(0), MakeRec(1), MakeRec(2), MakeRec(3), MakeRec(4)};
  ASSERT_EQ(CHUNKBUF_Insert(&b, 0, 4, Recs.data()), 0);
  EXPECT_EQ(CHUNKBUF_Insert(&b, 4, 1, &Recs[4]), 0); // at NumItems: appends
  EXPECT_EQ(CHUNKBUF_Insert(&b, 6, 1, &Recs[0]), -1);
  EXPECT_EQ(CHUNKBUF_Insert(&b, -1, 1, &Recs[0]), -1);
  EXPECT_EQ(CHUNKBUF_Insert(&b, 0, -1, &Recs[0]), -1);
  // A null source counts as success even with an index beyond the five records, unlike the refused
  // calls above.
  EXPECT_EQ(CHUNKBUF_Insert(&b, 9, 1, nullptr), 0); // nothing to insert
  EXPECT_EQ(Contents(b), Recs);

  U64 Capacity = b.Capacity;
  EXPECT_EQ(CHUNKBUF_Remove(&b, 4, 2), -1);
  // Index plus Count wraps to 0 here, so a range check on the plain sum would let it through.
  EXPECT_EQ(CHUNKBUF_Remove(&b, (U64)-1, 1), -1);
  EXPECT_EQ(CHUNKBUF_Remove(&b, 4, 1), 0);
  EXPECT_EQ(b.NumItems, 4);
  EXPECT_EQ(b.Capacity, Capacity);

  std::vector<REC> Out(3);
  EXPECT_EQ(CHUNKBUF_Read(&b, 1, 3, Out.data()), 3u); // across the first chunk boundary
  EXPECT_EQ(Out, std::vector<REC>(Recs.begin() + 1, Recs.begin() + 4));
  // Four records are left in two chunks, which have slots 0 to 5. Reading three from slot 4 would
  // need slot 6, and the result is 0 rather than a partial count.
  EXPECT_EQ(CHUNKBUF_Read(&b, 4, 3, Out.data()), 0u); // the last lies beyond the chunks
  EXPECT_EQ(CHUNKBUF_Read(&b, 6, 1, Out.data()), 0u);

  // An index out of range reads as 0, so a caller cannot tell it from a stored zero without
  // checking NumItems.
  EXPECT_EQ(CHUNKBUF_GetU64(&b, 4), 0u);
  EXPECT_EQ(CHUNKBUF_GetU64(&b, -1), 0u);
  U64 Lead;
  memcpy(&Lead, Recs[3].data(), 8);
  EXPECT_EQ(CHUNKBUF_GetU64(&b, 3), Lead);
  EXPECT_EQ(CHUNKBUF_AppendU64(&b, 1), -1); // records longer than a U64
  CHUNKBUF_Free(&b);

  CHUNKBUF Small;
  CHUNKBUF_Init(&Small, 16, 4, CHUNKBUF_CompareI32);
  ASSERT_EQ(CHUNKBUF_AppendU64(&Small, 0x1122334455667788ull), 0);
  EXPECT_EQ(CHUNKBUF_GetU64(&Small, 0), 0x55667788u); // the low bytes, no more
  CHUNKBUF_Free(&Small);
}

// A buffer of 8-byte keys in chunks of ChunkSize bytes, plus ExtraChunks empty chunks.
void MakeKeys(CHUNKBUF* p, U32 ChunkSize, const std::vector<I64>& Keys, U32 ExtraChunks = 0) {
  // Init runs without a Free, so a buffer that already holds chunks must be freed by the caller
  // first. Keys must be in ascending order if the buffer is to be searched.
  CHUNKBUF_Init(p, ChunkSize, 8, CHUNKBUF_CompareI64);
  for (I64 k : Keys)
    ASSERT_EQ(CHUNKBUF_AppendU64(p, (U64)k), 0);
  ASSERT_EQ(CHUNKBUF_AddChunks(p, ExtraChunks), 0);
}

TEST(ChunkBuf, SearchFindsTheRecordAtOrBeforeTheKey) {
  struct LAYOUT {
    U32 ChunkSize;
    U32 ExtraChunks;
  };
  // The three keys share one chunk at 1000 bytes, split two and one at 16, and sit one to a chunk
  // at 8. The extra chunks hold only zeros, which would pass for keys below 10 if the search
  // looked beyond NumItems.
  const LAYOUT aLayouts[] = {{1000, 0}, {1000, 3}, {16, 0}, {16, 2}, {8, 0}};
  struct ROW {
    I64 Key;
    I64 Index;
  };
  const ROW aRows[] = {{5, -1}, {10, 0}, {15, 0}, {20, 1}, {25, 1}, {30, 2}, {35, 2}};
  for (const LAYOUT& L : aLayouts) {
    CHUNKBUF b;
    MakeKeys(&b, L.ChunkSize, {10, 20, 30}, L.ExtraChunks);
    for (const ROW& Row : aRows) {
      EXPECT_EQ(CHUNKBUF_Search(&b, &Row.Key, b.pfCompare), Row.Index)
          << "chunk " << L.ChunkSize << " extra " << L.ExtraChunks << " key " << Row.Key;
    }
    CHUNKBUF_Free(&b);
  }

  // Many chunks of ten: every key and every gap, against the standard library.
  std::vector<I64> Keys;
  for (I64 i = 0; i < 1000; i++)
    Keys.push_back(i * 10 - 5000);
  CHUNKBUF b;
  MakeKeys(&b, 80, Keys);
  // Steps of 5 alternate between keys and gaps. The first two values lie before the first key,
  // -5000, and expect -1; the last two lie after 4990 and expect 999.
  for (I64 k = -5010; k <= 5000; k += 5) {
    // upper_bound finds the first key greater than k, so the one before it is the last key not
    // above k. For k = -4995 that is 1 - 1 = 0.
    I64 Expected = std::upper_bound(Keys.begin(), Keys.end(), k) - Keys.begin() - 1;
    ASSERT_EQ(CHUNKBUF_Search(&b, &k, CHUNKBUF_CompareI64), Expected) << k;
  }
  CHUNKBUF_Free(&b);
}

TEST(ChunkBuf, SearchEdges) {
  CHUNKBUF b;
  // The equal keys have indexes 1 to 3 and straddle a chunk boundary. Which of them is found is
  // left open, so callers must not count on the first or the last.
  MakeKeys(&b, 16, {10, 20, 20, 20, 30});
  I64 Key = 20;
  I64 Index = CHUNKBUF_Search(&b, &Key, b.pfCompare);
  EXPECT_GE(Index, 1);
  EXPECT_LE(Index, 3);
  EXPECT_EQ(CHUNKBUF_Search(&b, &Key, nullptr), -1);
  // The search needs ppLastLess as well as a compare function. Lacking either gives -1, the same
  // result as a key before the first record.
  b.ppLastLess = nullptr;
  EXPECT_EQ(CHUNKBUF_Search(&b, &Key, b.pfCompare), -1);
  CHUNKBUF_Free(&b);
  MakeKeys(&b, 16, {});
  EXPECT_EQ(CHUNKBUF_Search(&b, &Key, b.pfCompare), -1);
  CHUNKBUF_Free(&b);

  CHUNKBUF Ints;
  // Two records a chunk, with a negative one to show that the comparison is signed: as unsigned
  // numbers, -7 would sort after 9.
  CHUNKBUF_Init(&Ints, 8, 4, CHUNKBUF_CompareI32);
  for (I32 x : {-7, 0, 9})
    CHUNKBUF_Append(&Ints, &x);
  I32 aKeys[] = {-8, -7, 5, 100};
  I64 aIndex[] = {-1, 0, 1, 2};
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(CHUNKBUF_Search(&Ints, &aKeys[i], Ints.pfCompare), aIndex[i]);
  CHUNKBUF_Free(&Ints);
}

//
// Snapshot section
//

U64 _Progress;

// Adds up the bytes of successive reports, so _Progress has to be set to 0 before each save or
// load that is measured.
I32 _CountProgress(U64 NumBytes) {
  _Progress += NumBytes;
  return 0;
}

class ChunkBufSection : public snaptest::StreamTest {
protected:
  // The callback is set globally, so it is removed here to keep it from counting in later tests.
  void TearDown() override { SNAPSHOT_SetReportProgressFunc(nullptr); }
};

// Checks the section at the start of a stream's content against the records of a buffer.
void ExpectSection(const BYTES& Content, const CHUNKBUF& b) {
  // A section is an 8-byte magic, an 8-byte size, an 8-byte record count and a 4-byte record size,
  // 28 bytes in all, then the records. The size field counts only what follows it: three 8-byte
  // records give 12 + 24 = 36 in a section of 52 bytes.
  U64 DataSize = (U64)b.NumItems * b.ItemSize;
  ASSERT_EQ(Content.size(), 28 + DataSize);
  EXPECT_EQ(snaptest::Get(Content, 0, 8), CHUNKBUF_MAGIC);
  EXPECT_EQ(snaptest::Get(Content, 8, 8), 12 + DataSize);
  EXPECT_EQ(snaptest::Get(Content, 16, 8), (U64)b.NumItems);
  EXPECT_EQ(snaptest::Get(Content, 24, 4), b.ItemSize);
  BYTES Records(DataSize);
  if (DataSize) CHUNKBUF_Read(&b, 0, (U64)b.NumItems, Records.data());
  EXPECT_TRUE(std::equal(Records.begin(), Records.end(), Content.begin() + 28));
}

TEST_F(ChunkBufSection, MillionRecordsRoundTrip) {
  // A chunk holds 125000 records, so this fills eight chunks and puts a single record in a ninth.
  const I64 N = 1000001;
  CHUNKBUF b;
  CHUNKBUF_Init(&b, 1000000, 8, CHUNKBUF_CompareI64);
  // Multiplying by an odd number modulo 2^64 gives each i a different value, so a misplaced record
  // shows up.
  for (I64 i = 0; i < N; i++)
    ASSERT_EQ(CHUNKBUF_AppendU64(&b, (U64)i * 0x9E3779B97F4A7C15ull), 0);
  SNAPSHOT_SetReportProgressFunc(_CountProgress);
  _Progress = 0;
  std::string File = WriteStream("big.snap", [&](int h) {
    ASSERT_EQ(CHUNKBUF_Save(&b, h), 0);
    EXPECT_EQ(CFILE_GetByteCount((U32)CFILE_FindSlot(h)), 28u + 8 * N);
  });
  // Progress covers the record bytes only, not the 28 bytes of the header.
  EXPECT_EQ(_Progress, 8u * N);
  ExpectSection(snaptest::ReadStreamContent(File), b);

  CHUNKBUF Back;
  // Starts with records of its own, to show that loading replaces them instead of appending.
  MakeKeys(&Back, 1000000, {1, 2, 3});
  _Progress = 0;
  ReadStream(File, [&](int h) { EXPECT_EQ(CHUNKBUF_Load(&Back, h), 0); });
  EXPECT_EQ(_Progress, 8u * N);
  ASSERT_EQ(Back.NumItems, N);
  for (U32 c = 0; c < b.NumChunks; c++) {
    // Full chunks are compared whole, the last one only over its used bytes, here 8. N must not be
    // a multiple of 125000, or the last chunk would be compared over 0 bytes.
    U32 n = c + 1 < b.NumChunks ? 1000000 : 8 * (U32)(N % 125000);
    ASSERT_EQ(memcmp(Back.papChunks[c], b.papChunks[c], n), 0) << "chunk " << c;
  }
  CHUNKBUF_Free(&b);
  CHUNKBUF_Free(&Back);
}

TEST_F(ChunkBufSection, EmptySectionAndTheNextSection) {
  const U64 OTHER_MAGIC = 0xC4745ABF29951334ull;
  CHUNKBUF Empty, Some;
  MakeKeys(&Empty, 16, {});
  MakeKeys(&Some, 16, {4, 5, 6});
  std::string File = WriteStream("two.snap", [&](int h) {
    ASSERT_EQ(CHUNKBUF_Save(&Empty, h), 0);
    ASSERT_EQ(CHUNKBUF_Save(&Some, h), 0);
    U64 Other = OTHER_MAGIC;
    ASSERT_EQ(CFILE_Write((U32)CFILE_FindSlot(h), &Other, 8), 0);
  });
  BYTES Content = snaptest::ReadStreamContent(File);
  ASSERT_EQ(Content.size(), 28u + 52 + 8);
  ExpectSection(BYTES(Content.begin(), Content.begin() + 28), Empty);
  ExpectSection(BYTES(Content.begin() + 28, Content.begin() + 80), Some);

  CHUNKBUF Back;
  MakeKeys(&Back, 16, {7, 8});
  // The loads must follow the order of saving. A foreign magic gives -2 and stays unread, so
  // CFILE_CheckMagic can still match it; once it has, nothing is left and the next load gives -1.
  // Neither failure touches the three records loaded before.
  ReadStream(File, [&](int h) {
    EXPECT_EQ(CHUNKBUF_Load(&Back, h), 0);
    EXPECT_EQ(Back.NumItems, 0);
    EXPECT_EQ(CHUNKBUF_Load(&Back, h), 0);
    EXPECT_EQ(Contents(Back).size(), 3u);
    EXPECT_EQ(CHUNKBUF_GetU64(&Back, 2), 6u);
    EXPECT_EQ(CHUNKBUF_Load(&Back, h), -2); // another section: nothing consumed
    EXPECT_EQ(CFILE_CheckMagic(h, OTHER_MAGIC), 0);
    EXPECT_EQ(CHUNKBUF_Load(&Back, h), -1); // end of the stream
  });
  EXPECT_EQ(Back.NumItems, 3);
  CHUNKBUF_Free(&Empty);
  CHUNKBUF_Free(&Some);
  CHUNKBUF_Free(&Back);
}

// Sections whose header does not fit the buffer or the stream are refused before anything is
// allocated, and the buffer keeps its records.
TEST_F(ChunkBufSection, BadHeadersAreRefused) {
  struct ROW {
    const char* sWhat;
    U64 SectionSize;
    U64 NumItems;
    U32 ItemSize;
    U32 NumDataBytes; // bytes that really follow the header
  };
  // Each row breaks one rule and keeps the rest consistent. In the third, two 8-byte records need
  // a size of 28 but the field says 20; in the fourth, size and count agree on 8 GiB but only 16
  // bytes follow.
  const ROW aRows[] = {
      {"record size differs", 12 + 16, 4, 4, 16},
      {"more than ten billion records", 12 + 8 * 10000000001ull, 10000000001ull, 8, 0},
      {"size field disagrees", 12 + 8, 2, 8, 16},
      {"more records than the stream holds", 12 + (8ull << 30), 1ull << 30, 8, 16},
      {"header cut short", 12, 0, 0, 0},
  };
  for (const ROW& Row : aRows) {
    BYTES Content;
    snaptest::Put(&Content, CHUNKBUF_MAGIC, 8);
    snaptest::Put(&Content, Row.SectionSize, 8);
    snaptest::Put(&Content, Row.NumItems, 8);
    // A record size of 0 leaves the field out, so the header ends after 24 of its 28 bytes.
    if (Row.ItemSize) snaptest::Put(&Content, Row.ItemSize, 4);
    Content.resize(Content.size() + Row.NumDataBytes, 0x5A);
    std::string File = WriteContent("bad.snap", Content);
    CHUNKBUF b;
    MakeKeys(&b, 16, {1, 2, 3});
    ReadStream(File, [&](int h) { EXPECT_EQ(CHUNKBUF_Load(&b, h), -1) << Row.sWhat; });
    EXPECT_EQ(b.NumItems, 3) << Row.sWhat;
    // Three keys at two a chunk take two chunks, so an unchanged count shows that nothing was
    // allocated for the refused section.
    EXPECT_EQ(b.NumChunks, 2u) << Row.sWhat;
    EXPECT_EQ(CHUNKBUF_GetU64(&b, 2), 3u) << Row.sWhat;
    CHUNKBUF_Free(&b);
  }
}

TEST_F(ChunkBufSection, FileCutShortKeepsTheRecordsRead) {
  std::vector<I64> Keys;
  for (I64 i = 0; i < 3000; i++)
    Keys.push_back(i);
  CHUNKBUF b;
  MakeKeys(&b, 800, Keys);
  std::string File = WriteStream("cut.snap", [&](int h) { ASSERT_EQ(CHUNKBUF_Save(&b, h), 0); });
  std::filesystem::resize_file(File, std::filesystem::file_size(File) / 2);
  CHUNKBUF Back;
  MakeKeys(&Back, 800, {});
  // Unlike a refused header, a failure among the records still leaves those already read in the
  // buffer, so -1 does not mean that it is unchanged.
  ReadStream(File, [&](int h) { EXPECT_EQ(CHUNKBUF_Load(&Back, h), -1); });
  EXPECT_LT(Back.NumItems, 1500);
  // Each key equals its index, so a slot that was counted but not filled would read as 0 and fail
  // for any index above 0.
  for (I64 i = 0; i < Back.NumItems; i++)
    ASSERT_EQ(CHUNKBUF_GetU64(&Back, i), (U64)i);
  CHUNKBUF_Free(&b);
  CHUNKBUF_Free(&Back);
}

} // namespace
