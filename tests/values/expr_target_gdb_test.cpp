// Expressions evaluated on the values firmware stopped on the simulated target at the inspect
// line, against gdb-multiarch's print at the same line under QEMU: equal values, and equal
// addresses for results that live in memory (lvalues). The deliberate differences are rows too,
// each with its reason, and must still differ.
#include <gtest/gtest.h>

#include "symbols/symdb.h"
#include "tests/values/expr_test_util.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"

namespace {

struct TARGET_CASE {
  const char* sOurs;    // the text as this evaluator takes it
  const char* sGdb;     // the text as gdb takes it
  bool Lvalue;          // the result lives in memory: the addresses agree too
  const char* sDiffers; // why the values differ; null when they are equal
};

// clang-format off
const TARGET_CASE _aCases[] = {
  {"v_llong+1", "v_llong+1", false, nullptr},
  {"v_ullong^0xFF", "v_ullong^0xFF", false, nullptr},
  {"(v_llong)>>(63)", "v_llong>>63", false, nullptr},
  {"0x100000000|v_counter", "0x100000000|v_counter", false, nullptr},
  {"v_pint+1", "v_pint+1", false, nullptr},
  {"sizeof(v_shape)", "sizeof(v_shape)", false, nullptr},
  {"(char)v_int", "(char)v_int", false, nullptr},
  {"(short)v_counter", "(short)v_counter", false, nullptr},
  {"&v_int", "&v_int", false, nullptr},
  {"v_int", "v_int", true, nullptr},
  {"*v_pint", "*v_pint", true, nullptr},
  {"**v_ppint", "**v_ppint", true, nullptr},
  {"v_shape.origin.y", "v_shape.origin.y", true, nullptr},
  {"v_points[2].x", "v_points[2].x", true, nullptr},
  {"v_list->next->value", "v_list->next->value", true, nullptr},
  {"v_list->next->next->next->value", "v_list->next->next->next->value", true, nullptr},
  {"(char*)v_pint", "(char*)v_pint", false, nullptr},
  {"values_b.c::count", "'values_b.c'::count", true, nullptr},
  {"count", "count", true, nullptr},
  {"row[1]", "row[1]", true, nullptr},
  {"pt.y", "pt.y", true, nullptr},
  {"arg*2-v_nodes[2].value", "arg*2-v_nodes[2].value", false, nullptr},
  {"(arg)<(6)", "arg<6", false, nullptr},
  {"&v_points[1]", "&v_points[1]", false, nullptr},
  {"v_flags.eleven+0", "v_flags.eleven+0", false, nullptr},
  {"v_flags.thirteen==8191", "v_flags.thirteen==8191", false, nullptr},
  {"v_flags.five*2", "v_flags.five*2", false, nullptr},
  {"v_flags.three*v_flags.seven", "v_flags.three*v_flags.seven", false, nullptr},
  {"sizeof(v_small)", "sizeof(v_small)", false, nullptr},
  {"sizeof(v_wide)", "sizeof(v_wide)", false, nullptr},
  {"*(unsigned int *)0x4", "*(unsigned int *)0x4", false, nullptr},
  {"(unsigned int)v_counter", "(unsigned int)v_counter", false, nullptr},
  {"v_wide==WIDE_LOW", "v_wide==WIDE_LOW", false, nullptr},
  {"WIDE_LOW+0", "WIDE_LOW+0", false, nullptr},
  {"v_small+0", "v_small+0", false, nullptr},
  {"sizeof(v_pnames)", "sizeof(v_pnames)", false, nullptr},
  {"d+0.1", "d+0.1", false, "float literals are 4 bytes here, double in gdb"},
  {"arg<6", "arg<6", false, "a<b is one identifier here: write (a)<(b)"},
  {"arg <= 6", "arg <= 6", false, "<= cannot be written: the tokenizer stops at ="},
  {"v_int-1", "v_int-1", false, "integer literals are unsigned long long here, int in gdb"},
};
// clang-format on
const size_t NUM_CASES = sizeof(_aCases) / sizeof(_aCases[0]);

struct OURS {
  QString Value; // number text, "error" when the text does not evaluate
  U64 Addr;      // address of the result; all ones when it is not in memory
};

OURS _Evaluate(const char* sText, const CSrcLoc& Scope) {
  CExpression e(QString::fromLatin1(sText));
  if (e.Evaluate(Scope) < 0) return {QStringLiteral("error"), ~0ull};
  const CSymbol& r = e.GetResult();
  bool Ok = false;
  const U64 Bits = r.GetValueU64(&Ok, true);
  const QString Value = r.Kind == TYPE_KIND_POINTER && Ok
                            ? QString::number(Bits)
                            : r.GetValueText(10, false, false, false, false);
  return {Value, r.GetAddress()};
}

TEST(ExprTargetGdb, ValuesAndAddressesAgreeWithGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString Elf = ORACLE_Firmware("values_m3_O0.elf");
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  ASSERT_TRUE(EXPRTARGET_RunTo(ORACLE_InspectLocation(), &Why)) << Why.toStdString();
  const CSrcLoc Scope = CSrcLoc::FromText(ORACLE_InspectLocation());
  ASSERT_TRUE(Scope.IsValid());
  QList<OURS> Ours;
  QStringList Commands;
  for (const TARGET_CASE& c : _aCases) {
    Ours.append(_Evaluate(c.sOurs, Scope));
    Commands << QStringLiteral("print %1").arg(QLatin1String(c.sGdb))
             << QStringLiteral("print &(%1)").arg(QLatin1String(c.sGdb));
  }
  EXPRTARGET_Disconnect();
  ELF_Close();
  QList<ORACLE_REPLY> Replies;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, ORACLE_InspectLocation(), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ((int)NUM_CASES * 2, Replies.size());
  for (size_t i = 0; i < NUM_CASES; ++i) {
    const TARGET_CASE& c = _aCases[i];
    const ORACLE_REPLY& Print = Replies[(int)i * 2];
    const ORACLE_REPLY& Addr = Replies[(int)i * 2 + 1];
    const QString Gdb = Print.Failed ? QStringLiteral("error") : EXPRTEST_Number(Print.Output);
    if (c.sDiffers != nullptr) {
      EXPECT_NE(Gdb.toStdString(), Ours[(int)i].Value.toStdString())
          << c.sOurs << ": " << c.sDiffers;
      continue;
    }
    EXPECT_EQ(Gdb.toStdString(), Ours[(int)i].Value.toStdString()) << c.sOurs;
    if (!c.Lvalue) continue; // a cast is read from its operand's storage; gdb has no address
    const QString GdbAddr = Addr.Failed ? QString() : EXPRTEST_Number(Addr.Output);
    const QString OurAddr =
        Ours[(int)i].Addr == ~0ull ? QString() : QString::number(Ours[(int)i].Addr);
    EXPECT_EQ(GdbAddr.toStdString(), OurAddr.toStdString()) << "&(" << c.sOurs << ")";
  }
}

} // namespace
