// The instruction trace export dialog: its form, the count and file boxes, and the CSV writer.
#include "gui/windows/trace/CInstTraceExportDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/appinfo.h"
#include "core/codeimg.h"
#include "core/coreif.h"
#include "core/coreplugin.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/corequery.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

namespace {

// Asks for a maximum instruction count and an output file, and writes the instruction trace as
// CSV. The dialog's own part ends with accept, which only confirms an overwrite; the writing
// starts with a call to Export. That disassembles the code image first and then lets _WriteCsv go
// through the rows, newest instruction first, with _CsvLine building each line. A CSV_STATE
// travels from line to line so that labels and source text appear only where they change. RowCount
// and TotalInstCount bound the walk, so they have to be set before Export is called.
const char _sTitle[] = "Export Instruction Trace Data";

QString _Msg(MSG_ID Id) {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

// The plug-in's encoding text of the bytes at the address, blanks removed; empty without one.
QString _BytesText(U64 Addr, U32 Size) {
  const CORE_PLUGIN_API* p = Core::GetPluginAPI();
  char ac[512] = {};
  // The plug-in or its encoding function may be missing, and an item may have no size. Each case
  // leaves the field empty and the export goes on.
  if (p == nullptr || p->pfEncodingText == nullptr || Size == 0) return QString();
  if (p->pfEncodingText(Addr, Size, ac, sizeof(ac)) < 0) return QString();
  return QString::fromLatin1(ac).remove(QLatin1Char(' '));
}

// The plug-in is asked only where it can have the bytes.
bool _BytesAvailable(U64 Addr) {
  // The image lookup decides only while connected with startup not yet complete; then just
  // addresses held in the code image are asked for.
  return SYSVAR_GetInt(VAR_CONNECTED) == 0 || SYSVAR_GetInt(VAR_STARTUP_COMPLETE) != 0 ||
         CODEIMG_GetHostPtr(Addr, 1) != nullptr;
}

// The wait cursor for the lifetime of a scope.
struct WAIT_CURSOR {
  WAIT_CURSOR() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WAIT_CURSOR() { QApplication::restoreOverrideCursor(); }
};

// What the lines before carried: the label and the source location only show changes.
struct CSV_STATE {
  // The zeros mean "nothing shown yet", so the first line with a symbol or a source location
  // prints it.
  ELF_SYM_HANDLE Sym = 0;
  U32 FileNo = 0;
  U32 Line = 0;
};

// Returns one line of nine fields, in the order of the header that _WriteCsv writes; a change to
// one has to be made in the other. RowStart marks the first line of a trace row. The state is
// updated on each call, so lines have to be built in output order and once each.
QString _CsvLine(const QString& Stamp, U64 Addr, bool RowStart, CSV_STATE* s) {
  const bool Data = Core::IsDataAddr(Addr);
  const U32 Length = Data ? Core::GetDataItemSize(Addr) : Core::GetInstSize(Addr);
  // The encoding covers only the chunk size that the core gives for the item, while the Length
  // column shows the full length.
  const QString Encoding =
      _BytesAvailable(Addr) ? _BytesText(Addr, Core::GetDataChunkSize(Addr, Length)) : QString();
  const QString Text = CODE_GetInstText(Addr);
  const QString Opcode = StrConv::FirstWord(Text);
  // Only the leading opcode goes: the same letters inside an operand (the "bl" of
  // "bl 194 <blink_once>") are part of it.
  QString Operands = Text.trimmed();
  // "bl 194 <blink_once>" gives the opcode "bl" and, once trimmed below, the operands "194
  // <blink_once>". If the text does not start with the opcode it is kept whole.
  if (!Opcode.isEmpty() && Operands.startsWith(Opcode)) Operands.remove(0, Opcode.size());
  ELF_SYM_HANDLE Sym = ELF_GetElfSymAtAddr(Addr);
  // At the start of a row the symbol counts only if a function is found at the address. Otherwise
  // the label stays empty and the state forgets the symbol, so the next line that has one prints
  // its label.
  if (RowStart && ELF_GetFuncAtAddr(Addr, true) == 0) Sym = 0;
  QString Label;
  if (Sym != s->Sym && Sym != 0) Label = ELF_GetSymDisplayName(Sym);
  // Stored even when it is 0: lines in main, in no symbol and in main again show "main", nothing,
  // "main".
  s->Sym = Sym;
  QString Source;
  const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
  // File and line are compared together, as the same line number in another file is a change.
  // Several instructions of one source line show its text only once. An invalid location is stored
  // too, so coming back from it prints the text again.
  if (Loc.FileNo != s->FileNo || Loc.Line != s->Line) {
    if (Loc.IsValid()) {
      Loc.GetDocument(true);
      Source = Loc.GetTextLine().trimmed();
    }
    s->FileNo = Loc.FileNo;
    s->Line = Loc.Line;
  }
  // Two hex digits per byte, with 4 bytes assumed when the core gives no size: 8 digits.
  const U32 AddrSize = Core::Info.CodeAddrSize != 0 ? Core::Info.CodeAddrSize : 4;
  return Stamp + QLatin1Char(',') + StrConv::HexToStr(Addr, 2 * AddrSize, false, false, false) +
         QLatin1Char(',') + Encoding + QLatin1Char(',') + QString::number(Length) +
         QLatin1Char(',') + ELF_GetMappingSymText(Addr, false) + QLatin1Char(',') +
         StrConv::QuoteCsv(Opcode) + QLatin1Char(',') +
         StrConv::RemoveNonAscii(StrConv::QuoteCsv(Operands.trimmed())) + QLatin1Char(',') +
         StrConv::QuoteCsv(Label) + QLatin1Char(',') + StrConv::QuoteCsv(Source) +
         QLatin1Char('\n');
}

} // namespace

CInstTraceExportDialog::CInstTraceExportDialog(QWidget* pParent) : CDialog(pParent) {
  _BuildForm();
  InitDialogAppearance(this);
  // Single-shot, because the timeout slot starts it again after its check; checks therefore cannot
  // pile up. It runs from showEvent to hideEvent.
  _pValidateTimer = new QTimer(this);
  _pValidateTimer->setInterval(100);
  _pValidateTimer->setSingleShot(true);
  connect(_pValidateTimer, &QTimer::timeout, this, &CInstTraceExportDialog::OnValidateTimerTimeout);
}

CInstTraceExportDialog::~CInstTraceExportDialog() = default;

// Builds the widgets in code and wires the buttons. The widgets get a Qt parent and are deleted
// with it, so the members are plain pointers that nothing here deletes.
void CInstTraceExportDialog::_BuildForm() {
  setObjectName(QStringLiteral("InstTraceExportDialog"));
  resize(328, 198);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/drive-download.png")));
  setWindowTitle(QString::fromLatin1(_sTitle));
  auto* pMain = new QVBoxLayout(this);
  pMain->setObjectName(QStringLiteral("verticalLayout_3"));
  pMain->setContentsMargins(8, 8, 8, 10);
  auto* pGroupCnt = new QGroupBox(QStringLiteral("Maximum Instruction Count"), this);
  pGroupCnt->setObjectName(QStringLiteral("groupBoxInstCnt"));
  auto* pCntLayout = new QVBoxLayout(pGroupCnt);
  pCntLayout->setObjectName(QStringLiteral("verticalLayout"));
  pCntLayout->setSpacing(3);
  _pEditInstCnt = new QLineEdit(QStringLiteral("1.2M"), pGroupCnt);
  _pEditInstCnt->setObjectName(QStringLiteral("editBoxInstCnt"));
  auto* pLabel = new QLabel(QStringLiteral("    e.g:   4M,     2.2G,..."), pGroupCnt);
  pLabel->setObjectName(QStringLiteral("labelInstCnt"));
  pCntLayout->addWidget(_pEditInstCnt);
  pCntLayout->addWidget(pLabel);
  auto* pGroupFile = new QGroupBox(QStringLiteral("Output File"), this);
  pGroupFile->setObjectName(QStringLiteral("groupBox"));
  auto* pFileLayout = new QVBoxLayout(pGroupFile);
  pFileLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  // Replaces only the top margin; the other three keep the values the style gave them.
  pFileLayout->setContentsMargins(pFileLayout->contentsMargins().left(), 10,
                                  pFileLayout->contentsMargins().right(),
                                  pFileLayout->contentsMargins().bottom());
  // The frame draws the border around the frameless edit box and the "..." button, so that both
  // look like one field.
  auto* pFrame = new QFrame(pGroupFile);
  pFrame->setObjectName(QStringLiteral("frameFile"));
  pFrame->setFrameShape(QFrame::StyledPanel);
  pFrame->setFrameShadow(QFrame::Sunken);
  pFrame->setAutoFillBackground(true);
  auto* pRow = new QHBoxLayout(pFrame);
  pRow->setObjectName(QStringLiteral("horizontalLayout_6"));
  pRow->setSpacing(0);
  pRow->setContentsMargins(0, 0, 0, 0);
  _pEditFile = new QLineEdit(pFrame);
  _pEditFile->setObjectName(QStringLiteral("editBoxFile"));
  _pEditFile->setFrame(false);
  _pEditFile->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* pSelect = new QToolButton(pFrame);
  pSelect->setObjectName(QStringLiteral("buttonSelectFile"));
  pSelect->setText(QStringLiteral("..."));
  pSelect->setIcon(QIcon(QStringLiteral(":/Resources/Icons/folder-horizontal-open.png")));
  pSelect->setToolButtonStyle(Qt::ToolButtonTextOnly);
  pRow->addWidget(_pEditFile);
  pRow->addWidget(pSelect);
  pFileLayout->addWidget(pFrame);
  _pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  _pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  _pButtonBox->setOrientation(Qt::Horizontal);
  pMain->addWidget(pGroupCnt);
  pMain->addWidget(pGroupFile);
  // Takes up the spare height, which keeps the group boxes from stretching. The layout owns the
  // item.
  pMain->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Expanding));
  pMain->addWidget(_pButtonBox);
  connect(pSelect, &QToolButton::clicked, this, &CInstTraceExportDialog::OnButtonSelectFileClicked);
  // Connected to this class's accept, so OK passes the overwrite question first.
  connect(_pButtonBox, &QDialogButtonBox::accepted, this, &CInstTraceExportDialog::accept);
  connect(_pButtonBox, &QDialogButtonBox::rejected, this, &CInstTraceExportDialog::reject);
}

QString CInstTraceExportDialog::GetFilePath() const {
  return CFileFinder::ExpandPath(_pEditFile->text());
}

// Unreadable text, 0 and fractions below 1, which the cast cuts to 0, fall back to the configured
// maximum. The result may be far above the trace's size: -1 becomes the largest U64, and _WriteCsv
// limits it to TotalInstCount. The step through I64 matters, as converting a negative double
// straight to an unsigned type is undefined in C++.
U64 CInstTraceExportDialog::GetMaxInstCount() const {
  bool Ok = false;
  const double v = StrConv::StrToDouble(_pEditInstCnt->text(), 1, &Ok);
  // A negative count wraps around to a very large one: the whole trace.
  const U64 Count = !Ok ? 0 : v < 0 ? (U64)(I64)v : (U64)v;
  return Count != 0 ? Count : (U64)SYSVAR_GetInt(VAR_TRACE_MAX_INST_CNT);
}

void CInstTraceExportDialog::SetMaxInstCountText(const QString& Text) {
  _pEditInstCnt->setText(Text);
}

// The unit goes into the brackets of the first CSV column; for other settings they stay empty, as
// in "Timestamp[]".
QString CInstTraceExportDialog::GetTimestampUnit() {
  switch (SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT)) {
  case 1:
    return QStringLiteral("#Insts");
  case 2:
    return QStringLiteral("Cycles");
  case 3:
    return QStringLiteral("s");
  default:
    return QString();
  }
}

// The name holds only the date, so a second export on the same day proposes the same file and
// accept asks before overwriting it.
QString CInstTraceExportDialog::_GetDefaultFileName() {
  return QStringLiteral("Tavio_Instruction_Trace_") + StrConv::DateToStr(QDate::currentDate()) +
         QStringLiteral(".csv");
}

// If the output directory does not give a valid path, the bare file name is proposed.
QString CInstTraceExportDialog::_GetDefaultFilePath() {
  const QString Path = GetDefaultOutputDir() + QLatin1Char('/') + _GetDefaultFileName();
  return YFile::IsValidFilePath(Path) ? Path : _GetDefaultFileName();
}

// An empty path leaves OK enabled because Export accepts one: _WriteCsv then writes a virtual
// file.
void CInstTraceExportDialog::_Validate() {
  const QString Path = GetFilePath();
  _pButtonBox->button(QDialogButtonBox::Ok)
      ->setEnabled(Path.isEmpty() || YFile::IsValidFilePath(Path));
}

// Starting the timer again repeats the check about every 100 ms while the dialog is shown, so
// typing in the file box needs no signal of its own to update OK.
void CInstTraceExportDialog::OnValidateTimerTimeout() {
  _Validate();
  _pValidateTimer->start();
}

void CInstTraceExportDialog::OnButtonSelectFileClicked() {
  QWidget* pMain = GetMainWindowWidget();
  const QString Path = ShowSaveFileDialog(
      pMain, pMain, QString::fromLatin1(_sTitle), GetFilePath(),
      YFile::CsvFileFilter() + QStringLiteral(";;") + YFile::AllFilesFilter(), false);
  // A cancelled file dialog returns an empty path, and the text in the box is kept.
  if (!Path.isEmpty()) _pEditFile->setText(Path);
  _Validate();
}

// Each show proposes the default path again and drops what was typed before; the count box keeps
// its text. The width is 55 digits of the application font, so 8 pixels per digit give 440. The
// size has to be set before centering, which depends on it.
void CInstTraceExportDialog::showEvent(QShowEvent* pEvent) {
  _pEditFile->setText(_GetDefaultFilePath());
  _Validate();
  resize(55 * GetAppFontTextWidth(FONT_APP, QStringLiteral("0")), minimumSizeHint().height());
  CenterOnParent(this);
  CDialog::showEvent(pEvent);
  _pValidateTimer->start();
}

void CInstTraceExportDialog::hideEvent(QHideEvent* pEvent) {
  _pValidateTimer->stop();
  CDialog::hideEvent(pEvent);
}

void CInstTraceExportDialog::accept() {
  const QString Path = GetFilePath();
  // Returning without the base call keeps the dialog open, so the user can pick another name.
  if (!Path.isEmpty() && YFile::FileExists(Path) &&
      AskConfirmOverwrite(YFile::GetFileName(Path)) != 1)
    return;
  CDialog::accept();
}

int CInstTraceExportDialog::Export(const QString& FilePath) {
  WAIT_CURSOR Wait;
  // The texts below come from the code cache: the whole code image is disassembled first.
  if (const CODEIMG_IMAGE* pImage = CODEIMG_GetImage()) {
    QVector<CODE_RANGE> aRanges;
    for (U32 i = 0; i < pImage->NumSegments; i++) {
      const CODEIMG_SEGMENT& s = pImage->paSegments[i];
      // The end is the first address behind the segment: 0x1000 with size 0x200 gives 0x1000 to
      // 0x1200.
      aRanges.append({s.Addr, s.Addr + s.FileSize});
    }
    if (!aRanges.isEmpty()) CODE_AnalyzeRanges((U32)aRanges.size(), aRanges.constData());
  }
  return _WriteCsv(FilePath);
}

// Returns 0 when all was written and -1 otherwise. The failures before the progress bar starts
// return directly; later ones only clear Written, so that the code at the end can close the
// progress bar and log the error.
int CInstTraceExportDialog::_WriteCsv(const QString& FilePath) {
  // A real file goes through the safe writer: a failed export leaves an older file as it was.
  const bool Virtual = FilePath.isEmpty();
  QFile VirtualFile;
  YFile::CSafeFile RealFile(FilePath);
  QFile& File = Virtual ? VirtualFile : RealFile;
  if (Virtual) YFile::SetFileName(FilePath, VirtualFile);
  if (!Virtual && !YFile::IsValidFilePath(FilePath)) {
    LOG_Error(_Msg(MSG_TRACE_EXPORT_PATH));
    return -1;
  }
  // The output directory is prepared before the file is opened in it.
  if (Virtual ? !YFile::Open(QIODevice::WriteOnly | QIODevice::Text, VirtualFile)
              : !YFile::PrepareOutputDir(FilePath) ||
                    !RealFile.Open(QIODevice::WriteOnly | QIODevice::Text))
    return -1;
  // Export already holds a wait cursor. Qt stacks override cursors and each destructor takes one
  // off, so nesting them is fine and each return path restores the cursor.
  WAIT_CURSOR Wait;
  CStatusBar* pStatus = CStatusBar::GetIfCreated();
  if (pStatus) {
    pStatus->SetProgressMessage(_Msg(MSG_EXPORTING_TRACE));
    pStatus->StartProgress(0, 100, false);
    pStatus->SetProgressValue(1);
  }
  // Lets the status bar repaint, while clicks and keys wait until the export has returned to the
  // event loop.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // With 1,200,000 asked for and 5,000 in the trace, N is 5,000.
  const U64 N = std::min(GetMaxInstCount(), TotalInstCount);
  bool Written = true; // a failed write is not reported as an export
  auto Write = [&](const QString& Text) {
    const QByteArray Bytes = Text.toUtf8();
    // Compares UTF-8 bytes, not characters. After the first failure nothing more is written, and
    // the row loop ends as well.
    if (Written && YFile::WriteData(Bytes.constData(), (U32)Bytes.size(), File) != Bytes.size())
      Written = false;
  };
  Write(QStringLiteral("Timestamp[") + GetTimestampUnit() + QLatin1Char(']'));
  for (const char* s :
       {"Address", "Encoding", "Length", "Type", "Opcode", "Operands", "Label", "Source"})
    Write(QLatin1Char(',') + QLatin1String(s));
  Write(QStringLiteral("\n"));
  CInstTraceWindow* pWin = CInstTraceWindow::GetMade();
  CSV_STATE State;
  I64 j = -1; // store index: -1 the current PC
  int Shown = 1;
  // With nothing to export only the header is written; this also keeps N = 0 away from the
  // division below.
  bool Done = N == 0;
  for (int r = 0; r < RowCount && !Done && Written; r++) {
    const I32 Cnt = pWin->GetRowInstCount(r);
    // An empty row holds no instruction, so skipping it leaves j in step with the store.
    if (Cnt == 0) continue;
    if (r > 0) Write(QStringLiteral("\n"));
    for (I32 k = 0; k < Cnt; k++) {
      // GetInstAddr counts from the current PC as 0 while the timestamp counts it as -1, hence the
      // + 1 here only.
      const U64 Addr = pWin->GetInstAddr(j + 1);
      Write(_CsvLine(pWin->GetInstTimestampText(j, false, nullptr), Addr, k == 0, &State));
      // Percent from 1 to 100: with N = 200 the first line gives 1, the third 2 and the last 199 *
      // 100 / 200 + 1 = 100. Events are processed only when this number changes, not for each
      // line.
      const int P = (int)((U64)(j + 1) * 100 / N) + 1;
      j++;
      if (P != Shown) {
        Shown = P;
        if (pStatus) pStatus->SetProgressValue(P);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      }
      // j has already been advanced, so it is one less than the number of lines written: N = 1
      // stops after the first line with j = 0.
      if (j >= (I64)N - 1) {
        Done = true;
        break;
      }
    }
  }
  // Commit runs only after complete writes. Without it the new content does not replace an
  // existing file.
  if (!Virtual) Written = Written && RealFile.Commit();
  if (pStatus) pStatus->EndProgress();
  if (!Written) {
    LOG_Error(QStringLiteral("Cannot export instruction trace data: cannot write ") +
              (Virtual ? VirtualFile.fileName() : FilePath));
    return -1;
  }
  // Emitted only after the commit, so receivers are told of a finished file. For a virtual file
  // the name it was given above is passed on, not the empty path.
  emit FileExported(Virtual ? VirtualFile.fileName() : FilePath);
  return 0;
}
