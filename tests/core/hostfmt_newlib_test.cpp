// SYS_WRITEF's formatter against newlib: newlib/writef_m3_O0.elf keeps, for a table of calls, each
// call's format address and argument block and newlib-nano's vsnprintf text of the same call.
// It runs on the simulated board to its end; each row is formatted from target memory and
// compared with newlib's text. The deliberate differences are rows of
// tests/fixtures/firmware/sim/newlib/writef_differences.txt, so a new difference shows.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "core/hostfmt.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

enum : U32 {
  ROW_SIZE = 4 + 4 + 128, // struct writef_row: fmt, args, out[128]
};

I32 _ReadTarget(U64 Addr, U8* pBuf, U32 Count) {
  std::vector<U8> Status(Count, 0);
  if (YELKINARM_ReadMemU8((U32)Addr, Count, pBuf, Status.data()) < 0) return -1;
  U32 Good = 0;
  while (Good < Count && Status[Good] == 0)
    Good++;
  return Good > 0 ? (I32)Good : -1;
}

std::string _ReadString(U32 Addr, U32 Max) {
  std::vector<U8> Buf(Max, 0);
  std::vector<U8> Status(Max, 0);
  YELKINARM_ReadMemU8(Addr, Max, Buf.data(), Status.data());
  std::string s;
  for (U32 i = 0; i < Max && Buf[i] != 0; i++)
    s += (char)Buf[i];
  return s;
}

std::string _Out;
I32 _Collect(HOSTFMT_OUT* p) {
  _Out.append(p->pBuf, strnlen(p->pBuf, (size_t)p->Fill));
  return 0;
}

// Non-printable characters as \xNN, tabs as \t, so that a row stays on one line.
std::string _Escape(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c == '\t') {
      r += "\\t";
    } else if (c < 0x20 || c > 0x7E || c == '\\') {
      char ac[8];
      snprintf(ac, sizeof(ac), "\\x%02X", c);
      r += ac;
    } else {
      r += (char)c;
    }
  }
  return r;
}

} // namespace

TEST(HostFmtNewlib, RowsEqualNewlibButForTheListedDifferences) {
  const TEST_ELF Elf = TEST_Start("SIM-M3-256K", "newlib/writef_m3_O0.elf");
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(TEST_Reg(15), TEST_Sym(Elf, "test_done"));
  const U32 Rows = TEST_Read32(TEST_Sym(Elf, "g_num_rows"));
  ASSERT_GE(Rows, 16u);
  HOSTFMT_Types = {&HOSTFMT_AlignArg, &HOSTFMT_SwapArg, 2, 4, 4, 8, 4, 8, 8};
  HOSTFMT_Mem = {&_ReadTarget, 100000, 0};
  QStringList Differences;
  for (U32 i = 0; i < Rows; i++) {
    const U32 Row = TEST_Sym(Elf, "g_rows") + i * ROW_SIZE;
    const U32 Fmt = TEST_Read32(Row);
    const U32 Args = TEST_Read32(Row + 4);
    const std::string Newlib = _ReadString(Row + 8, 128);
    char acBuf[512] = {};
    HOSTFMT_OUT Out = {acBuf, 512, 0, 0, &_Collect};
    _Out.clear();
    const I32 r = HOSTFMT_Format(&Out, Fmt, Args);
    EXPECT_EQ(r, (I32)_Out.size()) << i;
    if (_Out != Newlib) {
      Differences << QString::fromStdString(_Escape(_ReadString(Fmt, 128)) + "\t" + _Escape(_Out) +
                                            "\t" + _Escape(Newlib));
    }
  }
  QFile File(QString::fromStdString(TEST_FirmwarePath("newlib/writef_differences.txt")));
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  QStringList Expected;
  for (const QString& Line : QString::fromUtf8(File.readAll()).split('\n')) {
    if (!Line.isEmpty() && !Line.startsWith('#')) Expected << Line;
  }
  EXPECT_EQ(Differences, Expected) << Differences.join("\n").toStdString();
  HOSTFMT_Types = {};
  HOSTFMT_Mem = {};
  YELKINARM_Close();
}
