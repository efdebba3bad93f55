// C type descriptors: the parse of type texts, sizes from the Cortex-M plug-in's base-type
// entry, the "no plug-in" answers, and the type cache with its generation check.
#include "values/CTypeDesc.h"

#include <gtest/gtest.h>

#include "core/util.h"
#include "elf/elfp.h"
#include "tests/values/type_test_util.h"
#include "values/CTypeDesc_priv.h"

namespace {

// Constructed descriptors are cached, and changing the plug-in alone does not drop them, so each
// test starts with the ARM base types installed and then a new generation. Without that, sizes
// cached by an earlier test could answer here.
class TypeDescTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(TEST_InstallArmBaseTypes());
    TEST_NewGeneration();
    // Drops lines logged before the test body, so that the comparison in TearDown concerns this
    // test only.
    TEST_TakeLogLines();
  }
  void TearDown() override {
    // EXPECT rather than ASSERT: a failure here must not return before the plug-in is restored for
    // the next test.
    EXPECT_EQ(QStringList(), TEST_TakeLogLines()); // every expected line was taken
    TEST_RestorePlugin();
  }
};

struct TEXT_CASE {
  const char* sText;
  const char* sName;      // Text after alias normalisation
  const char* sBaseText;  // BaseText
  // BaseText without a leading enum, struct, union or class word: "enum color" gives "color".
  const char* sPlainBase; // PlainBaseText
  // 0 when the text names no base type, as for typedef names, structures and void; the enumeration
  // rows have 16.
  U32 BaseType;
  // Follows the outermost declarator: "char *[4]" is an array (1), "int *" style texts are
  // pointers (15). Without a declarator, a known base type gives 36.
  int Kind;
  // Bytes of the whole type, so "int[3][4]" has 3 * 4 * 4 = 48 and a pointer has 4 whatever it
  // points at.
  U64 Size;
  // In text order, one "[" for each sized group whatever its dimension.
  QStringList Declarators;
  // In text order with repeats kept: "const char * const" lists "const" twice.
  QStringList Qualifiers;
  // "static" is taken out of BaseText, while "extern" is listed here and also stays in BaseText.
  const char* sStorage;
  // One declarator is peeled off. A pointer loses its last "*" and keeps the space before it; an
  // array loses its first group, so "int[3][4]" gives "int[4]".
  const char* sDerived; // text of the derived type, "" for the empty descriptor
};

TEST_F(TypeDescTest, TextsTakenApart) {
  // clang-format off
  const TEXT_CASE aCases[] = {
    {"unsigned long int *", "unsigned long *", "unsigned long", "unsigned long", 8, 15, 4, {"*"}, {}, "", "unsigned long "},
    {"ULONG", "ULONG", "ULONG", "ULONG", 0, 0, 0, {}, {}, "", ""},
    {"UNSIGNED LONG INT", "UNSIGNED LONG INT", "UNSIGNED LONG INT", "UNSIGNED LONG INT", 0, 0, 0, {}, {}, "", ""},
    {"uint ushort", "unsigned int ushort", "unsigned int ushort", "unsigned int ushort", 4, 36, 2, {}, {}, "", ""},
    {"ulongx uint", "ulongx unsigned int", "ulongx unsigned int", "ulongx unsigned int", 6, 36, 4, {}, {}, "", ""},
    {"long double", "long double", "long double", "long double", 12, 36, 8, {}, {}, "", ""},
    {"signed char", "char", "char", "char", 1, 36, 1, {}, {}, "", ""},
    {"_Bool", "_Bool", "_Bool", "_Bool", 14, 36, 1, {}, {}, "", ""},
    {"int[3][4]", "int[3][4]", "int", "int", 5, 1, 48, {"[", "["}, {}, "", "int[4]"},
    {"int[]", "int[]", "int", "int", 5, 36, 4, {}, {}, "", ""}, // "[]" is one token
    {"char *[4]", "char *[4]", "char", "char", 1, 1, 4, {"*", "["}, {}, "", "char *"},
    {"const volatile int", "const volatile int", "int", "int", 5, 36, 4, {}, {"const", "volatile"}, "", ""},
    {"const char * const", "const char * const", "char", "char", 1, 15, 4, {"*"}, {"const", "const"}, "", "const char "},
    {"static int", "static int", "int", "int", 5, 36, 4, {}, {}, "static", ""},
    {"extern int", "extern int", "extern int", "extern int", 5, 36, 4, {}, {}, "extern", ""},
    {"enum color", "enum color", "enum color", "color", 16, 4, 1, {}, {}, "", ""},
    {"enum color *", "enum color *", "enum color", "color", 16, 15, 4, {"*"}, {}, "", "enum color "},
    {"enum color[3]", "enum color[3]", "enum color", "color", 16, 1, 3, {"["}, {}, "", "enum color"},
    {"uint32_t", "uint32_t", "uint32_t", "uint32_t", 0, 0, 0, {}, {}, "", ""},
    {"struct point", "struct point", "struct point", "point", 0, 19, 0, {}, {}, "", ""},
    {"struct point[3][4]", "struct point[3][4]", "struct point", "point", 0, 1, 4, {"[", "["}, {}, "", "struct point[4]"}, // no element size: a pointer's
    {"union variant", "union variant", "union variant", "variant", 0, 23, 0, {}, {}, "", ""},
    {"class Foo", "class Foo", "class Foo", "Foo", 0, 2, 0, {}, {}, "", ""},
    {"int &", "int &", "int", "int", 5, 16, 0, {"&"}, {}, "", "int "},
    {"void", "void", "void", "void", 0, 0, 0, {}, {}, "", ""},
    // The tokenizer rejects "=": no token lists, the rest still comes from the text.
    {"const char *= x", "const char *= x", "char", "char", 1, 36, 1, {}, {}, "", ""},
    {"", "", "", "", 0, 0, 0, {}, {}, "", ""},
  };
  // clang-format on
  for (const TEXT_CASE& c : aCases) {
    SCOPED_TRACE(c.sText);
    CTypeDesc t(1, QString::fromLatin1(c.sText));
    EXPECT_EQ(QLatin1String(c.sName), t.GetTypeName());
    EXPECT_EQ(QLatin1String(c.sBaseText), t.BaseText);
    EXPECT_EQ(QLatin1String(c.sPlainBase), t.GetPlainBaseText());
    EXPECT_EQ(c.BaseType, t.BaseType);
    EXPECT_EQ(c.Kind, t.GetKind());
    EXPECT_EQ(c.Size, t.Size);
    EXPECT_EQ(c.Declarators, t.Declarators);
    EXPECT_EQ(c.Qualifiers, t.Qualifiers);
    EXPECT_EQ(QLatin1String(c.sStorage), t.StorageClass);
    EXPECT_EQ(QLatin1String(c.sDerived), t.GetDerivedType().GetTypeName());
    // The cache hands back the file class of the first construction, so this holds only because no
    // row's text was cached earlier under another class.
    EXPECT_EQ(1u, t.FileClass);
  }
}

TEST_F(TypeDescTest, ArrayInformation) {
  CTypeDesc Matrix(1, QStringLiteral("int[3][4]"));
  EXPECT_EQ(2u, Matrix.NumDims);
  EXPECT_EQ(3u, Matrix.aDim[0]);
  EXPECT_EQ(4u, Matrix.aDim[1]);
  EXPECT_EQ(12u, Matrix.NumElems);
  EXPECT_EQ(4u, Matrix.ElemSize);
  EXPECT_EQ(48u, Matrix.TotalSize);
  // The derived type drops the first dimension, leaving int[4] with 4 * 4 = 16 bytes; deriving
  // once more reaches the plain int.
  CTypeDesc Row = Matrix.GetDerivedType();
  EXPECT_EQ(1u, Row.NumDims);
  EXPECT_EQ(16u, Row.Size);
  EXPECT_EQ(QStringLiteral("int"), Row.GetDerivedType().GetTypeName());

  // TotalSize is therefore 4 elements times the 1 byte of char, not 4 times the size of a pointer.
  CTypeDesc Pointers(1, QStringLiteral("char *[4]")); // element size of the base type
  EXPECT_EQ(1u, Pointers.ElemSize);
  EXPECT_EQ(4u, Pointers.TotalSize);

  // An open array has no dimension to multiply, so all three figures stay zero, although Size in
  // the table above is that of one int.
  CTypeDesc Open(1, QStringLiteral("int[]"));
  EXPECT_EQ(0u, Open.NumDims);
  EXPECT_EQ(0u, Open.NumElems);
  EXPECT_EQ(0u, Open.TotalSize);

  // N is not a number, and the readable [4] behind it is not counted either, so the result is 0
  // dimensions and not 1.
  CTypeDesc Named(1, QStringLiteral("int[N][4]")); // the first group stops the search
  EXPECT_EQ(0u, Named.NumDims);

  // Ten dimensions are still accepted, with 2 * 2 * 2 * 2 * 2 = 32 elements of one byte; eleven
  // are an error in the next test.
  CTypeDesc Ten(1, QStringLiteral("char[1][2][1][2][1][2][1][2][1][2]"));
  EXPECT_EQ(10u, Ten.NumDims);
  EXPECT_EQ(32u, Ten.TotalSize);

  // 4294967296 is 2 to the power 32, which would become 0 if any step of the product were kept in
  // a U32.
  CTypeDesc Big(1, QStringLiteral("char[4294967296]")); // sizes beyond 32 bits stay whole
  EXPECT_EQ(0x100000000ull, Big.TotalSize);
  EXPECT_EQ(0x100000000ull, Big.Size);
}

// Two ways to fail: eleven dimensions, and a product near 10^22 where 64 bits end near 1.8 *
// 10^19. Both clear all the array figures and log one line, while the kind stays that of an array.
TEST_F(TypeDescTest, UnreadableArrayInformationIsZero) {
  const char* asTexts[] = {"int[1][1][1][1][1][1][1][1][1][1][1]",
                           "int[99999999999][99999999999]"}; // product beyond 64 bits
  for (const char* sText : asTexts) {
    SCOPED_TRACE(sText);
    CTypeDesc t(1, QString::fromLatin1(sText));
    EXPECT_EQ(0u, t.NumDims);
    EXPECT_EQ(0u, t.NumElems);
    EXPECT_EQ(0u, t.ElemSize);
    EXPECT_EQ(0u, t.TotalSize);
    // Dimensions read before the failure must not remain behind a NumDims of 0.
    for (U64 Dim : t.aDim)
      EXPECT_EQ(0u, Dim);
    EXPECT_EQ(TYPE_KIND_ARRAY, t.GetKind());
  }
  // This single number already exceeds 64 bits, so its group counts as unreadable, like [N] above,
  // and logs nothing. That is why only two lines are expected below.
  CTypeDesc Huge(1, QStringLiteral("int[99999999999999999999999]")); // no number: no dimension
  EXPECT_EQ(0u, Huge.NumDims);
  EXPECT_EQ(0u, Huge.TotalSize);
  // Taking the lines also empties the log, which TearDown requires.
  QStringList Lines = TEST_TakeLogLines();
  ASSERT_EQ(2, Lines.size());
  EXPECT_EQ(QStringLiteral("Error parsing array info: int[1][1][1][1][1][1][1][1][1][1][1]"),
            Lines[0]);
  EXPECT_EQ(QStringLiteral("Error parsing array info: int[99999999999][99999999999]"), Lines[1]);
}

TEST_F(TypeDescTest, BaseCodesAndPredicates) {
  // The text "long double" yields code 12, yet code 13 carries the same name. The predicates
  // differ: code 13 counts as integral, while the text form in the table below does not.
  CTypeDesc LongDouble(1, 13);
  EXPECT_EQ(QStringLiteral("long double"), LongDouble.GetTypeName());
  EXPECT_EQ(13u, LongDouble.BaseType);
  EXPECT_EQ(8u, LongDouble.Size);
  EXPECT_TRUE(LongDouble.IsIntegralOrPointer()); // code 13 counts as integral
  CTypeDesc Short(1, 3);
  EXPECT_EQ(2u, Short.Size);
  EXPECT_EQ(1u, Short.IsSigned);
  EXPECT_EQ(5u, Short.Encoding); // DW_ATE_signed, as the plug-in gives it
  // "signed char" reads as char, yet keeps its sign where the target's char is unsigned.
  EXPECT_EQ(0u, CTypeDesc(1, QStringLiteral("char")).IsSigned);
  // The normalised text no longer holds the word "signed", so the sign has to come from the text
  // as it was given.
  EXPECT_EQ(1u, CTypeDesc(1, QStringLiteral("const signed char")).IsSigned);
  EXPECT_EQ(QStringLiteral("const char"), CTypeDesc(1, QStringLiteral("const signed char")).Text);
  EXPECT_EQ(0u, CTypeDesc(1, QStringLiteral("unsigned char")).IsSigned);
  // Code 15 has no name, but it still has the size of a pointer.
  CTypeDesc Pointer(1, 15);
  EXPECT_EQ(QString(), Pointer.GetTypeName());
  EXPECT_EQ(4u, Pointer.Size);
  EXPECT_EQ(QString(), CTypeDesc::GetBaseTypeName(15));
  // A code outside the range gives an empty name.
  EXPECT_EQ(QString(), CTypeDesc::GetBaseTypeName(-1));
  EXPECT_EQ(QStringLiteral("bool"), CTypeDesc::GetBaseTypeName(14));

  struct CASE {
    const char* sText;
    bool Single, Integral, Enum, Struct, Union, Class;
  } aCases[] = {
      {"int *", true, true, false, false, false, false},
      {"int **", false, true, false, false, false, false},
      {"float", false, false, false, false, false, false},
      {"long double", false, false, false, false, false, false},
      {"enum e", false, true, true, false, false, false},
      {"struct s", false, false, false, true, false, false},
      {"struct s *", true, true, false, false, false, false},
      {"union u", false, false, false, false, true, false},
      {"class c", false, false, false, false, false, true},
      {"int[2]", false, false, false, false, false, false},
  };
  // "int **" is no single pointer but still counts as a pointer, and an enumeration counts as
  // integral; an array satisfies none of the predicates.
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sText);
    CTypeDesc t(1, QString::fromLatin1(c.sText));
    EXPECT_EQ(c.Single, t.IsSinglePointer());
    EXPECT_EQ(c.Integral, t.IsIntegralOrPointer());
    EXPECT_EQ(c.Enum, t.IsEnum());
    EXPECT_EQ(c.Struct, t.IsStruct());
    EXPECT_EQ(c.Union, t.IsUnion());
    EXPECT_EQ(c.Class, t.IsClass());
  }
  // Deriving from an empty descriptor gives another empty one.
  CTypeDesc Empty;
  EXPECT_EQ(TYPE_KIND_NONE, Empty.GetKind());
  EXPECT_EQ(QString(), Empty.GetDerivedType().GetTypeName());
}

TEST_F(TypeDescTest, NoPluginAnswersZero) {
  // Must come before the first construction, because a size already cached would survive the
  // removal.
  TEST_RemovePlugin();
  for (const char* sText : {"int", "int *", "enum e", "int[3]"}) {
    CTypeDesc t(1, QString::fromLatin1(sText));
    EXPECT_EQ(0u, t.Size) << sText;
    EXPECT_EQ(0u, t.IsSigned) << sText;
    EXPECT_EQ(0u, t.Encoding) << sText;
  }
  // The code is the caller's own argument and survives without a plug-in; only the size has to be
  // looked up.
  CTypeDesc Code(1, 5);
  EXPECT_EQ(0u, Code.Size);
  EXPECT_EQ(5u, Code.BaseType);
}

TEST_F(TypeDescTest, CacheKeepsTheFirstConstruction) {
  // The file class is not part of the cache key: the second construction finds the first entry and
  // reports class 1 instead of 2. Codes behave alike below.
  CTypeDesc First(1, QStringLiteral("unsigned long long"));
  CTypeDesc Second(2, QStringLiteral("unsigned long long"));
  EXPECT_EQ(1u, Second.FileClass);
  CTypeDesc Code0(0, 9);
  CTypeDesc Code2(2, 9);
  EXPECT_EQ(0u, Code2.FileClass);
  EXPECT_EQ(8u, Code2.Size);
  // Equal djb2 hashes, different keys.
  ASSERT_EQ((U32)UTIL_HashStr("ab"), (U32)UTIL_HashStr("bA"));
  // Both texts hash alike since 97 * 33 + 98 = 98 * 33 + 65 = 3299. A lookup that compared hashes
  // alone would return "ab" for the second.
  EXPECT_EQ(QStringLiteral("ab"), CTypeDesc(1, QStringLiteral("ab")).GetTypeName());
  EXPECT_EQ(QStringLiteral("bA"), CTypeDesc(1, QStringLiteral("bA")).GetTypeName());
  // A text key never meets a code key.
  EXPECT_EQ(QStringLiteral("9"), CTypeDesc(1, QStringLiteral("9")).GetTypeName());
  EXPECT_EQ(QStringLiteral("long long"), CTypeDesc(1, 9).GetTypeName());
}

TEST_F(TypeDescTest, AnotherProgramFileEmptiesTheCache) {
  TEST_RemovePlugin();
  // Puts an entry with size 0 into the cache, which makes a later reuse visible.
  EXPECT_EQ(0u, CTypeDesc(1, QStringLiteral("int")).Size);
  ASSERT_TRUE(TEST_InstallArmBaseTypes());
  EXPECT_EQ(0u, CTypeDesc(1, QStringLiteral("int")).Size); // still the cached entry
  // The generation while no program file is open; installing a plug-in leaves it unchanged, so the
  // cached entry stays valid.
  EXPECT_EQ(0x10000u, ELFP_GetGeneration());

  // Kept in a named variable because constData points into it, and the path is used for both
  // opens.
  QByteArray Path = TEST_ValuesFirmware("values_m3_O0.elf").toUtf8();
  ELF_FILE* pFirst = ELFP_Open(Path.constData(), false);
  ASSERT_NE(nullptr, pFirst);
  U64 FirstStamp = ELFP_GetGeneration();
  EXPECT_GT(FirstStamp, 0x10000u);
  EXPECT_EQ(4u, CTypeDesc(1, QStringLiteral("int")).Size); // parsed again
  // The lookup just above noticed the new stamp, emptied the cache and took the stamp over.
  EXPECT_EQ(FirstStamp, _TypeCacheGeneration());
  // A repeated lookup under the same stamp must add no entry.
  int Entries = _TypeCacheSize();
  EXPECT_EQ(4u, CTypeDesc(1, QStringLiteral("int")).Size);
  EXPECT_EQ(Entries, _TypeCacheSize());
  ELFP_Close(pFirst);
  EXPECT_EQ(0x10000u, ELFP_GetGeneration());

  ELF_FILE* pSecond = ELFP_Open(Path.constData(), false); // the same file again: a new stamp
  ASSERT_NE(nullptr, pSecond);
  EXPECT_GT(ELFP_GetGeneration(), FirstStamp);
  // With the plug-in gone, a leftover entry would still answer 4; the 0 below proves a fresh
  // parse, and the count of 1 that the old entries are gone.
  TEST_RemovePlugin();
  EXPECT_EQ(0u, CTypeDesc(1, QStringLiteral("int")).Size);
  EXPECT_EQ(1, _TypeCacheSize());
  ELFP_Close(pSecond);
}

// Rows are tried in order. A case-sensitive search for the alias selects a row, then a whole-word
// expression that ignores case replaces its matches, and the first row that changes the text ends
// the search. "ulongx uint" passes the search for ulong but has no whole-word match, so the uint
// row gets its turn.
TEST(TypeAliases, AtMostOneRowApplies) {
  struct CASE {
    const char* sText;
    const char* sResult;
  } aCases[] = {
      {"unsigned long long int", "unsigned long long"},
      {"long unsigned int *", "unsigned long *"},
      {"uint x uint", "unsigned int x unsigned int"}, // every match of the row
      {"uint ushort", "unsigned int ushort"},         // row 9 before row 12
      {"ulongx", "ulongx"},                           // not a whole word
      {"ulongx uint", "ulongx unsigned int"},         // the next row is tried
      {"ulong ULONG", "unsigned long unsigned long"}, // the expression ignores case
      {"ULONG", "ULONG"},                             // the plain test does not
      {"short int", "short"},
      {"signed char", "char"},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(QLatin1String(c.sResult), _TypeNormalizeAliases(QLatin1String(c.sText))) << c.sText;
  }
  // Surrounding spaces are ignored and other word orders are understood, but case counts: "Int"
  // has no code.
  EXPECT_EQ(2u, _TypeBaseCodeOfText(QStringLiteral(" uchar ")));
  EXPECT_EQ(10u, _TypeBaseCodeOfText(QStringLiteral("long long unsigned int")));
  EXPECT_EQ(0u, _TypeBaseCodeOfText(QStringLiteral("Int")));
}

} // namespace
