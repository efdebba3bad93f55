// Address ranges, memory blocks and the small shared algorithms.

#include "core/qutil.h"
#include "core/srcloc.h"
#include "core/util.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// Largest U64 value. The rows below cut a range that would run past it so that its exclusive end
// is TOP: start TOP - 4 with size 100 becomes size 4, and address TOP itself is not covered.
const U64 TOP = ~0ull;

QAddrRanges _Ranges(std::initializer_list<std::pair<U64, U64>> List) {
  QAddrRanges r;
  for (auto& p : List)
    r.append({p.first, p.second});
  return r;
}

// The byte addresses a list covers.
std::set<U64> _Bytes(const QAddrRanges& Ranges) {
  std::set<U64> s;
  for (const CAddrRange& r : Ranges) {
    for (U64 a = r.Start; a < r.End(); a++)
      s.insert(a);
  }
  return s;
}

// Yields 0 to MaxCount ranges with starts 0 to 999 and sizes 0 to 59, unsorted, possibly
// overlapping, touching or empty. The small numbers keep the byte sets of _Bytes cheap, since that
// helper stores one entry per address.
QAddrRanges _RandomRanges(std::mt19937& Rng, int MaxCount) {
  QAddrRanges r;
  int n = (int)(Rng() % (unsigned)(MaxCount + 1));
  for (int i = 0; i < n; i++)
    r.append({Rng() % 1000, Rng() % 60});
  return r;
}

// Passes when each start is at least the previous end plus MinGap. After an end of 20, MinGap 0
// accepts a start of 20, while MinGap 1 needs 21. With MinGap 0 the previous end must not be 0, or
// the bound wraps to the largest U64.
void _ExpectSortedDisjoint(const QAddrRanges& r, U64 MinGap) {
  for (qsizetype i = 1; i < r.size(); i++)
    EXPECT_GT(r[i].Start, r[i - 1].End() + MinGap - 1);
}

TEST(UtilRanges, RandomListsMatchByteSets) {
  // The fixed seed makes all 500 rounds repeat exactly, so a failure can be reproduced.
  std::mt19937 Rng(4711);
  for (int Round = 0; Round < 500; Round++) {
    QAddrRanges Keep = _RandomRanges(Rng, 12), Remove = _RandomRanges(Rng, 12);

    // MergeRanges works in place, so the copy keeps the input for the comparison.
    QAddrRanges Merged = Keep;
    Util::MergeRanges(Merged, 0);
    EXPECT_EQ(_Bytes(Merged), _Bytes(Keep));
    // A minimum gap of 1 means that touching ranges must have been joined too, not just
    // overlapping ones.
    _ExpectSortedDisjoint(Merged, 1);

    QAddrRanges Diff = Util::SubtractRanges(Keep, Remove);
    std::set<U64> Expected = _Bytes(Keep);
    for (U64 a : _Bytes(Remove))
      Expected.erase(a);
    EXPECT_EQ(_Bytes(Diff), Expected);
    // Touching pieces are allowed here, because an empty range in Remove can split a kept range
    // without taking a byte from it.
    _ExpectSortedDisjoint(Diff, 0);
    for (const CAddrRange& r : Diff)
      EXPECT_GT(r.Size, 0u);

    // Merged with a gap: the same bytes plus at most the gaps, runs further apart than the gap.
    QAddrRanges Gapped = Keep;
    Util::MergeRanges(Gapped, 8);
    std::set<U64> GappedBytes = _Bytes(Gapped);
    for (U64 a : _Bytes(Keep))
      EXPECT_TRUE(GappedBytes.count(a));
    // A distance of exactly 8 is still joined, so the runs left over are at least 9 apart.
    _ExpectSortedDisjoint(Gapped, 9);
  }
}

TEST(UtilRanges, MergeRows) {
  struct ROW {
    QAddrRanges In;
    // The largest distance from one end to the next start that still joins. From 0x110 to 0x120 is
    // 0x10: a gap of 0x10 joins the two ranges, 0x0F leaves them apart.
    U64 Gap;
    QAddrRanges Out;
  };
  // An empty range inside a run disappears, but a list of nothing except equal empty ranges keeps
  // one of them.
  const ROW aRows[] = {
      {{}, 0, {}},
      {_Ranges({{0x100, 0x10}}), 0, _Ranges({{0x100, 0x10}})},
      {_Ranges({{0x110, 0x10}, {0x100, 0x10}}), 0, _Ranges({{0x100, 0x20}})},
      {_Ranges({{0x100, 0x10}, {0x120, 0x10}}), 0x10, _Ranges({{0x100, 0x30}})},
      {_Ranges({{0x100, 0x10}, {0x120, 0x10}}), 0x0F, _Ranges({{0x100, 0x10}, {0x120, 0x10}})},
      {_Ranges({{0x100, 0x10}, {0x104, 0}}), 0, _Ranges({{0x100, 0x10}})},
      {_Ranges({{0x50, 0}, {0x50, 0}}), 0, _Ranges({{0x50, 0}})},
      {_Ranges({{TOP - 4, 100}}), 0, _Ranges({{TOP - 4, 4}})},
      {_Ranges({{TOP - 4, 100}, {TOP - 2, 1}}), 0, _Ranges({{TOP - 4, 4}})},
      // A run that ends within the gap of the top joins what follows instead of wrapping.
      {_Ranges({{TOP - 20, 10}, {TOP - 5, 5}}), 0x100, _Ranges({{TOP - 20, 20}})},
  };
  for (const ROW& Row : aRows) {
    QAddrRanges r = Row.In;
    Util::MergeRanges(r, Row.Gap);
    EXPECT_EQ(r, Row.Out);
  }
}

TEST(UtilRanges, SubtractRows) {
  struct ROW {
    QAddrRanges Keep, Remove, Out;
  };
  // Taking 15 to 20 out of 10 to 30 leaves 10 to 15 and 20 to 30. With nothing to remove,
  // overlapping and touching input still comes back merged, and the empty range at 15 cuts 10 to
  // 20 into two touching halves.
  const ROW aRows[] = {
      {_Ranges({{10, 10}}), _Ranges({{10, 10}}), {}},
      {_Ranges({{10, 20}}), _Ranges({{15, 5}}), _Ranges({{10, 5}, {20, 10}})},
      {_Ranges({{10, 10}}), _Ranges({{20, 10}}), _Ranges({{10, 10}})},
      {_Ranges({{10, 10}, {15, 10}, {25, 5}}), {}, _Ranges({{10, 20}})},
      {_Ranges({{10, 10}}), _Ranges({{15, 0}}), _Ranges({{10, 5}, {15, 5}})},
      // Ranges that end at the top of the address space.
      {_Ranges({{TOP - 16, 100}}), {}, _Ranges({{TOP - 16, 16}})},
      {_Ranges({{TOP - 16, 16}}), _Ranges({{TOP - 8, 4}}), _Ranges({{TOP - 16, 8}, {TOP - 4, 4}})},
      {_Ranges({{TOP - 16, 16}}), _Ranges({{TOP - 8, 100}}), _Ranges({{TOP - 16, 8}})},
  };
  for (const ROW& Row : aRows)
    EXPECT_EQ(Util::SubtractRanges(Row.Keep, Row.Remove), Row.Out);
}

// Both addresses are the same and both sizes equal the data length, so a test only has to choose
// an address and the bytes.
CMemBlock _Block(U64 Addr, QByteArray Data) {
  CMemBlock b;
  b.LoadAddr = b.Addr = Addr;
  b.FileSize = b.Size = (U64)Data.size();
  b.Data = Data;
  return b;
}

TEST(UtilRanges, MergeSegmentsLaterBlockWins) {
  // "Later" means the higher load address, not the position in the list: 'a' is last in the list
  // yet loses the shared bytes 0x1008 to 0x100F to 'b'. That leaves 8 bytes of 'a' and 16 of 'b',
  // and the block at 0x2000 stays separate because it does not touch them.
  QMemBlocks Blocks = {_Block(0x2000, QByteArray(4, 'c')), _Block(0x1008, QByteArray(16, 'b')),
                       _Block(0x1000, QByteArray(16, 'a'))};
  Util::MergeSegments(Blocks);
  // Stops the test here on a wrong count, as the lines below index both blocks.
  ASSERT_EQ(Blocks.size(), 2);
  EXPECT_EQ(Blocks[0].LoadAddr, 0x1000u);
  EXPECT_EQ(Blocks[0].FileSize, 24u);
  EXPECT_EQ(Blocks[0].Data, QByteArray(8, 'a') + QByteArray(16, 'b'));
  EXPECT_EQ(Blocks[1].Data, QByteArray(4, 'c'));
  EXPECT_EQ(Util::TotalSize(Blocks), 28);
}

TEST(UtilMisc, SmallHelpers) {
  // Steps are 1, 2 or 5 times a power of ten; the flag picks rounding up or down. So 37 becomes 50
  // or 20, an exact step such as 10 stays, and 0 gives 0.
  EXPECT_EQ(Util::NiceAxisStep(0, true), 0);
  EXPECT_EQ(Util::NiceAxisStep(1, true), 1);
  EXPECT_EQ(Util::NiceAxisStep(1.5, true), 2);
  EXPECT_EQ(Util::NiceAxisStep(1.5, false), 1);
  EXPECT_EQ(Util::NiceAxisStep(37, true), 50);
  EXPECT_EQ(Util::NiceAxisStep(37, false), 20);
  EXPECT_EQ(Util::NiceAxisStep(10, false), 10);
  EXPECT_DOUBLE_EQ(Util::NiceAxisStep(0.3, true), 0.5);
  EXPECT_DOUBLE_EQ(Util::NiceAxisStep(0.3, false), 0.2);

  // 10^19 is the largest power of ten that fits in a U64. Exponents outside 0 to 19 give 1.
  EXPECT_EQ(Util::Pow10(19), 10000000000000000000ull);
  EXPECT_EQ(Util::Pow10(20), 1u);
  EXPECT_EQ(Util::Pow10(-1), 1u);
  EXPECT_EQ(Util::Pow10(0), 1u);

  EXPECT_EQ(Util::HashStr(QString()), 5381u);
  // Bytes count as signed: 0xC3 is -61 and 0xA9 is -87. The hash goes from 5381 to 177512 and then
  // to 5857809.
  EXPECT_EQ(Util::HashStr(QString::fromUtf8("\xC3\xA9")), (5381ull * 33 - 61) * 33 - 87);
  // ASCII text hashes without its UTF-8 copy: always the hash of the UTF-8 bytes.
  for (const QString& Text : {QStringLiteral("xAb37"), QStringLiteral("node 12"),
                              QString::fromUtf8("n\xC3\xA9 1"), QString::fromUtf8("ab\xE2\x82\xAC"),
                              QString::fromLatin1("a\0b", 3), QString::fromUtf8("a\0\xC3\xA9", 4),
                              QString::fromUtf8("\xC3\xA9\0b", 4), QStringLiteral("\x7f")}) {
    // The left side gets only a pointer without a length, so the texts with an embedded zero match
    // only if Util::HashStr stops at that zero as well.
    EXPECT_EQ(UTIL_HashStr(Text.toUtf8().constData()), Util::HashStr(Text)) << Text.toStdString();
  }

  // The carry out of the last byte is dropped, so the value wraps to zero.
  QByteArray v("\xFF\xFF\xFF\xFF", 4);
  Util::AddToLEValue(v, 1, 4);
  EXPECT_EQ(v, QByteArray(4, '\0'));
  v = QByteArray("\x01", 1);
  // A value shorter than the given width is extended first: 0x01 + 0x1FF is 0x200, stored low byte
  // first as 00 02.
  Util::AddToLEValue(v, 0x1FF, 2);
  EXPECT_EQ(v, QByteArray("\x00\x02", 2));
  // A width of 9 exceeds the 8 bytes of a U64 and empties the value.
  Util::AddToLEValue(v, 1, 9);
  EXPECT_TRUE(v.isEmpty());

  QHash<U64, U8> Counters{{1, 254}, {2, 255}};
  Util::IncHashCounters(Counters);
  EXPECT_EQ(Counters[1], 255);
  EXPECT_EQ(Counters[2], 0);

  EXPECT_EQ(Util::VariantsToU64List({QVariant(5), QVariant("12"), QVariant("x")}),
            QList<U64>({5, 12, 0}));

  U32 x = 0x11223344;
  // Source and destination are the same variable, so the swap has to work in place. A size of 3
  // below leaves the value unchanged.
  SwapBytes(4, &x, &x);
  EXPECT_EQ(x, 0x44332211u);
  SwapBytes(3, &x, &x);
  EXPECT_EQ(x, 0x44332211u);
}

} // namespace

namespace {

// Returns the same text for every file number, so the empty results below cannot come from a file
// without text.
QString _FileText(U32, bool) {
  return "int a;\nint b; // x\n";
}

TEST(UtilMisc, SourceTextBetweenLocations) {
  SRCIF_SERVICES Services = {};
  Services.pfGetDocument = _FileText;
  SRCIF_SetServices(&Services);
  CSrcLoc From, To;
  From.FileNo = To.FileNo = 7;
  From.Line = 2;
  From.Column = 1;
  To.Line = 2;
  // The end column is exclusive: "int b;" fills columns 1 to 6.
  To.Column = 7;
  EXPECT_EQ(Util::GetSourceText(From, To), "int b;");
  To.FileNo = 8;
  EXPECT_EQ(Util::GetSourceText(From, To), "");
  SRCIF_SetServices(nullptr);
  // Puts both locations back into one file, so that only the absent services can explain the empty
  // result.
  To.FileNo = 7;
  EXPECT_EQ(Util::GetSourceText(From, To), "");
}

} // namespace
