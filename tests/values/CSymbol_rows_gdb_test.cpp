// The rows of every multi-dimensional array of the firmware fixtures against gdb-multiarch on
// QEMU stopped at the same place: a 2-D or 3-D array opens into its rows, each row into its
// elements (or rows of its own), equal to gdb's print of a[i] and a[i][j]; the summary shows
// the flat elements. Asked in both orders, the summary first and last: rows and flat elements
// are different children under the same indices and must not stand in for each other.
#include <gtest/gtest.h>

#include "symbols/symdb.h"
#include "tests/values/expr_test_util.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

struct ARRAY_CASE {
  const char* sElf;      // firmware fixture
  const char* sLocation; // where both stop: "file:line", "file" and a marker comment in it, or
                         // null for values.c's inspect line
  const char* sArray;    // the array's name there
};

// clang-format off
const ARRAY_CASE _aCases[] = {
  {"values_m3_O0.elf", nullptr, "v_matrix"},
  {"values_m3_O0.elf", nullptr, "v_cube"},
  {"values_m3_O0.elf", nullptr, "v_names"},
  {"values_m3_O2.elf", nullptr, "v_matrix"},
  {"values_m3_O2.elf", nullptr, "v_cube"},
  {"values_m3_O2.elf", nullptr, "v_names"},
  {"basic_m3_O0.elf", "build_list", "g_matrix"},
  {"basic_m3_O0.elf", "build_list", "names"},
  {"basic_m3_O2.elf", "build_list", "g_matrix"},
  {"basic_m3_O2.elf", "build_list", "names"},
  {"rtos_m3_O1.elf", "rtos.c:269", "stacks"},
  {"casts_m3_O0.elf", "casts.c /* casts here */", "grid"},
};
// clang-format on

void PrintTo(const ARRAY_CASE& c, std::ostream* pOut) {
  *pOut << c.sElf << " " << c.sArray;
}

// A number of a leaf element, as gdb's print/d shows it.
QString _Number(const CSymbol& Leaf) {
  bool Ok = false;
  const I64 v = Leaf.GetValueI64(&Ok);
  if (!Ok) return QStringLiteral("error");
  return Leaf.Type.IsSigned ? QString::number(v) : QString::number((U64)v);
}

// What the tree below an array shows, shaped as gdb's print/d of it ("{{1, 2}, {3, 4}}"), with
// the expression of every leaf ("a[1][0]") and its number appended to the lists.
QString _Walk(CSymbol& Node, const QString& Expr, QStringList* pLeafExprs, QStringList* pLeaves) {
  if (Node.Kind != TYPE_KIND_ARRAY) {
    Node.SetData(Node.ReadData());
    pLeafExprs->append(Expr);
    pLeaves->append(_Number(Node));
    return pLeaves->last();
  }
  QStringList Items;
  const U32 n = Node.GetNumChildSlots(false);
  for (U32 i = 0; i < n; ++i) {
    CSymbol& Child = Node.GetChild((int)i, false);
    if (!Child.IsValid()) return QStringLiteral("no child %1 of %2").arg(i).arg(Expr);
    if (Child.Name != QStringLiteral("[%1]").arg(i)) return QStringLiteral("named ") + Child.Name;
    Items << _Walk(Child, Expr + Child.Name, pLeafExprs, pLeaves);
  }
  return QLatin1Char('{') + Items.join(QLatin1String(", ")) + QLatin1Char('}');
}

// The summary's items, without brackets and a closing "..." of a cut summary.
QStringList _SummaryItems(CSymbol& Array) {
  QString Text = CSymbol::GetSummaryText(Array, 10, 1 << 20);
  if (!Text.startsWith(QLatin1Char('[')) || !Text.endsWith(QLatin1Char(']'))) return {Text};
  QStringList Items = Text.mid(1, Text.size() - 2).split(QLatin1String(", "));
  if (!Items.isEmpty() && Items.last() == QLatin1String("...")) Items.removeLast();
  return Items;
}

struct OURS {
  QStringList Rows;      // gdb-shaped text of each row
  QStringList LeafExprs; // "a[i][j]" of every leaf, in order
  QStringList Leaves;    // their numbers
  QStringList Summary;   // the summary's items
};

// The rows of the array as the variable windows open it, the summary asked first or last.
OURS _Open(const CSymbol& Found, bool SummaryFirst) {
  CSymbol Array = Found;
  OURS r;
  if (SummaryFirst) r.Summary = _SummaryItems(Array);
  const QString Name = Array.Name;
  for (U32 i = 0; i < Array.GetNumChildSlots(false); ++i) {
    CSymbol& Row = Array.GetChild((int)i, false);
    r.Rows << _Walk(Row, Name + QStringLiteral("[%1]").arg(i), &r.LeafExprs, &r.Leaves);
  }
  if (!SummaryFirst) r.Summary = _SummaryItems(Array);
  return r;
}

QString _Location(const char* sLocation) {
  if (sLocation == nullptr) return ORACLE_InspectLocation();
  const QString Text = QLatin1String(sLocation);
  const int Space = Text.indexOf(QLatin1Char(' '));
  if (Space < 0) return Text;
  return EXPRTEST_MarkedLine(Text.left(Space).toLatin1().constData(),
                             Text.mid(Space + 1).toLatin1().constData());
}

class RowsGdb : public ::testing::TestWithParam<ARRAY_CASE> {};

TEST_P(RowsGdb, RowsAndElementsEqualGdbEitherOrder) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const ARRAY_CASE& c = GetParam();
  const QString Elf = ORACLE_Firmware(c.sElf);
  const QString Location = _Location(c.sLocation);
  ASSERT_FALSE(Location.isEmpty());
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  ASSERT_TRUE(EXPRTARGET_RunTo(Location, &Why)) << Why.toStdString();
  const CSrcLoc Scope = CSrcLoc::FromText(Location, 1);
  ASSERT_TRUE(Scope.IsValid()) << Location.toStdString();
  CExpression e(QLatin1String(c.sArray));
  ASSERT_GE(e.Evaluate(Scope), 0) << c.sArray;
  const CSymbol Found = e.GetResult();
  ASSERT_EQ(TYPE_KIND_ARRAY, (int)Found.Kind);
  const OURS First = _Open(Found, true);
  const OURS Last = _Open(Found, false);
  EXPRTARGET_Disconnect();
  ELF_Close();

  QStringList Commands{QStringLiteral("set print repeats unlimited"),
                       QStringLiteral("set print elements unlimited"),
                       QStringLiteral("print sizeof(%1)/sizeof(%1[0])").arg(c.sArray)};
  for (int i = 0; i < First.Rows.size(); ++i)
    Commands << QStringLiteral("print/d %1[%2]").arg(c.sArray).arg(i);
  for (const QString& Leaf : First.LeafExprs)
    Commands << QStringLiteral("print/d ") + Leaf;
  QList<ORACLE_REPLY> Replies;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, Location, Commands, &Replies, &Why)) << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  const int NumRows = EXPRTEST_Number(Replies[2].Output).toInt();
  ASSERT_GT(NumRows, 0);
  for (const OURS* p : {&First, &Last}) {
    const char* sOrder = p == &First ? "summary first" : "summary last";
    ASSERT_EQ(NumRows, p->Rows.size()) << c.sElf << " " << c.sArray << ", " << sOrder;
    for (int i = 0; i < NumRows; ++i) {
      EXPECT_EQ(ORACLE_PrintValue(Replies[3 + i].Output).toStdString(), p->Rows[i].toStdString())
          << c.sElf << " " << c.sArray << "[" << i << "], " << sOrder;
    }
    ASSERT_EQ(First.LeafExprs, p->LeafExprs) << sOrder;
    for (int k = 0; k < p->Leaves.size(); ++k) {
      EXPECT_EQ(EXPRTEST_Number(Replies[3 + NumRows + k].Output).toStdString(),
                p->Leaves[k].toStdString())
          << c.sElf << " " << p->LeafExprs[k].toStdString() << ", " << sOrder;
    }
    // The summary: the flat elements from the first, as many as it has room for.
    ASSERT_FALSE(p->Summary.isEmpty()) << sOrder;
    EXPECT_EQ(p->Leaves.mid(0, p->Summary.size()).join(", ").toStdString(),
              p->Summary.join(", ").toStdString())
        << c.sElf << " " << c.sArray << ", " << sOrder;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RowsGdb, ::testing::ValuesIn(_aCases));

} // namespace
