// Symbol value bytes, memory images, children and texts without a target: numbers from bytes
// with bit-field extraction, stored bytes, previews, typed texts, image reads, child placement
// and names, location texts, and what an unreadable value shows.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>

#include "core/coreif.h"
#include "core/sysvar.h"
#include "elf/elfp.h"
#include "symbols/symdb.h"
#include "tests/values/type_test_util.h"
#include "values/CExprPart.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"
#include "values/symtip.h"

namespace {

// arm-none-eabi-nm's addresses of a file's data objects, by name; names that occur more than
// once (statics of two units) are left out.
QMap<QString, U64> _NmDataAddrs(const QString& Elf) {
  QProcess Nm;
  Nm.start(QStringLiteral("arm-none-eabi-nm"), {Elf});
  QMap<QString, U64> Addrs;
  if (!Nm.waitForFinished(60000) || Nm.exitCode() != 0) return Addrs;
  QSet<QString> Repeated;
  for (const QByteArray& Line : Nm.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> f = Line.split(' ');
    if (f.size() != 3 || !QByteArray("bBdDrR").contains(f[1])) continue;
    const QString Name = QString::fromLatin1(f[2]);
    if (Addrs.contains(Name)) Repeated.insert(Name);
    Addrs.insert(Name, f[0].toULongLong(nullptr, 16));
  }
  for (const QString& Name : Repeated)
    Addrs.remove(Name);
  return Addrs;
}

class SymbolValues : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(TEST_InstallArmBaseTypes());
    Core::InstAlignment = 2;
    ASSERT_EQ(0, ELF_Open(TEST_ValuesFirmware("values_m3_O0.elf")));
    TEST_TakeLogLines();
  }
  void TearDown() override {
    ELF_Close();
    TEST_RestorePlugin(); // also the instruction alignment
  }
  // A value of a type text with the given bytes.
  static CSymbol Value(const char* sType, const QByteArray& Bytes) {
    CSymbol s(QStringLiteral("x"), CTypeDesc(1, QLatin1String(sType)), ELF_SYM_LOC{});
    s.Value = Bytes;
    return s;
  }
  static CSymbol Global(const char* sName) {
    const QSymList Found =
        ELF_FindSymsByName(QLatin1String(sName), true, false, false, false, true);
    return CSymbol(Found.isEmpty() ? 0 : Found.first(), ~0ull, 0, nullptr);
  }
};

TEST_F(SymbolValues, NumbersFromBytes) {
  bool Ok = false;
  EXPECT_EQ(0x1234u, Value("unsigned short", QByteArray("\x34\x12", 2)).GetValueU64(&Ok, true));
  CSymbol Field = Value("unsigned char", QByteArray("\xF5", 1));
  Field.BitSize = 3, Field.BitOffset = 4;
  EXPECT_EQ(7u, Field.GetValueU64(&Ok, true));
  EXPECT_EQ(0xF5u, Field.GetValueU64(&Ok, false));
  EXPECT_EQ(7, Field.GetValueI64(&Ok)); // the field, as operators take it
  Field.Type.IsSigned = 1;              // a signed 3-bit field holding 111b is -1
  EXPECT_EQ(~0ull, Field.GetValueU64(&Ok, true));
  EXPECT_EQ(-1, Field.GetValueI64(&Ok));
  CSymbol Bool = Value("bool", QByteArray("\x02", 1));
  EXPECT_EQ(1u, Bool.GetValueU64(&Ok, true));
  EXPECT_EQ(1, Bool.GetValueI64(&Ok));
  CSymbol Char = Value("unsigned char", QByteArray("\xC8", 1));
  EXPECT_EQ(200, Char.GetValueI64(&Ok));
  Char.Type.IsSigned = 1;
  EXPECT_EQ(-56, Char.GetValueI64(&Ok));
  EXPECT_EQ(1.5, Value("float", QByteArray("\x00\x00\xC0\x3F", 4)).GetValueDouble(&Ok));
  EXPECT_TRUE(Ok);
  CSymbol Odd = Value("int", QByteArray(3, 0));
  Odd.ByteSize = 3;
  Odd.GetValueDouble(&Ok);
  EXPECT_FALSE(Ok);
  Odd.GetValueU64(&Ok, true);
  EXPECT_FALSE(Ok);
}

TEST_F(SymbolValues, StoredBytesAndPreviews) {
  CSymbol Int = Value("int", QByteArray());
  EXPECT_TRUE(Int.SetData(QByteArray("\x01\x02", 2)));
  EXPECT_EQ(QByteArray("\x01\x02\x00\x00", 4), Int.Value);
  EXPECT_FALSE(Int.SetData(QByteArray("\x01\x02\x00\x00", 4)));
  EXPECT_FALSE(Int.SetData(QByteArray(9, 1))); // more than 8 bytes are refused
  const struct {
    QByteArray Raw;       // text bytes read
    const char* sPreview; // the preview
  } aCase[] = {{QByteArray("ab\nc\0", 5), "ab\\nc"},
               {QByteArray("ab\nc", 4), "ab\\nc..."},
               {QByteArray("\t\r\x01\x7f\0", 5), "\\t\\r\\001\\177"},
               {QByteArray("\0", 1), ""}};
  for (const auto& c : aCase) {
    Int.SetTextData(c.Raw);
    EXPECT_EQ(QByteArray(c.sPreview), Int.TextPreview) << c.sPreview;
  }
}

TEST_F(SymbolValues, TypedTexts) {
  CSymbol Field = Value("unsigned char", QByteArray("\xF5", 1));
  Field.BitSize = 3, Field.BitOffset = 4;
  bool IsText = true;
  EXPECT_EQ((char)0xD5, Field.TextToValueBytes(QStringLiteral("5"), 0, &IsText)[0]);
  EXPECT_FALSE(IsText);
  EXPECT_EQ(QByteArray("\xFB\xFF", 2),
            Value("short", QByteArray(2, 0)).TextToValueBytes("-5", 0, &IsText));
  // Text for a char array that is no number is written as characters.
  CSymbol Text = Global("v_utext");
  EXPECT_EQ(QByteArray("Hi"), Text.TextToValueBytes(QStringLiteral("Hi"), 0, &IsText));
  EXPECT_TRUE(IsText);
  // A number for a function pointer that lies in no function names no symbol.
  CSymbol Func = Global("v_func");
  EXPECT_TRUE(Func.TextToValueBytes(QStringLiteral("0x7ffffff0"), 0, &IsText).isEmpty());
  const QStringList Log = TEST_TakeLogLines();
  ASSERT_EQ(1, Log.size());
  EXPECT_TRUE(Log[0].contains(QLatin1String("unknown symbol \"0x7ffffff0\"")))
      << Log[0].toStdString();
  // A function's name gives its address.
  bool Ok = false;
  const U64 Addr =
      ELF_GetSymAddr(ELF_FindSymsByName("b_add", true, false, false, false, true)[0], false);
  Func.SetData(Func.TextToValueBytes(QStringLiteral("b_add"), 0, &IsText));
  EXPECT_EQ(Addr, Func.GetValueU64(&Ok, false));
}

// Without a target nothing can be read: the value stays empty and the tool tip says so.
TEST_F(SymbolValues, UnreadableWithoutTarget) {
  CSymbol Int = Global("v_int");
  ASSERT_TRUE(Int.HasDataLocation());
  EXPECT_TRUE(Int.ReadData().isEmpty());
  Int.SetData(Int.ReadData());
  EXPECT_FALSE(Int.HasValue());
  EXPECT_EQ(QString(), Int.GetValueText(10, false, false, false, false));
  Int.FillToolTip(false);
  const SYMTIP& Tip = SYMTIP_GetLast();
  EXPECT_EQ(QStringLiteral("v_int"), Tip.Title);
  ASSERT_GE(Tip.Keys.size(), 1);
  EXPECT_EQ(QStringLiteral("Value"), Tip.Keys[0]);
  EXPECT_EQ(QStringLiteral("could not be read"), Tip.Values[0]);
  EXPECT_EQ(QStringLiteral("Location"), Tip.Keys[1]);
}

// A value made of implicit bytes fewer than its type has: the bytes given place the members
// they hold; the others are unavailable, not copies of the first.
TEST_F(SymbolValues, ImplicitBytesShorterThanTheType) {
  struct CASE {
    U64 Given;          // implicit bytes given
    const char* sPoint; // v_point (struct point {short x, y}) made of them
    bool IntHasValue;   // v_int made of them has a value
  };
  const CASE aCases[] = {
      {1, "{x = ?, y = ?}", false},
      {2, "{x = 60, y = ?}", false},
      {3, "{x = 60, y = ?}", false},
      {4, "{x = 60, y = -2}", true},
  };
  for (const CASE& c : aCases) {
    ELF_SYM_LOC L = {};
    L.NumPieces = 1;
    L.aPieces[0].Kind = LOC_CONST;
    L.aPieces[0].Size = c.Given;
    L.aPieces[0].Value = 0xfffe003c;
    CSymbol Point = Global("v_point");
    Point.SetLocation(L);
    EXPECT_EQ(c.sPoint, CSymbol::GetSummaryText(Point, 10, 100).toStdString()) << c.Given;
    CSymbol Int = Global("v_int");
    Int.SetLocation(L);
    EXPECT_EQ(c.IntHasValue, !Int.ReadData().isEmpty()) << c.Given;
  }
}

TEST_F(SymbolValues, MemoryImageReads) {
  QByteArray Bytes(0x100, 0);
  for (int i = 0; i < Bytes.size(); ++i)
    Bytes[i] = (char)i;
  CExprPart Part;
  Part.Ranges = {CAddrRange{0x1000, 0x100}};
  Part.pData = reinterpret_cast<U64>(Bytes.constData());
  Part.MaxRead = 8;
  EXPECT_EQ(Bytes.mid(0x10, 4), Part.Read(0x1010, 4));
  EXPECT_TRUE(Part.Read(0x10FE, 4).isEmpty());
  EXPECT_EQ(Bytes.mid(0x20, 8), Part.Read(0x1020, 16)); // at most MaxRead
  Part.pData = 0;
  EXPECT_TRUE(Part.Read(0x1010, 4).isEmpty());
}

// Rows, flat elements and pointer targets are placed relative to their parent and named.
TEST_F(SymbolValues, ChildrenAndNames) {
  CSymbol Matrix = Global("v_matrix"); // int[3][4]
  CSymbol& Row = Matrix.GetChild(1, false);
  EXPECT_EQ(QStringLiteral("[1]"), Row.Name);
  EXPECT_EQ(16u, Row.ByteSize);
  EXPECT_EQ(4u, Row.NumMembers);
  EXPECT_EQ(Matrix.GetAddress() + 16, Row.GetAddress());
  EXPECT_EQ(QStringLiteral("v_matrix[1]"), Row.GetExpression());
  CSymbol Flat = Global("v_matrix");
  CSymbol& Elem = Flat.GetChild(5, true);
  EXPECT_EQ(QStringLiteral("[1][1]"), Elem.Name);
  EXPECT_EQ(Flat.GetAddress() + 20, Elem.GetAddress());
  EXPECT_FALSE(Flat.GetChild(12, true).IsValid());
  // Rows are the outer dimension: none past it.
  EXPECT_EQ(3u, Matrix.GetNumChildSlots(false));
  EXPECT_EQ(12u, Flat.GetNumChildSlots(true));
  EXPECT_FALSE(Matrix.GetChild(3, false).IsValid());
  // A pointer accepts any index; its targets need the pointer's value.
  CSymbol Ptr = Global("v_pint");
  CSymbol& Target = Ptr.GetChild(3, false);
  EXPECT_EQ(QStringLiteral("[3]"), Target.Name);
  EXPECT_EQ(QStringLiteral("<null>"), Target.GetLocationText(false, false));
  const U32 Base = 0x20000100;
  Ptr.SetData(QByteArray(reinterpret_cast<const char*>(&Base), 4));
  EXPECT_EQ(Base + 12u, Target.GetAddress());
  // Members, and the serial number of one found again from the root.
  CSymbol Shape = Global("v_shape");
  CSymbol& Y = Shape.GetChildByPath(QStringLiteral("origin.y"));
  EXPECT_EQ(QStringLiteral("((v_shape).origin).y"), Y.GetExpression());
  EXPECT_EQ(Y.GetSerial(), Shape.FindChildBySerial(Y.GetSerial(), 0).GetSerial());
  EXPECT_FALSE(Shape.FindChildBySerial(Y.GetSerial(), 1001).IsValid());
  EXPECT_FALSE(Shape.GetChildByPath(QStringLiteral("origin.z")).IsValid());
  // The name shared by two compile units is qualified with its scope.
  EXPECT_TRUE(Global("count").GetExpression().endsWith(QLatin1String("::count")));
}

// Location texts of the register forms and of a global, with and without prefix.
TEST_F(SymbolValues, LocationTexts) {
  CSymbol Sym = Value("int", QByteArray());
  const struct {
    U32 Kind;      // piece kind
    I64 Offset;    // piece offset
    const char* s; // text after the register's name
  } aCase[] = {{LOC_REG_OFFSET, 8, "+8"}, {LOC_REG_OFFSET, -16, "-10"}, {LOC_REG, 0, ""}};
  for (const auto& c : aCase) {
    ELF_SYM_LOC L = {};
    L.NumPieces = 1;
    L.aPieces[0].Kind = c.Kind, L.aPieces[0].Reg = 13, L.aPieces[0].Offset = c.Offset;
    Sym.SetLocation(L);
    const QString Text = Sym.GetLocationText(false, false);
    EXPECT_TRUE(Text.endsWith(QLatin1String(c.s)) && !Text.startsWith('[')) << Text.toStdString();
  }
  CSymbol Int = Global("v_int");
  EXPECT_EQ(QStringLiteral("%1").arg(Int.GetAddress(), 8, 16, QLatin1Char('0')).toUpper(),
            Int.GetLocationText(false, false));
  EXPECT_TRUE(Int.GetLocationText(false, true).startsWith(QLatin1String("0x")));
  ELF_SYM_LOC Const = {};
  Const.NumPieces = 1;
  Const.aPieces[0].Kind = LOC_CONST;
  Sym.SetLocation(Const);
  EXPECT_EQ(QStringLiteral("const"), Sym.GetLocationText(false, false));
}

// With a relocation rule set, every global variable of the fixture shows its relocated address
// (nm's plus the rule's offset, the database's answer) in its value object, in the value
// object of its ELF symbol and in the expressions that name it.
TEST_F(SymbolValues, RelocatedProgramShowsRelocatedAddresses) {
  const QMap<QString, U64> Nm = _NmDataAddrs(TEST_ValuesFirmware("values_m3_O0.elf"));
  ASSERT_FALSE(Nm.isEmpty()) << "arm-none-eabi-nm gave no data symbols";
  const U64 Offset = 0x100;
  ELFP_AddRelocation("*", (I64)Offset);
  bool Any = false;
  for (ELF_SYM_HANDLE h : ELF_GetGlobalVars()) {
    const QString Name = ELF_GetSymName(h);
    if (!Nm.contains(Name)) continue;
    SCOPED_TRACE(Name.toStdString());
    Any = true;
    const U64 Expected = Nm.value(Name) + Offset;
    EXPECT_EQ(Expected, ELF_GetSymAddr(h, true));
    EXPECT_EQ(Expected, CSymbol(h, ~0ull, 0, nullptr).GetAddress());
    const QSymList Elf = ELF_FindSymsByName(Name, false, false, false, true, false);
    ASSERT_FALSE(Elf.isEmpty());
    EXPECT_EQ(Expected, CSymbol(Elf.first(), ~0ull, 0, nullptr).GetAddress());
    for (const QString& Text : {Name, QLatin1Char('&') + Name}) {
      U64 Addr = 0;
      U32 Size = 0;
      EXPECT_TRUE(CExpression::EvaluateAddress(Text, &Addr, &Size)) << Text.toStdString();
      EXPECT_EQ(Expected, Addr) << Text.toStdString();
    }
  }
  ELFP_ClearRelocations();
  EXPECT_TRUE(Any);
}

} // namespace
