// The terminal's text: the byte store, the line-end index, the colour runs, adding text with the
// data limit, the lines as shown, the log file, clearing and the CSV export.
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <climits>
#include <cstdlib>

#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/colors.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "gui/windows/terminal/CTerminalWindow_priv.h"

namespace {

enum : U32 {
  CHUNK_SIZE = 100000, // bytes per chunk of both stores
  INDEX_START = 4,     // line ends the index has room for at first
};

// Program-wide: there is one terminal.
CHUNKBUF _Text;            // the text, one byte per record
CHUNKBUF _Runs;            // TERMINAL_COLOR_RUN records, ordered by Start
U64* _pLineEnds = nullptr; // offsets of the line feeds, increasing
U64 _NumLineEnds = 0;      // entries of the index
U64 _IndexCapacity = 0;    // entries it has room for
U64 _NumLineFeeds = 0;     // line feeds added since the last clear
TERMINAL_TEST_HOOKS _Hooks = {};

bool _GrowIndex() {
  if (_Hooks.FailIndexGrowths > 0) {
    _Hooks.FailIndexGrowths--;
    return false;
  }
  const U64 Capacity = _IndexCapacity == 0 ? (U64)INDEX_START : _IndexCapacity * 2;
  U64* p = (U64*)realloc(_pLineEnds, Capacity * sizeof(U64));
  if (p == nullptr) return false;
  _pLineEnds = p;
  _IndexCapacity = Capacity;
  return true;
}

I32 _AppendRun(const TERMINAL_COLOR_RUN& Run) {
  if (_Hooks.FailRunAppends > 0) {
    _Hooks.FailRunAppends--;
    return -1;
  }
  return CHUNKBUF_Append(&_Runs, &Run);
}

U64 _DataLimit() {
  return (U64)SYSVAR_GetInt(PREF_TERMINAL_DATA_LIMIT) * 1000;
}

// The store's bytes of one event as the text the limit, the index and the log see.
QByteArray _ToBytes(const QString& Text) {
  if (SYSVAR_GetInt(PREF_TERMINAL_NO_CONTROL_CHARS) != 0) {
    return StrConv::RemoveControlChars(Text).toLatin1();
  }
  return Text.toLatin1(); // characters beyond 8 bits become "?"
}

// A CSV field: a number as it stands, any other text quoted (also one that already starts and
// ends with a quote, which would otherwise lose its quotes when read back).
QString _CsvField(const QString& Text) {
  if (!Text.isEmpty() && StrConv::IsNumberStr(Text, true) && !Text.contains(QLatin1Char(','))) {
    return Text;
  }
  QString Inner = Text;
  Inner.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + Inner + QLatin1Char('"');
}

} // namespace

TERMINAL_TEST_HOOKS* TERMINAL_GetTestHooks() {
  return &_Hooks;
}

void CTerminalWindow::_InitStores() {
  CHUNKBUF_Init(&_Text, CHUNK_SIZE, 1, nullptr);
  CHUNKBUF_Init(&_Runs, CHUNK_SIZE, sizeof(TERMINAL_COLOR_RUN), &CHUNKBUF_CompareI64);
  _NumLineEnds = 0;
  _NumLineFeeds = 0;
  if (_pLineEnds == nullptr) _GrowIndex();
}

void CTerminalWindow::_FreeStores() {
  CHUNKBUF_Free(&_Text);
  CHUNKBUF_Free(&_Runs);
  free(_pLineEnds);
  _pLineEnds = nullptr;
  _IndexCapacity = 0;
  _NumLineEnds = 0;
  _NumLineFeeds = 0;
}

U64 CTerminalWindow::GetByteCount() const {
  return (U64)_Text.NumItems;
}

U64 CTerminalWindow::GetLineFeedCount() const {
  return _NumLineFeeds;
}

const CHUNKBUF* CTerminalWindow::GetColorRuns() const {
  return &_Runs;
}

//
// Adding text
//

void CTerminalWindow::AddText(QString Text, QColor Color) {
  if ((U64)_Text.NumItems > _DataLimit()) return;
  const QByteArray Bytes = _ToBytes(Text);
  if (Bytes.isEmpty()) return;
  _AddCleanText(Bytes, Color);
  if ((U64)_Text.NumItems > _DataLimit()) {
    char acText[MSG_TEXT_SIZE];
    LOG_Warning(QString::fromUtf8(MSG_FormatPlain(MSG_TERMINAL_DROPPED, acText, sizeof(acText))));
  }
  _QueueShow();
  _WriteLog(Bytes);
}

void CTerminalWindow::AddText(QString Text) {
  AddText(Text, QColor());
}

void CTerminalWindow::AddErrorText(QString Text) {
  AddText(Text, GetAppColor(COLOR_LOGGING_ERROR));
}

void CTerminalWindow::_AddCleanText(const QByteArray& Bytes, const QColor& Color) {
  const U64 Base = (U64)_Text.NumItems;
  _AddLineEnds(Bytes, Base);
  if (Color.isValid()) {
    const TERMINAL_COLOR_RUN Run = {Base, (U64)Bytes.size(), (U32)(Color.rgb() & 0xFFFFFF)};
    _AppendRun(Run); // without room the text stays uncoloured
  }
  CHUNKBUF_Insert(&_Text, _Text.NumItems, Bytes.size(), Bytes.constData());
}

void CTerminalWindow::_AddLineEnds(const QByteArray& Bytes, U64 Base) {
  for (qsizetype p = Bytes.indexOf('\n'); p >= 0; p = Bytes.indexOf('\n', p + 1)) {
    _NumLineFeeds++;
    if (_NumLineEnds == _IndexCapacity && !_GrowIndex()) continue; // counted, not indexed
    _pLineEnds[_NumLineEnds++] = Base + (U64)p;
  }
}

void CTerminalWindow::_WriteLog(const QByteArray& Bytes) {
  QFile* pFile = YFile::GetLogFile(YFile::LOG_FILE_TERMINAL);
  if (pFile == nullptr || !pFile->isOpen()) return;
  pFile->flush();
  YFile::CutOversizedLogFile(pFile);
  pFile->write(Bytes);
  pFile->flush();
}

// What the turn added is shown at its end: the cursor to the end, the view to the bottom left.
void CTerminalWindow::_QueueShow() {
  if (_ShowQueued) return;
  _ShowQueued = true;
  QMetaObject::invokeMethod(
      this, [this] { _ShowAppended(); }, Qt::QueuedConnection);
}

void CTerminalWindow::_ShowAppended() {
  if (!_ShowQueued) return;
  _ShowQueued = false;
  CTextViewer* pViewer = _Term.pTextViewer;
  const int Count = _GetLineCount();
  pViewer->SetCursorPosition(pViewer->ClampPosition(QPoint(INT_MAX, Count - 1)), false);
  pViewer->ScrollToBottomLeft();
  // The unfinished last line may have grown: it is drawn again with the lines after it.
  pViewer->UpdateLinesFrom(qMax(_LinesShown - 1, 0));
  _LinesShown = Count;
}

void CTerminalWindow::UpdateViewport() {
  _Term.pTextViewer->GetCanvas()->update();
}

//
// Lines
//

// The finished lines, and one more for text after the last line feed.
int CTerminalWindow::_GetLineCount() const {
  const U64 Size = (U64)_Text.NumItems;
  const U64 LastEnd = _NumLineEnds > 0 ? _pLineEnds[_NumLineEnds - 1] + 1 : 0;
  const U64 Count = _NumLineEnds + (Size > LastEnd ? 1 : 0);
  return (int)qMin<U64>(Count, INT_MAX);
}

U64 CTerminalWindow::_LineStart(int Line) const {
  return Line <= 0 ? 0 : _pLineEnds[Line - 1] + 1;
}

U64 CTerminalWindow::_LineEnd(int Line) const {
  return (U64)Line < _NumLineEnds ? _pLineEnds[Line] : (U64)_Text.NumItems;
}

QString CTerminalWindow::_ReadBytes(U64 Start, U64 End) const {
  QByteArray Bytes((qsizetype)(End - Start), Qt::Uninitialized);
  if (End > Start) CHUNKBUF_Read(&_Text, Start, End - Start, Bytes.data());
  return QString::fromLatin1(Bytes);
}

QString CTerminalWindow::_GetLineText(int Line) const {
  if (Line < 0 || Line >= _GetLineCount()) return QString();
  return _ReadBytes(_LineStart(Line), _LineEnd(Line));
}

// The runs that start on the line, each from its start for its whole length; a run from an
// earlier line colours nothing here.
void CTerminalWindow::_GetLineColors(int Line, const QString&, QList<int>& Starts,
                                     QList<int>& Lengths, QList<QColor>& Colors) const {
  if (_Runs.NumItems == 0 || Line < 0 || Line >= _GetLineCount()) return;
  const U64 s = _LineStart(Line);
  const U64 e = _LineEnd(Line);
  const TERMINAL_COLOR_RUN Key = {s, 0, 0};
  I64 i = CHUNKBUF_Search(&_Runs, &Key, &CHUNKBUF_CompareI64);
  if (i < 0) {
    i = 0;
  } else if (((const TERMINAL_COLOR_RUN*)CHUNKBUF_At(&_Runs, i))->Start < s) {
    i++;
  }
  for (; i < _Runs.NumItems; i++) {
    const TERMINAL_COLOR_RUN* pRun = (const TERMINAL_COLOR_RUN*)CHUNKBUF_At(&_Runs, i);
    if (pRun->Start < s || pRun->Start > e) break;
    Starts.append((int)(pRun->Start - s));
    Lengths.append((int)qMin<U64>(pRun->Length, INT_MAX));
    Colors.append(QColor(QRgb(pRun->Rgb)));
  }
}

QString CTerminalWindow::GetText() {
  return _ReadBytes(0, (U64)_Text.NumItems);
}

bool CTerminalWindow::IsEmpty() {
  return _Text.NumItems == 0;
}

//
// Clearing
//

void CTerminalWindow::Clear() {
  CHUNKBUF_Free(&_Text);
  CHUNKBUF_Free(&_Runs);
  _NumLineEnds = 0;
  _NumLineFeeds = 0;
  _LinesShown = 0;
  _ShowQueued = false;
  _Term.pLineEdit->clear();
  _Term.pTextViewer->Clear();
  _Term.pTextViewer->UpdateScrollBars();
  _Term.pTextViewer->GetCanvas()->update();
  CWindow::Clear();
}

//
// Log file and export
//

void CTerminalWindow::SetLogFile(QString FilePath) {
  if (FilePath.isEmpty()) {
    LOG_Info(QStringLiteral("Logging disabled"));
    YFile::CloseLogFile(YFile::LOG_FILE_TERMINAL);
    return;
  }
  char acText[MSG_TEXT_SIZE];
  LOG_Info(QString::fromUtf8(
      MSG_FormatPlain(MSG_TERMINAL_LOGGING, acText, sizeof(acText), StrConv::ToUtf8(FilePath))));
  if (YFile::OpenLogFile(YFile::LOG_FILE_TERMINAL, StrConv::ToUtf8(FilePath))) {
    YFile::GetLogFile(YFile::LOG_FILE_TERMINAL)->resize(0); // a new log starts empty
  } else {
    YFile::CloseLogFile(YFile::LOG_FILE_TERMINAL);
  }
}

// Rows end in CR LF here rather than through the writer's conversion, which would also turn a
// carriage return inside a line into a row break.
bool CTerminalWindow::Export(QString FilePath, QString&) {
  QStringList Rows = {QStringLiteral("LineNo,Text")};
  const int Count = _GetLineCount();
  for (int i = 0; i < Count; i++) {
    Rows.append(QString::number(i + 1) + QLatin1Char(',') + _CsvField(_GetLineText(i).trimmed()));
  }
  return YFile::WriteText(FilePath, Rows.join(QLatin1String("\r\n")), nullptr, false) == 0;
}
