// FIFO sample ring: resizing, wrap-around and the snapshot section.

#include "core/fifo.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/hostif.h"
#include "tests/core/snapshot_stream.h"

namespace {

using snaptest::BYTES;

// The item size is set before the resize because the size is rounded up to whole items. The struct
// is returned by value with its storage, so the caller has to pass it to FreeFifo.
FIFO_BUFFER MakeFifo(U64 ItemSize, U64 Size) {
  FIFO_BUFFER f = {};
  f.ItemSize = ItemSize;
  EXPECT_EQ(FIFO_Resize(&f, Size), 0);
  return f;
}

// Resizing to 0 bytes gives the storage back. It also works on a ring that a failed resize or load
// has already emptied.
void FreeFifo(FIFO_BUFFER* p) {
  p->ItemSize = 0;
  FIFO_Resize(p, 0);
}

// Bytes Start, Start + 1, ...
BYTES Counting(U8 Start, U64 n) {
  BYTES b(n);
  // Values wrap after 255, so runs longer than 256 bytes repeat.
  for (U64 i = 0; i < n; i++)
    b[i] = (U8)(Start + i);
  return b;
}

// Copies the whole storage in memory order, not from the oldest byte on, and includes bytes that
// were never written.
BYTES Ring(const FIFO_BUFFER& f) {
  return BYTES(f.pData, f.pData + f.Size);
}

TEST(Fifo, ResizeRoundsToItemsAndKeepsASameSizeRing) {
  // 10 bytes round up to two items of 8.
  FIFO_BUFFER f = MakeFifo(8, 10);
  EXPECT_EQ(f.Size, 16u);
  EXPECT_EQ(f.NumItems, 2u);
  // The five bytes tell a kept ring from a new one: a resize to the current 16 bytes must leave
  // them and their count in place.
  BYTES In = Counting(1, 5);
  FIFO_Write(&f, In.data(), In.size());
  EXPECT_EQ(FIFO_Resize(&f, 16), 0);
  EXPECT_EQ(f.TotalWritten, 5u);
  EXPECT_EQ(f.pData[4], 5);
  EXPECT_EQ(FIFO_Resize(&f, 17), 0); // 24: a new, zeroed ring
  EXPECT_EQ(f.Size, 24u);
  EXPECT_EQ(f.NumItems, 3u);
  EXPECT_EQ(f.TotalWritten, 0u);
  EXPECT_EQ(f.WritePos, 0u);
  EXPECT_EQ(Ring(f), BYTES(24, 0));
  // The next multiple of 8 above 2^64 - 3 is 2^64, which does not fit in a U64.
  EXPECT_EQ(FIFO_Resize(&f, ~0ull - 2), -1); // rounding overflows: left empty
  EXPECT_EQ(f.Size, 0u);
  EXPECT_EQ(f.pData, nullptr);
  FreeFifo(&f);
}

// Each row writes to a fresh 16-byte ring and checks the last result, the positions, the counters
// and the raw storage.
TEST(Fifo, WriteWrapsAround) {
  struct ROW {
    const char* sWhat;
    std::vector<U64> Writes; // lengths, each continuing the counting bytes
    // A single write takes at most the ring's size: of 20 bytes the first 16 are stored, and
    // TotalWritten grows by 16, not 20.
    U64 Taken;               // result of the last write
    U64 WritePos, ReadPos, NumBytes, TotalWritten;
    BYTES Ring;
  };
  // When the ring is exactly full, WritePos is back at 0 and equals ReadPos, just as in an empty
  // ring. Only NumBytes, 16 against 0, tells the two apart.
  const ROW aRows[] = {
      {"longer than the ring", {20}, 16, 0, 0, 16, 16, Counting(0, 16)},
      {"exactly full keeps ReadPos", {8, 8}, 8, 0, 0, 16, 16, Counting(0, 16)},
      {"wraps",
       {10, 10},
       10,
       4,
       4,
       16,
       20,
       [] {
         // The second write starts at position 10: values 10 to 15 fill the end and 16 to 19 go to
         // positions 0 to 3. That overwrites the four oldest bytes, so ReadPos moves on to 4,
         // where value 4 is now the oldest.
         BYTES b = Counting(16, 4);
         BYTES Mid = Counting(4, 12);
         b.insert(b.end(), Mid.begin(), Mid.end());
         return b;
       }()},
      {"partial",
       {5},
       5,
       5,
       0,
       5,
       5,
       [] {
         BYTES b = Counting(0, 5);
         // The rest of the ring still holds the zeros it was created with.
         b.resize(16, 0);
         return b;
       }()},
  };
  for (const ROW& Row : aRows) {
    FIFO_BUFFER f = MakeFifo(8, 16);
    U8 Next = 0;
    U64 Taken = 0;
    for (U64 n : Row.Writes) {
      BYTES In = Counting(Next, n);
      Taken = FIFO_Write(&f, In.data(), n);
      Next = (U8)(Next + n);
    }
    EXPECT_EQ(Taken, Row.Taken) << Row.sWhat;
    EXPECT_EQ(f.WritePos, Row.WritePos) << Row.sWhat;
    EXPECT_EQ(f.ReadPos, Row.ReadPos) << Row.sWhat;
    EXPECT_EQ(f.NumBytes, Row.NumBytes) << Row.sWhat;
    EXPECT_EQ(f.TotalWritten, Row.TotalWritten) << Row.sWhat;
    EXPECT_EQ(Ring(f), Row.Ring) << Row.sWhat;
    FreeFifo(&f);
  }
  // A ring without storage takes nothing, and neither does a ring that is given null data.
  FIFO_BUFFER Empty = {};
  U8 b = 1;
  EXPECT_EQ(FIFO_Write(&Empty, &b, 1), 0u);
  FIFO_BUFFER f = MakeFifo(0, 4);
  EXPECT_EQ(FIFO_Write(&f, nullptr, 1), 0u);
  FreeFifo(&f);
}

// The rows vary how much of the ring was used, because a clear has to zero every written byte, and
// after a wrap that is the whole ring.
TEST(Fifo, ClearEmptiesAndZeroesWhatWasWritten) {
  struct ROW {
    const char* sWhat;
    std::vector<U64> Writes; // lengths of counting bytes written before the clear
    int NumClears;
  };
  const ROW aRows[] = {
      {"never written", {}, 1}, {"partial", {5}, 1},       {"exactly full", {16}, 1},
      {"wrapped", {10, 10}, 1}, {"cleared twice", {3}, 2},
  };
  for (const ROW& Row : aRows) {
    FIFO_BUFFER f = MakeFifo(8, 16);
    for (U64 n : Row.Writes) {
      // Counting from 1 keeps zero out of the data, so any byte the clear missed shows up.
      BYTES In = Counting(1, n);
      FIFO_Write(&f, In.data(), n);
    }
    for (int i = 0; i < Row.NumClears; i++)
      FIFO_Clear(&f);
    EXPECT_EQ(Ring(f), BYTES(16, 0)) << Row.sWhat;
    EXPECT_EQ(f.TotalWritten, 0u) << Row.sWhat;
    EXPECT_EQ(f.NumBytes, 0u) << Row.sWhat;
    EXPECT_EQ(f.ReadPos, 0u) << Row.sWhat;
    EXPECT_EQ(f.WritePos, 0u) << Row.sWhat;
    EXPECT_EQ(f.Size, 16u) << Row.sWhat;
    // The next write starts the ring again from its first byte.
    BYTES In = Counting(7, 3);
    EXPECT_EQ(FIFO_Write(&f, In.data(), 3), 3u) << Row.sWhat;
    BYTES Want = In;
    Want.resize(16, 0);
    EXPECT_EQ(Ring(f), Want) << Row.sWhat;
    FreeFifo(&f);
  }
}

// Every emptying other than a read counts as a clear; writes, reads and a resize to the same
// size do not.
TEST(Fifo, ClearCountMovesWithEveryEmptyingButReads) {
  // All rows share this ring and run in order, so each starts from the state the previous one
  // left.
  FIFO_BUFFER f = MakeFifo(8, 16);
  BYTES In = Counting(1, 24);
  const struct {
    const char* sWhat;
    std::function<void()> Do;
    U64 Added;
  } aRows[] = {
      {"a write", [&] { FIFO_Write(&f, In.data(), 12); }, 0},
      {"a write that wraps", [&] { FIFO_Write(&f, In.data(), 24); }, 0},
      {"a read",
       [&] {
         // Stands in for a reader, which moves the fields itself: ReadPos goes on by one item,
         // modulo the ring size, and NumBytes drops by the same 8. The ring is full at this point,
         // so 8 bytes remain.
         f.ReadPos = (f.ReadPos + 8) % f.Size;
         f.NumBytes -= 8;
       },
       0},
      {"a clear", [&] { FIFO_Clear(&f); }, 1},
      {"a clear of an empty ring", [&] { FIFO_Clear(&f); }, 1},
      {"a resize to the same size", [&] { FIFO_Resize(&f, 16); }, 0},
      {"a resize to another size", [&] { FIFO_Resize(&f, 32); }, 1},
  };
  for (const auto& r : aRows) {
    // Taken anew for each row, since the count keeps growing over the table.
    const U64 Before = f.Clears;
    r.Do();
    EXPECT_EQ(f.Clears, Before + r.Added) << r.sWhat;
  }
  FreeFifo(&f);
}

// A large ring that was barely used stays mostly out of memory when it is cleared.
TEST(Fifo, ClearLeavesUnwrittenPagesUntouched) {
  const U64 Size = 64ull << 20;
  FIFO_BUFFER f = MakeFifo(8, Size);
  ASSERT_NE(f.pData, nullptr);
  // Only these 4096 of the 64 MiB are written, so a clear that zeroed the whole ring would bring
  // all its pages into memory.
  BYTES In = Counting(1, 4096);
  FIFO_Write(&f, In.data(), In.size());
  FIFO_Clear(&f);
  const long Page = sysconf(_SC_PAGESIZE);
  // mincore accepts only a page-aligned address, so the range begins at the start of the page that
  // holds pData and Len grows by the same distance.
  const uintptr_t Begin = (uintptr_t)f.pData & ~(uintptr_t)(Page - 1);
  const size_t Len = (size_t)((uintptr_t)f.pData + Size - Begin);
  // mincore fills one byte per page, and a partial last page counts as one.
  std::vector<unsigned char> aIn((Len + (size_t)Page - 1) / (size_t)Page);
  ASSERT_EQ(mincore((void*)Begin, Len, aIn.data()), 0);
  // Only the lowest bit of each byte says whether the page is resident.
  const size_t Resident =
      (size_t)std::count_if(aIn.begin(), aIn.end(), [](unsigned char b) { return (b & 1) != 0; });
  // A quarter leaves room for the written pages and for a system that maps memory in larger units.
  EXPECT_LT(Resident, aIn.size() / 4);
  FreeFifo(&f);
}

//
// Snapshot section
//

const char* const READ_ERROR = "failed to read FIFO buffer data from file";

class FifoSection : public snaptest::StreamTest {};

// Checks a stream's content against the section layout of a ring.
void ExpectSection(const BYTES& Content, const FIFO_BUFFER& f) {
  // A ring that has not wrapped saves only its written part, 5 of 16 bytes for instance. A wrapped
  // one saves all 16.
  U64 D = f.pData ? std::min(f.TotalWritten, f.Size) : 0;
  // 48 is the magic and the length field, 8 bytes each, plus 32 bytes of fixed fields. The length
  // field counts only what follows it, hence 32 + D.
  ASSERT_EQ(Content.size(), 48 + D);
  EXPECT_EQ(snaptest::Get(Content, 0, 8), FIFO_MAGIC);
  EXPECT_EQ(snaptest::Get(Content, 8, 8), 32 + D);
  EXPECT_EQ(snaptest::Get(Content, 16, 8), f.Size);
  EXPECT_EQ(snaptest::Get(Content, 24, 8), f.TotalWritten);
  EXPECT_EQ(snaptest::Get(Content, 32, 8), f.ItemSize);
  EXPECT_EQ(snaptest::Get(Content, 40, 4), f.ValOffset);
  EXPECT_EQ(snaptest::Get(Content, 44, 4), f.ValSize);
  // The data is in storage order, not oldest first.
  EXPECT_EQ(BYTES(Content.begin() + 48, Content.end()), BYTES(f.pData, f.pData + D));
}

TEST_F(FifoSection, RoundTrips) {
  struct ROW {
    const char* sWhat;
    U64 ItemSize, Size, Written;
    // The section does not hold these; they follow from TotalWritten and Size. With 20 bytes
    // written to a ring of 16, WritePos is 20 mod 16 = 4, ReadPos is the same because the ring
    // wrapped, and NumBytes is 16.
    U64 ReadPos, WritePos, NumBytes; // after loading
  };
  const ROW aRows[] = {
      {"wrapped", 8, 16, 20, 4, 4, 16},
      {"not wrapped", 8, 16, 5, 0, 5, 5},
      {"exactly full", 8, 16, 16, 0, 0, 16},
      {"no storage, no item size", 0, 0, 0, 0, 0, 0},
      {"no storage, item size 8", 8, 0, 0, 0, 0, 0},
      {"large, wrapped many times", 24, 300000, 1000000, 100000, 100000, 300000},
  };
  for (const ROW& Row : aRows) {
    FIFO_BUFFER f = MakeFifo(Row.ItemSize, Row.Size);
    f.ValOffset = Row.ItemSize ? 4 : 0;
    f.ValSize = Row.ItemSize ? 4 : 0;
    // Small writes let the total pass the ring size, which one write could not do as it is capped
    // there.
    for (U64 Done = 0; Done < Row.Written; Done += 10) {
      BYTES In = Counting((U8)(Done * 3), std::min<U64>(10, Row.Written - Done));
      FIFO_Write(&f, In.data(), In.size());
    }
    SNAPSHOT_SetErrorText("");
    std::string File = WriteStream("fifo.snap", [&](int h) { EXPECT_EQ(FIFO_Save(&f, h), 0); });
    ExpectSection(snaptest::ReadStreamContent(File), f);

    // The ring differs from the saved one in every size, so a field that the load left alone would
    // show.
    FIFO_BUFFER Back = MakeFifo(4, 64); // another item size and contents before loading
    Back.pData[0] = 0xEE;
    const U64 Clears = Back.Clears;
    ReadStream(File, [&](int h) { EXPECT_EQ(FIFO_Load(&Back, h), 0) << Row.sWhat; });
    EXPECT_STREQ(SNAPSHOT_ErrorText, "") << Row.sWhat;
    EXPECT_GT(Back.Clears, Clears) << Row.sWhat << ": a load replaces what the ring held";
    EXPECT_EQ(Back.Size, f.Size) << Row.sWhat;
    EXPECT_EQ(Back.NumItems, f.NumItems) << Row.sWhat;
    EXPECT_EQ(Back.TotalWritten, f.TotalWritten) << Row.sWhat;
    EXPECT_EQ(Back.ItemSize, f.ItemSize) << Row.sWhat;
    EXPECT_EQ(Back.ValOffset, f.ValOffset) << Row.sWhat;
    EXPECT_EQ(Back.ValSize, f.ValSize) << Row.sWhat;
    EXPECT_EQ(Back.ReadPos, Row.ReadPos) << Row.sWhat;
    EXPECT_EQ(Back.WritePos, Row.WritePos) << Row.sWhat;
    EXPECT_EQ(Back.NumBytes, Row.NumBytes) << Row.sWhat;
    if (f.Size) { // unwritten bytes are zero in both
      EXPECT_EQ(Ring(Back), Ring(f)) << Row.sWhat;
    }
    FreeFifo(&f);
    FreeFifo(&Back);
  }
}

TEST_F(FifoSection, AnotherSectionIsLeftAlone) {
  // These bytes do not start with the FIFO magic.
  std::string File = WriteContent("other.snap", {1, 2, 3, 4, 5, 6, 7, 8, 9});
  FIFO_BUFFER f = MakeFifo(8, 16);
  ReadStream(File, [&](int h) {
    // -2 means that the section is not a FIFO's, as opposed to -1 for a broken one. The stream
    // must stay at its start, so that the next read still returns the first byte.
    EXPECT_EQ(FIFO_Load(&f, h), -2);
    U8 b = 0;
    EXPECT_EQ(CFILE_ReadByHandle(h, &b, 1), 0);
    EXPECT_EQ(b, 1);
  });
  EXPECT_EQ(f.Size, 16u);
  FreeFifo(&f);
  SNAPSHOT_SetErrorText("");
  EXPECT_EQ(FIFO_Save(&f, 12345), -1); // not a stream
  EXPECT_STREQ(SNAPSHOT_ErrorText, "failed to write FIFO buffer data to file");
}

// Hostile sections: each is refused before the ring is allocated, and leaves an empty ring
// with item size 0 and the error text.
TEST_F(FifoSection, BadSectionsAreRefused) {
  struct ROW {
    const char* sWhat;
    // The section size should be 32 plus the smaller of Size and TotalWritten. The row with 32 + 5
    // for a ring of 16 with 20 written breaks this, as 32 + 16 is due.
    U64 SectionSize, Size, TotalWritten, ItemSize;
    U32 ValOffset, ValSize;
    U64 NumDataBytes; // bytes that really follow the header
  };
  // The first two rows have a matching section size, so only the bytes really present give them
  // away. In the value field row, offset 4 plus size 8 ends at 12, past the 8-byte item.
  const ROW aRows[] = {
      {"huge ring, little data", 32 + 5, 1ull << 62, 5, 8, 0, 8, 5},
      {"huge ring said to be full", 32 + (1ull << 40), 1ull << 40, 1ull << 40, 8, 0, 8, 16},
      {"size field disagrees", 32 + 5, 16, 20, 8, 0, 8, 16},
      {"size field too small", 8, 16, 20, 8, 0, 8, 16},
      {"data cut short", 32 + 16, 16, 20, 8, 0, 8, 10},
      {"ring smaller than an item", 32 + 4, 4, 4, 8, 0, 4, 4},
      {"value field outside the item", 32 + 16, 16, 16, 8, 4, 8, 16},
      {"header cut short", 32, 0, 0, 0, 0, 0, 0},
  };
  for (const ROW& Row : aRows) {
    BYTES Content;
    snaptest::Put(&Content, FIFO_MAGIC, 8);
    snaptest::Put(&Content, Row.SectionSize, 8);
    snaptest::Put(&Content, Row.Size, 8);
    snaptest::Put(&Content, Row.TotalWritten, 8);
    // An item size of 0 ends the header here, after 16 of its 32 bytes of fixed fields.
    if (Row.ItemSize) {
      snaptest::Put(&Content, Row.ItemSize, 8);
      snaptest::Put(&Content, Row.ValOffset, 4);
      snaptest::Put(&Content, Row.ValSize, 4);
    }
    Content.resize(Content.size() + Row.NumDataBytes, 0x5A);
    std::string File = WriteContent("bad.snap", Content);
    // The ring starts with storage and a value size, so the zeros checked below can only come from
    // the failed load.
    FIFO_BUFFER f = MakeFifo(8, 32);
    f.ValSize = 8;
    SNAPSHOT_SetErrorText("");
    ReadStream(File, [&](int h) { EXPECT_EQ(FIFO_Load(&f, h), -1) << Row.sWhat; });
    EXPECT_STREQ(SNAPSHOT_ErrorText, READ_ERROR) << Row.sWhat;
    EXPECT_EQ(f.Size, 0u) << Row.sWhat;
    EXPECT_EQ(f.pData, nullptr) << Row.sWhat;
    EXPECT_EQ(f.ItemSize, 0u) << Row.sWhat;
    EXPECT_EQ(f.ValSize, 0u) << Row.sWhat;
    EXPECT_EQ(f.NumBytes, 0u) << Row.sWhat;
    FreeFifo(&f);
  }
}

// The stream's header says it holds far more than it does, so only reading shows that a full
// ring's bytes are missing: the ring must not be taken whole before that.
TEST_F(FifoSection, StreamThatHoldsLessThanItsHeaderSaysIsRefused) {
  // The section's own fields agree with each other: 32 + Size bytes, a full ring, and an 8-byte
  // value that fills its 8-byte item.
  const U64 Size = 1ull << 44; // a full ring far beyond any memory
  BYTES Content;
  snaptest::Put(&Content, FIFO_MAGIC, 8);
  snaptest::Put(&Content, 32 + Size, 8);
  snaptest::Put(&Content, Size, 8);
  snaptest::Put(&Content, Size, 8);
  snaptest::Put(&Content, 8, 8);
  snaptest::Put(&Content, 0, 4);
  snaptest::Put(&Content, 8, 4);
  U32 Seed = 1; // bytes that do not compress, so that the file is read in many pieces
  for (int i = 0; i < 4096; i++) {
    Seed = Seed * 1103515245u + 12345u;
    // The top byte is used because the low bits of such a generator repeat after a short period.
    Content.push_back((U8)(Seed >> 24));
  }
  std::string File = WriteContent("liar.snap", Content);
  // The file is patched after it was written, since the helper stores the true content size. Eight
  // bytes from offset 5, lowest first, now claim 2^62, which is more than the 2^44 the section
  // asks for, so a check against that size passes.
  BYTES Raw = snaptest::ReadFileBytes(File);
  for (int i = 0; i < 8; i++)
    Raw[5 + i] = (U8)((1ull << 62) >> (8 * i)); // the content size
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(File, std::ios::binary).write((const char*)Raw.data(), (std::streamsize)Raw.size());
  FIFO_BUFFER f = MakeFifo(8, 32);
  SNAPSHOT_SetErrorText("");
  ReadStream(File, [&](int h) { EXPECT_EQ(FIFO_Load(&f, h), -1); });
  EXPECT_STREQ(SNAPSHOT_ErrorText, READ_ERROR);
  EXPECT_EQ(f.Size, 0u);
  EXPECT_EQ(f.pData, nullptr);
  FreeFifo(&f);
}

} // namespace
