// The console's lines: storing text, the console log file, the lines as shown with their
// colour runs, the whole text, clearing, and the CSV export.
#include <QFile>
#include <QScrollBar>
#include <QThread>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/hostif.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "core/yfile.h"
#include "gui/framework/CBeforePaint.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/colors.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/console/CConsoleWindow_priv.h"

namespace {

enum : int {
  COLOR_ID_LAST = 40, // colour ids 0..40 name colour-table entries
};

// The class names of the export, by colour id; every other id is "Standard".
struct CLASS_NAME {
  int ColorID;       // message class
  const char* sName; // its name in the export
};
const CLASS_NAME _aClassName[] = {
    {12, "Info"}, {13, "Warning"}, {14, "Error"}, {15, "Script"}, {16, "Yelkin"},
};

CONSOLE_TEST_HOOKS _Hooks = {};

void* _AllocText(size_t Size) {
  return _Hooks.pfAllocText != nullptr ? _Hooks.pfAllocText(Size) : calloc(1, Size);
}

I32 _Append(CHUNKBUF* pBuf, const void* pRecord) {
  return _Hooks.pfAppend != nullptr ? _Hooks.pfAppend(pBuf, pRecord)
                                    : CHUNKBUF_Append(pBuf, pRecord);
}

bool _ShowTimestamps() {
  return SYSVAR_GetInt(PREF_SHOW_TIMESTAMPS_CONSOLE) != 0;
}

} // namespace

void CONSOLE_SetTestHooks(const CONSOLE_TEST_HOOKS* pHooks) {
  _Hooks = pHooks != nullptr ? *pHooks : CONSOLE_TEST_HOOKS{};
}

QString CONSOLE_GetClassName(int ColorID) {
  for (const CLASS_NAME& Row : _aClassName) {
    if (Row.ColorID == ColorID) return QString::fromLatin1(Row.sName);
  }
  return QStringLiteral("Standard");
}

QString CONSOLE_FormatTimeStamp(I64 Microseconds) {
  return StrConv::TimeToStr((U64)qMax<I64>(Microseconds, 0), false, false, true);
}

QString CONSOLE_QuoteCsvField(const QString& Text) {
  QString Inner = Text;
  Inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + Inner + QLatin1Char('"');
}

const CONSOLE_LINE* CONSOLE_GetLine(int Line) {
  CConsoleWindow* p = CConsoleWindow::GetInstance();
  if (p == nullptr || Line < 0 || Line >= p->GetLineCount()) return nullptr;
  return (const CONSOLE_LINE*)CHUNKBUF_At(p->_GetStore(), Line);
}

//
// Storing
//

int CConsoleWindow::GetLineCount() const {
  _StorePending();
  return (int)qMin<I64>(_Lines.NumItems, INT_MAX);
}

const CHUNKBUF* CConsoleWindow::_GetStore() const {
  _StorePending();
  return &_Lines;
}

I64 CConsoleWindow::_Now() const {
  return _Hooks.pfNowUs != nullptr ? _Hooks.pfNowUs() : (I64)(_Clock.nsecsElapsed() / 1000);
}

// Any thread.
void CConsoleWindow::_AddPending(const QString& Text, int ColorID) {
  {
    QMutexLocker Lock(&_PendingLock);
    _Pending.append({Text, ColorID, _Now()});
    _HasPending = true;
  }
  if (QThread::currentThread() == thread()) _pShowBeforePaint->Arm();
  _QueueTurnEnd();
}

// Readers see every text added before: the pending ones are stored first (GUI thread). The
// store then changes under a const reader, which sees it as if the texts had been stored when
// added.
void CConsoleWindow::_StorePending() const {
  if (!_HasPending.load()) return;
  QList<PENDING_TEXT> aPending;
  {
    QMutexLocker Lock(&_PendingLock);
    aPending.swap(_Pending);
    _HasPending = false;
  }
  CConsoleWindow* pThis = const_cast<CConsoleWindow*>(this);
  for (const PENDING_TEXT& Rec : aPending)
    pThis->_StoreText(Rec.Text, Rec.ColorID, Rec.TimeStamp);
}

void CConsoleWindow::AddTextInternal(QString Text, int ColorID) {
  _StorePending(); // keeps the order of the texts
  _StoreText(Text, ColorID, _Now());
}

void CConsoleWindow::_StoreText(const QString& Text, int ColorID, I64 TimeStamp) {
  if (Text.isEmpty()) return;
  // Line by line: a text of millions of lines is never held as a list of them.
  for (qsizetype Start = 0;;) {
    const qsizetype End = Text.indexOf(QLatin1Char('\n'), Start);
    _StoreLine(QStringView(Text).mid(Start, (End < 0 ? Text.size() : End) - Start), ColorID,
               TimeStamp);
    if (End < 0) break;
    Start = End + 1;
  }
  _ShowStored();
}

void CConsoleWindow::AddUtf8Text(const char* pText, qsizetype Length, int ColorID) {
  if (pText == nullptr || Length <= 0) return;
  _StorePending(); // keeps the order of the texts
  const I64 TimeStamp = _Now();
  for (qsizetype Start = 0;;) {
    const char* pEnd = (const char*)memchr(pText + Start, '\n', (size_t)(Length - Start));
    const qsizetype End = pEnd != nullptr ? pEnd - pText : Length;
    _StoreUtf8Line(pText + Start, End - Start, ColorID, TimeStamp);
    if (pEnd == nullptr) break;
    Start = End + 1;
  }
  _ShowStored();
}

// Stored lines are shown once per event-loop turn, however many come in it.
void CConsoleWindow::_ShowStored() {
  if (_ShowPending) return;
  _FollowEnd = _AtEnd;
  _ShowPending = true;
  if (_EndingTurn) return;
  // The window's next repaint, when it comes before the turn's end (lines logged while a stop's
  // events are delivered, behind a repaint asked for earlier), shows them with the rest of the
  // window's new picture instead of in a paint of their own after it.
  _pShowBeforePaint->Arm();
  _QueueTurnEnd();
}

// Any thread: one call at the end of the turn stores and shows what the turn added.
void CConsoleWindow::_QueueTurnEnd() {
  if (_TurnEndQueued.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { _EndTurn(); }, Qt::QueuedConnection);
}

void CConsoleWindow::_EndTurn() {
  _TurnEndQueued = false;
  _EndingTurn = true; // the texts stored now are shown now, not by another call
  _StorePending();
  _EndingTurn = false;
  if (_ShowPending) _ShowAppended();
}

// The added lines on the screen: the scroll range grows, the view follows the end unless the
// user had scrolled up, and the added lines are drawn (the lines above them only move).
void CConsoleWindow::_ShowAppended() {
  _ShowPending = false;
  CTextViewer* pViewer = _Con.pTextViewer;
  if (_FollowEnd) {
    ScrollToBottomLeft();
  } else {
    pViewer->UpdateScrollBars();
  }
  pViewer->UpdateLinesFrom(_LinesShown);
  _LinesShown = GetLineCount();
}

void CConsoleWindow::UpdateViewport() {
  _Con.pTextViewer->GetCanvas()->update();
}

// A line keeps printable ASCII, tab and carriage return; characters beyond 8 bits become '?'
// and other characters go.
void CConsoleWindow::_StoreLine(QStringView Text, int ColorID, I64 TimeStamp) {
  const QByteArray Latin1 = Text.toLatin1(); // characters outside Latin-1 become '?'
  _StoreBytes(Latin1.constData(), Latin1.size(), ColorID, TimeStamp);
}

void CConsoleWindow::_StoreUtf8Line(const char* pText, qsizetype Length, int ColorID,
                                    I64 TimeStamp) {
  for (qsizetype i = 0; i < Length; i++) {
    if ((U8)pText[i] >= 0x80) {
      _StoreLine(QString::fromUtf8(pText, Length), ColorID, TimeStamp);
      return;
    }
  }
  _StoreBytes(pText, Length, ColorID, TimeStamp); // ASCII: the bytes are the characters
}

// Stores the plain bytes of 8-bit text as one line and mirrors it into the log file.
void CConsoleWindow::_StoreBytes(const char* pText, qsizetype Length, int ColorID, I64 TimeStamp) {
  const qsizetype Kept = StrConv::KeepPlainBytes(pText, Length, nullptr);
  char* pKept = (char*)_AllocText((size_t)Kept + 1);
  if (pKept != nullptr) {
    StrConv::KeepPlainBytes(pText, Length, pKept);
    const CONSOLE_LINE Rec = {ColorID, (U32)Kept, 0, TimeStamp, pKept};
    if (_Append(&_Lines, &Rec) == 0) {
      _WriteLog(pKept, (U32)Kept);
      return;
    }
    free(pKept); // no room in the store: the log still has the line
  }
  QByteArray Line(Kept, Qt::Uninitialized);
  StrConv::KeepPlainBytes(pText, Length, Line.data());
  _WriteLog(Line.constData(), (U32)Kept);
}

void CConsoleWindow::_WriteLog(const char* pText, U32 Length) {
  QFile* pFile = YFile::GetLogFile(YFile::LOG_FILE_CONSOLE);
  if (pFile == nullptr || !pFile->isOpen()) return;
  pFile->flush();
  YFile::CutOversizedLogFile(pFile);
  pFile->write(pText, Length);
  pFile->write("\n", 1);
  pFile->flush();
}

void CConsoleWindow::SetLogFile(QString FilePath) {
  if (FilePath.isEmpty()) {
    YFile::CloseLogFile(YFile::LOG_FILE_CONSOLE);
    return;
  }
  YFile::OpenLogFile(YFile::LOG_FILE_CONSOLE, StrConv::ToUtf8(FilePath));
}

void CConsoleWindow::_FreeLines() {
  for (I64 i = 0; i < _Lines.NumItems; i++) {
    CONSOLE_LINE* pLine = (CONSOLE_LINE*)CHUNKBUF_At(&_Lines, i);
    free(pLine->Text);
  }
  _Lines.NumItems = 0;
}

void CConsoleWindow::Clear() {
  _StorePending(); // the texts added before reach the log file
  _FreeLines();
  CHUNKBUF_Free(&_Lines);
  _LinesShown = 0;
  _Con.pTextViewer->Clear();
  _Con.pTextViewer->UpdateScrollBars();
  CWindow::Clear();
}

//
// Lines as shown
//

QString CConsoleWindow::_GetDisplayLine(int Line) {
  if (Line < 0 || Line >= GetLineCount()) return QString();
  CONSOLE_LINE* pLine = (CONSOLE_LINE*)CHUNKBUF_At(&_Lines, Line);
  const QString Text = QString::fromLatin1(pLine->Text, (int)pLine->Length);
  if (!_ShowTimestamps() || Text.isEmpty()) return Text;
  const QString Stamp = CONSOLE_FormatTimeStamp(pLine->TimeStamp);
  pLine->TimeStampLength = Stamp.size();
  return Stamp + QStringLiteral("  ") + Text;
}

void CConsoleWindow::_GetLineColors(int Line, const QString& Text, QList<int>& Starts,
                                    QList<int>& Lengths, QList<QColor>& Colors) {
  if (Line < 0 || Line >= GetLineCount()) return;
  const CONSOLE_LINE* pLine = (const CONSOLE_LINE*)CHUNKBUF_At(&_Lines, Line);
  if (pLine->ColorID == CONSOLE_CLASS_STANDARD) return;
  const int Start = _ShowTimestamps() ? pLine->TimeStampLength : 0;
  Starts.append(Start);
  Lengths.append(qMax(Text.size() - Start, 0));
  const bool InTable = pLine->ColorID >= 0 && pLine->ColorID <= COLOR_ID_LAST;
  Colors.append(InTable ? GetAppColor(pLine->ColorID) : QColor(Qt::black));
}

QString CConsoleWindow::GetText() {
  QString Text;
  for (int i = 0; i < GetLineCount(); i++) {
    Text += _GetDisplayLine(i);
    Text += QLatin1Char('\n');
  }
  return Text;
}

//
// Export
//

bool CConsoleWindow::Export(QString FilePath, QString&) {
  // Rows end in CR LF here rather than through the writer's conversion, which would also turn
  // a carriage return inside a line into a row break.
  QStringList Rows = {QStringLiteral("LineNo,Class,RawTimeStamp,TimeStamp,Text")};
  for (int i = 0; i < GetLineCount(); i++) {
    const CONSOLE_LINE* pLine = (const CONSOLE_LINE*)CHUNKBUF_At(&_Lines, i);
    const QString Text = QString::fromLatin1(pLine->Text, (int)pLine->Length);
    Rows.append(QString::number(i + 1) + QLatin1Char(',') +
                CONSOLE_QuoteCsvField(CONSOLE_GetClassName(pLine->ColorID)) + QLatin1Char(',') +
                QString::number(pLine->TimeStamp) + QLatin1Char(',') +
                CONSOLE_QuoteCsvField(CONSOLE_FormatTimeStamp(pLine->TimeStamp)) +
                QLatin1Char(',') + CONSOLE_QuoteCsvField(Text));
  }
  return YFile::WriteText(FilePath, Rows.join(QLatin1String("\r\n")), nullptr, false) == 0;
}
