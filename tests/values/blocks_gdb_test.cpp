// The blocks firmware stopped on the simulated target against gdb-multiarch stopped at the same
// hit of the same line under QEMU: locals of lexical blocks by name, in expressions and in the
// locals list (-O0 stack slots, -O2 location lists); sizeof of arrays of aggregates; what a
// pointer into an array points at; character texts; and exprctl from the command line. The
// firmware's debug information names its sources by absolute paths, so every stop is written
// as a user writes it ("blocks.c:52").
#include <gtest/gtest.h>

#include <algorithm>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "core/strconv.h"
#include "device/CDevice.h"
#include "elf/dwarf/dwarf_codes.h"
#include "symbols/symdb.h"
#include "tests/values/expr_test_util.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"

namespace {

const char* const OPTIMIZED_OUT = "optimized out"; // a value without a location at the PC
const char* const NO_SYMBOL = "no symbol";         // no variable of that name in scope

// A stop: the line of blocks.c that holds the marker comment, at its hit Ignore + 1.
struct STOP {
  const char* sMarker; // comment on the line
  U32 Ignore;          // hits passed before the stop
};

// clang-format off
const STOP _aStops[] = {
  {"/* first loop */", 0},  {"/* first loop */", 2},
  {"/* second loop head */", 0}, {"/* second loop */", 0}, {"/* second loop */", 3},
  {"/* innermost x */", 0}, {"/* middle x */", 0}, {"/* outer x */", 0},
  {"/* block locals */", 0}, {"/* block locals */", 4},
};
// Every name of twice and scan, alone and in expressions; gdb takes the same texts.
const char* const _asLocalExprs[] = {
  "i", "&i", "a[i]", "x", "&x", "total", "n", "k", "v", "sq", "acc", "p[k]",
};
// clang-format on

const char* const _asBuilds[] = {"blocks_m3_O0.elf", "blocks_m3_O2.elf"};

QString _Location(const STOP& s) {
  return EXPRTEST_MarkedLine("blocks.c", s.sMarker);
}

// gdb's commands that move from the first hit of the location to hit Ignore + 1.
QStringList _GdbSkipHits(const QString& Location, U32 Ignore) {
  if (Ignore == 0) return {};
  QStringList Commands = {QStringLiteral("break ") + Location};
  for (U32 i = 0; i < Ignore; ++i)
    Commands << QStringLiteral("continue");
  return Commands;
}

// gdb's answer as a number text, OPTIMIZED_OUT, NO_SYMBOL or "error".
QString _GdbValue(const ORACLE_REPLY& r) {
  if (r.Output.contains(QLatin1String("optimized out"))) return QLatin1String(OPTIMIZED_OUT);
  if (r.Failed && r.Output.startsWith(QLatin1String("No symbol"))) return QLatin1String(NO_SYMBOL);
  return r.Failed ? QStringLiteral("error") : EXPRTEST_Number(r.Output);
}

// A symbol's value in the same terms: pointers and enumerations as numbers, others as decimal
// texts.
QString _OurValue(const CSymbol& r) {
  if (!r.HasDataLocation() && !r.IsConstant()) return QLatin1String(OPTIMIZED_OUT);
  bool Ok = false;
  const U64 Bits = r.GetValueU64(&Ok, true);
  if (r.Kind == TYPE_KIND_POINTER || r.Type.IsEnum())
    return Ok ? QString::number(Bits) : QStringLiteral("error");
  const QString Text = r.GetValueText(10, false, false, false, false);
  return Text.isEmpty() ? QStringLiteral("error") : Text;
}

// An expression's value in the same terms: an error that says the value is optimised out, an
// unknown name, or another error.
QString _OurExprValue(const QString& Text) {
  CExpression e(Text);
  if (e.Evaluate(CSrcLoc()) >= 0) return _OurValue(e.GetResult());
  if (e.GetErrorText().contains(QLatin1String(OPTIMIZED_OUT))) return QLatin1String(OPTIMIZED_OUT);
  if (e.GetStatus() == EXPR_UNKNOWN_OPERAND && e.GetResult().hSym == 0)
    return QLatin1String(NO_SYMBOL);
  return QStringLiteral("error");
}

// The locals list at the stop as "name = value" lines, sorted: variables only, as gdb's "info
// locals" lists them (shadowed ones too).
QStringList _OurLocals(U64 Pc) {
  QStringList Lines;
  for (ELF_SYM_HANDLE h : CExpression::GetLocalsInScope(Pc)) {
    if (ELF_GetSymKind(h) != DW_TAG_variable) continue;
    CSymbol Sym(h, Pc, 0, nullptr);
    Sym.SetData(Sym.ReadData());
    Lines << Sym.GetName() + QStringLiteral(" = ") + _OurValue(Sym);
  }
  Lines.sort();
  return Lines;
}

QStringList _GdbLocals(const ORACLE_REPLY& r) {
  static const QRegularExpression Line(QStringLiteral("^(\\w+) = (.*)$"),
                                       QRegularExpression::MultilineOption);
  QStringList Lines;
  for (auto It = Line.globalMatch(r.Output); It.hasNext();) {
    const QRegularExpressionMatch m = It.next();
    const QString Value = m.captured(2) == QLatin1String("<optimized out>")
                              ? QLatin1String(OPTIMIZED_OUT)
                              : EXPRTEST_Number(QStringLiteral("$1 = ") + m.captured(2));
    Lines << m.captured(1) + QStringLiteral(" = ") + Value;
  }
  Lines.sort();
  return Lines;
}

class BlocksGdb : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    Elf = ORACLE_Firmware(GetParam());
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  }
  void TearDown() override {
    EXPRTARGET_Disconnect();
    ELF_Close();
  }
  // Stops at the hit, on the simulated target and under gdb; gdb's replies to the commands.
  void Stop(const QString& Location, U32 Ignore, const QStringList& Commands,
            QList<ORACLE_REPLY>* pReplies) {
    QString Why;
    ASSERT_TRUE(EXPRTARGET_RunTo(Location, &Why, Ignore)) << Why.toStdString();
    const QStringList Skip = _GdbSkipHits(Location, Ignore);
    ASSERT_TRUE(ORACLE_RunGdb(Elf, Location, Skip + Commands, pReplies, &Why)) << Why.toStdString();
    pReplies->erase(pReplies->begin(), pReplies->begin() + Skip.size());
  }

  QString Elf;
};

// Same-named locals of several blocks: out of scope where their block does not hold the PC, the
// innermost one where several do; an empty location-list entry holds no PC (optimised out).
TEST_P(BlocksGdb, BlockLocalsAgreeWithGdbAtEveryStop) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  for (const STOP& s : _aStops) {
    const QString Location = _Location(s);
    SCOPED_TRACE(Location.toStdString() + " hit " + std::to_string(s.Ignore + 1));
    QStringList Commands;
    for (const char* sExpr : _asLocalExprs)
      Commands << QStringLiteral("print %1").arg(QLatin1String(sExpr));
    Commands << QStringLiteral("info locals") << QStringLiteral("print/x $pc");
    QList<ORACLE_REPLY> Replies;
    ASSERT_NO_FATAL_FAILURE(Stop(Location, s.Ignore, Commands, &Replies));
    ASSERT_EQ(Commands.size(), Replies.size());
    const U64 Pc = CDevice::GetInstance()->GetCurrentPC();
    ASSERT_EQ(EXPRTEST_Number(Replies.last().Output).toStdString(), std::to_string(Pc));
    static const QRegularExpression NoSymbol(QStringLiteral("^No symbol \"(\\w+)\""));
    for (int i = 0; i < (int)(sizeof(_asLocalExprs) / sizeof(_asLocalExprs[0])); ++i) {
      QString Text = QLatin1String(_asLocalExprs[i]);
      const QRegularExpressionMatch Unknown = NoSymbol.match(Replies[i].Output);
      if (Unknown.hasMatch() && Text != Unknown.captured(1)) {
        // gdb names the unknown operand: the whole fails here, and that name is unknown.
        EXPECT_EQ("error", _OurExprValue(Text).toStdString()) << Text.toStdString();
        Text = Unknown.captured(1);
      }
      EXPECT_EQ(_GdbValue(Replies[i]).toStdString(), _OurExprValue(Text).toStdString())
          << Text.toStdString() << " (gdb: " << Replies[i].Output.toStdString() << ")";
    }
    EXPECT_EQ(_GdbLocals(Replies[Replies.size() - 2]).join('\n').toStdString(),
              _OurLocals(Pc).join('\n').toStdString());
  }
}

struct GLOBAL_CASE {
  const char* sText;    // the expression, as both take it
  const char* sDiffers; // why the character texts differ; null when they are equal
};

// clang-format off
const GLOBAL_CASE _aSizes[] = {
  {"sizeof(recs)", nullptr}, {"sizeof(recs)/sizeof(recs[0])", nullptr},
  {"sizeof(cells)", nullptr}, {"sizeof(cells)/sizeof(cells[0])", nullptr},
  {"sizeof(colours)", nullptr}, {"sizeof(colours)/sizeof(colours[0])", nullptr},
  {"sizeof(buf)", nullptr}, {"sizeof(recs[1])", nullptr}, {"sizeof(recs[1].data)", nullptr},
};
const GLOBAL_CASE _aChars[] = {
  {"ch_ctl", nullptr}, {"ch_high", nullptr}, {"ch_neg", nullptr}, {"ch_del", nullptr},
  {"ch_max", nullptr}, {"ch_plain", nullptr}, {"recs[1].code", nullptr}, {"recs[2].tag", nullptr},
  {"buf[9]", nullptr}, {"buf[1]", nullptr},
  {"ch_bell", "gdb names the escapes of C (\\a); the value texts write three octal digits"},
};
// Pointers into arrays of structures, unions, enumerations and bytes.
const char* const _asPointers[] = {
  "&recs[1]", "&recs[5]", "&cells[3]", "&colours[4]", "&buf[8]", "&buf[0]",
};
// clang-format on

// sizeof of arrays of aggregates, and the texts of characters that need escapes.
TEST_P(BlocksGdb, SizesAndCharactersAgreeWithGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  QStringList Commands;
  for (const GLOBAL_CASE& c : _aSizes)
    Commands << QStringLiteral("print %1").arg(QLatin1String(c.sText));
  for (const GLOBAL_CASE& c : _aChars)
    Commands << QStringLiteral("print %1").arg(QLatin1String(c.sText));
  QList<ORACLE_REPLY> Replies;
  ASSERT_NO_FATAL_FAILURE(Stop(_Location({"/* outer x */", 0}), 0, Commands, &Replies));
  int r = 0;
  for (const GLOBAL_CASE& c : _aSizes) {
    EXPECT_EQ(EXPRTEST_Number(Replies[r++].Output).toStdString(),
              _OurExprValue(QLatin1String(c.sText)).toStdString())
        << c.sText;
  }
  // "18 '\022'" from gdb, "18 ('\022')" here.
  static const QRegularExpression GdbChar(QStringLiteral("^(-?\\d+) ('.*')$"));
  for (const GLOBAL_CASE& c : _aChars) {
    const QRegularExpressionMatch m = GdbChar.match(ORACLE_PrintValue(Replies[r++].Output));
    ASSERT_TRUE(m.hasMatch()) << c.sText;
    CExpression e{QString::fromLatin1(c.sText)};
    ASSERT_GE(e.Evaluate(CSrcLoc()), 0) << c.sText;
    const CSymbol& Sym = e.GetResult();
    EXPECT_EQ(m.captured(1).toStdString(), _OurValue(Sym).toStdString()) << c.sText;
    const QString Ours = Sym.GetValueText(StrConv::NUM_FORMAT_CHAR, false, false, false, false);
    if (c.sDiffers != nullptr) {
      EXPECT_NE(m.captured(2).toStdString(), Ours.toStdString()) << c.sText << ": " << c.sDiffers;
      continue;
    }
    EXPECT_EQ(m.captured(2).toStdString(), Ours.toStdString()) << c.sText;
    EXPECT_EQ((m.captured(1) + " (" + m.captured(2) + ")").toStdString(),
              Sym.GetValueText(0, false, true, false, false).toStdString())
        << c.sText;
  }
}

// The child of a pointer into an array is the element it points at, with every member's value.
TEST_P(BlocksGdb, PointerChildrenAreTheElementsPointedAt) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  QString Why;
  ASSERT_TRUE(EXPRTARGET_RunTo(_Location({"/* outer x */", 0}), &Why)) << Why.toStdString();
  QStringList Commands;
  QStringList Ours;
  for (const char* sPointer : _asPointers) {
    CExpression e{QString::fromLatin1(sPointer)};
    ASSERT_GE(e.Evaluate(CSrcLoc()), 0) << sPointer;
    CSymbol Result = e.GetResult();
    CSymbol& Child = Result.GetChild(0, false);
    ASSERT_TRUE(Child.IsValid()) << sPointer;
    Child.SetData(Child.ReadData());
    const QString P = StrConv::AddParens(QLatin1String(sPointer));
    Commands << QStringLiteral("print/x &*") + P;
    Ours << QString::number(Child.GetAddress());
    if (Child.Kind != TYPE_KIND_STRUCT && Child.Kind != TYPE_KIND_UNION) {
      Commands << QStringLiteral("print (long long)*") + P;
      Ours << _OurValue(Child);
      continue;
    }
    for (U32 m = 0; m < Child.NumMembers; ++m) {
      CSymbol& Member = Child.GetChild((int)m, false);
      Member.SetData(Member.ReadData());
      const QString Access = P + QStringLiteral("->") + Member.GetName();
      const bool Array = Member.Kind == TYPE_KIND_ARRAY;
      Commands << (Array ? QStringLiteral("print/x &") : QStringLiteral("print (long long)")) +
                      Access;
      Ours << (Array ? QString::number(Member.GetAddress()) : _OurValue(Member));
    }
  }
  EXPRTARGET_Disconnect();
  QList<ORACLE_REPLY> Replies;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, _Location({"/* outer x */", 0}), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  for (int i = 0; i < Commands.size(); ++i)
    EXPECT_EQ(_GdbValue(Replies[i]).toStdString(), Ours[i].toStdString())
        << Commands[i].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Builds, BlocksGdb, ::testing::ValuesIn(_asBuilds));

// exprctl from the command line: a stop named by the file name a user writes, at a later hit of
// the line, gives what gdb gives at that hit.
TEST(ExprctlCommandLine, StopsAtTheHitOfTheLineAUserNames) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString Elf = ORACLE_Firmware("blocks_m3_O0.elf");
  const QString Location = _Location({"/* second loop */", 0});
  ASSERT_TRUE(Location.startsWith(QLatin1String("blocks.c:")));
  const QStringList Exprs = {"i", "&i", "a[i]", "sizeof(recs)/sizeof(recs[0])", "ch_high"};
  for (U32 Ignore : {0u, 2u}) {
    SCOPED_TRACE("ignore " + std::to_string(Ignore));
    QProcess Ctl;
    Ctl.start(QStringLiteral(EXPRCTL_PATH),
              QStringList{Elf, "--run-to", Location, "--ignore", QString::number(Ignore)} + Exprs);
    ASSERT_TRUE(Ctl.waitForFinished(120 * 1000));
    ASSERT_EQ(0, Ctl.exitCode()) << Ctl.readAllStandardError().toStdString();
    const QList<QByteArray> Lines = Ctl.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(Exprs.size(), Lines.size());
    QStringList Commands = _GdbSkipHits(Location, Ignore);
    const int Skip = Commands.size();
    for (const QString& e : Exprs)
      Commands << QStringLiteral("print ") + e;
    QList<ORACLE_REPLY> Replies;
    QString Why;
    ASSERT_TRUE(ORACLE_RunGdb(Elf, Location, Commands, &Replies, &Why)) << Why.toStdString();
    for (int i = 0; i < Exprs.size(); ++i) {
      const QJsonObject o = QJsonDocument::fromJson(Lines[i]).object();
      const QString Gdb = ORACLE_PrintValue(Replies[Skip + i].Output);
      ASSERT_GT(o.value("status").toInt(), 0) << Lines[i].toStdString();
      // "(int *) 0x2000ff9c" and "150 '\226'" from gdb; the same numbers and character here.
      const QString Value = o.value("value").toString();
      EXPECT_EQ(EXPRTEST_Number(Replies[Skip + i].Output).toStdString(),
                EXPRTEST_Number(QStringLiteral("$1 = ") + o.value("dec").toString()).toStdString())
          << Exprs[i].toStdString() << ": " << Lines[i].toStdString();
      if (Gdb.contains(QLatin1Char('\''))) {
        EXPECT_TRUE(Value.contains(Gdb.section(QLatin1Char(' '), 1)))
            << Value.toStdString() << " / " << Gdb.toStdString();
      }
    }
  }
}

} // namespace
