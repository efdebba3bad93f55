// Symbol value objects on the values firmware: what a symbol built from a database handle
// knows, against gdb-multiarch's view of the same ELF; the symbol cache (full keys, parents by
// serial number, generation stamp); copies of sparse children tables; expression results.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <new>

#include "core/coreif.h"
#include "core/qutil.h"
#include "elf/dwarf/dwarf_codes.h"
#include "elf/elfp_die.h"
#include "symbols/symdb.h"
#include "tests/values/type_test_util.h"
#include "values/CSymbol.h"
#include "values/CSymbol_priv.h"

namespace {

// What gdb says of the globals (gdb_symbol_facts.py), by name; empty when gdb fails.
QMap<QString, QJsonObject> _GdbFacts(const QString& Elf, const QStringList& Names) {
  QProcess Gdb;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(QStringLiteral("TAVIO_FACTS_NAMES"), Names.join(' '));
  Gdb.setProcessEnvironment(Env);
  Gdb.start(QStringLiteral("gdb-multiarch"),
            {"-batch", "-nx", "-x", QStringLiteral(GDB_FACTS_SCRIPT), Elf});
  QMap<QString, QJsonObject> Facts;
  if (!Gdb.waitForFinished(120000) || Gdb.exitCode() != 0) return Facts;
  for (const QJsonValue& Item : QJsonDocument::fromJson(Gdb.readAllStandardOutput()).array())
    Facts.insert(Item.toObject().value("name").toString(), Item.toObject());
  return Facts;
}

ELF_SYM_HANDLE _Find(const char* sName, bool Types) {
  QSymList List = ELF_FindSymsByName(QLatin1String(sName), !Types, false, Types, false, true);
  return List.isEmpty() ? 0 : List.first();
}

// The member handles of a symbol's complete type.
ELF_SYM_HANDLE _Member(const CSymbol& Sym, U32 i) {
  QMutexLocker Lock(&ELF_Mutex());
  ELF_SYM_HANDLE hType = ELFP_GetRelatedSymIdx(ELFP_DieGetType, Sym.hSym, 1);
  return ELFP_GetRelatedSymIdx(ELFP_DieGetMember, hType, i);
}

I64 _LittleEndian(const QByteArray& Bytes) {
  U64 Value = 0;
  for (int i = qMin(8, (int)Bytes.size()) - 1; i >= 0; --i)
    Value = (Value << 8) | (U8)Bytes[i];
  return (I64)Value;
}

class CSymbolTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(TEST_InstallArmBaseTypes());
    Core::InstAlignment = 2;
    ASSERT_EQ(0, ELF_Open(TEST_ValuesFirmware("values_m3_O0.elf")));
  }
  void TearDown() override {
    ELF_Close();
    TEST_RestorePlugin(); // also the instruction alignment
  }
};

class CSymbolGdb : public CSymbolTest, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("gdb-multiarch")).isEmpty()) {
      GTEST_SKIP() << "gdb-multiarch is missing";
    }
    CSymbolTest::SetUp();
    ASSERT_EQ(0, ELF_Open(TEST_ValuesFirmware(GetParam())));
  }
};

// Every global of the fixture: name, type text (but for the spellings gdb_types_accepted.txt
// lists), size, dimensions, kind, member and element counts, enumerators, and the size, bit
// field and place of every structure member, as gdb reads them from the ELF.
TEST_P(CSymbolGdb, GlobalsAndTheirMembersMatchGdb) {
  QList<CSymbol> Symbols;
  QStringList Names;
  for (ELF_SYM_HANDLE h : ELF_GetGlobalVars()) {
    CSymbol Sym(h, (U64)-1, -1, nullptr);
    if (!Sym.Name.startsWith("v_") && !Sym.Name.startsWith("b_")) continue;
    Symbols.append(Sym);
    Names.append(Sym.Name);
  }
  ASSERT_GE(Names.size(), 45);
  const QMap<QString, QJsonObject> Facts = _GdbFacts(TEST_ValuesFirmware(GetParam()), Names);
  ASSERT_EQ(Names.size(), Facts.size()) << "gdb-multiarch gave no answer";
  const QMap<QString, QString> Accepted = TEST_ReadAccepted(QStringLiteral(TYPES_ACCEPTED_FILE));
  int Members = 0;
  for (const CSymbol& Sym : Symbols) {
    const QJsonObject Gdb = Facts.value(Sym.Name);
    SCOPED_TRACE(Sym.Name.toStdString() + " " + Sym.Type.GetTypeName().toStdString());
    ASSERT_FALSE(Gdb.contains("error"));
    EXPECT_EQ(Accepted.value(Sym.Name + " name", TEST_TightGdbText(Gdb.value("type").toString())),
              Sym.Type.GetTypeName());
    EXPECT_EQ(Gdb.value("size").toInteger(), (qint64)Sym.ByteSize);
    QJsonArray Dims;
    for (U64 d = 0; d < Sym.Type.NumDims && Sym.Kind == DW_TAG_array_type; ++d)
      Dims.append((qint64)Sym.Type.aDim[d]);
    EXPECT_EQ(Gdb.value("dims").toArray(), Dims);
    EXPECT_EQ(Gdb.value("kind").toInt(), (int)Sym.Kind);
    EXPECT_EQ((U32)DW_TAG_variable, Sym.SymTag);
    qint64 Count = Sym.Kind == DW_TAG_pointer_type ? 1 : 0;
    Count = Gdb.value("elements").toInteger(Gdb.value("fields").toInteger(Count));
    EXPECT_EQ(Count, (qint64)Sym.NumMembers);
    QMap<I64, QString> Enums;
    for (const QJsonValue& Pair : Gdb.value("enums").toArray())
      Enums.insert(Pair[0].toInteger(), Pair[1].toString());
    EXPECT_EQ(Enums, Sym.EnumNames);
    const QJsonArray GdbMembers = Gdb.value("members").toArray();
    for (int i = 0; i < GdbMembers.size() && Sym.Kind == DW_TAG_structure_type; ++i, ++Members) {
      const QJsonObject Want = GdbMembers[i].toObject();
      CSymbol Member(_Member(Sym, (U32)i), (U64)-1, i, const_cast<CSymbol*>(&Sym));
      SCOPED_TRACE("member " + Want.value("name").toString().toStdString());
      EXPECT_EQ(Want.value("name").toString(), Member.Name);
      EXPECT_EQ((U32)DW_TAG_member, Member.SymTag);
      EXPECT_EQ(Want.value("size").toInteger(), (qint64)Member.ByteSize);
      EXPECT_EQ(Want.value("bitsize").toInteger(), (qint64)Member.BitSize);
      // gdb counts bits from the start of the structure; the symbol places its storage unit
      // relative to the structure and the field inside the unit.
      ASSERT_EQ(1u, Member.Loc.NumPieces);
      ASSERT_EQ((U32)LOC_PARENT_LOC_OFFSET, Member.Loc.aPieces[0].Kind);
      EXPECT_EQ(Want.value("bitpos").toInteger(),
                8 * Member.Loc.aPieces[0].Offset + (qint64)Member.BitOffset);
      EXPECT_LE(Member.BitOffset + Member.BitSize, 8 * Member.ByteSize);
      EXPECT_EQ(&Sym, Member.GetParentObject());
      EXPECT_EQ(i, Member.Index);
    }
  }
  EXPECT_GE(Members, 16); // v_point, v_flags, v_shape, b_tail
}

INSTANTIATE_TEST_SUITE_P(Builds, CSymbolGdb,
                         ::testing::Values("values_m3_O0.elf", "values_m3_O2_dw4.elf"));

// Handles of other kinds: an enumerator takes its enumeration's type, a typedef gives way to
// its complete type, an ELF symbol is a label, an unknown handle is empty but still cached.
TEST_F(CSymbolTest, EnumeratorTypedefElfSymbolAndUnknownHandles) {
  CSymbol Small(_Find("v_small", false), (U64)-1, -1, nullptr);
  CSymbol Enumerator(_Member(Small, 2), (U64)-1, -1, nullptr);
  EXPECT_EQ("SMALL_MAX", Enumerator.Name);
  EXPECT_EQ((U32)DW_TAG_enumerator, Enumerator.SymTag);
  EXPECT_EQ((U32)DW_TAG_enumeration_type, Enumerator.Kind);
  EXPECT_EQ("enum small_enum", Enumerator.Type.GetTypeName());
  EXPECT_EQ(200, _LittleEndian(Enumerator.ConstBytes));
  EXPECT_NE(0u, Enumerator.ByteSize);

  const ELF_SYM_HANDLE hTypedef = _Find("count_t", true);
  ASSERT_NE(0u, hTypedef);
  CSymbol Typedef(hTypedef, (U64)-1, -1, nullptr);
  EXPECT_NE(hTypedef, Typedef.hSym);
  EXPECT_EQ((U32)DW_TAG_base_type, ELF_GetSymKind(Typedef.hSym));
  EXPECT_EQ("unsigned int", Typedef.Name);

  const QSymList Labels = ELF_FindSymsByName("test_done", false, false, false, true, true);
  ASSERT_FALSE(Labels.isEmpty());
  const ELF_SYM_HANDLE hLabel = Labels.first();
  ASSERT_TRUE(ELF_IsElfSymHandle(hLabel));
  CSymbol Label(hLabel, (U64)-1, 0, nullptr);
  EXPECT_EQ("test_done", Label.Name);
  EXPECT_EQ((U32)DW_TAG_label, Label.SymTag);
  EXPECT_EQ((U32)DW_TAG_base_type, Label.Kind);
  EXPECT_EQ("unsigned int", Label.Type.GetTypeName());

  const int Before = _SymCacheSize();
  CSymbol Unknown(0, (U64)-1, 0, nullptr);
  EXPECT_TRUE(Unknown.Name.isEmpty());
  EXPECT_EQ(0xFFFFu, Unknown.Kind);
  EXPECT_EQ(0u, Unknown.ByteSize);
  EXPECT_FALSE(Unknown.IsValid());
  EXPECT_EQ(Before + 1, _SymCacheSize());
}

// The same handle and parent twice: equal fields, two serial numbers, one cache entry. A parent
// is named by its serial number: a new parent at a freed parent's address is a new key, and
// the cache never keeps a parent pointer.
TEST_F(CSymbolTest, CacheKeysNameTheParentBySerialNumber) {
  const ELF_SYM_HANDLE h = _Find("v_shape", false);
  ASSERT_NE(0u, h);
  CSymbol Root(h, (U64)-1, -1, nullptr);
  const ELF_SYM_HANDLE hMember = _Member(Root, 1);
  CSymbol A(hMember, (U64)-1, 1, &Root);
  const int Size = _SymCacheSize();
  CSymbol B(hMember, (U64)-1, 1, &Root);
  EXPECT_EQ(Size, _SymCacheSize());
  EXPECT_NE(A.GetSerial(), B.GetSerial());
  EXPECT_EQ(A.Name, B.Name);
  EXPECT_EQ(A.ByteSize, B.ByteSize);
  EXPECT_EQ(&Root, B.GetParentObject());

  alignas(CSymbol) unsigned char aStorage[sizeof(CSymbol)];
  CSymbol* pFirst = new (aStorage) CSymbol(h, (U64)-1, -1, nullptr);
  CSymbol C(hMember, (U64)-1, 1, pFirst);
  const SYM_HANDLE_KEY FirstKey = {hMember, (U64)-1, 1, 1, pFirst->GetSerial()};
  pFirst->~CSymbol();
  CSymbol* pSecond = new (aStorage) CSymbol(h, (U64)-1, -1, nullptr);
  const int Before = _SymCacheSize();
  CSymbol D(hMember, (U64)-1, 1, pSecond);
  EXPECT_EQ(Before + 1, _SymCacheSize()) << "a reused address must not hit the cache";
  EXPECT_EQ(pSecond, D.GetParentObject());
  ASSERT_NE(nullptr, _SymCacheFind(FirstKey));
  EXPECT_EQ(nullptr, _SymCacheFind(FirstKey)->GetParentObject());
  CSymbol E(hMember, (U64)-1, 1, nullptr);
  EXPECT_EQ(nullptr, E.GetParentObject());
  pSecond->~CSymbol();
}

// Opening a program file again starts a new generation: the next construction empties the cache.
TEST_F(CSymbolTest, NewProgramFileEmptiesTheCache) {
  const ELF_SYM_HANDLE h = _Find("v_int", false);
  CSymbol(h, (U64)-1, -1, nullptr);
  CSymbol(QStringLiteral("1"), CTypeDesc(1, QStringLiteral("int")), ELF_SYM_LOC{});
  EXPECT_GE(_SymCacheSize(), 2);
  const U64 Generation = _SymCacheGeneration();
  ASSERT_EQ(0, ELF_Open(TEST_ValuesFirmware("values_m3_O2.elf")));
  CSymbol Again(_Find("v_int", false), (U64)-1, -1, nullptr);
  EXPECT_NE(Generation, _SymCacheGeneration());
  EXPECT_EQ(1, _SymCacheSize());
  EXPECT_EQ("v_int", Again.Name);
}

// Expression results: texts of one hash ("ab", "bA") and locations that differ only in their
// size are different keys; counts follow the last declarator; a constant location gives bytes.
TEST_F(CSymbolTest, ExpressionResultsKeepTheirFullKeys) {
  ASSERT_EQ(Util::HashStr("ab"), Util::HashStr("bA"));
  const CTypeDesc Int(1, QStringLiteral("int"));
  ELF_SYM_LOC Loc = {};
  Loc.NumPieces = 1;
  Loc.aPieces[0].Kind = LOC_ADDR;
  Loc.aPieces[0].Addr = 0x20000000;
  CSymbol Ab(QStringLiteral("ab"), Int, Loc);
  CSymbol BA(QStringLiteral("bA"), Int, Loc);
  EXPECT_EQ("ab", CSymbol(QStringLiteral("ab"), Int, Loc).Name);
  EXPECT_EQ("bA", CSymbol(QStringLiteral("bA"), Int, Loc).Name);
  ELF_SYM_LOC Wide = Loc;
  Wide.aPieces[0].Size = 8;
  EXPECT_EQ(8u, CSymbol(QStringLiteral("ab"), Int, Wide).Loc.aPieces[0].Size);
  EXPECT_EQ(0u, CSymbol(QStringLiteral("ab"), Int, Loc).Loc.aPieces[0].Size);

  ELF_SYM_LOC Const = {};
  Const.NumPieces = 1;
  Const.aPieces[0].Kind = LOC_CONST;
  Const.aPieces[0].Value = (U64)-7;
  // clang-format off
  const struct {
    const char* sType; // type text
    U32 Kind;          // expected kind
    U32 NumMembers;    // expected members or elements
  } aCases[] = {
    {"char *",       DW_TAG_pointer_type,   1},
    {"int[3][4]",    DW_TAG_array_type,     12},
    {"struct point", DW_TAG_structure_type, 0},
    {"int",          DW_TAG_base_type,      0},
  };
  // clang-format on
  for (const auto& Case : aCases) {
    SCOPED_TRACE(Case.sType);
    CSymbol Sym(QStringLiteral("e"), CTypeDesc(1, QLatin1String(Case.sType)), Const);
    EXPECT_EQ(Case.Kind, Sym.Kind);
    EXPECT_EQ(Case.Kind, Sym.SymTag);
    EXPECT_EQ(Case.NumMembers, Sym.NumMembers);
    EXPECT_EQ(0u, Sym.hSym);
    EXPECT_EQ("e", Sym.Expr);
    EXPECT_EQ(-7, _LittleEndian(Sym.ConstBytes));
  }
}

// A structure symbol with only child 5 made, copied and assigned, still has child 5 and no
// child 0; every copied child's parent is the new object, grandchildren included.
TEST_F(CSymbolTest, CopiesKeepASparseChildrenTable) {
  CSymbol Shape(_Find("v_shape", false), (U64)-1, -1, nullptr);
  ASSERT_EQ((U32)DW_TAG_structure_type, Shape.Kind);
  CSymbol Five(QStringLiteral("five"), CTypeDesc(1, QStringLiteral("int[4]")), ELF_SYM_LOC{});
  CSymbol& Stored = Shape.StoreChild(5, Five);
  Stored.StoreChild(2, CSymbol());
  EXPECT_EQ(&Shape, Stored.GetParentObject());

  CSymbol Copy(Shape);
  CSymbol Assigned;
  Assigned.StoreChild(0, Five);
  Assigned.StoreChild(1, Five);
  Assigned = Shape;
  for (CSymbol* pSym : {&Copy, &Assigned}) {
    EXPECT_EQ(QList<int>{5}, pSym->GetChildIndices());
    EXPECT_EQ(nullptr, pSym->FindChild(0));
    ASSERT_NE(nullptr, pSym->FindChild(5));
    EXPECT_EQ("five", pSym->FindChild(5)->Name);
    EXPECT_EQ(pSym, pSym->FindChild(5)->GetParentObject());
    ASSERT_NE(nullptr, pSym->FindChild(5)->FindChild(2));
    EXPECT_EQ(pSym->FindChild(5), pSym->FindChild(5)->FindChild(2)->GetParentObject());
    EXPECT_EQ(Shape.GetSerial(), pSym->GetSerial());
  }
  // Assigning a symbol its own child, or storing a child over itself, reads the source first.
  Copy = *Copy.FindChild(5);
  EXPECT_EQ("five", Copy.Name);
  EXPECT_EQ(QList<int>{2}, Copy.GetChildIndices());
  Copy.StoreChild(2, *Copy.FindChild(2));
  EXPECT_EQ(&Copy, Copy.FindChild(2)->GetParentObject());
}

// Parent walks: the owned parent copy before the parent object, none above a root, the root
// at the end of the walk; a symbol travels in a QVariant under the meta type "CSymbol".
TEST_F(CSymbolTest, ParentsRootsAndVariants) {
  CSymbol Top(QStringLiteral("top"), CTypeDesc(1, QStringLiteral("int *")), ELF_SYM_LOC{});
  CSymbol& Mid = Top.StoreChild(0, CSymbol(QStringLiteral("mid"), CTypeDesc(), ELF_SYM_LOC{}));
  CSymbol& Leaf = Mid.StoreChild(3, CSymbol(QStringLiteral("leaf"), CTypeDesc(), ELF_SYM_LOC{}));
  EXPECT_EQ(&Top, Leaf.GetRoot());
  Mid.SetRootFlag();
  EXPECT_EQ(SYM_FLAG_ROOT, Mid.GetFlags().toUInt());
  EXPECT_EQ(nullptr, Mid.GetParent());
  EXPECT_EQ(&Mid, Leaf.GetRoot());

  CSymbol Loose(QStringLiteral("loose"), CTypeDesc(), ELF_SYM_LOC{});
  Loose.Expr = QStringLiteral("(top)->loose");
  Loose.SetParentObject(&Mid);
  Loose.SetParentCopy(Top);
  EXPECT_EQ(nullptr, Loose.GetParentObject());
  ASSERT_NE(nullptr, Loose.GetParent());
  EXPECT_EQ(Top.GetSerial(), Loose.GetParent()->GetSerial());
  EXPECT_TRUE(Loose.Expr.isEmpty());
  CSymbol Shared(Loose);
  EXPECT_EQ(Loose.GetParent(), Shared.GetParent());
  Loose.SetParentCopy(CSymbol());
  EXPECT_EQ(nullptr, Loose.GetParent());

  EXPECT_STREQ("CSymbol", QMetaType::fromType<CSymbol>().name());
  const QVariant Variant = QVariant::fromValue(Top);
  const CSymbol Back = Variant.value<CSymbol>();
  EXPECT_EQ(Top.GetSerial(), Back.GetSerial());
  EXPECT_EQ("top", Back.Name);
  EXPECT_EQ(1u, Back.NumMembers);
  ASSERT_NE(nullptr, Back.FindChild(0));
  EXPECT_EQ(&Back, Back.FindChild(0)->GetParentObject());
  EXPECT_FALSE(CSymbol::GetEmptySymbol().IsValid());
}

} // namespace
