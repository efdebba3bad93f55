// A 64-bit local that GCC -O2 keeps in two 4-byte stack slots (two DW_OP_fbreg pieces), read
// on the simulated target against gdb-multiarch's value at the same breakpoint on QEMU.
#include <gtest/gtest.h>

#include "symbols/symdb.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"

namespace {

// Read at once after the stop, as the first value of the process: the location-list entry is
// chosen at the PC of the frame the value is read in. It was chosen at the device's cached
// PC, which the device thread fills in its own time: before it had, the PC was unknown, the
// list's first entry (the constant the variable starts with) was taken, and the value read as
// its earlier one in most runs. The device thread starts with the first run, so only the first
// read of a process shows it: run this test many times in a row (ctest --repeat).
TEST(ExprPieces, StackPiecesReadRightAfterTheStopAsGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString Elf = ORACLE_Firmware("pieces_m3_O2.elf");
  const QString At = QStringLiteral("pieces.c:23");
  const QStringList Commands = {QStringLiteral("print/x mask")};
  QList<ORACLE_REPLY> Gdb;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, At, Commands, &Gdb, &Why)) << Why.toStdString();
  ASSERT_EQ(1, Gdb.size());
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(EXPRTARGET_RunTo(At, &Why)) << Why.toStdString();
    CExpression e(QStringLiteral("mask"));
    ASSERT_EQ(8, e.Evaluate(CSrcLoc::FromText(At)));
    const CSymbol Mask = e.GetResult();
    EXPECT_EQ(ORACLE_PrintValue(Gdb[0].Output).toStdString(),
              Mask.GetValueText(16, true, false, false, false).toStdString());
  }
  EXPRTARGET_Disconnect();
  ELF_Close();
}

} // namespace
