// The trace window's display model and read handling, driven headless through the read
// completion with addresses of the firmware's functions (arm-none-eabi-nm -S): blocks, rows,
// splits and merges, dropping, the queries, the safety of the read completion, the reset,
// the empty-window texts, the start failure and the time-stamp log file.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>

#include "core/hostif.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "gui/widgets/colors.h"
#include "tests/gui/windows/trace/trace_fixture.h"
#include "tests/symbols/log_capture.h"

namespace {

// Every block's invariants: contiguous in instructions, rows and height, at least one row.
void _CheckInvariants(CInstTraceWindow* p) {
  I64 Inst = 0, Row = 0, y = 0;
  for (I32 b = 0; b < p->GetBlockCount(); b++) {
    const TRACE_BLOCK* pBlock = p->GetBlock(b);
    ASSERT_EQ(pBlock->FirstInst, Inst) << "block " << b;
    ASSERT_EQ(pBlock->FirstRow, Row) << "block " << b;
    ASSERT_EQ(pBlock->YPos, y) << "block " << b;
    ASSERT_GE(pBlock->Rows.NumItems, 1) << "block " << b;
    Inst += pBlock->NumInsts;
    Row += pBlock->Rows.NumItems;
    y += pBlock->Height;
  }
  ASSERT_EQ(p->GetTotalInstCount(), Inst);
  ASSERT_EQ(p->GetRowCount(), Row);
  I64 Sum = 0;
  for (I32 r = 0; r < p->GetRowCount(); r++) {
    ASSERT_EQ(p->GetRowInstIdx(r), Sum) << "row " << r;
    Sum += p->GetRowInstCount(r);
  }
  ASSERT_EQ(Sum, Inst);
}

struct MODEL_CASE {
  const char* sName;
  std::function<void(TraceWindowTest&)> pfRun;
};

} // namespace

TEST_F(TraceWindowTest, ModelAndReadEdgeCases) {
  // clang-format off
  const MODEL_CASE aCase[] = {
    {"an empty store gives no blocks", [](TraceWindowTest& t) {
       TraceWindowTest& T = t;
       T.pWin->ProcessTraceBuffer();
       EXPECT_EQ(T.pWin->GetBlockCount(), 0);
       EXPECT_EQ(T.pWin->GetTotalInstCount(), 0);
       EXPECT_EQ(T.pWin->GetRowCount(), 0);
       EXPECT_EQ(T.pWin->GetTotalLineCount(), 0);
       EXPECT_EQ(TRACEWIN_PEEK::FindRow(T.pWin, 0, true), -1);
       EXPECT_EQ(T.pWin->GetStatusText(), QStringLiteral("Instruction trace: 0 instructions"));
     }},
    {"rows by function, the PC once after a new run", [](TraceWindowTest& t) {
       TraceWindowTest& T = t;
       T.Feed({T.In("prof_sum", 4), T.In("prof_sum", 2), T.In("main", 8), T.In("main", 6)}, true);
       EXPECT_EQ(T.RowNames(), QStringList({"<unknown>", "prof_sum", "main"}));
       T.Feed({T.In("prof_square", 2), T.In("prof_square"), T.In("prof_sum", 6)}, true);
       // The former PC entry went; the new one is display index 0 in row 0 of block 0.
       EXPECT_EQ(T.pWin->GetTotalInstCount(), (I64)ITRACE_GetNumInsts() + 1);
       EXPECT_EQ(T.pWin->GetBlockCount(), 2);
       EXPECT_EQ(T.RowNames(), QStringList({"<unknown>", "prof_square", "prof_sum",
                                            "prof_sum", "main"}));
       for (I64 i = 1; i <= T.pWin->GetTotalInstCount() - 1; i++)
         EXPECT_EQ(T.pWin->GetInstAddr(i), CHUNKBUF_GetU64(ITRACE_GetInstBuffer(), i - 1));
       _CheckInvariants(T.pWin);
       // A rebuild from the store gives the same model.
       const QStringList Before = T.RowNames();
       T.pWin->Clear();
       T.pWin->ProcessTraceBuffer();
       EXPECT_EQ(T.RowNames(), Before);
       EXPECT_EQ(T.pWin->GetTotalInstCount(), (I64)ITRACE_GetNumInsts() + 1);
       _CheckInvariants(T.pWin);
     }},
    {"25,000 function changes split into blocks of 10,000 rows", [](TraceWindowTest& t) {
       TraceWindowTest& T = t;
       std::vector<U64> a;
       for (int i = 0; i < 25000; i++) a.push_back(i % 2 ? T.In("main") : T.In("prof_sum"));
       T.Feed(a, true, 8);
       ASSERT_EQ(T.pWin->GetBlockCount(), 3);
       EXPECT_EQ(T.pWin->GetRowCount(), 25001); // the PC's row and one per change
       for (I32 b = 0; b < 2; b++) {
         EXPECT_EQ(T.pWin->GetBlock(b)->Type, TRACE_BLOCK_CONTINUATION);
         EXPECT_EQ(T.pWin->GetBlock(b)->Rows.NumItems, 10000);
       }
       // Only the oldest has a separator: its height exceeds its rows'.
       const TRACE_BLOCK* pOld = T.pWin->GetBlock(2);
       EXPECT_EQ(pOld->Type, 8);
       EXPECT_EQ(pOld->Rows.NumItems, 5001);
       const int RowH = T.pWin->GetHeaderHeight() + T.pWin->GetLineHeight() + 5;
       EXPECT_EQ(pOld->Height, 5001 * RowH + T.pWin->GetSeparatorHeight());
       EXPECT_EQ(T.pWin->GetBlock(0)->Height, 10000 * RowH);
       _CheckInvariants(T.pWin);
     }},
    {"a read after a stop opens a block however few it brings", [](TraceWindowTest& t) {
       TraceWindowTest& T = t;
       T.Feed({T.In("prof_sum", 4), T.In("prof_sum", 2), T.In("main", 8)}, true, 2, 200000);
       T.Feed({T.In("loop_plain", 2), T.In("prof_sum", 8)}, true, 8, 200000);
       ASSERT_EQ(T.pWin->GetBlockCount(), 2);
       EXPECT_EQ(T.pWin->GetBlock(0)->Type, 8);
       EXPECT_EQ(T.pWin->GetBlock(1)->Type, 2);
       EXPECT_EQ(ITRACE_GetInstsToBlockEnd(0), 2u); // the store opened a block too
       EXPECT_EQ(ITRACE_GetBlockValue(0), 8);
       EXPECT_EQ(ITRACE_GetBlockValue(1), 2);
       EXPECT_EQ(T.pWin->GetBlockEventText(1), QStringLiteral("CPU halt at breakpoint, Stepping over"));
       _CheckInvariants(T.pWin);
     }},
    {"a continuing read is merged into the next older block's row", [](TraceWindowTest& t) {
       TraceWindowTest& T = t;
       T.Feed({T.In("prof_sum", 4), T.In("prof_sum", 2), T.In("main", 8)}, true, 2);
       TRACEWIN_PEEK::FeedContinuing(T.pWin, {T.In("loop_plain", 2), T.In("prof_sum", 8),
                                              T.In("prof_sum", 6)}, 6);
       ASSERT_EQ(T.pWin->GetBlockCount(), 2);
       EXPECT_EQ(T.pWin->GetBlock(0)->Type, TRACE_BLOCK_CONTINUATION);
       // The continuation's oldest row (prof_sum) took the older block's newest row.
       EXPECT_EQ(T.RowNames(), QStringList({"<unknown>", "loop_plain", "prof_sum", "main"}));
       EXPECT_EQ(T.pWin->GetRowInstCount(2), 4);
       EXPECT_EQ(T.pWin->GetBlock(1)->Rows.NumItems, 1);
       _CheckInvariants(T.pWin);
     }},
    {"dropping exactly the oldest block, a part of it, everything", [](TraceWindowTest& t) {
       TraceWindowTest& T = t;
       T.Feed({T.In("main", 4), T.In("main", 2)}, true, 2);
       T.Feed({T.In("prof_sum", 2), T.In("prof_sum"), T.In("main", 6)}, true, 2);
       T.Feed({T.In("loop_plain", 2), T.In("loop_mem", 2), T.In("loop_mem")}, true, 2);
       ASSERT_EQ(T.pWin->GetBlockCount(), 3);
       const TRACE_BLOCK B0 = *T.pWin->GetBlock(0), B1 = *T.pWin->GetBlock(1);
       TRACEWIN_PEEK::DropOldest(T.pWin, (U64)T.pWin->GetBlock(2)->NumInsts);
       ASSERT_EQ(T.pWin->GetBlockCount(), 2);
       for (const auto& Pair : {std::make_pair(0, &B0), std::make_pair(1, &B1)}) {
         const TRACE_BLOCK* p = T.pWin->GetBlock(Pair.first);
         EXPECT_EQ(p->NumInsts, Pair.second->NumInsts);
         EXPECT_EQ(p->Rows.NumItems, Pair.second->Rows.NumItems);
         EXPECT_EQ(p->FirstInst, Pair.second->FirstInst);
       }
       // One instruction of the oldest block's oldest row (main) leaves.
       TRACEWIN_PEEK::DropOldest(T.pWin, 1);
       EXPECT_EQ(T.pWin->GetBlock(1)->NumInsts, B1.NumInsts - 1);
       EXPECT_EQ(T.RowNames().last(), QStringLiteral("prof_sum"));
       _CheckInvariants(T.pWin);
       TRACEWIN_PEEK::DropOldest(T.pWin, (U64)T.pWin->GetTotalInstCount());
       EXPECT_EQ(T.pWin->GetBlockCount(), 0);
       EXPECT_EQ(T.pWin->GetTotalInstCount(), 0);
     }},
    {"item indices of headers and lines, addresses beyond the store", [](TraceWindowTest& t) {
       TraceWindowTest& T = t;
       T.Feed({T.In("prof_sum", 4), T.In("prof_sum", 2), T.In("main", 8), T.In("main", 6),
               T.In("main", 4)}, true);
       EXPECT_EQ(T.pWin->GetItemInstIdx(TRIPLE()), -1);
       for (I32 Row = 0; Row < T.pWin->GetRowCount(); Row++) {
         EXPECT_EQ(T.pWin->GetItemInstIdx({Row, -1, 0}), T.pWin->GetRowInstIdx(Row));
         for (I32 k = 0; k < T.pWin->GetRowInstCount(Row); k++)
           EXPECT_EQ(T.pWin->GetItemInstIdx({Row, k, 0}), T.pWin->GetRowInstIdx(Row) + k);
       }
       EXPECT_EQ(T.pWin->GetInstAddr(2), T.In("prof_sum", 2));
       EXPECT_EQ(T.pWin->GetInstAddr((I64)ITRACE_GetNumInsts()), T.In("main", 4));
       EXPECT_EQ(T.pWin->GetInstAddr((I64)ITRACE_GetNumInsts() + 1), ~0ULL);
       EXPECT_EQ(T.pWin->GetInstAddr(-1), ~0ULL);
       EXPECT_EQ(T.pWin->GetRowInstIdx(99), 0);
       EXPECT_EQ(T.pWin->GetRowInstCount(-1), 0);
       // Rows by instruction index and by y position.
       for (I32 Row = 0; Row < T.pWin->GetRowCount(); Row++) {
         EXPECT_EQ(TRACEWIN_PEEK::FindRow(T.pWin, T.pWin->GetRowInstIdx(Row), true), Row);
         const I32 y = TRACEWIN_PEEK::RowYPos(T.pWin, Row);
         EXPECT_EQ(TRACEWIN_PEEK::FindRow(T.pWin, y, false), Row);
         EXPECT_EQ(TRACEWIN_PEEK::FindRow(T.pWin, y + TRACEWIN_PEEK::RowHeight(T.pWin, Row) - 1,
                                          false), Row);
       }
     }},
    {"reads are clamped to the request and their buffers", [](TraceWindowTest& t) {
       TraceWindowTest& T = t;
       std::vector<U64> a = {T.In("main", 4), T.In("main", 2), T.In("main")};
       // More read than asked for: only the request's count.
       CViewStreams::GetInstance()->OnDeviceReadInstTraceDone(2, 1000000, 2, 1, a.data(), nullptr, 0);
       EXPECT_EQ(ITRACE_GetNumInsts(), 2u);
       // A negative count and a null buffer add nothing.
       CViewStreams::GetInstance()->OnDeviceReadInstTraceDone(3, -5, 2, 1, a.data(), nullptr, 0);
       CViewStreams::GetInstance()->OnDeviceReadInstTraceDone(3, 3, 2, 1, nullptr, nullptr, 0);
       EXPECT_EQ(ITRACE_GetNumInsts(), 2u);
       // More time stamps than the buffer holds: clamped to the request.
       YELKIN_STRACE_TIMESTAMP_INFO aTS[3] = {{30, 0, 0}, {20, 1, 0}, {10, 2, 0}};
       CViewStreams::GetInstance()->OnDeviceReadInstTraceDone(3, 3, 2, 1, a.data(), aTS, 1000000);
       EXPECT_EQ(ITRACE_GetNumInsts(), 5u);
       EXPECT_LE(ITRACE_GetNumTimestamps(), 3u);
       // Addresses of no function and the unknown-PC values still make rows.
       T.Feed({0xFFFFFFF0ULL, ~0ULL, 0x12345678ULL}, true);
       EXPECT_EQ(T.pWin->GetInstAddr(1), 0xFFFFFFF0ULL);
       _CheckInvariants(T.pWin);
     }},
    {"three empty reads end the reads until the next halt", [](TraceWindowTest& t) {
       TraceWindowTest& T = t;
       T.Feed({T.In("main", 4)}, true);
       EXPECT_EQ(CViewStreams::GetInstance()->GetTraceReadsWithoutData(), 0);
       for (int i = 1; i <= 3; i++) {
         T.Feed({}, false);
         EXPECT_EQ(CViewStreams::GetInstance()->GetTraceReadsWithoutData(), i);
       }
       T.pWin->Update(0, 1);
       // No trace runs on a target here: the halt leaves nothing to read, so nothing waits.
       EXPECT_FALSE(T.pWin->IsUpdating());
       EXPECT_EQ(CViewStreams::GetInstance()->GetTraceReadsWithoutData(), 0);
     }},
    {"reset while disconnected empties store and view without a job", [](TraceWindowTest& t) {
       TraceWindowTest& T = t;
       T.Feed({T.In("main", 4), T.In("prof_sum")}, true);
       ASSERT_GT(T.pWin->GetTotalInstCount(), 0);
       ASSERT_TRUE(QMetaObject::invokeMethod(T.pWin, "ResetTrace"));
       EXPECT_EQ(ITRACE_GetNumInsts(), 0u);
       EXPECT_EQ(T.pWin->GetBlockCount(), 0);
       if (CDevice* pDevice = CDevice::GetIfCreated()) {
         EXPECT_FALSE(pDevice->IsJobScheduled(JT_FLUSH_STRACE_BUFFER, 1));
       }
     }},
    {"a hidden window fills the store only; showing it rebuilds", [](TraceWindowTest& t) {
       TraceWindowTest& T = t;
       T.pWin->hide();
       T.Feed({T.In("main", 4), T.In("main", 2)}, true);
       T.Feed({T.In("prof_sum", 2), T.In("main", 6)}, true);
       EXPECT_EQ(ITRACE_GetNumInsts(), 4u);
       EXPECT_EQ(T.pWin->GetBlockCount(), 0);
       T.pWin->show();
       T.pWin->OnVisibilityChanged(true);
       EXPECT_EQ(T.pWin->GetBlockCount(), 2);
       EXPECT_EQ(T.pWin->GetTotalInstCount(), 5);
       EXPECT_EQ(T.pWin->GetRowInstIdx(0), 0);
       EXPECT_EQ(T.RowNames().first(), QStringLiteral("<unknown>")); // no target: PC unknown
       _CheckInvariants(T.pWin);
     }},
  };
  // clang-format on
  for (const MODEL_CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    pWin->Clear();
    ITRACE_Clear();
    pWin->Update(0, 1);
    c.pfRun(*this);
  }
}

TEST_F(TraceWindowTest, EmptyWindowTextsFollowTheTraceSource) {
  struct {
    I64 Source;
    const char* sText;
    const char* sButton;
  } const aCase[] = {
      {0, "Instruction trace disabled", "Configure Trace"},
      {3, "Instruction trace disabled", "Configure Trace"},
      {1, "No data", ""},
      {2, "No data", ""},
  };
  const I64 Old = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  Feed({In("main", 4)}, true);
  for (const auto& c : aCase) {
    SYSVAR_SetInt(VAR_TRACE_SOURCE, c.Source);
    EXPECT_EQ(pWin->GetEmptyWindowText(DEBUG_STATE_HALTED), QString::fromLatin1(c.sText));
    EXPECT_EQ(pWin->GetEmptyWindowButtonText(DEBUG_STATE_HALTED), QString::fromLatin1(c.sButton));
  }
  SYSVAR_SetInt(VAR_TRACE_SOURCE, Old);
}

// Each device notice goes to every listener, as the device's dispatch calls them.
TEST_F(TraceWindowTest, StartFailureIsLoggedOnce) {
  CLogCapture Log;
  auto Failed = [] {
    CDeviceEventListener::ForEach(
        [](CDeviceEventListener* p) { p->OnDeviceStartInstTraceFailed(); });
  };
  Failed();
  Failed();
  Failed();
  const QStringList Lines =
      Log.All().filter(QStringLiteral("Instruction trace could not be started:"));
  EXPECT_EQ(Lines.size(), 1) << Log.All().join('\n').toStdString();
  // The next program run logs its failure again.
  CDeviceEventListener::ForEach([](CDeviceEventListener* p) { p->OnDeviceConnectDone(0); });
  Failed();
  Failed();
  EXPECT_EQ(Log.All().filter(QStringLiteral("Instruction trace could not be started:")).size(), 2);
}

// The log grown past 16,000,000 bytes is cut to 16,000 before the next read's records.
TEST_F(TraceWindowTest, TimestampLogIsCutBeforeTheNextRecords) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("ts.bin"));
  CMD_LINE_PARAS Paras = APP_GetCmdLine();
  const CMD_LINE_PARAS Old = Paras;
  Paras.sTimestampLogFile = Path;
  APP_SetCmdLine(Paras);
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_TIMESTAMPS, Path.toUtf8().constData()));
  QFile* pFile = YFile::GetLogFile(YFile::LOG_FILE_TIMESTAMPS);
  ASSERT_TRUE(pFile->resize(16000001)); // sparse
  std::vector<U64> a = {In("main", 4), In("main", 2)};
  YELKIN_STRACE_TIMESTAMP_INFO aTS[2] = {{777, 0, 0}, {555, 1, 0}};
  CViewStreams::GetInstance()->OnDeviceReadInstTraceDone(2, 2, 2, 1, a.data(), aTS, 2);
  QFile Check(Path);
  ASSERT_TRUE(Check.open(QIODevice::ReadOnly));
  const QByteArray Bytes = Check.readAll();
  ASSERT_EQ(Bytes.size(), 16000 + 2 * 12);
  U32 Index = 0;
  U64 Cycles = 0;
  memcpy(&Index, Bytes.constData() + 16000, 4);
  memcpy(&Cycles, Bytes.constData() + 16004, 8);
  EXPECT_EQ(Index, 0u);
  EXPECT_EQ(Cycles, 777u);
  YFile::CloseLogFile(YFile::LOG_FILE_TIMESTAMPS);
  APP_SetCmdLine(Old);
}

// A time-stamp log path naming someone else's file: the file is refused at open, and the reads
// give one log line, write no records and leave the file as it was.
TEST_F(TraceWindowTest, ForeignTimestampLogIsLeftUntouched) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("notes.txt"));
  const QByteArray Precious("precious data\n");
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Precious);
  }
  CMD_LINE_PARAS Paras = APP_GetCmdLine();
  const CMD_LINE_PARAS Old = Paras;
  Paras.sTimestampLogFile = Path;
  APP_SetCmdLine(Paras);
  CLogCapture Log;
  EXPECT_FALSE(YFile::OpenLogFile(YFile::LOG_FILE_TIMESTAMPS, Path.toUtf8().constData()));
  for (U64 Cycles : {100u, 200u, 300u}) {
    std::vector<U64> a = {In("main", 4), In("main", 2)};
    YELKIN_STRACE_TIMESTAMP_INFO aTS[1] = {{Cycles, 0, 0}};
    CViewStreams::GetInstance()->OnDeviceReadInstTraceDone(2, 2, 2, 0, a.data(), aTS, 1);
  }
  EXPECT_EQ(Log.All().filter(QStringLiteral("Could not open the timestamp log file")).size(), 1)
      << Log.All().join('\n').toStdString();
  QFile Check(Path);
  ASSERT_TRUE(Check.open(QIODevice::ReadOnly));
  EXPECT_EQ(Check.readAll(), Precious);
  APP_SetCmdLine(Old);
}

// Three runs (a breakpoint, a step over, a breakpoint) painted offscreen: the separators'
// texts, a separator pixel, the halted PC line's colour and an expand box on a header.
namespace {

// The lines of the sign in the expand box at the left of a header line (in widget pixels):
// the width counts horizontal lines, the height vertical ones, each at least two dark pixels
// long inside the box's grey frame; (-1, -1) without a frame.
QSize _ExpandSign(const QImage& Image, const QRect& Header) {
  const qreal Dpr = Image.devicePixelRatio();
  const QRect Square((int)(Header.left() * Dpr), (int)(Header.top() * Dpr),
                     (int)(Header.height() * Dpr), (int)(Header.height() * Dpr));
  QRect Frame;
  for (int y = Square.top(); y <= Square.bottom(); y++) {
    for (int x = Square.left(); x <= Square.right(); x++) {
      if ((Image.pixel(x, y) & 0xFFFFFF) == 0x999999) Frame |= QRect(x, y, 1, 1);
    }
  }
  if (Frame.width() < 3 || Frame.height() < 3) return {-1, -1};
  const QRect In = Frame.adjusted(1, 1, -1, -1);
  auto Dark = [&](int x, int y) { return qGray(Image.pixel(x, y)) < 128; };
  int Rows = 0, Columns = 0;
  for (int y = In.top(); y <= In.bottom(); y++) {
    int n = 0;
    for (int x = In.left(); x <= In.right(); x++)
      n += Dark(x, y);
    Rows += n >= 2;
  }
  for (int x = In.left(); x <= In.right(); x++) {
    int n = 0;
    for (int y = In.top(); y <= In.bottom(); y++)
      n += Dark(x, y);
    Columns += n >= 2;
  }
  return {Rows, Columns};
}

} // namespace

TEST_F(TraceWindowTest, SeparatorsPcLineAndHeadersArePainted) {
  Feed({In("main", 8), In("main", 6)}, true, 2);
  Feed({In("prof_sum", 2), In("prof_sum")}, true, 8);
  Feed({In("prof_square", 2), In("prof_square"), In("prof_sum", 6)}, true, 2);
  ASSERT_EQ(pWin->GetBlockCount(), 3);
  EXPECT_EQ(pWin->GetBlockEventText(2), QStringLiteral("CPU halt at breakpoint, Stepping over"));
  EXPECT_EQ(pWin->GetBlockEventText(1), QStringLiteral("Step over complete, Resuming"));
  EXPECT_EQ(pWin->GetBlockEventText(0), QStringLiteral("CPU halt at breakpoint, Resuming"));
  pWin->GetVScrollBar()->setValue(0);
  const QImage Image = pWin->GetCanvas()->grab().toImage();
  const qreal Dpr = Image.devicePixelRatio();
  bool Separator = false;
  for (int y = 0; y < Image.height() && !Separator; y++)
    for (int x = 0; x < Image.width() && !Separator; x++)
      Separator = Image.pixelColor(x, y).rgb() == QColor(255, 242, 178).rgb();
  EXPECT_TRUE(Separator);
  // The bottom line, the PC's, in the inactive PC colour while halted (right of its text).
  const QRect Pc = pWin->GetLineRect({0, 0, 0});
  ASSERT_TRUE(Pc.isValid());
  const QPoint At((int)((Pc.right() - 3) * Dpr), (int)(Pc.center().y() * Dpr));
  EXPECT_EQ(Image.pixelColor(At).rgb(), GetAppColor(COLOR_PC_INACTIVE).rgb());
  // The expand box in a header: inside its frame, at the header's left, the sign's dark pixels,
  // a minus (one row of them) while the row is expanded and a plus (a row and a column) once
  // it is collapsed, whatever size the font gives the header.
  ASSERT_TRUE(TRACEWIN_PEEK::IsRowExpanded(pWin, 1));
  EXPECT_EQ(_ExpandSign(Image, pWin->GetLineRect({1, -1, 0})), QSize(1, 0));
  pWin->CollapseAll();
  ASSERT_FALSE(TRACEWIN_PEEK::IsRowExpanded(pWin, 1));
  const QImage Collapsed = pWin->GetCanvas()->grab().toImage();
  EXPECT_EQ(_ExpandSign(Collapsed, pWin->GetLineRect({1, -1, 0})), QSize(1, 1));
}
