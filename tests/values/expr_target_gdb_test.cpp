// Expressions evaluated on the values firmware stopped on the simulated target at the inspect
// line, against gdb-multiarch's print at the same line under QEMU: equal values, and equal
// addresses for results that live in memory (lvalues). The deliberate differences are rows too,
// each with its reason, and must still differ.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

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

// ---- Pointers into arrays and structures split by the compiler --------------------------------
//
// The ptrs fixture at -O0 (pointers in the stack frame, structures in memory) and -O2 (pointers
// in registers or computed, a structure and an array in pieces, some members gone), stopped at
// its two marked lines. A number row compares the value (and, for an lvalue, the address: none
// on both sides for a value in a register); a text row compares what print shows, with the
// outer brackets of an array written as gdb's braces.

enum : U8 { AT_O0 = 1, AT_O2 = 2, AT_BOTH = 3 }; // the builds a row differs at

struct PTRS_CASE {
  const char* sMarker;  // the marked line of ptrs.c the row is evaluated at
  const char* sOurs;    // the text as this evaluator takes it
  const char* sGdb;     // the text as gdb takes it
  bool Text;            // compare what print shows rather than the number
  bool Lvalue;          // compare the addresses too
  U8 DiffersAt;         // the builds where the answers differ on purpose
  const char* sDiffers; // why
};

const char* const PTRS = "pointers here";
const char* const PIECES = "pieces here";

// clang-format off
const PTRS_CASE _aPtrsCases[] = {
  {PTRS, "p[-1]", "p[-1]", false, true, 0, nullptr},
  {PTRS, "q[-2]", "q[-2]", false, true, 0, nullptr},
  {PTRS, "b[-1]", "b[-1]", false, true, 0, nullptr},
  {PTRS, "u[-4]", "u[-4]", false, true, 0, nullptr},
  {PTRS, "(p+1)[-2]", "(p+1)[-2]", false, true, 0, nullptr},
  {PTRS, "p_mid[-3]", "p_mid[-3]", false, true, 0, nullptr},
  {PTRS, "p_mid[-4]", "p_mid[-4]", false, false, 0, nullptr}, // before RAM at -O0: both refuse
  {PTRS, "p_ubyte[-4]", "p_ubyte[-4]", false, true, 0, nullptr},
  {PTRS, "*(p+1)", "*(p+1)", false, true, 0, nullptr},
  {PTRS, "*(uint16_t*)(u+3)", "*(uint16_t*)(u+3)", false, true, 0, nullptr},
  {PTRS, "*(uint16_t*)(u-3)", "*(uint16_t*)(u-3)", false, true, 0, nullptr},
  {PTRS, "*(uint16_t*)(b+1)", "*(uint16_t*)(b+1)", false, true, 0, nullptr},
  {PTRS, "*(uint32_t*)(p_ubyte-2)", "*(uint32_t*)(p_ubyte-2)", false, true, 0, nullptr},
  {PTRS, "*(uint16_t*)(p_ubyte+1)", "*(uint16_t*)(p_ubyte+1)", false, true, 0, nullptr},
  {PTRS, "*(char*)(p_ints+1)", "*(char*)(p_ints+1)", false, true, 0, nullptr},
  {PTRS, "(u+3)", "(u+3)", false, false, 0, nullptr},
  {PTRS, "(int)(u+3)", "(int)(u+3)", false, false, 0, nullptr},
  {PTRS, "(q+1)", "(q+1)", false, false, 0, nullptr},
  {PTRS, "p_ints[-1]", "p_ints[-1]", false, false, AT_O2,
   "an array keeps its bounds; gdb reads before it (at -O0 the array starts RAM: both refuse)"},
  {PTRS, "p_ints[6]", "p_ints[6]", false, false, AT_BOTH,
   "an array keeps its bounds; gdb reads past its end"},
  {PTRS, "p[-0x48000000]", "p[-0x48000000]", false, false, AT_BOTH,
   "an element address below 0 is refused; gdb wraps it to 32 bits and reads the vectors"},
  {PTRS, "*(p-1)", "*(p-1)", false, false, AT_BOTH,
   "pointer minus integer is integer arithmetic, unscaled and no pointer; gdb scales"},
  {PTRS, "p+(-1)", "p+(-1)", false, false, AT_BOTH,
   "a pointer sum takes no negative integer; gdb moves the pointer back"},
  {PIECES, "r", "r", true, false, 0, nullptr},
  {PIECES, "arr", "arr", true, false, 0, nullptr},
  {PIECES, "r.x", "r.x", false, true, 0, nullptr},
  {PIECES, "r.z", "r.z", false, true, 0, nullptr},
  {PIECES, "arr[0]", "arr[0]", false, true, 0, nullptr},
  {PIECES, "arr[2]", "arr[2]", false, true, 0, nullptr},
  {PIECES, "&r", "&r", false, false, 0, nullptr}, // in pieces at -O2: no address on both sides
  {PIECES, "sizeof(r)", "sizeof(r)", false, false, 0, nullptr},
  {PIECES, "r.y", "r.y", true, false, AT_O2,
   "a member left out is an error when asked for alone; gdb prints <optimized out>"},
  {PIECES, "r.w", "r.w", true, false, AT_O2,
   "a member left out is an error when asked for alone; gdb prints <optimized out>"},
  {PIECES, "arr[1]", "arr[1]", true, false, AT_O2,
   "an element left out is an error when asked for alone; gdb prints <optimized out>"},
};
// clang-format on

// What print shows of a result: the summary of an aggregate (arrays in gdb's braces), else the
// value text; "error" when the text does not evaluate.
QString _PrintText(const char* sText, const CSrcLoc& Scope) {
  CExpression e(QString::fromLatin1(sText));
  if (e.Evaluate(Scope) < 0) return QStringLiteral("error");
  CSymbol r = e.GetResult();
  QString Text = CSymbol::GetSummaryText(r, 0, INT_MAX);
  if (r.Kind == TYPE_KIND_ARRAY && Text.startsWith(QLatin1Char('[')) && Text.endsWith(']'))
    Text = QLatin1Char('{') + Text.mid(1, Text.size() - 2) + QLatin1Char('}');
  return Text;
}

// Evaluates the rows of one marked line on one build and asks gdb the same at the same hit.
void _CheckPtrsStop(const char* sElf, U8 Build, const char* sMarker) {
  SCOPED_TRACE(std::string(sElf) + " at " + sMarker);
  const QString Elf = ORACLE_Firmware(sElf);
  const QString At = EXPRTEST_MarkedLine("ptrs.c", sMarker);
  ASSERT_FALSE(At.isEmpty());
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  ASSERT_TRUE(EXPRTARGET_RunTo(At, &Why)) << Why.toStdString();
  const CSrcLoc Scope = CSrcLoc::FromText(At);
  QList<const PTRS_CASE*> Rows;
  QList<OURS> Ours;
  QStringList Commands;
  for (const PTRS_CASE& c : _aPtrsCases) {
    if (strcmp(c.sMarker, sMarker) != 0) continue;
    Rows.append(&c);
    Ours.append(c.Text ? OURS{_PrintText(c.sOurs, Scope), ~0ull} : _Evaluate(c.sOurs, Scope));
    Commands << QStringLiteral("print %1").arg(QLatin1String(c.sGdb))
             << QStringLiteral("print &(%1)").arg(QLatin1String(c.sGdb));
  }
  EXPRTARGET_Disconnect();
  ELF_Close();
  QList<ORACLE_REPLY> Replies;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, At, Commands, &Replies, &Why)) << Why.toStdString();
  ASSERT_EQ(Rows.size() * 2, Replies.size());
  for (int i = 0; i < Rows.size(); ++i) {
    const PTRS_CASE& c = *Rows[i];
    const ORACLE_REPLY& Print = Replies[i * 2];
    const ORACLE_REPLY& Addr = Replies[i * 2 + 1];
    const QString Gdb = Print.Failed ? QStringLiteral("error")
                        : c.Text     ? ORACLE_PrintValue(Print.Output)
                                     : EXPRTEST_Number(Print.Output);
    if ((c.DiffersAt & Build) != 0) {
      EXPECT_NE(Gdb.toStdString(), Ours[i].Value.toStdString()) << c.sOurs << ": " << c.sDiffers;
      continue;
    }
    EXPECT_EQ(Gdb.toStdString(), Ours[i].Value.toStdString()) << c.sOurs;
    if (!c.Lvalue) continue;
    const QString GdbAddr = Addr.Failed ? QString() : EXPRTEST_Number(Addr.Output);
    const QString OurAddr = Ours[i].Addr == ~0ull ? QString() : QString::number(Ours[i].Addr);
    EXPECT_EQ(GdbAddr.toStdString(), OurAddr.toStdString()) << "&(" << c.sOurs << ")";
  }
}

TEST(ExprTargetGdb, PointerIndicesSumsAndSplitStructuresAgreeWithGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  for (const char* sMarker : {PTRS, PIECES}) {
    _CheckPtrsStop("ptrs_m3_O0.elf", AT_O0, sMarker);
    _CheckPtrsStop("ptrs_m3_O2.elf", AT_O2, sMarker);
  }
}

} // namespace
