// Symbol locations, value bytes, children and value texts on the values firmware stopped on the
// simulated target at the inspect line, against gdb-multiarch stopped at the same line under
// QEMU: addresses and register names, decimal and hexadecimal values, enumerator and function
// names, string previews, children's expression texts, out-of-scope locals, and writes.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "core/coreplugin.h"
#include "core/memcache.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "symbols/symdb.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExprPart.h"
#include "values/CSymbol.h"

namespace {

// Globals and locals of every kind that the inspect line sees.
const char* const aName[] = {
    "v_char",  "v_schar", "v_uchar",    "v_short",  "v_ushort", "v_int",     "v_uint",
    "v_long",  "v_ulong", "v_llong",    "v_ullong", "v_float",  "v_double",  "v_bool",
    "v_false", "v_const", "v_volatile", "v_small",  "v_wide",   "v_counter", "v_str",
    "v_func",  "v_op",    "v_pint",     "v_list",   "v_null",   "b_scale",   "wide",
    "arg",     "name",    "d",          "c",        "s",        "s_visits",  "mix"};
// Aggregates whose children's addresses and expression texts are checked.
const char* const aParent[] = {"v_point", "v_shape", "v_matrix", "v_flags", "v_points",
                               "pt",      "row",     "v_list",   "v_pint"};

std::string _S(const QString& Text) {
  return Text.toStdString();
}

// A summary without its outer brackets: gdb's "{1, 2}" and ours "[1, 2]" both give "1, 2". A
// text too short to have them stays as it is (an empty summary fails the comparison).
QString _Inner(const QString& Summary) {
  return Summary.size() < 2 ? Summary : Summary.mid(1, Summary.size() - 2);
}

QString _Hex(U64 v) {
  return QStringLiteral("0x") + QString::number(v, 16);
}

// The address in gdb's "print &x" output: "(int *) 0x2000000c <v_int>"; empty when none.
QString _GdbAddr(const ORACLE_REPLY& r) {
  static const QRegularExpression Re(QStringLiteral("(?:\\) |^\\$\\d+ = )(0x[0-9a-f]+)"));
  const QRegularExpressionMatch m = Re.match(r.Output);
  return r.Failed || !m.hasMatch() ? QString() : m.captured(1);
}

// The register of gdb's "info address x" at the PC: "... is a variable in $r3." or, for a
// location list, the range that holds the PC, "Range 0x1d4-0x200: a variable in $r0"; empty
// when none (memory, a computed value, register pieces).
QString _GdbReg(const ORACLE_REPLY& r, U64 Pc) {
  static const QRegularExpression Whole(QStringLiteral("is a variable in \\$(\\w+)"));
  static const QRegularExpression Range(
      QStringLiteral("Range (0x[0-9a-f]+)-(0x[0-9a-f]+): a variable in \\$(\\w+)$"),
      QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = Whole.match(r.Output);
  if (m.hasMatch()) return m.captured(1);
  for (auto It = Range.globalMatch(r.Output); It.hasNext();) {
    const QRegularExpressionMatch e = It.next();
    if (e.captured(1).toULongLong(nullptr, 16) <= Pc && Pc < e.captured(2).toULongLong(nullptr, 16))
      return e.captured(3);
  }
  return QString();
}

// Whether the difference of a symbol in a build is listed as accepted.
bool _Accepted(const char* sElf, const QString& Name) {
  QFile File(QStringLiteral(ACCEPTED_FILE));
  if (!File.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  const QString Key = QLatin1String(sElf) + QLatin1Char(' ') + Name + QLatin1Char(' ');
  for (const QByteArray& Line : File.readAll().split('\n')) {
    if (QString::fromUtf8(Line).startsWith(Key)) return true;
  }
  return false;
}

class SymbolGdb : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    ORACLE_SKIP_WITHOUT_TOOLS();
    QString Why;
    ASSERT_TRUE(
        EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), ORACLE_Firmware(GetParam()), &Why))
        << Why.toStdString();
    ASSERT_TRUE(EXPRTARGET_RunTo(ORACLE_InspectLocation(), &Why)) << Why.toStdString();
  }
  void TearDown() override {
    EXPRTARGET_Disconnect();
    ELF_Close();
  }

  // The symbol of a name, its value read.
  static CSymbol Sym(const QString& Name) {
    const QSymList Found = ELF_FindSymsByName(Name, true, true, false, false, true);
    CSymbol s(Found.isEmpty() ? 0 : Found.first(), ~0ull, 0, nullptr);
    s.SetData(s.ReadData());
    if (s.Kind == TYPE_KIND_POINTER && s.ShowAsText()) s.SetTextData(s.ReadTextData());
    return s;
  }

  // gdb's replies to the commands at the inspect line.
  QList<ORACLE_REPLY> Gdb(const QStringList& Commands) {
    QList<ORACLE_REPLY> Replies;
    QString Why;
    EXPECT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(GetParam()), ORACLE_InspectLocation(), Commands,
                              &Replies, &Why))
        << Why.toStdString();
    return Replies.size() == Commands.size() ? Replies : QList<ORACLE_REPLY>();
  }
};

TEST_P(SymbolGdb, AddressesAndValuesMatch) {
  QStringList Cmd{QStringLiteral("print $pc")};
  for (const char* s : aName) {
    Cmd << QStringLiteral("print &%1").arg(s) << QStringLiteral("info address %1").arg(s)
        << QStringLiteral("print %1").arg(s) << QStringLiteral("print/d %1").arg(s)
        << QStringLiteral("print/u %1").arg(s) << QStringLiteral("print/x %1").arg(s);
  }
  const QList<ORACLE_REPLY> r = Gdb(Cmd);
  ASSERT_FALSE(r.isEmpty());
  const U64 Pc = _GdbAddr(r[0]).toULongLong(nullptr, 16);
  ASSERT_NE(0u, Pc) << _S(r[0].Output);
  bool RegCompared = false; // the fixture keeps a local in one register at the line
  int k = 1;
  for (const char* s : aName) {
    SCOPED_TRACE(s);
    const CSymbol Sym = SymbolGdb::Sym(QLatin1String(s));
    const ORACLE_REPLY &Addr = r[k], &Info = r[k + 1], &Print = r[k + 2];
    // gdb's /d is signed decimal: unsigned types compare with /u.
    const bool Signed = Sym.Type.IsSigned || Sym.GetValueText(10, 0, 0, 0, 0).contains("(-");
    const ORACLE_REPLY& Dec = Signed ? r[k + 3] : r[k + 4];
    const ORACLE_REPLY& Hex = r[k + 5];
    k += 6;
    const QString Printed = ORACLE_PrintValue(Print.Output);
    if (_Accepted(GetParam(), QLatin1String(s))) continue;
    if (Printed.contains(QLatin1String("<optimized out>"))) {
      EXPECT_FALSE(Sym.HasValue())
          << Sym.GetValueText(10, false, false, false, false).toStdString();
      continue;
    }
    const QString Reg = _GdbReg(Info, Pc);
    if (!Reg.isEmpty()) {
      EXPECT_EQ(_S(Reg.toLower()), _S(Sym.GetLocationText(false, false).toLower()));
      RegCompared = true;
    } else if (!_GdbAddr(Addr).isEmpty()) {
      EXPECT_EQ(_S(_GdbAddr(Addr)), _S(_Hex(Sym.GetAddress())));
    }
    ASSERT_TRUE(Sym.HasValue()) << Printed.toStdString();
    const QString Value = Sym.GetValueText(0, true, true, false, true);
    const QString Decimal = Sym.GetValueText(10, false, false, false, false);
    if (Sym.Type.BaseType == CORE_BT_FLOAT || Sym.Type.BaseType == CORE_BT_DOUBLE) {
      EXPECT_DOUBLE_EQ(Printed.toDouble(), Decimal.toDouble());
    } else if (Sym.Kind == TYPE_KIND_ENUM) {
      EXPECT_EQ(_S(Printed + " (" + ORACLE_PrintValue(Dec.Output) + ")"), _S(Decimal));
    } else if (Sym.hSym != 0 && ELF_IsFuncPointer(Sym.hSym)) {
      EXPECT_TRUE(Printed.endsWith("<" + Value.section(' ', 0, 0) + ">")) << Value.toStdString();
      // Beside the name, the address the pointer holds, its Thumb bit included.
      const U64 Held = ORACLE_PrintValue(Hex.Output).toULongLong(nullptr, 16);
      EXPECT_EQ(Held, Value.section('(', 1).section(')', 0, 0).toULongLong(nullptr, 16))
          << Value.toStdString();
    } else if (Sym.Kind == TYPE_KIND_POINTER) {
      bool Ok = false;
      EXPECT_EQ(ORACLE_PrintValue(Hex.Output).toULongLong(nullptr, 16), Sym.GetValueU64(&Ok, true));
      EXPECT_TRUE(Value.startsWith(_Hex(Sym.GetValueU64(&Ok, true)), Qt::CaseInsensitive) ||
                  Printed.contains("<" + Value.section(' ', 0, 0) + ">"))
          << Value.toStdString() << " / " << Printed.toStdString();
    } else {
      EXPECT_EQ(_S(ORACLE_PrintValue(Dec.Output)), _S(Decimal));
      const QString OurHex = Sym.GetValueText(16, true, false, false, false);
      EXPECT_EQ(ORACLE_PrintValue(Hex.Output).toULongLong(nullptr, 16),
                OurHex.toULongLong(nullptr, Sym.Type.BaseType == CORE_BT_BOOL ? 2 : 16))
          << _S(OurHex);
    }
  }
  EXPECT_TRUE(RegCompared) << "gdb named no register for a local at the inspect line";
}

// A string preview escapes the line feed as the fixture's text has it and ends in "..." where
// the text runs past the display limit (32 bytes by default; the fixture's is 33 long).
TEST_P(SymbolGdb, StringPreviews) {
  ASSERT_EQ(32, SYSVAR_GetInt(PREF_MAX_STRING_LEN));
  const QString Str = Sym(QStringLiteral("v_str")).GetValueText(0, true, true, false, true);
  EXPECT_TRUE(Str.contains(QLatin1String("\"tab\\tnewline\\nquote"))) << Str.toStdString();
  EXPECT_TRUE(Str.endsWith(QLatin1String("...\""))) << Str.toStdString();
  SYSVAR_SetInt(PREF_MAX_STRING_LEN, 100);
  const QString Whole = Sym(QStringLiteral("v_str")).GetValueText(0, true, true, false, true);
  SYSVAR_SetInt(PREF_MAX_STRING_LEN, 32);
  EXPECT_TRUE(Whole.endsWith(QLatin1String("bell\\007\""))) << Whole.toStdString();
  // An empty text has no preview, and a pointer's value is not shown as a character.
  CSymbol Empty = Sym(QStringLiteral("v_empty"));
  bool Ok = false;
  const QString EmptyText = Empty.GetValueText(0, true, true, false, false);
  EXPECT_EQ(Empty.GetValueU64(&Ok, true), EmptyText.toULongLong(nullptr, 16)) << _S(EmptyText);
}

// Each child's expression text, given to gdb as "print &(TEXT)", gives the child's address.
TEST_P(SymbolGdb, ChildrenExpressionsGiveTheirAddresses) {
  QStringList Cmd;
  QList<U64> aAddr;
  QStringList aText;
  for (const char* s : aParent) {
    CSymbol Parent = Sym(QLatin1String(s));
    const U32 n = Parent.Kind == TYPE_KIND_POINTER ? 1 : Parent.GetNumChildSlots(false);
    for (U32 i = 0; i < n; ++i) {
      CSymbol& Child = Parent.GetChild((int)i, false);
      ASSERT_TRUE(Child.IsValid()) << s << " " << i;
      for (CSymbol* p : {&Child, &Child.GetChild(0, true)}) {
        if (!p->IsValid() || p->GetAddress() == ~0ull || p->BitSize != 0) continue;
        aText << p->GetExpression();
        aAddr << p->GetAddress();
        Cmd << QStringLiteral("print &(%1)").arg(p->GetExpression());
      }
    }
  }
  const QList<ORACLE_REPLY> r = Gdb(Cmd);
  ASSERT_FALSE(r.isEmpty());
  for (int i = 0; i < r.size(); ++i) {
    if (r[i].Output.contains(QLatin1String("optimized out"))) continue;
    EXPECT_EQ(_S(_GdbAddr(r[i])), _S(_Hex(aAddr[i]))) << _S(aText[i]) << ": " << _S(r[i].Output);
  }
}

// Typed texts written and read back give what gdb shows after "set var" of the same text.
TEST_P(SymbolGdb, WritesReadBackAsGdbSetsThem) {
  const struct {
    const char* sName; // member path after the root name
    const char* sText; // what the user types
  } aCase[] = {{"v_short", "-5"},
               {"v_flags.three", "0x80"},
               {"v_flags.five", "-3"},
               {"v_uchar", "0x7f"},
               {"v_int", "-2"}};
  QStringList Cmd;
  QStringList aOurs;
  for (const auto& c : aCase) {
    const QString Path = QLatin1String(c.sName);
    CSymbol Root = Sym(Path.section('.', 0, 0));
    CSymbol& S = Path.contains('.') ? Root.GetChildByPath(Path.section('.', 1)) : Root;
    ASSERT_TRUE(S.IsValid()) << c.sName;
    S.SetData(S.ReadData());
    bool IsText = true;
    const QByteArray Bytes = S.TextToValueBytes(QLatin1String(c.sText), 0, &IsText);
    ASSERT_FALSE(IsText);
    ASSERT_FALSE(Bytes.isEmpty()) << c.sName;
    S.SetData(Bytes);
    QByteArray Out = S.Value;
    const ELF_SYM_LOC L = S.GetDataLocation();
    ASSERT_EQ(LOC_ADDR, L.aPieces[0].Kind);
    CDevice* pDevice = CDevice::GetInstance();
    ASSERT_EQ(Out.size(), pDevice->WriteMem(L.aPieces[0].Addr, (U32)Out.size(), 0, 0, 0, nullptr,
                                            reinterpret_cast<U8*>(Out.data())));
    MEMCACHE_API.InvalidateAll();
    S.ClearValues();
    S.SetData(S.ReadData());
    aOurs << S.GetValueText(10, false, false, false, false);
    Cmd << QStringLiteral("set var %1 = %2").arg(c.sName, c.sText)
        << QStringLiteral("print/d %1").arg(c.sName);
  }
  const QList<ORACLE_REPLY> r = Gdb(Cmd);
  ASSERT_FALSE(r.isEmpty());
  for (int i = 0; i < aOurs.size(); ++i)
    EXPECT_EQ(_S(ORACLE_PrintValue(r[2 * i + 1].Output)), _S(aOurs[i])) << aCase[i].sName;
}

// An array summarises as gdb lists it, a 3-bit field's size reads "3 Bit", and a structure
// that runs past the end of memory shows its unreadable member as "?".
TEST_P(SymbolGdb, SummariesAndSizes) {
  const QList<ORACLE_REPLY> r =
      Gdb({QStringLiteral("print row"), QStringLiteral("print v_points")});
  ASSERT_FALSE(r.isEmpty());
  CSymbol Row = Sym(QStringLiteral("row"));
  const QString Gdb = ORACLE_PrintValue(r[0].Output);
  if (!Gdb.contains(QLatin1String("optimized out")) &&
      !_Accepted(GetParam(), QStringLiteral("row"))) {
    EXPECT_EQ(_S(_Inner(Gdb)), _S(_Inner(CSymbol::GetSummaryText(Row, 10, 100))));
  }
  CSymbol Flags = Sym(QStringLiteral("v_flags"));
  EXPECT_EQ(QStringLiteral("3 Bit"),
            Flags.GetChildByPath(QStringLiteral("three")).GetSizeText(true, false));
  // A node placed in the last word of RAM: its value is readable, its link is not.
  U32 Top = 0;
  ASSERT_EQ(4, CDeviceDataManager::GetInstance()->ReadMemItem(0, 4, 0, &Top)); // initial SP
  CSymbol List = Sym(QStringLiteral("v_list"));
  const U64 Last = Top - 4;
  ASSERT_TRUE(List.SetData(QByteArray(reinterpret_cast<const char*>(&Last), 4)));
  CSymbol& Node = List.GetChild(0, false);
  U32 Word = 0;
  ASSERT_EQ(4, CDeviceDataManager::GetInstance()->ReadMemItem(Last, 4, 0, &Word));
  EXPECT_EQ(_S(QStringLiteral("{value = %1, next = ?}").arg((I32)Word)),
            _S(CSymbol::GetSummaryText(Node, 10, 100)));
}

// A value evaluated from a captured memory image equals the one read from the halted target.
TEST_P(SymbolGdb, MemoryImageStandsInForTheTarget) {
  CSymbol Shape = Sym(QStringLiteral("v_shape"));
  const U64 Start = Shape.GetAddress();
  QByteArray Image((int)Shape.ByteSize, 0);
  ASSERT_EQ((I32)Shape.ByteSize, CDeviceDataManager::GetInstance()->ReadMem(
                                     Start, nullptr, (U32)Shape.ByteSize, 0, 0, 0,
                                     reinterpret_cast<U8*>(Image.data()), nullptr));
  CExprPart Part;
  Part.Ranges = {CAddrRange{0x100, 0x10}, CAddrRange{Start, Shape.ByteSize}}; // the first unused
  QByteArray All = QByteArray(0x10, 'x') + Image;
  Part.pData = reinterpret_cast<U64>(All.constData());
  Part.MaxRead = 8;
  for (const char* sPath : {"tag", "origin.y", "value.i", "corners", "extra.weight"}) {
    CSymbol& m = Shape.GetChildByPath(QLatin1String(sPath));
    ASSERT_TRUE(m.IsValid()) << sPath;
    const CSymbol& Leaf = m.Kind == TYPE_KIND_ARRAY ? m.GetChild(1, true).GetChild(1, true) : m;
    EXPECT_EQ(Leaf.ReadData(), Leaf.ReadBytes(Leaf.GetAddress(), Leaf.ByteSize, Part)) << sPath;
  }
  // Beyond the captured range the image gives nothing.
  CSymbol Int = Sym(QStringLiteral("v_int"));
  EXPECT_TRUE(Int.ReadBytes(Int.GetAddress(), 4, Part).isEmpty());
}

// A local whose value its location operations compute (an entry value, a register plus an
// offset), a constant or a value in two registers has no address, as gdb's "print &x" says it is no
// lvalue; a computed value says so in its location text and takes no typed text.
TEST_P(SymbolGdb, ComputedValuesAreNoLvalues) {
  const char* const aLocal[] = {"wide", "arg", "name", "d", "c", "s", "pt", "row"};
  QStringList Cmd;
  for (const char* s : aLocal)
    Cmd << QStringLiteral("print &%1").arg(s);
  const QList<ORACLE_REPLY> r = Gdb(Cmd);
  ASSERT_FALSE(r.isEmpty());
  int Computed = 0;
  for (int i = 0; i < r.size(); ++i) {
    SCOPED_TRACE(aLocal[i]);
    const CSymbol S = Sym(QLatin1String(aLocal[i]));
    const bool NoLvalue = r[i].Output.contains(QLatin1String("isn't an lvalue"));
    const bool Split = S.GetDataLocation().NumPieces > 1; // a register pair
    EXPECT_EQ(NoLvalue, S.IsComputed() || S.IsConstant() || Split) << _S(r[i].Output);
    if (!S.IsComputed()) continue;
    ++Computed;
    EXPECT_EQ(~0ull, S.GetAddress());
    EXPECT_EQ("computed", _S(S.GetLocationText(false, false)));
    bool IsText = true;
    EXPECT_TRUE(S.TextToValueBytes(QStringLiteral("7"), 0, &IsText).isEmpty());
  }
  // At -O2 the parameter is its entry value and s is the second parameter's register plus 1.
  EXPECT_EQ(QLatin1String(GetParam()).contains(QLatin1String("O2")) ? 2 : 0, Computed);
}

INSTANTIATE_TEST_SUITE_P(Builds, SymbolGdb,
                         ::testing::Values("values_m3_O0.elf", "values_m3_O2.elf"));

} // namespace
