// CQuickFindWidget: the quick find popup over the source window. Searches the program's
// functions, global variables or source files, or the text of the active source document
// (quickfind.h), and acts on the chosen match: shows the symbol, opens the file, or hands the
// text search over to the find dialog. Remembers where it sits relative to its owner.
//
// The source window and the main window reach it only through QUICKFIND_HOST, which the main
// window fills; an empty entry leaves that service out.
#pragma once

#include <QPointF>
#include <QStringList>
#include <functional>

#include "core/types.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/widgets/quickfind.h"

class CListView;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QSizeGrip;
class QStringListModel;
class QToolButton;

// The services of the source and main windows.
struct QUICKFIND_HOST {
  std::function<QWidget*()> pfGetOwner;     // the widget the popup is placed against
  std::function<QString()> pfGetActiveFile; // path of the active source document
  std::function<U32()> pfGetActiveFileNo;   // its file number
  // The document's lines, with inline disassembly lines when asked.
  std::function<QStringList(const QString& Path, bool InlineAsm)> pfGetDocTextLines;
  std::function<QPoint()> pfGetCaretPos; // (column, line) of the source editor's caret
  // Opens the file and selects Len characters at Pos (x column, y line); 0 only places the caret.
  std::function<void(U32 FileNo, QPoint Pos, int Len)> pfSelectTextIn;
  // The find and replace dialog takes the pattern as its find text, refreshes its controls,
  // selects its find field and its first look-in entry (not shown by this).
  std::function<void(const QString& Pattern)> pfHandOverToFindDialog;
  std::function<QStringList()> pfGetSrcFilePaths; // empty: the symbol database's list
  // The search text of Find command Id: its argument, else the focused window's selection or
  // word; stored back as the argument. Empty: the argument alone.
  std::function<QString(I32 Id)> pfGetFindText;
};
void QUICKFIND_SetHost(const QUICKFIND_HOST& Host);
// Registers the bodies of Find.Text, Find.SourceFile, Find.Function and Find.GlobalData, each
// opening a new widget in its mode with the host's search text (else the argument).
void QUICKFIND_RegisterCommands();

class CQuickFindWidget : public CDockablePopup {
  Q_OBJECT
public:
  explicit CQuickFindWidget(QUICK_FIND_MODE Mode);
  ~CQuickFindWidget() override;

  static CQuickFindWidget* GetInstance();
  // The opener: a new widget in the mode, placed against the host's owner, with the program's
  // source files, the caret as start position and the text, shown.
  static CQuickFindWidget* Open(QUICK_FIND_MODE Mode, const QString& Text);

  void SetMode(QUICK_FIND_MODE Mode);
  void SetSrcFiles(const QStringList& Paths);
  void SetStartTextPos(const QPoint& Pos) { m_StartTextPos = Pos; }
  QPoint GetCurMatchPos() const { return m_CurMatchPos; }
  int GetAnchor() const { return m_Anchor; }
  QPointF GetAnchorOffset() const { return m_AnchorOffset; }
  static QString GetModeName(int Mode);

  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

signals:
  void MatchSelected(U32 FileNo, QPoint TextPos, int MatchLen);

public slots:
  bool OnLineEditKeyPressed(QKeyEvent* pEvent);
  bool OnKeyPressed(QKeyEvent* pEvent);
  void OnDisplayModeChanged();
  void OnMatchListItemActivated();
  void OnMatchListSelectionChanged();
  void OnDataLayoutChanged();
  void OnLineEditReturnPressed();
  void OnLineEditTextChanged();
  void OnButtonMatchWordPressed();
  void OnButtonUseWildcardsPressed();
  void OnButtonUseRegexpPressed();
  void OnSearchSettingChanged();
  void OnButtonFindFuncPressed();
  void OnButtonFindSrcFilePressed();
  void OnButtonFindTextPressed();
  void OnButtonFindGlobalDataPressed();
  void OnButtonFindNextPressed();
  void OnButtonFindPrevPressed();
  void OnButtonMatchListToggled();
  void OnButtonCurrentMatchToggled();
  void OnButtonSearchInlineAsmToggled();
  void OnShow();

private:
  void _BuildForm();
  void _Connect();
  void _LoadSettings();
  void _SaveSettings(bool Geometry);
  void _BuildSearchExpression();
  void _RebuildItems();
  void _UpdateSearch();
  QPoint _GetMatchPos(int ViewRow);
  void _ShowCurrentMatch();
  void _UpdateMatchInfo();
  void _UpdateContextLines();
  void _UpdateItemSize();
  void _SetListFont(const QFont& Font);
  void _Relayout();
  void _ModeSlot(QUICK_FIND_MODE Mode);
  void _OptionToggled(QToolButton* pButton);
  void _Step(int Delta);
  QPoint _GetAnchoredPos() const;
  int _FindNearestAnchor(QPoint* pPoint) const;
  QPoint _OwnPoint(int Anchor, const QRect& Frame) const;
  void _StoreAnchor();
  void _PlaceSizeGrips();
  void _AcceptMatch();
  void _OpenSrcFile();
  void _HandOverToFindDialog();
  void _OpenSymbol();
  void _OpenElfSymbol(ELF_SYM_HANDLE Handle);
  void _Cancel();
  U32 _ActiveFileNo() const;

  // The form
  QFrame* m_pFrameDialog = nullptr;
  QLabel* m_pLabelTitle = nullptr;
  QToolButton* m_pFindText = nullptr;
  QToolButton* m_pFindFunc = nullptr;
  QToolButton* m_pFindGlobalData = nullptr;
  QToolButton* m_pFindSrcFile = nullptr;
  QToolButton* m_pFindPrev = nullptr;
  QToolButton* m_pFindNext = nullptr;
  QLineEdit* m_pLineEdit = nullptr;
  QLabel* m_pMatchInfo = nullptr;
  QFrame* m_pFrameOptions = nullptr;
  QLabel* m_pLabelMatches = nullptr;
  QToolButton* m_pMatchCase = nullptr;
  QToolButton* m_pMatchWord = nullptr;
  QToolButton* m_pUseWildcards = nullptr;
  QToolButton* m_pUseRegexp = nullptr;
  QToolButton* m_pSearchInlineAsm = nullptr;
  QFrame* m_pFrameViewButtons = nullptr;
  QToolButton* m_pShowMatches = nullptr;
  QToolButton* m_pShowCurrentMatch = nullptr;
  QFrame* m_pFrameMatchList = nullptr;
  CListView* m_pListView = nullptr;
  QFrame* m_pFrameCurrentMatch = nullptr;
  QLabel* m_pLabelCurrentMatch = nullptr;
  QListWidget* m_pContext = nullptr;

  QStringListModel* m_pStringModel = nullptr;
  CCompletionModel* m_pCompletion = nullptr;
  QSizeGrip* m_pGripLeft = nullptr;
  QSizeGrip* m_pGripRight = nullptr;
  bool m_Constructed = false;
  bool m_ByShortcut = false;
  int m_Anchor = 1;
  QPointF m_AnchorOffset{0, 0};
  QSize m_StoredSize{-1, -1};
  QString m_ModeWindowName;

  // The search
  QStringList m_SrcFilePaths;
  QStringList m_SrcFileNames;
  QStringList m_DocLines;
  QList<int> m_LineIndents;
  QList<int> m_RowLines; // Text mode: the document line of each item row
  QList<ELF_SYM_HANDLE> m_SymHandles;
  QStringList m_Items;
  QPoint m_CurMatchPos{-1, -1};
  QPoint m_StartTextPos{0, 0};
};
