/*
 * Runs the S-record and Intel HEX line parsers on single text lines and compares the parsed
 * record, the validity flag and the captured log with a table row. Each format's test builds its
 * lines with the helpers of record_builder.h, then damages some of them by hand to reach one
 * particular refusal. One shared check judges the rows of both tables and empties the log
 * afterwards, so rows stay independent. The HEX test also follows the extended address that the
 * caller passes in and gets back. A last test covers null arguments.
 */
#include "symbols/datarecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "record_builder.h"

namespace {

std::string Lower(std::string Line) {
  for (char& c : Line)
    c = (char)tolower((unsigned char)c);
  // The record letter of an S-record goes back to upper case, so a lowered line differs from the
  // original in its hex digits alone. HEX lines start with a colon and are not affected.
  if (!Line.empty() && Line[0] == 's') Line[0] = 'S';
  return Line;
}

QByteArray Bytes(const std::vector<U8>& Data) {
  return QByteArray((const char*)Data.data(), (qsizetype)Data.size());
}

// Expected outcome of one line; for a bad record, the warning it logs ("" for none).
struct RECORD_CASE {
  const char* sName;
  std::string Line;
  bool Valid;
  I32 Type;
  U64 Addr;
  std::vector<U8> Data;
  const char* sWarning;
};

class DataRecordTest : public ::testing::Test {
protected:
  // The expected error texts are looked up in the message catalogue, which therefore has to exist
  // before the first check.
  static void SetUpTestSuite() { MSG_InitCatalogue(); }

  // Checks the record and the log lines of one case.
  void Check(const RECORD_CASE& c, const CDataRecord& Rec, bool Valid) {
    SCOPED_TRACE(c.sName);
    EXPECT_EQ(Valid, c.Valid);
    EXPECT_EQ(Rec.Type, c.Type);
    EXPECT_EQ(Rec.Block.LoadAddr, c.Addr);
    EXPECT_EQ(Rec.Block.Addr, c.Addr);
    EXPECT_EQ(Rec.Block.Data, Bytes(c.Data));
    EXPECT_EQ(Rec.Block.FileSize, c.Data.size());
    EXPECT_EQ(Rec.Block.Size, c.Data.size());
    if (c.Valid) {
      EXPECT_TRUE(Log.IsEmpty());
    } else {
      // The same single error is expected for every refusal; only the warning beside it tells the
      // reason.
      EXPECT_EQ(Log.Errors(), QStringList{CatalogueText(MSG_INVALID_RECORD)});
      QStringList Warnings;
      if (*c.sWarning) Warnings.append(QString::fromLatin1(c.sWarning));
      EXPECT_EQ(Log.Warnings(), Warnings);
    }
    // The rows of a table share one log, so lines left here would fail the next row.
    Log.Clear();
  }

  CLogCapture Log;
};

const char MOT_INVALID[] = "ParseMotFileRecord: invalid record";
const char MOT_UNSUPPORTED[] = "ParseMotFileRecord: unsupported record type";
const char MOT_OUTSIDE[] = "ParseMotFileRecord: record data exceed the 32-bit address space";
const char HEX_INVALID[] = "ParseHexFileRecord: invalid record";
const char HEX_UNSUPPORTED[] = "ParseHexFileRecord: unsupported record type";
const char HEX_OUTSIDE[] = "ParseHexFileRecord: record data exceed the 32-bit address space";

TEST_F(DataRecordTest, SRecordLines) {
  const std::string S1 = MotLine('1', 0x1234, 2, {1, 2, 3});
  std::string Odd = S1;
  // Index 4 is the first address digit, after type and count, so the 16 characters become 17.
  Odd.insert(4, "0");
  std::string NotHex = S1;
  // Index 9 is the low digit of the first data byte.
  NotHex[9] = 'G';
  // In "count below address" the checksum is right (3 + 0 + 0, inverted, is FC), but an S3 count
  // must cover at least 4 address bytes and the checksum. At the top of the address space,
  // 0xFFFFFFFC plus 4 bytes ends exactly at 2^32 and is accepted, while 0xFFFFFFFE plus 3 bytes is
  // refused.
  const RECORD_CASE aCase[] = {
      {"S1", S1, true, 1, 0x1234, {1, 2, 3}, ""},
      {"S2", MotLine('2', 0x123456, 3, {0xAA}), true, 2, 0x123456, {0xAA}, ""},
      {"S3", MotLine('3', 0x08000000, 4, {9, 8}), true, 3, 0x08000000, {9, 8}, ""},
      {"lower case", Lower(MotLine('3', 0x0800ABCD, 4, {0xEF})), true, 3, 0x0800ABCD, {0xEF}, ""},
      {"header", MotLine('0', 0, 2, {'h', 'd', 'r'}), true, 0, 0, {'h', 'd', 'r'}, ""},
      {"count", MotLine('5', 3, 2, {}), true, 5, 3, {}, ""},
      {"S7 start", MotLine('7', 0x08000101, 4, {}), true, 7, 0x08000101, {}, ""},
      {"S8 start", MotLine('8', 0x100, 3, {}), true, 8, 0x100, {}, ""},
      {"S9 start", MotLine('9', 0x100, 2, {}), true, 9, 0x100, {}, ""},
      {"ends at 2^32",
       MotLine('3', 0xFFFFFFFC, 4, {1, 2, 3, 4}),
       true,
       3,
       0xFFFFFFFC,
       {1, 2, 3, 4},
       ""},
      {"checksum", BadSum(S1), false, 0, 0, {}, MOT_INVALID},
      {"odd length", Odd, false, 0, 0, {}, MOT_INVALID},
      {"line cut", S1.substr(0, S1.size() - 2), false, 0, 0, {}, MOT_INVALID},
      {"not hex", NotHex, false, 0, 0, {}, MOT_INVALID},
      {"count below address", "S3030000FC", false, 0, 0, {}, MOT_INVALID},
      {"too short", "S1030000F", false, 0, 0, {}, ""},
      {"no S", "X" + S1.substr(1), false, 0, 0, {}, ""},
      {"S4", MotLine('4', 0, 2, {1}), false, 0, 0, {}, MOT_UNSUPPORTED},
      {"S6", MotLine('6', 0, 3, {}), false, 0, 0, {}, MOT_UNSUPPORTED},
      {"type not a digit", MotLine('X', 0, 2, {1}), false, 0, 0, {}, MOT_UNSUPPORTED},
      {"past 2^32", MotLine('3', 0xFFFFFFFE, 4, {1, 2, 3}), false, 0, 0, {}, MOT_OUTSIDE},
  };
  for (const RECORD_CASE& c : aCase) {
    // Starting from the opposite value makes a parser that never writes the flag fail.
    bool Valid = !c.Valid;
    const CDataRecord Rec = ParseMotFileRecord(c.Line.data(), (U32)c.Line.size(), &Valid);
    Check(c, Rec, Valid);
  }
}

TEST_F(DataRecordTest, IntelHexLines) {
  struct HEX_CASE {
    RECORD_CASE Rec;
    U32 ExtIn;  // extended address before the line
    U32 ExtOut; // and after it
  };
  const std::string Data = HexLine(0, 0x0010, {1, 2, 3, 4});
  std::string HighType = Data;
  // Index 7 is the high digit of the type, so type 00 becomes 10. The checksum is left stale, yet
  // the row expects no warning, unlike a row with just a wrong checksum.
  HighType[7] = '1';
  // A type 2 record sets the base to its value times 16 (0x1000 gives 0x10000), type 4 to its
  // value shifted left by 16 (0x0800 gives 0x08000000). The odd base 7 shows that other records
  // leave it alone. A start address may wrap (0xFFFFFFFF + 4 gives 3), but data may not run past
  // 2^32: from 0xFFFFFFF8, 8 bytes fit and 9 are refused.
  const HEX_CASE aCase[] = {
      {{"data", Data, true, 0, 0x10, {1, 2, 3, 4}, ""}, 0, 0},
      {{"data, linear base", Data, true, 0, 0x08000010, {1, 2, 3, 4}, ""}, 0x08000000, 0x08000000},
      {{"lower case", Lower(HexLine(0, 0xABCD, {0xEF})), true, 0, 0xABCD, {0xEF}, ""}, 0, 0},
      {{"wraps at 2^32", HexLine(0, 0x0004, {7}), true, 0, 0x3, {7}, ""}, 0xFFFFFFFF, 0xFFFFFFFF},
      {{"ends at 2^32",
        HexLine(0, 0xFFF8, {1, 2, 3, 4, 5, 6, 7, 8}),
        true,
        0,
        0xFFFFFFF8,
        {1, 2, 3, 4, 5, 6, 7, 8},
        ""},
       0xFFFF0000,
       0xFFFF0000},
      {{"end of file", HexLine(1, 0, {}), true, 1, 0, {}, ""}, 5, 5},
      {{"segment", HexLine(2, 0, {0x10, 0x00}), true, 2, 0, {0x10, 0x00}, ""}, 7, 0x10000},
      {{"linear", HexLine(4, 0, {0x08, 0x00}), true, 4, 0, {0x08, 0x00}, ""}, 7, 0x08000000},
      {{"start segment", HexLine(3, 0, {1, 2, 3, 4}), true, 3, 0, {1, 2, 3, 4}, ""}, 7, 7},
      {{"start linear", HexLine(5, 0, {1, 2, 3, 4}), true, 5, 0, {1, 2, 3, 4}, ""}, 7, 7},
      {{"checksum", BadSum(Data), false, 0, 0, {}, HEX_INVALID}, 7, 7},
      {{"line cut", Data.substr(0, Data.size() - 1), false, 0, 0, {}, HEX_INVALID}, 7, 7},
      {{"too short", ":00000001F", false, 0, 0, {}, ""}, 7, 7},
      {{"no colon", ";" + Data.substr(1), false, 0, 0, {}, ""}, 7, 7},
      {{"type 1x", HighType, false, 0, 0, {}, ""}, 7, 7},
      {{"type 06", HexLine(6, 0, {1}), false, 0, 0, {}, HEX_UNSUPPORTED}, 7, 7},
      {{"type 0A", HexLine(0x0A, 0, {1}), false, 0, 0, {}, HEX_UNSUPPORTED}, 7, 7},
      {{"end of file with data", HexLine(1, 0, {1}), false, 0, 0, {}, ""}, 7, 7},
      {{"segment, 3 bytes", HexLine(2, 0, {1, 2, 3}), false, 0, 0, {}, ""}, 7, 7},
      {{"linear at offset", HexLine(4, 0x10, {8, 0}), false, 0, 0, {}, ""}, 7, 7},
      {{"start, 2 bytes", HexLine(5, 0, {1, 2}), false, 0, 0, {}, ""}, 7, 7},
      {{"past 2^32", HexLine(0, 0xFFF8, std::vector<U8>(9, 1)), false, 0, 0, {}, HEX_OUTSIDE},
       0xFFFF0000,
       0xFFFF0000},
  };
  for (const HEX_CASE& c : aCase) {
    U32 Ext = c.ExtIn;
    bool Valid = !c.Rec.Valid;
    const CDataRecord Rec =
        ParseHexFileRecord(c.Rec.Line.data(), (U32)c.Rec.Line.size(), &Ext, &Valid);
    Check(c.Rec, Rec, Valid);
    EXPECT_EQ(Ext, c.ExtOut) << c.Rec.sName;
  }
}

// Null lines and null outputs are refused or ignored without a crash.
TEST_F(DataRecordTest, NullArguments) {
  bool Valid = true;
  EXPECT_EQ(ParseMotFileRecord(nullptr, 12, &Valid).Type, 0);
  EXPECT_FALSE(Valid);
  Valid = true;
  EXPECT_EQ(ParseHexFileRecord(nullptr, 12, nullptr, &Valid).Type, 0);
  EXPECT_FALSE(Valid);
  // A type 4 record is the kind that updates the extended address, so this line exercises the null
  // pointer where a value would be stored.
  const std::string Line = HexLine(4, 0, {8, 0});
  EXPECT_EQ(ParseHexFileRecord(Line.data(), (U32)Line.size(), nullptr, nullptr).Type, 4);
}

} // namespace
