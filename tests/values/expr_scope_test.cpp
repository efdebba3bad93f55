// Names by scope and the location services, on the firmware fixtures: a local shadows a global
// inside its function (on the simulated target), same-named statics of two files, macros of the
// -g3 build, and data locations of ranges, literals, variables, registers and source lines,
// against gdb-multiarch's answers on the same ELF.
#include <gtest/gtest.h>

#include "core/strconv.h"
#include "symbols/symdb.h"
#include "tests/values/expr_test_util.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"

namespace {

// Each test picks its own firmware by calling Open, so there is no SetUp. Google Test runs
// TearDown even after a fatal failure, so the target and the ELF do not stay open for the next
// test.
class ExprScope : public ::testing::Test {
protected:
  // Returns void because ASSERT_TRUE needs that. A failed assertion ends Open, not the test that
  // called it.
  void Open(const char* sElf) {
    // Set before the ELF is opened, because Gdb starts the debugger on this same path.
    Elf = ORACLE_Firmware(sElf);
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  }
  // Also runs for tests that never started the target, and after ErrorsNameWhatTheUserWroteAndWhy,
  // which has already disconnected and closed for its last row.
  void TearDown() override {
    EXPRTARGET_Disconnect();
    ELF_Close();
  }
  // gdb's number texts for the commands on the open ELF.
  QStringList Gdb(const QStringList& Commands) {
    // Numbers keep the order of the commands. Callers that can run without gdb-multiarch compare
    // the count with the number of commands and skip when it differs.
    QStringList Numbers;
    for (const QString& Answer : EXPRTEST_GdbBatch(Elf, Commands))
      Numbers.append(EXPRTEST_Number(Answer));
    return Numbers;
  }

  QString Elf;
};

// Result is filled in for a failed evaluation too: the V_SELF check reads the name out of it
// although Status is negative.
struct EVALUATED {
  I32 Status;     // of Evaluate
  CSymbol Result; // the root's symbol
};

// The symbol is held by value in EVALUATED, so it outlives the expression, which is destroyed on
// return. Status is handed on unchecked.
EVALUATED _Evaluate(const QString& Text, const QString& Scope) {
  CExpression e(Text);
  const I32 Status = e.Evaluate(CSrcLoc::FromText(Scope));
  return {Status, e.GetResult()};
}

// Base 10, to match the number texts that Gdb returns.
QString _Dec(const CSymbol& Sym) {
  return Sym.GetValueText(10, false, false, false, false);
}

// The text "level" stays the same at both stops, and only the stop and the scope change.
// ELF_IsLocalSym shows which symbol was chosen, and the values 2 and 1 confirm that its storage
// was read.
TEST_F(ExprScope, LocalShadowsGlobalInsideItsFunction) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  Open("scopes_m3_O0.elf");
  const QString InMain = EXPRTEST_MarkedLine("scopes.c", "/* the local */");
  const QString InPeek = EXPRTEST_MarkedLine("scopes.c", "/* the global */");
  // A global has a fixed address, so gdb can give it from the ELF without running anything. With
  // no answer, value(0) gives an empty text and the comparison at the end fails instead of
  // indexing out of range.
  const QString GlobalAddr = Gdb({QStringLiteral("print &level")}).value(0);
  QString Why;
  ASSERT_TRUE(EXPRTARGET_RunTo(InMain, &Why)) << Why.toStdString();
  EVALUATED Local = _Evaluate(QStringLiteral("level"), InMain);
  ASSERT_GT(Local.Status, 0);
  EXPECT_TRUE(ELF_IsLocalSym(Local.Result.hSym));
  EXPECT_EQ("2", _Dec(Local.Result).toStdString());
  ASSERT_TRUE(EXPRTARGET_RunTo(InPeek, &Why)) << Why.toStdString();
  EVALUATED Global = _Evaluate(QStringLiteral("level"), InPeek);
  ASSERT_GT(Global.Status, 0);
  EXPECT_FALSE(ELF_IsLocalSym(Global.Result.hSym));
  EXPECT_EQ("1", _Dec(Global.Result).toStdString());
  EXPECT_EQ(GlobalAddr.toStdString(), std::to_string(Global.Result.GetAddress()));
}

// A value that cannot be had says why, in the words the user wrote: a null pointer, a name that
// names nothing, a local without a location at the PC (never "unknown operand" for a name that
// exists).
TEST_F(ExprScope, ErrorsNameWhatTheUserWroteAndWhy) {
  // clang-format off
  const struct { const char* sElf; const char* sText; I32 Status; const char* sError; } aCases[] = {
    {"values_m3_O0.elf", "*v_null", EXPR_UNKNOWN_OPERAND,
     "\"*v_null\" is read through a null pointer"},
    {"values_m3_O0.elf", "*v_null+1", EXPR_EVAL_ERROR,
     "Error evaluating operator + : \"v_null[0]\" is read through a null pointer"},
    {"values_m3_O0.elf", "v_null[2]", EXPR_EVAL_ERROR,
     "Error evaluating operator [ ] : left operand \"v_null\" is a null pointer"},
    {"values_m3_O0.elf", "v_list->next->next->next->next->value", EXPR_UNKNOWN_OPERAND,
     "\"v_list->next->next->next->next->value\" is read through a null pointer"},
    {"values_m3_O0.elf", "nosuch*2", EXPR_EVAL_ERROR,
     "Error evaluating operator * : unknown operand \"nosuch\""},
    {"values_m3_O0.elf", "-v_point", EXPR_EVAL_ERROR,
     "Error evaluating operator - : operand \"v_point\" has invalid type \"struct point\""},
    {"values_m3_O2.elf", "i", EXPR_UNKNOWN_OPERAND, "\"i\" is optimized out"},
    {"values_m3_O2.elf", "i+1", EXPR_EVAL_ERROR,
     "Error evaluating operator + : \"i\" is optimized out"},
  };
  // clang-format on
  const QString Line = ORACLE_InspectLocation();
  // The rows span two builds, so each one opens its ELF, runs to the line and closes again before
  // the next Open.
  for (const auto& c : aCases) {
    Open(c.sElf);
    QString Why;
    ASSERT_TRUE(EXPRTARGET_RunTo(Line, &Why)) << Why.toStdString();
    CExpression e(QString::fromLatin1(c.sText));
    // The status tells where the failure surfaced. "i" alone gives EXPR_UNKNOWN_OPERAND, while
    // "i+1" gives EXPR_EVAL_ERROR, with the operator named ahead of the same reason.
    EXPECT_EQ(c.Status, e.Evaluate(CSrcLoc::FromText(Line))) << c.sText;
    EXPECT_EQ(c.sError, e.GetErrorText().toStdString()) << c.sText;
    EXPRTARGET_Disconnect();
    ELF_Close();
  }
}

// Nothing runs here: statics have fixed addresses, and the address alone tells the two "count"
// variables apart.
TEST_F(ExprScope, StaticsOfTwoFilesByScope) {
  Open("values_m3_O0.elf");
  const QStringList Addr = Gdb(
      {QStringLiteral("print &'values_b.c'::count"), QStringLiteral("print &'values.c'::count")});
  if (Addr.size() != 2) GTEST_SKIP() << "gdb-multiarch not installed";
  const QString InB = EXPRTEST_MarkedLine("values_b.c", "return count;");
  const QString InMain = EXPRTEST_MarkedLine("values.c", "inspect here");
  EXPECT_EQ(Addr[0].toStdString(),
            std::to_string(_Evaluate(QStringLiteral("count"), InB).Result.GetAddress()));
  EXPECT_EQ(Addr[1].toStdString(),
            std::to_string(_Evaluate(QStringLiteral("count"), InMain).Result.GetAddress()));
  // A file prefix wins over the scope: the scope is a line of values.c, yet the address is that of
  // the variable in values_b.c.
  EXPECT_EQ(
      Addr[0].toStdString(),
      std::to_string(_Evaluate(QStringLiteral("values_b.c::count"), InMain).Result.GetAddress()));
  // GetScopedName goes the other way, from a plain name and a scope to the prefixed name. v_int
  // comes back without a prefix.
  EXPECT_EQ(
      "values_b.c::count",
      CExpression::GetScopedName(QStringLiteral("count"), CSrcLoc::FromText(InB)).toStdString());
  EXPECT_EQ("v_int", CExpression::GetScopedName(QStringLiteral("v_int"), CSrcLoc()).toStdString());
}

TEST_F(ExprScope, MacrosOfTheG3Build) {
  Open("values_m3_O0_g3.elf");
  // "list main" comes first because gdb, with no program running, expands macros as of the listed
  // source position. Its answer takes index 0, so the values are at 1 and 2. The local variable
  // hides the method of the same name, hence this->.
  const QStringList Gdb = this->Gdb({QStringLiteral("list main"), QStringLiteral("print V_SUM"),
                                     QStringLiteral("print V_TWICE*V_BASE")});
  if (Gdb.size() != 3) GTEST_SKIP() << "gdb-multiarch not installed";
  EVALUATED Sum = _Evaluate(QStringLiteral("V_SUM"), QString());
  ASSERT_GT(Sum.Status, 0);
  EXPECT_EQ(Gdb[1].toStdString(), _Dec(Sum.Result).toStdString());
  EXPECT_EQ(Gdb[2].toStdString(),
            _Dec(_Evaluate(QStringLiteral("V_TWICE*V_BASE"), QString()).Result).toStdString());
  // A macro that refers to itself gives an empty symbol that carries its name.
  EVALUATED Self = _Evaluate(QStringLiteral("V_SELF"), QString());
  EXPECT_EQ(EXPR_UNKNOWN_OPERAND, Self.Status);
  EXPECT_EQ("V_SELF", Self.Result.Name.toStdString());
  EXPECT_TRUE(Self.Result.Type.Text.isEmpty());
}

TEST_F(ExprScope, DataLocationsOfTexts) {
  Open("values_m3_O0.elf");
  const QString Line = EXPRTEST_MarkedLine("values.c", "inspect here");
  const QStringList Gdb =
      this->Gdb({QStringLiteral("info line ") + Line, QStringLiteral("print &v_int"),
                 QStringLiteral("print &v_pint")});
  if (Gdb.size() != 3) GTEST_SKIP() << "gdb-multiarch not installed";
  // Cut from the raw answer: from "... starts at address 0x80001a4 <main+4> ..." the first section
  // keeps what follows the phrase, the second keeps "0x80001a4". It is parsed as hexadecimal
  // below.
  const QString LineAddr = EXPRTEST_GdbBatch(Elf, {QStringLiteral("info line ") + Line})
                               .value(0)
                               .section(QLatin1String("starts at address "), 1)
                               .section(QLatin1Char(' '), 0, 0);
  struct ROW {
    QString Text;
    U64 Addr; // memory address of the location
    U32 Size;
  };
  // The second number is a length after a comma and an exclusive end after a dash: 0x20000100 -
  // 0x20000000 = 0x100, so both rows expect the same size. A bare address has size 0.
  const ROW aRows[] = {
      {Line, LineAddr.toULongLong(nullptr, 16), 4},
      {QStringLiteral("0x20000000,0x100"), 0x20000000, 0x100},
      {QStringLiteral("0x20000000-0x20000100"), 0x20000000, 0x100},
      {QStringLiteral("0x20000000"), 0x20000000, 0},
      {QStringLiteral("v_int"), Gdb[1].toULongLong(), 4},
  };
  for (const ROW& r : aRows) {
    // Declared inside the loop so that no row can pass on the result of the one before.
    ELF_SYM_LOC Loc;
    U32 Size = 0;
    ASSERT_TRUE(CExpression::ParseDataLocation(r.Text, &Loc, &Size)) << r.Text.toStdString();
    EXPECT_EQ((U32)LOC_ADDR, Loc.aPieces[0].Kind) << r.Text.toStdString();
    EXPECT_EQ(r.Addr, Loc.aPieces[0].Addr) << r.Text.toStdString();
    EXPECT_EQ(r.Size, Size) << r.Text.toStdString();
  }
  // A register name gives a location of kind LOC_REG that carries the register number in place of
  // a memory address.
  ELF_SYM_LOC Reg;
  U32 Size = 0;
  ASSERT_TRUE(CExpression::ParseDataLocation(QStringLiteral("R3"), &Reg, &Size));
  EXPECT_EQ((U32)LOC_REG, Reg.aPieces[0].Kind);
  EXPECT_EQ(3u, Reg.aPieces[0].Reg);
  EXPECT_FALSE(CExpression::ParseDataLocation(QStringLiteral("no_such_name"), &Reg, &Size));
  // A variable gives its address, a pointer too (not its value); a literal and &x their values.
  U64 Addr = 0;
  ASSERT_TRUE(CExpression::EvaluateAddress(QStringLiteral("v_pint"), &Addr, &Size));
  EXPECT_EQ(Gdb[2].toULongLong(), Addr);
  ASSERT_TRUE(CExpression::EvaluateAddress(QStringLiteral("&v_int"), &Addr, &Size));
  EXPECT_EQ(Gdb[1].toULongLong(), Addr);
  CSymbol Sym;
  // An int is not accepted as an address, but Sym still receives the symbol that was found. The
  // pointer v_pint is accepted, and there the symbol argument is left out.
  EXPECT_FALSE(CExpression::ParseAddressLocation(QStringLiteral("v_int"), &Reg, &Size, &Sym));
  EXPECT_EQ("v_int", Sym.Name.toStdString());
  EXPECT_TRUE(CExpression::ParseAddressLocation(QStringLiteral("v_pint"), &Reg, &Size));
}

} // namespace
