// The trace window's line texts with the ARM core plug-in decoding the firmware: columns of
// the disassembly and the source text (arm-none-eabi-objdump for the mnemonics), source texts
// only at line starts and the symbol names when the source file is missing, the unknown-PC
// placeholder, selections and the word under the cursor; and the pinned header of the canvas.
#include <QDir>
#include <QSignalSpy>
#include <functional>
#include <QTemporaryDir>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/trace/CInstTraceExportDialog.h"
#include "tests/device/code_image_util.h"
#include "tests/gui/windows/trace/trace_text_fixture.h"

// Every instruction of the fixture: the disassembly starts at column 11 (A = 4, no encodings,
// no separator) with objdump's mnemonic; a line start's source text starts at
// 2A + (MaxLen / 10 + 1) x 10 + 4, MaxLen the longest disassembly of its line's first code.
TEST_F(TraceTextTest, ColumnsOfDisassemblyAndSourceText) {
  const I64 OldSep = SYSVAR_GetInt(PREF_HEX_BLOCK_SEPARATOR);
  SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, 0);
  StrConv::SetHexBlockSeparator(0);
  int SourceLines = 0, Other = 0;
  for (const auto& [Addr, Insn] : Insns) {
    SCOPED_TRACE(QString::number(Addr, 16).toStdString());
    const QString Line = CInstTraceWindow::GetInstLineText(Addr);
    EXPECT_EQ(Line.left(8), QStringLiteral("%1").arg(Addr, 8, 16, QLatin1Char('0')).toUpper());
    const QString Mnemonic = Line.mid(11).section(QLatin1Char(' '), 0, 0).toLower();
    // Capstone drops objdump's width suffix where the encoding is the only one.
    EXPECT_TRUE(QString::fromStdString(Insn.sMnemonic).startsWith(Mnemonic) && !Mnemonic.isEmpty())
        << Line.toStdString() << " / " << Insn.sMnemonic;
    const QString Src = CInstTraceWindow::GetSrcText(Addr);
    const QString Full = CInstTraceWindow::GetAddrLineText(Addr);
    if (Src.isEmpty()) {
      EXPECT_EQ(Full, Line);
      Other++;
      continue;
    }
    SourceLines++;
    int MaxLen = 0;
    QList<U64> aLine;
    for (const CSrcLoc& Loc : ELF_GetSrcLocs(Addr))
      aLine += ELF_GetSrcLineFirstInstAddrs(Loc);
    if (aLine.isEmpty()) aLine.append(Addr);
    for (U64 a : aLine)
      MaxLen = std::max(MaxLen, (int)CInstTraceWindow::GetInstLineText(a).mid(11).size());
    const int Col = 8 + (MaxLen / 10 + 1) * 10 + 4;
    EXPECT_EQ(CInstTraceWindow::GetInstColumnWidth(Addr), Col);
    EXPECT_EQ(Full.mid(Col), Src) << Full.toStdString();
  }
  EXPECT_GT(SourceLines, 10);
  EXPECT_GT(Other, 10);
  SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, OldSep);
  StrConv::SetHexBlockSeparator((I32)OldSep);
}

TEST_F(TraceTextTest, SourceTextsFallBackToSymbolNamesWithoutTheFile) {
  const U64 Main = In("main");
  ASSERT_FALSE(CInstTraceWindow::GetSrcText(Main).isEmpty());
  EXPECT_NE(CInstTraceWindow::GetSrcText(Main), QStringLiteral("main"));
  QTemporaryDir Elsewhere;
  QDir::setCurrent(Elsewhere.path());
  ELF_Close(); // the file-exists cache goes with the program
  ASSERT_EQ(ELF_Open(QString::fromStdString(Elf)), 0);
  EXPECT_EQ(CInstTraceWindow::GetSrcText(Main), QStringLiteral("main"));
}

TEST_F(TraceTextTest, PlaceholderSelectionsAndWordUnderCursor) {
  const I64 OldSep = SYSVAR_GetInt(PREF_HEX_BLOCK_SEPARATOR);
  struct {
    I64 Sep;
    const char* sText;
  } const aSep[] = {{0, "????????"}, {4, "????:????"}};
  for (const auto& s : aSep) {
    SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, s.Sep);
    StrConv::SetHexBlockSeparator((I32)s.Sep);
    EXPECT_EQ(CInstTraceWindow::GetInstLineText(~0ULL), QString::fromLatin1(s.sText));
    EXPECT_EQ(CInstTraceWindow::GetInstLineText(0xFFFFFFF0ULL), QString::fromLatin1(s.sText));
  }
  SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, 0);
  StrConv::SetHexBlockSeparator(0);
  // Rows: the unknown PC (row 0), loop_mem's ldr, adds, str (row 1, newest first: str).
  const U64 Ldr = In("loop_mem"), Adds = In("loop_mem", 2), Str = In("loop_mem", 4);
  Feed({Str, Adds, Ldr}, true);
  ASSERT_EQ(pWin->GetRowCount(), 2);
  EXPECT_EQ(pWin->GetItemText({0, 0, 0}), QStringLiteral("????????"));
  const QString Header = pWin->GetItemText({1, -1, 0});
  EXPECT_TRUE(Header.startsWith(QStringLiteral("  loop_mem"))) << Header.toStdString();
  // The oldest line of row 1 is the ldr.
  const QString LdrText = pWin->GetItemText({1, 2, 0});
  EXPECT_EQ(LdrText, CInstTraceWindow::GetAddrLineText(Ldr));
  // A header's two blanks are part of a selection that starts on it.
  pWin->SetSelection({1, -1, 0}, {1, -1, 6}, false);
  EXPECT_EQ(pWin->GetSelectedText(), QStringLiteral("  loop"));
  // One line: from the left to the right column.
  pWin->SetSelection({1, 2, 11}, {1, 2, 14}, false);
  EXPECT_EQ(pWin->GetSelectedText(), LdrText.mid(11, 3));
  // Three lines, block selection: three equally wide slices.
  pWin->SetSelection({1, 2, 0}, {1, 0, 8}, true);
  const QStringList Block = pWin->GetSelectedText().split(QLatin1Char('\n'));
  ASSERT_EQ(Block.size(), 3);
  EXPECT_EQ(Block[0], QStringLiteral("%1").arg(Ldr, 8, 16, QLatin1Char('0')).toUpper());
  EXPECT_EQ(Block[2], QStringLiteral("%1").arg(Str, 8, 16, QLatin1Char('0')).toUpper());
  // A stream selection over three lines: from the column to the end, whole, up to the column.
  pWin->SetSelection({1, 2, 11}, {1, 0, 4}, false);
  EXPECT_EQ(pWin->GetSelectedText(), LdrText.mid(11) + QLatin1Char('\n') +
                                         pWin->GetItemText({1, 1, 0}) + QLatin1Char('\n') +
                                         pWin->GetItemText({1, 0, 0}).left(4));
  // The word under the cursor: inside the mnemonic, on the blank after it, at its first letter.
  const QString Mnemonic = LdrText.mid(11).section(QLatin1Char(' '), 0, 0);
  ASSERT_EQ(Mnemonic.toLower(), QStringLiteral("ldr"));
  const int Blank = 11 + (int)Mnemonic.size();
  struct {
    int Col;
    QString Word;
  } const aWord[] = {{12, Mnemonic}, {Blank, QString()}, {11, QString()}};
  for (const auto& w : aWord) {
    pWin->SetSelection({1, 2, w.Col}, {1, 2, w.Col}, false);
    EXPECT_EQ(pWin->GetWordUnderCursor(), w.Word) << "column " << w.Col;
  }
  pWin->SetSelection(TRIPLE(), TRIPLE(), false);
  EXPECT_EQ(pWin->GetWordUnderCursor(), QString());
  SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, OldSep);
  StrConv::SetHexBlockSeparator((I32)OldSep);
}

// An expanded row whose header is above the view keeps it pinned at the top while two of its
// lines show, and loses it when fewer do.
TEST_F(TraceWindowTest, PinnedHeaderNeedsTwoVisibleLines) {
  std::vector<U64> a;
  for (int i = 0; i < 100; i++)
    a.push_back(In("loop_plain", 2 * (i % 3)));
  for (int i = 0; i < 100; i++)
    a.push_back(In("main", 2 * (i % 20)));
  Feed(a, true);
  ASSERT_EQ(pWin->GetRowCount(), 3);
  const I32 RowBottom = TRACEWIN_PEEK::RowYPos(pWin, 2);
  const int View = pWin->GetViewRect().height();
  const int Lh = pWin->GetLineHeight();
  struct {
    int Shown; // pixels of the row's lines inside the view
    I32 Pinned;
  } const aCase[] = {{2 * Lh, 2}, {2 * Lh + 7, 2}, {2 * Lh - 1, -1}, {Lh, -1}};
  for (const auto& c : aCase) {
    const int V = RowBottom + 2 + c.Shown - View;
    ASSERT_GE(V, 0);
    ASSERT_LE(V, pWin->GetVScrollBar()->maximum());
    pWin->GetVScrollBar()->setValue(V);
    EXPECT_EQ(TRACEWIN_PEEK::PinnedRow(pWin), c.Pinned) << "shown " << c.Shown;
  }
  // Painted, the pinned header is the one hit at the top of the view.
  pWin->GetVScrollBar()->setValue(RowBottom + 2 + 2 * Lh - View);
  pWin->GetCanvas()->grab();
  EXPECT_EQ(pWin->GetPinnedRow(), 2);
  EXPECT_EQ(pWin->GetLineRect({2, -1, 0}).top(), pWin->GetViewRect().top() + 2);
}

namespace {

// The lines of an export of the window's trace to the virtual file with the count text; the
// name FileExported gave in *pName.
QStringList _ExportLines(CInstTraceWindow* pWin, const QString& CountText, QString* pName) {
  CInstTraceExportDialog Dialog(nullptr);
  Dialog.SetMaxInstCountText(CountText);
  Dialog.TotalInstCount = (U64)pWin->GetTotalInstCount();
  Dialog.RowCount = pWin->GetRowCount();
  QSignalSpy Exported(&Dialog, &CDialog::FileExported);
  EXPECT_EQ(Dialog.Export(QString()), 0);
  EXPECT_EQ(Exported.count(), 1);
  const QString Name = Exported.value(0).value(0).toString();
  if (pName) *pName = Name;
  const QByteArray* pBytes = YFile::FindVirtualFile(Name);
  EXPECT_NE(pBytes, nullptr);
  QStringList Lines = pBytes ? QString::fromUtf8(*pBytes).split(QLatin1Char('\n')) : QStringList();
  if (!Lines.isEmpty() && Lines.last().isEmpty()) Lines.removeLast(); // after the last "\n"
  return Lines;
}

} // namespace

// The export's edge cases over small traces of the firmware, written to the virtual file.
TEST_F(TraceTextTest, CsvExportEdgeCases) {
  const I64 OldFormat = SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT);
  const U64 Max = (U64)SYSVAR_GetInt(VAR_TRACE_MAX_INST_CNT);
  const U64 Body = TEST_Sym(TEST_ReadElf(Elf), "loop_plain_body");
  struct CASE {
    const char* sName;
    std::vector<std::vector<U64>> aReads; // oldest read first
    QString Count;
    I64 Format;
    std::function<void(const QStringList&)> Check;
  };
  auto Instructions = [](const QStringList& Lines) {
    QStringList Out = Lines.mid(1);
    Out.removeAll(QString());
    return Out;
  };
  const CASE aCase[] = {
      {"three instructions, 1.2M: the header and four lines, the PC's first",
       {{In("main", 0), In("main", 2), In("main", 4)}},
       QStringLiteral("1.2M"),
       1,
       [&](const QStringList& Lines) {
         EXPECT_EQ(Lines.value(0), QStringLiteral("Timestamp[#Insts],Address,Encoding,Length,"
                                                  "Type,Opcode,Operands,Label,Source"));
         const QStringList Insts = Instructions(Lines);
         ASSERT_EQ(Insts.size(), 4);
         EXPECT_TRUE(Insts[0].startsWith(QStringLiteral("PC,")));
         for (int k = 1; k < 4; k++)
           EXPECT_TRUE(Insts[k].startsWith(QStringLiteral("%1,%2,")
                                               .arg(4 - k)
                                               .arg(pWin->GetInstAddr(k), 8, 16, QLatin1Char('0'))
                                               .toUpper()))
               << Insts[k].toStdString();
       }},
      {"a count of 2: the PC and the newest",
       {{In("main", 0), In("main", 2), In("main", 4)}},
       QStringLiteral("2"),
       1,
       [&](const QStringList& Lines) {
         const QStringList Insts = Instructions(Lines);
         ASSERT_EQ(Insts.size(), 2);
         EXPECT_TRUE(Insts[1].startsWith(QStringLiteral("3,")));
       }},
      {"format Off: an empty unit, PC, then empty timestamps",
       {{In("main", 0), In("main", 2)}},
       QStringLiteral("1.2M"),
       0,
       [&](const QStringList& Lines) {
         EXPECT_TRUE(Lines.value(0).startsWith(QStringLiteral("Timestamp[],Address,")));
         const QStringList Insts = Instructions(Lines);
         ASSERT_EQ(Insts.size(), 3);
         EXPECT_TRUE(Insts[0].startsWith(QStringLiteral("PC,")));
         EXPECT_TRUE(Insts[1].startsWith(QLatin1Char(',')));
         EXPECT_TRUE(Insts[2].startsWith(QLatin1Char(',')));
       }},
      {"two rows: an empty line between them, none at the end",
       {{In("prof_sum", 0), In("prof_sum", 2), In("main", 0), In("main", 2)}},
       QStringLiteral("1.2M"),
       1,
       [&](const QStringList& Lines) {
         int Empty = 0;
         for (I32 r = 0; r < pWin->GetRowCount(); r++)
           if (r > 0 && pWin->GetRowInstCount(r) > 0) Empty++;
         EXPECT_GE(pWin->GetRowCount(), 2);
         EXPECT_EQ(Lines.count(QString()), Empty);
         EXPECT_FALSE(Lines.last().isEmpty());
         EXPECT_EQ(Instructions(Lines).size(), pWin->GetTotalInstCount());
       }},
      {"a loop: the label on every pass over its first instruction",
       {{Body, Body + 2, Body, Body + 2, Body, Body + 2}},
       QStringLiteral("1.2M"),
       1,
       [&](const QStringList& Lines) {
         int Labels = 0;
         for (const QString& Line : Instructions(Lines))
           if (Line.section(QLatin1Char(','), 1, 1).toULongLong(nullptr, 16) == Body) {
             EXPECT_TRUE(Line.contains(QStringLiteral(",\"loop_plain"))) << Line.toStdString();
             Labels++;
           }
         EXPECT_EQ(Labels, 3);
       }},
      {"the opcode inside its operands: only the leading one goes (objdump's operands)",
       {{In("find_texts", 10)}},
       QStringLiteral("1.2M"),
       1,
       [&](const QStringList& Lines) {
         const U64 Call = In("find_texts", 10);
         ASSERT_EQ(Insns.at(Call).sMnemonic, "bl");
         const QString Want = QString::fromStdString(Insns.at(Call).sOperands).simplified();
         ASSERT_TRUE(Want.contains(QStringLiteral("bl"))) << Want.toStdString();
         const QStringList Insts = Instructions(Lines);
         ASSERT_EQ(Insts.size(), 2);
         const QString Line = Insts[1];
         EXPECT_EQ(Line.section(QLatin1Char(','), 1, 1).toULongLong(nullptr, 16), Call);
         EXPECT_EQ(Line.section(QLatin1Char(','), 5, 5), QStringLiteral("\"bl\""));
         EXPECT_EQ(Line.section(QLatin1Char(','), 6, 6), QLatin1Char('"') + Want + '"')
             << Line.toStdString();
       }},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    pWin->Clear();
    ITRACE_Clear();
    for (const auto& a : c.aReads)
      Feed(a, true);
    SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, c.Format);
    QString Name;
    const QStringList Lines = _ExportLines(pWin, c.Count, &Name);
    EXPECT_TRUE(Name.startsWith(QStringLiteral("File"))) << Name.toStdString();
    c.Check(Lines);
  }
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, OldFormat);

  // The count texts: unparsable, empty and 0 give the configured maximum, -1 the whole trace.
  struct {
    const char* sText;
    U64 Count;
  } const aCount[] = {
      {"0", Max},
      {"abc", Max},
      {"", Max},
      {"-1", ~0ull},
      {"1.2M", 1200000},
      {"4M", 4000000},
      {"2.2G", 2200000000ull},
      {"1,5k", 1500},
      {" 12", 12},
  };
  for (const auto& c : aCount) {
    CInstTraceExportDialog Dialog(nullptr);
    Dialog.SetMaxInstCountText(QString::fromLatin1(c.sText));
    EXPECT_EQ(Dialog.GetMaxInstCount(), c.Count) << c.sText;
  }

  // The comma as the decimal block separator: the parser reads a grouped count as another
  // number ("1,200" as 1.2), so ExportTrace hands over plain digits and writes the count it is
  // given, not that number or the configured maximum.
  {
    const I64 OldMax = SYSVAR_GetInt(VAR_TRACE_MAX_INST_CNT);
    StrConv::SetDecBlockSeparator(3);
    ASSERT_EQ(StrConv::U64ToStr(1200, true), QStringLiteral("1,200"));
    SYSVAR_SetInt(VAR_TRACE_MAX_INST_CNT, 3);
    pWin->Clear();
    ITRACE_Clear();
    std::vector<U64> a;
    for (int i = 0; i < 700; i++)
      a.insert(a.end(), {Body, Body + 2});
    Feed(a, true);
    ASSERT_GT(pWin->GetTotalInstCount(), 1200);
    CInstTraceExportDialog Grouped(nullptr);
    Grouped.SetMaxInstCountText(StrConv::U64ToStr(1200, true));
    EXPECT_NE(Grouped.GetMaxInstCount(), 1200u);
    QSignalSpy Exported(pWin, &CWindow::FileExported);
    ASSERT_TRUE(pWin->ExportTrace(QString(), 1200));
    ASSERT_EQ(Exported.count(), 1);
    const QByteArray* pBytes = YFile::FindVirtualFile(Exported.value(0).value(0).toString());
    ASSERT_NE(pBytes, nullptr);
    QStringList Lines = QString::fromUtf8(*pBytes).split(QLatin1Char('\n')).mid(1);
    Lines.removeAll(QString());
    EXPECT_EQ(Lines.size(), 1200);
    SYSVAR_SetInt(VAR_TRACE_MAX_INST_CNT, OldMax);
    StrConv::SetDecBlockSeparator((I32)SYSVAR_GetInt(PREF_DEC_BLOCK_SEPARATOR));
  }

  // A file that cannot be opened: -1 with the file helper's message, the window's export fails.
  CInstTraceExportDialog Dialog(nullptr);
  EXPECT_EQ(Dialog.Export(QStringLiteral("/proc/no/such/trace.csv")), -1);
  EXPECT_FALSE(pWin->ExportTrace(QStringLiteral("/proc/no/such/trace.csv"), 0));
}

// The find results window's trace pages show the window's texts and go when their positions
// move: with a read that brings instructions and with a reset, not with an empty read.
TEST_F(TraceTextTest, TracePagesOfTheFindResultsFollowTheTrace) {
  CFindResultsWindow* pResults = CFindResultsWindow::GetInstance();
  ASSERT_NE(CFindResultsWindow::GetTraceSource(), nullptr);
  pResults->Clear();
  Feed({In("main", 0), In("main", 2)}, true);
  const I32 Row = pWin->GetRowCount() - 1;
  auto AddPage = [&] {
    ASSERT_TRUE(
        pResults->AddPage(QStringLiteral("Find 'push'"), QStringLiteral("Header"), false, 1, 0));
    pResults->AddTraceResult({Row, 0, 0}, 4);
    pResults->UpdateSummary();
  };
  AddPage();
  ASSERT_EQ(pResults->GetPageCount(), 1);
  const U64 Addr = pWin->GetInstAddr(pWin->GetRowInstIdx(Row));
  EXPECT_TRUE(pResults->GetLineText(1).endsWith(CInstTraceWindow::GetAddrLineText(Addr)))
      << pResults->GetLineText(1).toStdString();
  Feed({}, false);
  EXPECT_EQ(pResults->GetPageCount(), 1);
  Feed({In("prof_sum", 0)}, true);
  EXPECT_EQ(pResults->GetPageCount(), 0);
  AddPage();
  ASSERT_EQ(pResults->GetPageCount(), 1);
  pWin->ResetTrace();
  EXPECT_EQ(pResults->GetPageCount(), 0);
}
