// Which expressions of the values firmware can be sampled, and the sampled ranges their
// globals give, with arm-none-eabi-nm's addresses and sizes as the oracle.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/msg.h"
#include "symbols/symdb.h"
#include "gui/framework/dsample.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"

namespace {

// A data symbol as nm -n -S lists it.
struct NM_SYM {
  U64 Addr;
  U64 Size;
  QString Name;
};

QList<NM_SYM> _NmData(const QString& Elf) {
  QProcess Nm;
  Nm.start(ARM_NM, {"-n", "-S", Elf});
  QList<NM_SYM> a;
  if (!Nm.waitForFinished(30000)) return a;
  for (const QString& Line : QString::fromUtf8(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList f = Line.split(' ', Qt::SkipEmptyParts);
    if (f.size() != 4 || !QString("dDbB").contains(f[2])) continue;
    a.append({f[0].toULongLong(nullptr, 16), f[1].toULongLong(nullptr, 16), f[3]});
  }
  return a;
}

// The source line of values.c marked "inspect here".
QString _InspectLine() {
  QFile Source(QString::fromStdString(TEST_FirmwarePath("values.c")));
  if (!Source.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  const QStringList Lines = QString::fromUtf8(Source.readAll()).split('\n');
  for (qsizetype i = 0; i < Lines.size(); i++) {
    if (Lines[i].contains(QLatin1String("inspect here"))) return QString("values.c:%1").arg(i + 1);
  }
  return QString();
}

class DataSampleCheckTest : public ::testing::TestWithParam<const char*> {
protected:
  QList<CExpression> Exprs;
  QString Elf;

  void SetUp() override {
    Elf = QString::fromStdString(TEST_FirmwarePath(GetParam()));
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
    DSAMPLE_SetExpressions(&Exprs);
    DSAMPLE_SetDataLimit(16);
    MSG_InitCatalogue();
  }
  void TearDown() override {
    DSAMPLE_SetExpressions(nullptr);
    DSAMPLE_Clear();
    DSAMPLE_ResetBuffer();
    ELF_Close();
  }
  QAddrRanges RangesOf(const QStringList& Texts) {
    Exprs.clear();
    for (const QString& s : Texts)
      Exprs.append(CExpression(s));
    DSAMPLE_RebuildRanges();
    return DSAMPLE_GetRanges();
  }
};

TEST_P(DataSampleCheckTest, RefusalsAndAcceptedKinds) {
  const QString Msg138 = "the expression does not evaluate to a base type of size <= 8 bytes";
  const QString Msg140 =
      "the expression contains at least one operand with an unknown data location";
  struct {
    const char* Text;
    const QString* pRefusal; // null: accepted
  } aCase[] = {
      {"v_point", &Msg138},  {"v_shape", &Msg138},      {"v_matrix", &Msg138},
      {"b_add", &Msg138},    {"no_such_name", &Msg140}, {"v_variant", nullptr},
      {"v_small", nullptr},  {"v_pint", nullptr},       {"v_llong", nullptr},
      {"v_ullong", nullptr}, {"v_point.y", nullptr},    {"v_double", nullptr},
  };
  for (const auto& C : aCase) {
    QString Message;
    const bool Ok = DSAMPLE_CheckExpression(C.Text, &Message);
    EXPECT_EQ(Ok, C.pRefusal == nullptr) << C.Text << ": " << Message.toStdString();
    if (C.pRefusal) {
      const QString Want =
          QString("Expression \"%1\" cannot be graphed: %2").arg(C.Text, *C.pRefusal);
      EXPECT_TRUE(Message.contains(Want)) << C.Text << ": " << Message.toStdString();
    }
  }
  QString Message;
  EXPECT_FALSE(DSAMPLE_CheckExpression("", &Message));
  EXPECT_TRUE(Message.contains("Invalid parameter")) << Message.toStdString();
}

// With the target halted in inspect, its locals resolve in the empty scope: one held in a
// register is refused as a register variable, also inside a larger expression, while a global
// beside it is still accepted.
TEST_P(DataSampleCheckTest, RegisterLocalsAreRefused) {
  QString Why;
  ASSERT_TRUE(EXPRTARGET_RunTo(_InspectLine(), &Why)) << Why.toStdString();
  const QString Msg139 = "the expression contains register variables";
  struct {
    const char* Text;
    bool Refused;
  } aCase[] = {{"mix", true}, {"mix + 1", true}, {"v_int + mix", true}, {"v_int", false}};
  for (const auto& C : aCase) {
    QString Message;
    EXPECT_EQ(DSAMPLE_CheckExpression(C.Text, &Message), !C.Refused)
        << C.Text << ": " << Message.toStdString();
    if (C.Refused) {
      const QString Want = QString("Expression \"%1\" cannot be graphed: %2").arg(C.Text, Msg139);
      EXPECT_TRUE(Message.contains(Want)) << C.Text << ": " << Message.toStdString();
    }
  }
  EXPRTARGET_Disconnect();
}

TEST_P(DataSampleCheckTest, AdjacentGlobalsGiveOneRange) {
  const QList<NM_SYM> Syms = _NmData(Elf);
  ASSERT_FALSE(Syms.isEmpty());
  const NM_SYM* pPair = nullptr;
  const NM_SYM* pGap = nullptr;
  for (qsizetype i = 0; i + 1 < Syms.size(); i++) {
    const NM_SYM& a = Syms[i];
    const NM_SYM& b = Syms[i + 1];
    if (a.Size == 0 || b.Size == 0 || a.Size > 8 || b.Size > 8) continue;
    if (!DSAMPLE_CheckExpression(a.Name, nullptr) || !DSAMPLE_CheckExpression(b.Name, nullptr))
      continue;
    if (a.Addr + a.Size == b.Addr && (!pPair || (a.Size == 4 && b.Size == 2))) pPair = &a;
    if (a.Addr + a.Size < b.Addr && !pGap) pGap = &a;
  }
  ASSERT_TRUE(pPair && pGap);
  const NM_SYM& a = pPair[0];
  const NM_SYM& b = pPair[1];
  QAddrRanges R = RangesOf({b.Name, a.Name});
  ASSERT_EQ(R.size(), 1) << a.Name.toStdString() << " " << b.Name.toStdString();
  EXPECT_EQ(R[0].Start, a.Addr);
  EXPECT_EQ(R[0].Size, a.Size + b.Size);
  EXPECT_EQ(DSAMPLE_GetRangeBytes(), a.Size + b.Size);
  R = RangesOf({pGap[0].Name, pGap[1].Name});
  ASSERT_EQ(R.size(), 2);
  EXPECT_EQ(R[0].Start, pGap[0].Addr);
  EXPECT_EQ(R[0].Size, pGap[0].Size);
  EXPECT_EQ(R[1].Start, pGap[1].Addr);
  EXPECT_EQ(R[1].Size, pGap[1].Size);
  EXPECT_EQ(DSAMPLE_GetRing()->ItemSize, 24u);
}

// The value of each expression over a record of the sampled bytes, as the probe delivers them.
// The value of each expression over the records of one read, as the probe delivers them:
// plain operands and expressions with operators alike, record by record, the same as a full
// evaluation over that record's bytes.
TEST_P(DataSampleCheckTest, RecordValuesFromTheRangeBytes) {
  const QList<NM_SYM> Syms = _NmData(Elf);
  U64 Int = 0, Uchar = 0, Float = 0;
  for (const NM_SYM& s : Syms) {
    if (s.Name == "v_int") Int = s.Addr;
    if (s.Name == "v_uchar") Uchar = s.Addr;
    if (s.Name == "v_float") Float = s.Addr;
  }
  ASSERT_TRUE(Int && Uchar && Float);
  RangesOf({"v_int", "v_uchar", "v_float", "v_int + v_uchar", "-v_float"});
  const QAddrRanges R = DSAMPLE_GetRanges();
  const U32 RawSize = 4 + DSAMPLE_GetRangeBytes();
  const struct {
    I32 Int;
    U8 Uchar;
    float Float;
  } aRec[] = {{-123456, 200, -2.5f}, {7, 0, 1e30f}, {0x7FFFFFFF, 255, 0.0f}, {-1, 1, -0.125f}};
  const U32 k = sizeof(aRec) / sizeof(aRec[0]);
  std::vector<U8> Raw(RawSize * k, 0);
  // Places a value at its address within the concatenated ranges of record j.
  auto Put = [&](U32 j, U64 Addr, const void* p, U32 n) {
    U64 Off = 0;
    for (const CAddrRange& r : R) {
      if (Addr >= r.Start && Addr + n <= r.Start + r.Size) {
        memcpy(&Raw[j * RawSize + 4 + Off + (Addr - r.Start)], p, n);
        return;
      }
      Off += r.Size;
    }
    FAIL() << "address outside the ranges";
  };
  for (U32 j = 0; j < k; j++) {
    const U32 Stamp = 77 + j;
    memcpy(&Raw[j * RawSize], &Stamp, 4);
    Put(j, Int, &aRec[j].Int, 4);
    Put(j, Uchar, &aRec[j].Uchar, 1);
    Put(j, Float, &aRec[j].Float, 4);
  }
  DSAMPLE_ResetSamples();
  ASSERT_EQ(DSAMPLE_ConvertHSSData(Raw.data(), (U32)Raw.size()), k * 48u);
  for (U32 j = 0; j < k; j++) {
    const double aWant[] = {(double)aRec[j].Int, (double)aRec[j].Uchar, (double)aRec[j].Float,
                            (double)aRec[j].Int + aRec[j].Uchar, -(double)aRec[j].Float};
    for (int e = 0; e < 5; e++) {
      EXPECT_EQ(DSAMPLE_GetValue(e, j), aWant[e]) << "record " << j << ", expression " << e;
      EXPECT_EQ(DSAMPLE_GetValue(e, j), DSAMPLE_EvaluateRecord(Exprs[e], &Raw[j * RawSize + 4]))
          << "record " << j << ", expression " << e;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ValuesFirmware, DataSampleCheckTest,
                         ::testing::Values("values_m3_O0.elf", "values_m3_O2.elf"));

} // namespace

namespace {

// An operand whose location is a location list makes the expression PC-dependent, one with
// a plain location does not; the parameters of inspect at -O2 have lists.
TEST(DataSamplePcFlagTest, LocationListOperandMarksTheExpression) {
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH),
                              QString::fromStdString(TEST_FirmwarePath("values_m3_O2.elf")), &Why))
      << Why.toStdString();
  // Locals resolve in the frame of the halted target.
  ASSERT_TRUE(EXPRTARGET_RunTo(QStringLiteral("values.c:111"), &Why)) << Why.toStdString();
  struct {
    const char* Text;
    const char* Scope;
    bool PcDependent;
  } aCase[] = {
      {"arg", "values.c:111", true},
      {"name[0] + 1", "values.c:111", true},
      {"v_int", "values.c:111", false},
      {"v_int", "", false},
  };
  for (const auto& C : aCase) {
    CExpression e(QString::fromLatin1(C.Text));
    e.Evaluate(CSrcLoc::FromText(QString::fromLatin1(C.Scope)));
    EXPECT_EQ(e.UsesPcDependentLocation(), C.PcDependent) << C.Text << " at " << C.Scope;
  }
  EXPRTARGET_Disconnect();
  ELF_Close();
}

} // namespace
