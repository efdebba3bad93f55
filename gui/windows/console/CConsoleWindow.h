// CConsoleWindow: the one console of the program ("ConsoleWindow"). The application log, the
// echo of every command and the answers to typed commands appear here, one stored line each
// with a message class (a colour id) and a timestamp. Any thread may add text (AddText); the
// lines go into an append-only chunked store on the GUI thread, are shown through the shared
// text viewer coloured by class, optionally with timestamps, are mirrored into the console log
// file and can be exported as CSV.
//
// While it exists the console is the sink of the application log (CONSOLE_SetAddTextFunc), of
// the command echo (CMDECHO_SetLineSink) and of the registry's "Command disabled" line.
//
// Everything but AddText runs on the GUI thread.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>

#include "core/chunkbuf.h"
#include "core/types.h"
#include "gui/framework/CWindow.h"

class CBeforePaint;
class CTextViewer;
class QFrame;
class QLabel;
class QLineEdit;
class QKeyEvent;
struct CONSOLE_LINE;

class CConsoleWindow : public CWindow {
  Q_OBJECT
public:
  explicit CConsoleWindow(QWidget* pParent = nullptr);
  ~CConsoleWindow() override;

  // Creates the console with that parent unless it exists; returns it.
  static CConsoleWindow* CreateInstance(QWidget* pParent);
  // The console, or null before it is created.
  static CConsoleWindow* GetInstance();
  // Adds text from any thread; nothing happens without a console. The texts of one event-loop
  // turn are stored together at its end, or when the lines are read first, and shown at once.
  static void AddText(const QString& Text, int ColorID);
  // GUI thread: stores a UTF-8 text as AddText does (split at line feeds, one timestamp, after
  // the texts added before it), taking the lines from the bytes one by one, so that a text of
  // millions of lines costs the line store and never a second copy of the whole text.
  void AddUtf8Text(const char* pText, qsizetype Length, int ColorID);

  // The widgets of the form "ConsoleWindow".
  struct CONSOLE_FORM {
    QAction* pActionHelp;           // actionConsoleHelp
    QAction* pActionShowTimestamps; // actionConsoleShowTimestamps
    QWidget* pCentralWidget;        // centralwidget
    CTextViewer* pTextViewer;       // textViewer
    QFrame* pFrameLineEdit;         // frameLineEdit
    QLabel* pLabelArrow;            // labelArrow
    QLineEdit* pLineEdit;           // lineEdit, the command line
  };
  const CONSOLE_FORM& GetForm() const { return _Con; }

  // A window whose triggered and performed actions the console echoes as commands; a window is
  // registered once, a null window or the console itself not at all.
  void AddCommandListener(CWindow* pWindow);
  void RemoveCommandListener(CWindow* pWindow);
  bool IsCommandListener(CWindow* pWindow) const { return _Listeners.contains(pWindow); }

  // Stored lines, the pending texts included.
  int GetLineCount() const;
  // Typed commands, newest first.
  QStringList GetCommandHistory() const { return _CommandHistory; }
  // The line store (CONSOLE_LINE records), the pending texts included.
  const CHUNKBUF* _GetStore() const;

  void UpdateViewport() override;

public slots:
  void AddTextInternal(QString Text, int ColorID);
  void Update();
  void ScrollToBottomLeft();
  void Clear() override;
  void SelectAll() override;
  void UnselectAll() override;
  void CancelOperation() override;
  bool IsEscapeKeyOpActive() override;
  QString GetText();
  QString GetSelectedText() override;
  QString GetClearAllPostfix() override { return QStringLiteral("Console"); }
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  void SetFont(int FontID, QFont& Font) override;
  void SetColor(int ColorID, QColor& Color) override;
  void SetLogFile(QString FilePath);
  bool Export(QString FilePath, QString& OutErrorMsg) override;
  void OnVisibilityChanged(bool Visible) override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnSysVarChanged(int VarID, I64 Value) override;
  void OnActionShowTimestampsTriggered();
  // The command line: runs a typed command (1 run, 2 disabled, 0 refused).
  int ExecuteCommand(QString Command);
  void OnCommandEntered(QString Command);
  // Keys of the command line: Escape, history Up and Down; true when consumed.
  bool OnInputFieldKeyPressed(QKeyEvent* pEvent);
  void PrintCommandHelp();
  void PrintCommandDisabled(QString Text);
  void OnActionHelpTriggered();

public:
  void UpdateActions() override;
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

  // The viewer's callbacks: the line as shown and its colour run.
  QString _GetDisplayLine(int Line);
  void _GetLineColors(int Line, const QString& Text, QList<int>& Starts, QList<int>& Lengths,
                      QList<QColor>& Colors);

private:
  void _BuildForm();
  // A text added by AddText and not stored yet.
  struct PENDING_TEXT {
    QString Text;  // as given
    int ColorID;   // message class
    I64 TimeStamp; // microseconds, taken when added
  };
  I64 _Now() const;
  void _AddPending(const QString& Text, int ColorID);
  void _StorePending() const;
  void _StoreText(const QString& Text, int ColorID, I64 TimeStamp);
  void _QueueTurnEnd();
  void _EndTurn();
  void _ShowStored();
  void _StoreLine(QStringView Text, int ColorID, I64 TimeStamp);
  void _StoreUtf8Line(const char* pText, qsizetype Length, int ColorID, I64 TimeStamp);
  void _StoreBytes(const char* pText, qsizetype Length, int ColorID, I64 TimeStamp);
  void _WriteLog(const char* pText, U32 Length);
  void _FreeLines();
  void _ShowAppended();
  void _LoadCommandHistory();
  void _SaveCommandHistory();

  CONSOLE_FORM _Con;                    // the console form's widgets
  CHUNKBUF _Lines;                      // CONSOLE_LINE records, appended only
  QElapsedTimer _Clock;                 // started at the end of construction; gives the timestamps
  QStringList _CommandHistory;          // typed commands, newest first; kept across runs
  int _HistoryPos = -1;                 // -1 when not browsing
  bool _ShowPending = false;            // lines were added and are shown at the end of this turn
  bool _EndingTurn = false;             // _EndTurn is storing the pending texts
  bool _FollowEnd = true;               // the view was at the end when the first of them came
  bool _AtEnd = true;                   // the view stands at the end of the lines
  int _LinesShown = 0;                  // lines in the store when added lines were last shown
  mutable QMutex _PendingLock;          // guards _Pending
  mutable QList<PENDING_TEXT> _Pending; // texts of this turn, in order
  mutable std::atomic<bool> _HasPending{false}; // _Pending is not empty
  std::atomic<bool> _TurnEndQueued{false};      // _EndTurn is queued
  CBeforePaint* _pShowBeforePaint = nullptr;    // ends the turn at an earlier repaint; owned

  // Windows whose commands are echoed.
  QList<QPointer<CWindow>> _Listeners;
};
