// The SYS_WRITEF formatter over a memory image served by the read callback: the edge cases as
// one table (widths, flags, precision, "*" arguments, lengths, strings, the argument layout,
// floating values), the flushes, a format whose second block cannot be read, a big-endian
// image, the set-up errors, and a long text flushed in two pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/hostfmt.h"

namespace {

// Target memory: one image from Base; reads outside it fail, reads across its end are cut.
struct IMAGE {
  U64 Base = 0x1000;
  std::vector<U8> Bytes = std::vector<U8>(0x4000, 0);
  bool BigEndian = false;
  void Put(U64 Addr, const void* p, size_t n) { memcpy(&Bytes[Addr - Base], p, n); }
  void PutStr(U64 Addr, const std::string& s) { Put(Addr, s.c_str(), s.size() + 1); }
  void PutValue(U64 Addr, U64 v, int Size) {
    for (int i = 0; i < Size; i++)
      Bytes[Addr - Base + i] = (U8)(v >> (8 * (BigEndian ? Size - 1 - i : i)));
  }
};
IMAGE* _pImage = nullptr;
std::vector<std::string> _Flushes; // the buffer's first Fill bytes at each flush

I32 _Read(U64 Addr, U8* pBuf, U32 Count) {
  const IMAGE& m = *_pImage;
  if (Addr < m.Base || Addr >= m.Base + m.Bytes.size()) return -1;
  const U64 n = std::min<U64>(Count, m.Base + m.Bytes.size() - Addr);
  memcpy(pBuf, &m.Bytes[Addr - m.Base], n);
  return (I32)n;
}

I32 _Flush(HOSTFMT_OUT* p) {
  _Flushes.emplace_back(p->pBuf, (size_t)p->Fill);
  return 0;
}

const U64 FMT = 0x1000, ARGS = 0x2000, STR = 0x3000;

class HostFmtTest : public ::testing::Test {
protected:
  void SetUp() override {
    _pImage = &Image;
    _Flushes.clear();
    HOSTFMT_Types = {&HOSTFMT_AlignArg, &HOSTFMT_SwapArg, 2, 4, 4, 8, 4, 8, 8};
    HOSTFMT_Mem = {&_Read, 100000, 0};
  }
  void TearDown() override {
    HOSTFMT_Types = {};
    HOSTFMT_Mem = {};
    _pImage = nullptr;
  }
  // Formats the format at FMT with the arguments at ARGS into a 512-byte buffer.
  I32 Run(const std::string& Format, std::string* pOut, int Capacity = 512) {
    Image.PutStr(FMT, Format);
    std::vector<char> Buf(512, 0);
    HOSTFMT_OUT Out = {Buf.data(), Capacity, 0, 0, &_Flush};
    const I32 r = HOSTFMT_Format(&Out, FMT, ARGS);
    std::string All;
    for (const std::string& s : _Flushes)
      All += s;
    All += std::string(Buf.data(), (size_t)Out.Fill); // what was not flushed
    *pOut = All.substr(0, All.find('\0'));
    return r;
  }
  IMAGE Image;
};

struct ARG {
  int Kind; // 0 int (4), 1 long long (8, aligned 8), 2 char (1), 3 double, 4 pointer to STR, 5
            // short (2)
  U64 Value;
};

} // namespace

TEST_F(HostFmtTest, EdgeCaseTable) {
  double d15 = 1.5, dBig = 12345.678, dSmall = 0.000125;
  U64 b15, bBig, bSmall;
  memcpy(&b15, &d15, 8);
  memcpy(&bBig, &dBig, 8);
  memcpy(&bSmall, &dSmall, 8);
  const struct {
    const char* sFormat;
    std::vector<ARG> Args;
    const char* sString; // at STR, when an argument points there
    const char* sOut;
  } aCase[] = {
      {"plain", {}, nullptr, "plain"},
      {"%i %o %%", {}, nullptr, "%i %o %"},
      {"%5d|", {{0, (U32)-42}}, nullptr, "  -42|"},
      {"%05d|", {{0, (U32)-42}}, nullptr, "-0042|"},
      {"%-5d|", {{0, (U32)-42}}, nullptr, "-42  |"},
      {"%+u", {{0, 5}}, nullptr, "+5"},
      {"%+x", {{0, 255}}, nullptr, "ff"},
      {"% d", {{0, 7}}, nullptr, " 7"},
      {"%#x", {{0, 0}}, nullptr, "0x0"},
      {"%#X", {{0, 0xabc}}, nullptr, "0XABC"},
      {"%.0d", {{0, 0}}, nullptr, "0"},
      {"%.3d", {{0, 7}}, nullptr, "007"},
      {"%8.3x|", {{0, 0x1f}}, nullptr, "     01f|"},
      {"%u", {{0, 0xFFFFFFFF}}, nullptr, "4294967295"},
      {"%d", {{0, 0x80000000}}, nullptr, "-2147483648"},
      {"%5.2s|", {{4, STR}}, "abc", "  ab|"},
      {"%.0s", {{4, STR}}, "abc", "abc"},
      {"%-5s|", {{4, STR}}, "abc", "abc  |"},
      {"%s", {{4, 0}}, nullptr, "(NULL)"},
      {"%8s|", {{4, 0}}, nullptr, "(NULL)|"},
      {"%d %lld", {{0, 1}, {1, (U64)-5}}, nullptr, "1 -5"},
      {"%c%d", {{2, 'A'}, {0, 7}}, nullptr, "A7"},
      {"%*d|", {{0, (U32)-3}, {0, 5}}, nullptr, "5|"},
      {"%*d|", {{0, 4}, {0, 5}}, nullptr, "   5|"},
      {"%.*d|", {{0, 3}, {0, 5}}, nullptr, "005|"},
      {"%p", {{0, 0x10}}, nullptr, "0010"},
      {"%#p", {{0, 0x20001000}}, nullptr, "0x20001000"},
      {"%hd", {{5, 0xFFFF}}, nullptr, "-1"},
      {"%hhu", {{5, 0xFFFF}}, nullptr, "65535"},
      {"%ld", {{0, (U32)-9}}, nullptr, "-9"},
      {"%llx", {{1, 0x123456789ABCDEFull}}, nullptr, "123456789abcdef"},
      {"%f", {{3, b15}}, nullptr, "1.500000"},
      {"%8.2f|", {{3, bBig}}, nullptr, "12345.68|"},
      {"%e", {{3, bSmall}}, nullptr, "1.250000e-04"},
      {"%G", {{3, bSmall}}, nullptr, "0.000125"},
      {"%+.1f", {{3, b15}}, nullptr, "+1.5"},
      {"%#.0f", {{3, b15}}, nullptr, "2"},
      {"%llf", {{1, b15}}, nullptr, "1.500000"},
      {"%", {}, nullptr, ""},
      {"%5", {}, nullptr, ""},
      {"a%qb", {}, nullptr, "a%qb"},
  };
  for (const auto& c : aCase) {
    Image = IMAGE();
    _Flushes.clear();
    U64 Addr = ARGS;
    for (const ARG& a : c.Args) {
      switch (a.Kind) {
      case 0:
      case 4:
        Addr = (Addr + 3) & ~3ull;
        Image.PutValue(Addr, a.Value, 4);
        Addr += 4;
        break;
      case 5:
        Addr = (Addr + 3) & ~3ull;
        Image.PutValue(Addr, a.Value, 2);
        Addr += 2;
        break;
      case 2:
        Addr = (Addr + 3) & ~3ull;
        Image.PutValue(Addr, a.Value, 1);
        Addr += 1;
        break;
      default:
        Addr = (Addr + 7) & ~7ull;
        Image.PutValue(Addr, a.Value, 8);
        Addr += 8;
        break;
      }
    }
    if (c.sString != nullptr) Image.PutStr(STR, c.sString);
    std::string Out;
    EXPECT_EQ(Run(c.sFormat, &Out), (I32)strlen(c.sOut)) << c.sFormat;
    EXPECT_EQ(Out, c.sOut) << c.sFormat;
  }
}

// "*" widths and precisions are the target's words: the extremes print a bounded text (at most
// 100000 characters for one field) and never overflow the printers' counting.
TEST_F(HostFmtTest, StarFieldsFromTheTargetAreBounded) {
  const U32 IntMin = 0x80000000u, IntMax = 0x7FFFFFFFu, Large = 100001, Minus1 = 0xFFFFFFFFu;
  const std::string Wide(100000 - 1, ' '), Zeros(100000 - 1, '0');
  const struct {
    const char* sFormat;
    U32 Field;       // the "*" argument
    std::string Out; // before the "|"
  } aCase[] = {
      {"%*d|", IntMin, "5"},
      {"%*d|", Minus1, "5"},
      {"%*d|", 0, "5"},
      {"%*d|", IntMax, Wide + "5"},
      {"%*d|", Large, Wide + "5"},
      {"%-*d|", IntMin, "5"},
      {"%0*d|", IntMin, "5"},
      {"%+*d|", IntMin, "+5"},
      {"%#*x|", IntMin, "0x5"},
      {"%.*d|", IntMin, "5"},
      {"%.*d|", Minus1, "5"},
      {"%.*d|", 0, "5"},
      {"%.*d|", IntMax, Zeros + "5"},
      {"%.*u|", Large, Zeros + "5"},
      {"%*s|", IntMin, "abc"},
      {"%.*s|", IntMin, "abc"},
      {"%*s|", IntMax, std::string(100000 - 3, ' ') + "abc"},
      {"%.*s|", 1, "a"},
      {"%*f|", IntMin, "1.500000"},
      {"%.*f|", IntMin, "1.500000"},
  };
  double d15 = 1.5;
  U64 b15;
  memcpy(&b15, &d15, 8);
  for (const auto& c : aCase) {
    SCOPED_TRACE(std::string(c.sFormat) + " " + std::to_string(c.Field));
    Image = IMAGE();
    _Flushes.clear();
    const char Conv = c.sFormat[strlen(c.sFormat) - 2];
    Image.PutValue(ARGS, c.Field, 4);
    if (Conv == 'f') {
      Image.PutValue(ARGS + 8, b15, 8);
    } else if (Conv == 's') {
      Image.PutValue(ARGS + 4, STR, 4);
      Image.PutStr(STR, "abc");
    } else {
      Image.PutValue(ARGS + 4, 5, 4);
    }
    std::string Out;
    EXPECT_EQ(Run(c.sFormat, &Out), (I32)c.Out.size() + 1);
    EXPECT_EQ(Out.size(), c.Out.size() + 1);
    EXPECT_TRUE(Out == c.Out + "|");
  }
}

// An empty format: no character, one flush of the terminating zero alone.
TEST_F(HostFmtTest, EmptyFormatFlushesTheZero) {
  std::string Out;
  EXPECT_EQ(Run("", &Out), 0);
  ASSERT_EQ(_Flushes.size(), 1u);
  EXPECT_EQ(_Flushes[0], std::string(1, '\0'));
}

// A 70-byte format whose second block cannot be read: the first block's output, then -1.
TEST_F(HostFmtTest, SecondBlockFails) {
  Image.Bytes.resize(64); // the image ends after the first block
  const std::string Format(70, 'x');
  Image.Put(FMT, Format.data(), 64);
  std::vector<char> Buf(512, 0);
  HOSTFMT_OUT Out = {Buf.data(), 512, 0, 0, &_Flush};
  EXPECT_EQ(HOSTFMT_Format(&Out, FMT, ARGS), -1);
  EXPECT_TRUE(_Flushes.empty());
  EXPECT_EQ(std::string(Buf.data(), (size_t)Out.Fill), std::string(64, 'x'));
  // A "*" argument that cannot be read ends the call too.
  Image = IMAGE();
  Image.Bytes.resize(8); // the format alone
  std::string Text;
  EXPECT_EQ(Run("ab%*d", &Text), -1);
}

// A big-endian image read through the byte-order callback.
TEST_F(HostFmtTest, BigEndianImage) {
  Image.BigEndian = true;
  HOSTFMT_Mem.Flags = HOSTFMT_BIG_ENDIAN;
  Image.PutValue(ARGS, (U32)-42, 4);
  Image.PutValue(ARGS + 4, 0xBEEF, 2);
  Image.PutValue(ARGS + 8, 0x0102030405060708ull, 8);
  Image.PutValue(ARGS + 16, STR, 4);
  Image.PutStr(STR, "be");
  double d = 2.25;
  U64 Bits;
  memcpy(&Bits, &d, 8);
  Image.PutValue(ARGS + 24, Bits, 8);
  std::string Out;
  EXPECT_EQ(Run("%d %hx %llx %s %.2f", &Out), 32);
  EXPECT_EQ(Out, "-42 beef 102030405060708 be 2.25");
}

// Widths and precisions beyond the bound are cut; the flush callback sees every character.
TEST_F(HostFmtTest, LongTextFlushedAt511) {
  Image.PutValue(ARGS, STR, 4);
  Image.PutStr(STR, std::string(1000, 'q'));
  std::string Out;
  EXPECT_EQ(Run("%s", &Out), 1000);
  ASSERT_EQ(_Flushes.size(), 2u);
  EXPECT_EQ(_Flushes[0], std::string(511, 'q'));
  EXPECT_EQ(_Flushes[1], std::string(489, 'q') + std::string(1, '\0'));
  // The maximum string length bounds the copy.
  _Flushes.clear();
  HOSTFMT_Mem.MaxStrLen = 600;
  EXPECT_EQ(Run("%s", &Out), 600);
  // Printable-only strings end at the first other character.
  HOSTFMT_Mem.Flags = HOSTFMT_PRINTABLE_ONLY;
  Image.PutStr(STR, "ok\x01more");
  EXPECT_EQ(Run("%s", &Out), 2);
}

TEST_F(HostFmtTest, SetUpErrors) {
  std::vector<char> Buf(8, 0);
  HOSTFMT_OUT Out = {Buf.data(), 1, 0, 0, nullptr};
  Image.PutStr(FMT, "x");
  EXPECT_EQ(HOSTFMT_Format(&Out, FMT, ARGS), -1);
  EXPECT_EQ(HOSTFMT_Format(nullptr, FMT, ARGS), -1);
  Out.Capacity = 8;
  HOSTFMT_Types.pfAlign = nullptr;
  EXPECT_EQ(HOSTFMT_Format(&Out, FMT, ARGS), -2);
  HOSTFMT_Types.pfAlign = &HOSTFMT_AlignArg;
  HOSTFMT_Types.SizeLongDouble = 9;
  EXPECT_EQ(HOSTFMT_Format(&Out, FMT, ARGS), -2);
  HOSTFMT_Types.SizeLongDouble = 0; // the default
  HOSTFMT_Types.SizeShort = 16;     // would overrun the value
  EXPECT_EQ(HOSTFMT_Format(&Out, FMT, ARGS), -2);
  HOSTFMT_Types.SizeShort = 2;
  HOSTFMT_Mem.pfRead = nullptr;
  EXPECT_EQ(HOSTFMT_Format(&Out, FMT, ARGS), -3);
  // Without a flush callback the characters beyond the buffer are counted, not stored.
  HOSTFMT_Mem.pfRead = &_Read;
  Image.PutStr(FMT, "0123456789");
  EXPECT_EQ(HOSTFMT_Format(&Out, FMT, ARGS), 10);
  EXPECT_EQ(std::string(Buf.data(), (size_t)Out.Fill), "0123456");
}

TEST_F(HostFmtTest, AlignAndSwap) {
  const struct {
    U64 In;
    int Type;
    U64 Out;
  } aAlign[] = {{0x2001, 1, 0x2004}, {0x2004, 3, 0x2004}, {0x2004, 5, 0x2008},
                {0x2009, 7, 0x2010}, {0x2008, 8, 0x2008}, {0x2002, 9, 0x2004}};
  for (const auto& a : aAlign) {
    U64 Addr = a.In;
    EXPECT_EQ(HOSTFMT_AlignArg(&Addr, a.Type), 0);
    EXPECT_EQ(Addr, a.Out) << a.Type;
  }
  HOSTFMT_Mem.Flags = HOSTFMT_BIG_ENDIAN;
  std::vector<char> Buf(8, 0);
  HOSTFMT_OUT Out = {Buf.data(), 8, 0, 0, nullptr};
  Image.PutStr(FMT, "");
  HOSTFMT_Format(&Out, FMT, ARGS); // takes the byte order
  U64 v = 0x11223344;
  HOSTFMT_SwapArg(&v, HOSTFMT_INT);
  EXPECT_EQ(v, 0x44332211u);
  v = 0x1122;
  HOSTFMT_SwapArg(&v, HOSTFMT_SHORT);
  EXPECT_EQ(v, 0x2211u);
  v = 0x41;
  HOSTFMT_SwapArg(&v, HOSTFMT_CHAR);
  EXPECT_EQ(v, 0x41u);
  v = 0x0102030405060708ull;
  HOSTFMT_SwapArg(&v, HOSTFMT_DOUBLE);
  EXPECT_EQ(v, 0x0807060504030201ull);
}
