// The find results window: its pages, the viewer's lines and colours, navigation, keys and
// context menus.
#include "gui/windows/source/CFindResultsWindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/strconv.h"
#include "core/styleids.h"
#include "core/yfile.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/syntax.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"

namespace {

// Keeps one tab per search and shows the current tab's results in a single viewer shared by all
// tabs. The tab widgets are empty and serve as keys into m_Pages; m_pCurrentPage is the key being
// shown. A search calls AddPage, then adds its results, then calls UpdateSummary, which refreshes
// the viewer. The viewer pulls its text and colours through callbacks: the header, one line per
// result, the summary. Showing a result emits MatchSelected, and trace results also go through a
// registered table of functions.
enum : int {
  CMD_EDIT_COPY = ACTION_ID("Edit.Copy"),
  CMD_EDIT_SELECT_ALL = ACTION_ID("Edit.SelectAll"),
  CMD_SHOW_NEXT_RESULT = ACTION_ID("Show.NextResult"),
  CMD_SHOW_PREV_RESULT = ACTION_ID("Show.PrevResult"),
  FIND_REST_OF_LINE = 10000, // the run after a trace line's assembly code
};

// The tab menu's entries, in menu order (OnTabMenuActionTriggered acts by the index).
enum TAB_MENU_ENTRY : int { TAB_MENU_CLOSE = 0, TAB_MENU_CLOSE_OTHERS = 1, TAB_MENU_CLOSE_ALL = 2 };

const char _sTabStyle[] =
    "QTabBar::tab {padding-top:2px}\nQTabBar::tab {padding-bottom:0px}\n"
    "QTabBar::tab {padding-left:10px}\nQTabBar::tab {padding-right:1px}\n"
    "QTabBar::close-button {subcontrol-position:right}\n"
    "QTabBar::close-button {image: url(:/Resources/Icons/titlebar-close-icon.png); "
    "icon-size:10px;padding-top:4px}\n"
    "QTabBar::close-button:hover {image: url(:/Resources/Icons/titlebar-close-icon-red.png); "
    "icon-size:10px;padding-top:4px}\n"
    "QTabWidget::tab-bar{left:0px;top: 4px}\nQTabBar{qproperty-drawBase:0}";

CFindResultsWindow* g_pInstance = nullptr;
CFindResultsWindow* (*g_pfMake)() = nullptr; // makes the window where it belongs
// Only the pointer is kept, so the table must stay alive while it is registered.
const FIND_TRACE_SOURCE* g_pTraceSource = nullptr;

// Checks all the function pointers in one place, so code that gets the table from GetTraceSource
// can call them without testing each.
bool _TraceSourceComplete(const FIND_TRACE_SOURCE* p) {
  return p != nullptr && p->pfGetRowText != nullptr && p->pfGetLineText != nullptr &&
         p->pfGetTimestampText != nullptr && p->pfGetAsmColumn != nullptr &&
         p->pfSelectItemText != nullptr;
}

// The three lists run in parallel, one entry each per run; an empty run is left out of all of
// them.
void _AddRun(int Start, int Len, const QColor& Color, QList<int>& Starts, QList<int>& Lengths,
             QList<QColor>& Colors) {
  if (Len <= 0) return;
  Starts.append(Start);
  Lengths.append(Len);
  Colors.append(Color);
}

} // namespace

CFindResultsWindow* CFindResultsWindow::GetInstance(QWidget* pParent) {
  // The maker's return value is ignored. It has to register the window by calling back here with a
  // non-null parent; a null parent would start the maker again. If it registers nothing, the next
  // line creates a window without a parent.
  if (g_pInstance == nullptr && pParent == nullptr && g_pfMake != nullptr) g_pfMake();
  if (g_pInstance == nullptr) g_pInstance = new CFindResultsWindow(pParent);
  return g_pInstance;
}

void CFindResultsWindow::SetMaker(CFindResultsWindow* (*pfMake)()) {
  g_pfMake = pfMake;
}

CFindResultsWindow* CFindResultsWindow::GetIfCreated() {
  return g_pInstance;
}

void CFindResultsWindow::SetTraceSource(const FIND_TRACE_SOURCE* pSource) {
  g_pTraceSource = pSource;
}

// An incomplete table counts as none, so trace pages are refused and existing trace lines come out
// empty.
const FIND_TRACE_SOURCE* CFindResultsWindow::GetTraceSource() {
  return _TraceSourceComplete(g_pTraceSource) ? g_pTraceSource : nullptr;
}

//
// Construction
//

CFindResultsWindow::CFindResultsWindow(QWidget* pParent)
    : CWindow(pParent, QStringLiteral("FindResultsWindow")) {
  // Comes first: the callbacks, connections, event filters and the closing Clear all use the
  // widgets and actions made here.
  _BuildForm();
  ACTION_LinkWidgetActions(this);
  m_pViewer->SetCallbacks(
      [this](int Line) { return GetLineText(Line); }, [this]() { return GetLineCount(); },
      [this](int Line, const QString& Text, QList<int>& Starts, QList<int>& Lengths,
             QList<QColor>& Colors) { GetLineColors(Line, Text, Starts, Lengths, Colors); });
  // setFocus on this window therefore lands in the viewer, where the keys are handled.
  setFocusProxy(m_pViewer);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          &CFindResultsWindow::OnContextMenuRequested);
  connect(m_pTabWidget, &QWidget::customContextMenuRequested, this,
          &CFindResultsWindow::OnTabContextMenuRequested);
  connect(m_pTabWidget, &QTabWidget::currentChanged, this,
          &CFindResultsWindow::OnCurrentTabChanged);
  connect(m_pTabWidget, &QTabWidget::tabCloseRequested, this,
          &CFindResultsWindow::OnTabCloseRequested);
  ConnectAction(m_pActionShow, this, &CFindResultsWindow::OnActionShowTriggered);
  ConnectAction(m_pActionShowNext, this, &CFindResultsWindow::OnActionShowNextTriggered);
  ConnectAction(m_pActionShowPrev, this, &CFindResultsWindow::OnActionShowPrevTriggered);
  m_pViewer->GetCanvas()->installEventFilter(this);
  m_pTabWidget->installEventFilter(this);
  // The bar is a child widget that receives its own mouse presses, so it needs the filter as well
  // as the tab widget.
  m_pTabWidget->tabBar()->installEventFilter(this);
  addAction(CWindow::_Form.pClear);
  // A shortcut works only through a widget its action was added to; creating the action with this
  // window as parent is not enough.
  for (QAction* pAction : {m_pActionShow, m_pActionShowNext, m_pActionShowPrev})
    addAction(pAction);
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // MatchSelected is overloaded; this picks the form for text results. The trace form is not
  // connected here.
  connect(this, qOverload<U32, QPoint, int>(&CFindResultsWindow::MatchSelected),
          CSourceWindow::GetInstance(), &CSourceWindow::SelectTextIn);
  Clear();
}

CFindResultsWindow::~CFindResultsWindow() {
  // Once the registered window is gone, GetInstance can create a new one instead of returning a
  // dangling pointer.
  if (g_pInstance == this) g_pInstance = nullptr;
}

QAction* CFindResultsWindow::_NewAction(const char* sName, const QString& Text, const QString& Tip,
                                        const QString& Shortcut) {
  auto* pAction = new QAction(this);
  pAction->setObjectName(QLatin1String(sName));
  pAction->setText(Text);
  pAction->setToolTip(Tip);
  pAction->setStatusTip(QStringLiteral("Show Item in Source Viewer"));
  pAction->setShortcut(QKeySequence(Shortcut));
  // Return, F3 and Shift+F3 act only while the focus is in this window or one of its children.
  pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return pAction;
}

void CFindResultsWindow::_BuildForm() {
  setObjectName(QStringLiteral("FindResultsWindow"));
  resize(565, 574);
  setFocusPolicy(Qt::StrongFocus);
  setWindowIcon(GetIcon(QStringLiteral("document-search-result.png")));
  setDocumentMode(true);
  setTabShape(QTabWidget::Triangular);
  setMinimumWidth(GetAppFontTextWidth(FONT_APP, QStringLiteral("Find Results")) + 30);
  m_pActionShow =
      _NewAction("actionFindResultsShow", QStringLiteral("Show So&urce"),
                 QStringLiteral("Show Item in Source Viewer"), QStringLiteral("Return"));
  m_pActionShow->setIcon(GetIcon(QStringLiteral("document-attribute-c.png")));
  m_pActionShowNext =
      _NewAction("actionFindResultsShowNext", QStringLiteral("Show &Next Result"),
                 QStringLiteral("Show next result in Source Viewer"), QStringLiteral("F3"));
  m_pActionShowPrev = _NewAction(
      "actionFindResultsShowPrev", QStringLiteral("Show &Previous Result"),
      QStringLiteral("Show previous result in Source Viewer"), QStringLiteral("Shift+F3"));
  auto* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("centralwidget"));
  auto* pLayout = new QVBoxLayout(pCentral);
  pLayout->setObjectName(QStringLiteral("verticalLayout"));
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pTabWidget = new QTabWidget(pCentral);
  m_pTabWidget->setObjectName(QStringLiteral("tabWidget"));
  // Clicking a tab leaves the focus in the viewer, so the keys go on working there.
  m_pTabWidget->setFocusPolicy(Qt::NoFocus);
  m_pTabWidget->setContextMenuPolicy(Qt::CustomContextMenu);
  m_pTabWidget->setTabShape(QTabWidget::Triangular);
  m_pTabWidget->setDocumentMode(true);
  m_pTabWidget->setTabsClosable(true);
  m_pTabWidget->setStyleSheet(QLatin1String(_sTabStyle));
  // The page widgets are empty, so the tab widget keeps a fixed height and the viewer below takes
  // the rest of the space.
  m_pTabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_pViewer = new CTextViewer(pCentral);
  m_pViewer->setObjectName(QStringLiteral("textViewer"));
  m_pViewer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_pViewer->SetFont(GetAppFont(FONT_SRC_CODE));
  pLayout->addWidget(m_pTabWidget);
  pLayout->addWidget(m_pViewer, 1);
  setCentralWidget(pCentral);
}

//
// Filling
//

FIND_PAGE* CFindResultsWindow::_CurrentPage() {
  // The null test matters: operator[] would insert a default page under the null key. The returned
  // pointer leads into the container, so don't keep it across adding or removing a page.
  if (m_pCurrentPage == nullptr) return nullptr;
  return &m_Pages[m_pCurrentPage];
}

bool CFindResultsWindow::AddPage(const QString& Title, const QString& Header, bool IsText,
                                 U8 IncludesAsm, U8 ShowPaths) {
  // The lines of a trace page are read from the trace source each time they are shown, so without
  // one no page is made.
  if (!IsText && GetTraceSource() == nullptr) return false;
  QString TabTitle = Title;
  if (TabTitle.size() > MAX_TAB_TITLE)
    TabTitle = TabTitle.left(MAX_TAB_TITLE) + QStringLiteral("...");
  auto* pPage = new QWidget(this);
  FIND_PAGE Page;
  Page.Kind = IsText ? FIND_PAGE_TEXT : FIND_PAGE_TRACE;
  Page.Header = Header;
  Page.IncludesAsm = IncludesAsm;
  Page.ShowPaths = ShowPaths;
  // Must precede insertTab: the first tab inserted becomes current at once, and
  // OnCurrentTabChanged then looks the page up.
  m_Pages.insert(pPage, Page);
  const QString Icon = IsText ? QStringLiteral("window-source-files.png")
                              : QStringLiteral("window-instruction-trace.png");
  m_pTabWidget->insertTab(0, pPage, GetIcon(Icon), TabTitle);
  m_pTabWidget->setCurrentIndex(0);
  // The first tab already current (an insertion before it moves the index only).
  if (m_pCurrentPage != pPage) OnCurrentTabChanged(0);
  // The tab shows at most MAX_TAB_TITLE characters and dots; the full title remains readable here.
  m_pTabWidget->setTabToolTip(0, Title);
  return true;
}

void CFindResultsWindow::AddTextResult(TRIPLE Item, U64 TextPos, int MatchLen,
                                       const QString& LineText) {
  FIND_PAGE* pPage = _CurrentPage();
  // Results go to the current page, whatever search they come from; without a page, or with one of
  // the other kind, they are dropped.
  if (pPage == nullptr || pPage->Kind != FIND_PAGE_TEXT) return;
  FIND_RESULT r;
  r.MatchLen = MatchLen;
  r.Item = Item;
  r.TextPos = TextPos;
  // The row's text is stored with the result, so the line can be shown without reading the
  // document again. AddTraceResult stores only the position.
  r.LineText = LineText;
  pPage->Results.append(r);
}

void CFindResultsWindow::AddTraceResult(TRIPLE Item, int MatchLen) {
  FIND_PAGE* pPage = _CurrentPage();
  if (pPage == nullptr || pPage->Kind != FIND_PAGE_TRACE) return;
  FIND_RESULT r;
  r.MatchLen = MatchLen;
  r.Item = Item;
  pPage->Results.append(r);
}

void CFindResultsWindow::UpdateSummary() {
  if (FIND_PAGE* pPage = _CurrentPage()) {
    // Counts results, so a row with two matches adds two.
    pPage->Summary =
        QStringLiteral("Matching Lines: ") + StrConv::I32ToStr((I32)pPage->Results.size(), true);
  }
  _Refresh();
  emit ContentChanged();
}

void CFindResultsWindow::_Refresh() {
  m_pViewer->UpdateScrollBars();
  // The cursor may stand beyond the end after a switch to a shorter page, so it is brought back
  // into range. With no lines there is nothing to clamp to, and it goes to the origin.
  const QPoint Cursor =
      GetLineCount() == 0 ? QPoint(0, 0) : m_pViewer->ClampPosition(m_pViewer->GetCursorPosition());
  m_pViewer->SetCursorPosition(Cursor, false);
  m_pViewer->GetCanvas()->update();
}

void CFindResultsWindow::RemoveTraceResults() {
  // Removing a tab shifts the indexes after it, so the scan starts afresh each time until no trace
  // page is left. Text pages stay.
  for (;;) {
    int Index = -1;
    for (int i = 0; i < m_pTabWidget->count() && Index < 0; i++) {
      if (m_Pages.value(m_pTabWidget->widget(i)).Kind == FIND_PAGE_TRACE) Index = i;
    }
    if (Index < 0) return;
    _RemoveTab(Index);
  }
}

void CFindResultsWindow::ShowAndFocus() {
  CDockWindow* pDock = GetDock();
  // The window may have no dock; then only the focus is set. Raising brings the dock to the front
  // when it is tabbed with others.
  if (pDock != nullptr) {
    pDock->show();
    pDock->raise();
  }
  setFocus();
}

//
// The viewer's lines
//

int CFindResultsWindow::GetLineCount() const {
  if (m_pTabWidget->count() == 0) return 0;
  return (int)GetCurrentPage().Results.size() + 2;
}

QString CFindResultsWindow::_ResultPrefix(const FIND_PAGE& Page, const FIND_RESULT& r) const {
  // In a text result Item.Row holds the file number and Item.Inst the line number, giving for
  // example "  main.c(42): ".
  if (Page.Kind == FIND_PAGE_TEXT) {
    // Building a line must not create the source window as a side effect; until it exists the path
    // comes from the ELF data.
    const CSourceWindow* pSource = CSourceWindow::GetIfCreated();
    const QString Path = pSource != nullptr ? pSource->GetFilePathOfNo((U32)r.Item.Row)
                                            : ELF_GetSrcFilePath((U32)r.Item.Row);
    const QString Name = Page.ShowPaths != 0 ? Path : YFile::GetFileName(Path);
    return QStringLiteral("  ") + Name + QLatin1Char('(') + QString::number(r.Item.Inst) +
           QStringLiteral("): ");
  }
  const FIND_TRACE_SOURCE* pTrace = GetTraceSource();
  // A result for a whole trace row (Inst -1) has no time stamp in front, so its match columns
  // count from the start of the line.
  if (pTrace == nullptr || r.Item.Inst == -1 || r.Item.IsNull()) return QString();
  const QString Stamp = pTrace->pfGetTimestampText(r.Item.Row, r.Item.Inst);
  return Stamp.isEmpty() ? QString() : QStringLiteral("  ") + Stamp + QStringLiteral(":  ");
}

QString CFindResultsWindow::_ResultBody(const FIND_PAGE& Page, const FIND_RESULT& r) const {
  if (Page.Kind == FIND_PAGE_TEXT) return r.LineText;
  const FIND_TRACE_SOURCE* pTrace = GetTraceSource();
  if (pTrace == nullptr || r.Item.IsNull()) return QString();
  if (r.Item.Inst == -1) return pTrace->pfGetRowText(r.Item.Row);
  return pTrace->pfGetLineText(r.Item.Row, r.Item.Inst);
}

QString CFindResultsWindow::GetLineText(int Line) const {
  const int Count = GetLineCount();
  // Lines outside the page give an empty text instead of an access beyond Results.
  if (Line < 0 || Line >= Count) return QString();
  const FIND_PAGE& Page = GetCurrentPage();
  if (Line == 0) return Page.Header;
  if (Line == Count - 1) return Page.Summary;
  const FIND_RESULT& r = Page.Results[Line - 1];
  return _ResultPrefix(Page, r) + _ResultBody(Page, r);
}

QStringList CFindResultsWindow::GetRowTexts() const {
  QStringList Lines;
  const int Count = GetLineCount();
  for (int i = 0; i < Count; i++)
    Lines.append(GetLineText(i));
  return Lines;
}

// Result lines only: the match in the highlight colour; a trace instruction's assembly code
// by its tokens first, the rest of the line in the text colour.
void CFindResultsWindow::GetLineColors(int Line, const QString& Text, QList<int>& Starts,
                                       QList<int>& Lengths, QList<QColor>& Colors) const {
  (void)Text;
  const int Count = GetLineCount();
  if (Line <= 0 || Line >= Count - 1) return;
  const FIND_PAGE& Page = GetCurrentPage();
  const FIND_RESULT& r = Page.Results[Line - 1];
  // Match columns are stored relative to the body, so each run is moved by the prefix. With "
  // main.c(42): ", 14 characters long, a match at column 5 is coloured from column 19.
  const int Prefix = (int)_ResultPrefix(Page, r).size();
  const QColor Match = GetAppColor(COLOR_MATCH_HIGHLIGHT);
  if (Page.Kind == FIND_PAGE_TEXT) {
    _AddRun(Prefix + (int)(U32)(r.TextPos & 0xFFFFFFFFu), r.MatchLen, Match, Starts, Lengths,
            Colors);
    return;
  }
  const FIND_TRACE_SOURCE* pTrace = GetTraceSource();
  if (pTrace == nullptr || r.Item.IsNull()) return;
  if (r.Item.Inst != -1) {
    int AsmLen = 0;
    const int AsmStart = pTrace->pfGetAsmColumn(r.Item.Row, r.Item.Inst, &AsmLen);
    const QString Body = _ResultBody(Page, r);
    // The assembly range and the line's text come from separate callbacks; a range that does not
    // fit the text is not coloured by tokens.
    if (AsmStart >= 0 && AsmLen > 0 && AsmStart + AsmLen <= Body.size()) {
      QList<SYNTAX_RANGE> Ranges;
      QList<I32> Classes;
      // Each line is tokenized on its own, with no state carried over from the line above.
      I32 State = SYNTAX_STATE_NONE;
      SYNTAX_Tokenize(SYNTAX_MODE_DISASM, 0, QStringView(Body).mid(AsmStart, AsmLen), Ranges,
                      Classes, State);
      for (int i = 0; i < Ranges.size() && i < Classes.size(); i++) {
        // Token positions count from the start of the assembly code, which itself lies behind the
        // prefix and the columns before it.
        _AddRun(Prefix + AsmStart + Ranges[i].Start, Ranges[i].Len,
                SYNTAX_GetTokenColor(Classes[i]), Starts, Lengths, Colors);
      }
      _AddRun(Prefix + AsmStart + AsmLen, FIND_REST_OF_LINE, GetTextColor(true), Starts, Lengths,
              Colors);
    }
  }
  // Added after the token runs, which it may overlap; for a whole trace row it is the only run.
  _AddRun(Prefix + r.Item.Col, r.MatchLen, Match, Starts, Lengths, Colors);
}

int CFindResultsWindow::GetPageCount() const {
  return m_pTabWidget->count();
}

const FIND_PAGE& CFindResultsWindow::GetCurrentPage() const {
  // Static, so that the reference returned without a page stays valid; callers then simply see no
  // results. Unlike _CurrentPage, the lookup never inserts an entry.
  static const FIND_PAGE s_Empty;
  const auto It = m_Pages.constFind(m_pCurrentPage);
  return It == m_Pages.constEnd() ? s_Empty : *It;
}

//
// Navigation
//

void CFindResultsWindow::ShowCurrentResult() {
  const FIND_PAGE& Page = GetCurrentPage();
  const int i = m_pViewer->GetCursorPosition().y() - 1;
  if (m_pTabWidget->count() == 0 || i < 0 || i >= Page.Results.size()) return;
  const FIND_RESULT& r = Page.Results[i];
  if (Page.Kind == FIND_PAGE_TEXT) {
    // Column from the low half, row from the high half: 0x0000000300000005 becomes the point (5,
    // 3).
    const QPoint TextPos((int)(U32)(r.TextPos & 0xFFFFFFFFu), (int)(U32)(r.TextPos >> 32));
    emit MatchSelected((U32)r.Item.Row, TextPos, r.MatchLen);
    return;
  }
  emit MatchSelected(r.Item, r.MatchLen);
  if (const FIND_TRACE_SOURCE* pTrace = GetTraceSource())
    pTrace->pfSelectItemText(r.Item, r.MatchLen);
}

void CFindResultsWindow::ShowNextResult() {
  const QPoint Cursor = m_pViewer->GetCursorPosition();
  // A fresh page has its cursor on the header, so the first call reaches the first result. After
  // the last result the cursor moves to the summary, where ShowCurrentResult does nothing.
  m_pViewer->SetCursorPosition(m_pViewer->ClampPosition(Cursor + QPoint(0, 1)), false);
  m_pViewer->GetCanvas()->update();
  m_pViewer->EnsureCursorVisible();
  ShowCurrentResult();
}

void CFindResultsWindow::ShowPrevResult() {
  const QPoint Cursor = m_pViewer->GetCursorPosition();
  // From the first result this moves to the header, and nothing is shown; there is no wrap to the
  // last result.
  m_pViewer->SetCursorPosition(m_pViewer->ClampPosition(Cursor - QPoint(0, 1)), false);
  m_pViewer->GetCanvas()->update();
  m_pViewer->EnsureCursorVisible();
  ShowCurrentResult();
}

void CFindResultsWindow::OnActionShowTriggered() {
  ShowCurrentResult();
}

void CFindResultsWindow::OnActionShowNextTriggered() {
  ACTION_Execute(CMD_SHOW_NEXT_RESULT);
}

void CFindResultsWindow::OnActionShowPrevTriggered() {
  ACTION_Execute(CMD_SHOW_PREV_RESULT);
}

// The click position and button are ignored; the result on the cursor's line is shown.
void CFindResultsWindow::OnTextAreaDoubleClicked(QPoint, int) {
  ShowCurrentResult();
}

//
// Tabs
//

void CFindResultsWindow::_RemoveTab(int Index) {
  QWidget* pPage = m_pTabWidget->widget(Index);
  if (pPage == nullptr) return;
  m_Pages.remove(pPage);
  // removeTab can signal a tab change, so the page's entry and the pointer to it are dropped
  // first. A stale key would make _CurrentPage insert an empty page again.
  if (pPage == m_pCurrentPage) m_pCurrentPage = nullptr;
  m_pTabWidget->removeTab(Index);
  // removeTab only takes the page out of the tab widget; deleting it is up to the caller.
  delete pPage;
  if (m_pTabWidget->count() == 0) OnCurrentTabChanged(-1);
  emit ContentChanged();
}

void CFindResultsWindow::OnTabCloseRequested(int Index) {
  _RemoveTab(Index);
}

void CFindResultsWindow::OnCurrentTabChanged(int Index) {
  // Must be set before UpdateSummary, which works on the current page. The cursor is not
  // remembered per page: each switch starts at the header.
  m_pCurrentPage = Index >= 0 ? m_pTabWidget->widget(Index) : nullptr;
  m_pViewer->SetCursorPosition(QPoint(0, 0), false);
  UpdateSummary();
}

// A right press selects the tab under it; the press goes no further.
bool CFindResultsWindow::OnTabBarClicked(QPoint Pos, int Button) {
  // Other buttons are left to the tab bar, which switches or closes tabs itself.
  if (Button != Qt::RightButton) return false;
  QTabBar* pBar = m_pTabWidget->findChild<QTabBar*>(QStringLiteral("qt_tabwidget_tabbar"));
  if (pBar == nullptr) pBar = m_pTabWidget->tabBar();
  const int Index = pBar->tabAt(pBar->mapFrom(m_pTabWidget, Pos));
  // The tab menu's Close and Close All But This act on the current tab, so the tab under the mouse
  // has to become current first.
  if (Index >= 0) m_pTabWidget->setCurrentIndex(Index);
  return true;
}

// Tab cycles the pages, Return shows the result; both go no further.
bool CFindResultsWindow::OnTextAreaKeyPressed(int Key) {
  switch (Key) {
  case Qt::Key_Tab:
    if (m_pTabWidget->count() > 0)
      m_pTabWidget->setCurrentIndex((m_pTabWidget->currentIndex() + 1) % m_pTabWidget->count());
    // Tab is consumed even without pages, so it does not move the focus out of the viewer. With
    // three pages it goes from index 2 back to 0.
    return true;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    ShowCurrentResult();
    return true;
  default:
    return false;
  }
}

// Returning true ends the event here; anything not handled goes on to the base class.
bool CFindResultsWindow::eventFilter(QObject* pSource, QEvent* pEvent) {
  QWidget* pCanvas = m_pViewer->GetCanvas();
  if (pSource == pCanvas) {
    switch (pEvent->type()) {
    case QEvent::MouseButtonDblClick: {
      auto* pMouse = static_cast<QMouseEvent*>(pEvent);
      OnTextAreaDoubleClicked(pMouse->position().toPoint(), (int)pMouse->button());
      return true;
    }
    case QEvent::KeyPress:
      if (OnTextAreaKeyPressed(static_cast<QKeyEvent*>(pEvent)->key())) return true;
      break;
    case QEvent::ContextMenu:
      OnContextMenuRequested(GetContextMenuPos(static_cast<QContextMenuEvent*>(pEvent)));
      return true;
    default:
      break;
    }
  }
  if ((pSource == m_pTabWidget || pSource == m_pTabWidget->tabBar()) &&
      pEvent->type() == QEvent::MouseButtonPress) {
    auto* pMouse = static_cast<QMouseEvent*>(pEvent);
    // The press may come from the tab widget or its bar, each with its own coordinates;
    // OnTabBarClicked expects those of the tab widget.
    const QPoint Pos =
        static_cast<QWidget*>(pSource)->mapTo(m_pTabWidget, pMouse->position().toPoint());
    if (OnTabBarClicked(Pos, (int)pMouse->button())) return true;
  }
  return CWindow::eventFilter(pSource, pEvent);
}

//
// Context menus
//

void CFindResultsWindow::OnContextMenuRequested(QPoint Pos) {
  // Pos is in this window's coordinates, so both areas are mapped to them before the test. A point
  // outside both opens no menu.
  const QRect Viewer(m_pViewer->mapTo(this, QPoint(0, 0)), m_pViewer->size());
  const QRect Tabs(m_pTabWidget->mapTo(this, QPoint(0, 0)), m_pTabWidget->size());
  if (Viewer.contains(Pos)) {
    OnViewerContextMenuRequested(Pos);
  } else if (Tabs.contains(Pos)) {
    OnTabContextMenuRequested(m_pTabWidget->mapFrom(this, Pos));
  }
}

void CFindResultsWindow::OnViewerContextMenuRequested(QPoint Pos) {
  // Brings the actions up to date before the menu shows them.
  UpdateActions();
  CPopupMenu Menu(this);
  for (int Id : {CMD_EDIT_COPY, CMD_EDIT_SELECT_ALL}) {
    // An action that is not available is left out of the menu.
    if (QAction* pAction = ACTION_GetQAction(Id)) Menu.addAction(pAction);
  }
  Menu.addAction(CWindow::_Form.pClear);
  AddMenuSeparator(&Menu, QString());
  for (QAction* pAction : {m_pActionShow, m_pActionShowNext, m_pActionShowPrev})
    Menu.addAction(pAction);
  ExecPopupMenu(&Menu, mapToGlobal(Pos));
}

// Pos is in the tab widget's coordinates.
void CFindResultsWindow::OnTabContextMenuRequested(QPoint Pos) {
  CPopupMenu Menu(this);
  // OnTabMenuActionTriggered goes by position, so these entries must follow the order of
  // TAB_MENU_ENTRY; an entry or separator put in between would shift them.
  Menu.addAction(QStringLiteral("&Close"));
  Menu.addAction(QStringLiteral("Close All But &This"));
  QAction* pAll = Menu.addAction(QStringLiteral("Close &All"));
  pAll->setShortcut(QKeySequence(QStringLiteral("Alt+Del")));
  connect(&Menu, &QMenu::triggered, this, &CFindResultsWindow::OnTabMenuActionTriggered);
  ExecPopupMenu(&Menu, m_pTabWidget->mapToGlobal(Pos));
}

void CFindResultsWindow::OnTabMenuActionTriggered(QAction* pAction) {
  // Actions that a menu creates from a text are its children, so the parent is the menu. A null
  // action or another parent gives -1, and nothing happens.
  const QMenu* pMenu = pAction != nullptr ? qobject_cast<QMenu*>(pAction->parent()) : nullptr;
  const int Entry = pMenu != nullptr ? (int)pMenu->actions().indexOf(pAction) : -1;
  switch (Entry) {
  case TAB_MENU_CLOSE:
    OnTabCloseRequested(m_pTabWidget->currentIndex());
    break;
  case TAB_MENU_CLOSE_OTHERS:
    while (m_pTabWidget->count() > 1) {
      // Read anew on each pass, because closing a tab shifts the indexes. With three tabs and the
      // middle one current, index 0 is closed, the current tab becomes 0, and then index 1 is
      // closed.
      const int Current = m_pTabWidget->currentIndex();
      OnTabCloseRequested(Current == 0 ? 1 : 0);
    }
    break;
  case TAB_MENU_CLOSE_ALL:
    Clear();
    break;
  default:
    break;
  }
}

// From the keyboard: below the cursor's end in the viewer; else where the event happened.
QPoint CFindResultsWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  if (pEvent->reason() != QContextMenuEvent::Keyboard) return mapFromGlobal(pEvent->globalPos());
  // Turns the cursor's column position into a place on the canvas: a left margin of 10 and a
  // scroll value of 30 move it by -20.
  const int dx = m_pViewer->GetLeftMargin() - m_pViewer->GetHorizontalScrollBar()->value();
  const QPoint Corner = m_pViewer->GetCursorRect().bottomRight() + QPoint(dx, 0);
  return m_pViewer->GetCanvas()->mapTo(this, Corner);
}

//
// The framework's operations
//

void CFindResultsWindow::Clear() {
  m_Pages.clear();
  m_pCurrentPage = nullptr;
  // Without the block, tab changes during the removal would each run OnCurrentTabChanged; the
  // viewer is refreshed once, after the loop.
  const QSignalBlocker Block(m_pTabWidget);
  while (m_pTabWidget->count() > 0) {
    QWidget* pPage = m_pTabWidget->widget(0);
    m_pTabWidget->removeTab(0);
    delete pPage;
  }
  m_pViewer->Clear();
  _Refresh();
  emit ContentChanged();
}

bool CFindResultsWindow::IsEmpty() {
  // A search without matches still has its page, with header and summary, so the window is not
  // empty then.
  return m_pTabWidget->count() == 0;
}

QString CFindResultsWindow::GetEmptyWindowText(DEBUG_STATES) {
  return QStringLiteral("no find results");
}

// The viewer shows source lines: it follows the source code font.
void CFindResultsWindow::SetFont(int FontID, QFont& Font) {
  // Only the source code font concerns the viewer; the base class is told of every font.
  if (FontID == FONT_SRC_CODE) m_pViewer->SetFont(Font);
  CWindow::SetFont(FontID, Font);
}

void CFindResultsWindow::SelectAll() {
  m_pViewer->SelectAll();
}

QString CFindResultsWindow::GetSelectedText() {
  return m_pViewer->GetSelectedText();
}

void CFindResultsWindow::UnselectAll() {
  m_pViewer->ClearSelection();
}

void CFindResultsWindow::CancelOperation() {
  m_pViewer->ClearSelection();
}

bool CFindResultsWindow::IsEscapeKeyOpActive() {
  // Matches CancelOperation, which has something to do only while text is selected.
  return m_pViewer->HasSelection();
}
