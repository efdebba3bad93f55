// The checks of a power sampling run on the simulated board (SIM-M3-256K) from main to
// test_done at 10 kHz, shared by the window's own board test and its run in the main window:
// devicectl's samples of the same run, the store's spacing and current range, the CSV export
// against devicectl's samples, and the selected row's focus colour in a kept grab. The test
// program defines DEVICECTL_PATH.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QScrollBar>
#include <QStringList>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/yfile.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "gui/framework/power.h"
#include "tests/support/test_screenshot.h"
#include "tests/support/test_tool.h"

constexpr double POWER_SLEEP_MA = 4.5; // the board's current asleep in WFI
constexpr double POWER_RUN_MA = 15.5;  // and running with a data access every cycle

// The address of a symbol of the firmware, by nm; 0 when it has none.
inline U64 POWER_NmAddr(const std::string& sElf, const std::string& sName) {
  std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm " + sElf));
  std::string sAddr, sKind, s;
  while (Nm >> sAddr >> sKind >> s) {
    if (s == sName) return std::stoull(sAddr, nullptr, 16);
  }
  return 0;
}

// The lines of devicectl's standard output up to and including the first one that holds
// sKey, read as they arrive; empty when none comes within the time-out.
inline QList<QJsonObject> POWER_ReadLinesUntil(QProcess& Ctl, const char* sKey) {
  QList<QJsonObject> a;
  for (;;) {
    while (!Ctl.canReadLine()) {
      if (!Ctl.waitForReadyRead(60000)) return {};
    }
    a << QJsonDocument::fromJson(Ctl.readLine()).object();
    if (a.back().contains(QLatin1String(sKey))) return a;
  }
}

// The power samples devicectl reads for the firmware from main to test_done at 10 kHz. Each
// "power read" is asynchronous: the next line is written once its completion (and its samples)
// came back, until a read returns none.
inline std::vector<U64> POWER_DevicectlSamples(const std::string& sElf) {
  const auto Hex = [&](const char* sName) {
    return QString::number(POWER_NmAddr(sElf, sName), 16).toStdString();
  };
  const std::string sMain = "0x" + Hex("main"), sDone = "0x" + Hex("test_done");
  QProcess Ctl;
  Ctl.start(DEVICECTL_PATH, {});
  Ctl.write(QByteArray::fromStdString("open SIM-M3-256K\nload " + sElf + "\nreset\nrunto " + sMain +
                                      "\npower start 10000\nrunto " + sDone + "\n"));
  std::vector<U64> a;
  for (int Read = 0; Read < 100; Read++) {
    Ctl.write("power read\n");
    QList<QJsonObject> Lines;
    do {
      Lines = POWER_ReadLinesUntil(Ctl, "completion");
      if (Lines.isEmpty()) return {};
    } while (Lines.back().value("completion").toString() != QLatin1String("JT_READ_POWER_TRACE"));
    if (Lines.back().value("result").toString() == QLatin1String("0x0")) break;
    Lines = POWER_ReadLinesUntil(Ctl, "power");
    if (Lines.isEmpty()) return {};
    for (const QJsonValue& v : Lines.back().value("power").toArray())
      a.push_back((U64)v.toDouble());
  }
  Ctl.write("quit\n");
  Ctl.closeWriteChannel();
  if (!Ctl.waitForFinished(60000)) return {};
  return a;
}

// The store's Rows samples: 100 us apart, between the sleep and run currents (with 0.5 %
// ripple), a tenth of them or more wholly in WFI at the sleep current; the table shows each
// value in mA with three decimals.
inline void POWER_ExpectStoredRun(const QAbstractItemModel* pModel, I64 Rows) {
  I64 Asleep = 0;
  for (U64 i = 0; i < (U64)Rows; i++) {
    if (i > 0) {
      ASSERT_EQ(POWER_GetSampleTime(i) - POWER_GetSampleTime(i - 1), 100000000) << i;
    }
    const double v = POWER_GetSampleValue(0, i);
    EXPECT_GE(v, POWER_SLEEP_MA * 0.995) << i;
    EXPECT_LE(v, POWER_RUN_MA * 1.005) << i;
    Asleep += v <= POWER_SLEEP_MA * 1.005;
    if (pModel != nullptr && (i < 3 || i + 3 >= (U64)Rows || i % 997 == 0)) {
      EXPECT_EQ(pModel->index((int)i, 2).data().toString(),
                QString::number(v, 'f', 3) + QStringLiteral(" mA "))
          << i;
    }
  }
  EXPECT_GT(Asleep, Rows / 10) << "periods wholly in WFI at the sleep current";
}

// The table's CSV export: devicectl's values in order, its times one constant apart from
// devicectl's time stamps.
inline void POWER_ExpectExportMatches(CTableWidget* pTable, const std::vector<U64>& Oracle) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("power.csv"));
  ASSERT_TRUE(pTable->ExportCSV(Path));
  const QStringList Lines = QString::fromUtf8(YFile::ReadData(Path, 0)).split('\n');
  ASSERT_EQ(Lines.size(), (int)Oracle.size() + 2);
  EXPECT_EQ(Lines[0], QStringLiteral("Index,Time,Ch 0 [mA]"));
  I64 Constant = 0;
  for (size_t k = 0; k < Oracle.size(); k++) {
    const QStringList f = Lines[(int)k + 1].split(',');
    ASSERT_EQ(f.size(), 3) << k;
    EXPECT_EQ(f[0], QString::number(k));
    EXPECT_EQ(f[2], QString::number((double)(Oracle[k] >> 32) / 1000.0, 'f', 3)) << k;
    const I64 Us = (I64)llround(f[1].toDouble() * 1e6) - (I64)(U32)Oracle[k];
    if (k == 0) Constant = Us;
    ASSERT_EQ(Us, Constant) << k;
  }
}

// Selects Row in the focused table and grabs pWindow (kept as Name): the row's pixels carry
// the focused selection colour.
inline void POWER_ExpectSelectedRowInGrab(QWidget* pWindow, CTableWidget* pTable, I64 Row,
                                          const QString& Name) {
  QApplication::setActiveWindow(pWindow->window());
  pTable->setFocus();
  pTable->SelectRow(Row, true);
  pTable->ScrollToRow(Row);
  QApplication::processEvents();
  const QImage Shot = pWindow->grab().toImage();
  EXPECT_FALSE(TEST_SaveScreenshot(Shot, Name).isEmpty());
  QWidget* pViewport = pTable->GetTable()->viewport();
  const int InView = (int)(Row - pTable->GetVerticalScrollBar()->value());
  const QPoint At = pViewport->mapTo(
      pWindow, QPoint(pViewport->width() - 12, pTable->CellRect(InView, 0).center().y()));
  ASSERT_TRUE(pTable->hasFocus());
  EXPECT_EQ(Shot.pixelColor(At).rgb(), GetHighlightColor(true).rgb());
  EXPECT_EQ(pTable->GetSelectedRow(), Row);
}
