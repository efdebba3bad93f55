// The quick find popup: form, modes, keys, placement and the actions on a match.
#include "gui/widgets/CQuickFindWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSizeGrip>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/appsettings.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "gui/widgets/CListView.h"
#include "gui/widgets/colors.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "symbols/symdb.h"

namespace {

// Command ids the widget runs or whose shortcuts it reads.
enum : int {
  // Runs the quick find popup, a single window that searches functions, global data, source files
  // or the text of the active document. Typed text and option buttons become one regular
  // expression. The rows of the current mode pass through a string list model and a completion
  // model to the match list, and the selected row becomes m_CurMatchPos, on which the actions
  // work. Mode, expression and row data live outside the widget in QUICKFIND_Shared(). Access to
  // the program goes through optional host callbacks, read when they are needed. Closing deletes
  // the popup, and its destructor stores the settings.
  CMD_FILE_OPEN = ACTION_ID("File.Open"),
  CMD_FIND_TEXT = ACTION_ID("Find.Text"),
  CMD_FIND_TEXT_IN_FILES = ACTION_ID("Find.TextInFiles"),
  CMD_FIND_SRC_FILE = ACTION_ID("Find.SourceFile"),
  CMD_FIND_FUNC = ACTION_ID("Find.Function"),
  CMD_FIND_GLOBAL_DATA = ACTION_ID("Find.GlobalData"),
  CMD_WINDOW_SHOW = ACTION_ID("Window.Show"),
  CMD_SHOW_SOURCE = ACTION_ID("Show.Source"),
  CMD_SHOW_DISASSEMBLY = ACTION_ID("Show.Disassembly"),
};

// The numbers are stored in the settings as "Anchor", so renumbering would move popups placed
// earlier. 0 to 3 run clockwise round the corners, and NUM_ANCHORS bounds both the loaded value
// and the search in _FindNearestAnchor.
enum : int {
  ANCHOR_TOP_LEFT = 0,
  ANCHOR_TOP_RIGHT = 1,
  ANCHOR_BOTTOM_RIGHT = 2,
  ANCHOR_BOTTOM_LEFT = 3,
  ANCHOR_CENTRE = 4,
  NUM_ANCHORS = 5,
};

// Odd, so the match has the same number of lines on both sides: 9 / 2 = 4 above and 4 below.
const int CONTEXT_LINES = 9;
const int MATCH_LIST_MIN_ROWS = 5;
// Lifts the height cap that OnDisplayModeChanged sets when both views are hidden.
const int MAX_WIDGET_HEIGHT = 16777215;
// Stands for no file: _ActiveFileNo returns it without a host callback, and _HasSrcLine rejects it
// together with 0.
const U32 FILE_NO_NONE = 0xFFFFFFFF;

// Per mode: the command that opens it, its title and the window that lists its items.
struct MODE_ROW {
  QUICK_FIND_MODE Mode;
  int CmdId;
  const char* sName;
  const char* sWindow;
};
// A mode passed to SetMode needs a row here, as SetMode relies on finding one. Text has an empty
// window name because _ModeSlot sends that mode to the find-in-files command instead.
const MODE_ROW _aMode[] = {
    {QUICK_FIND_FUNC, CMD_FIND_FUNC, "Function", "Functions"},
    {QUICK_FIND_GLOBAL_DATA, CMD_FIND_GLOBAL_DATA, "Global Data", "Global Data"},
    {QUICK_FIND_SRC_FILE, CMD_FIND_SRC_FILE, "Source File", "Source Files"},
    {QUICK_FIND_TEXT, CMD_FIND_TEXT, "Text", ""},
};

const MODE_ROW* _ModeRow(int Mode) {
  for (const MODE_ROW& Row : _aMode) {
    if (Row.Mode == Mode) return &Row;
  }
  return nullptr;
}

// The one current popup, or null. The constructor sets it and the destructor clears it.
CQuickFindWidget* _pInstance = nullptr;
// Each callback may be unset: callers test it first and use a fallback, such as the symbol
// database's source paths, or do nothing.
QUICKFIND_HOST _Host;

// A function-local static is built on first use, so it doesn't depend on the order in which
// globals are initialised.
const QStringList& _SettingsGroup() {
  static const QStringList Group{QStringLiteral("AppData"), QStringLiteral("QuickFind")};
  return Group;
}

QIcon _Icon(const char* sName) {
  return QIcon(QStringLiteral(":/Resources/Icons/") + QLatin1String(sName));
}

// Creates a frame with its own layout and appends it to the parent's layout if there is one, so
// the order of these calls is the order on screen. Where the caller later casts layout() to
// QHBoxLayout, LAYOUT has to be that type, as static_cast doesn't test it.
template <typename LAYOUT>
QFrame* _NewFrame(QWidget* pParent, const char* sName, const char* sLayout, int Spacing,
                  const QMargins& Margins, QFrame::Shape Shape = QFrame::NoFrame) {
  QFrame* pFrame = new QFrame(pParent);
  pFrame->setObjectName(QLatin1String(sName));
  pFrame->setFrameShape(Shape);
  LAYOUT* pLayout = new LAYOUT(pFrame);
  pLayout->setObjectName(QLatin1String(sLayout));
  pLayout->setSpacing(Spacing);
  pLayout->setContentsMargins(Margins);
  if (pParent->layout() != nullptr) pParent->layout()->addWidget(pFrame);
  return pFrame;
}

// pFrame must already have a layout, as frames from _NewFrame do; the button is appended to it.
QToolButton* _NewButton(QWidget* pFrame, const char* sName, const char* sIcon, const char* sTip,
                        const char* sStatusTip, bool Checkable) {
  QToolButton* pButton = new QToolButton(pFrame);
  pButton->setObjectName(QLatin1String(sName));
  pButton->setAutoRaise(true);
  pButton->setMaximumSize(21, 21);
  pButton->setText(QStringLiteral("..."));
  pButton->setIcon(_Icon(sIcon));
  pButton->setToolTip(QLatin1String(sTip));
  if (sStatusTip != nullptr) pButton->setStatusTip(QLatin1String(sStatusTip));
  pButton->setCheckable(Checkable);
  pFrame->layout()->addWidget(pButton);
  return pButton;
}

QLabel* _NewLabel(QWidget* pFrame, const char* sName, const char* sText) {
  QLabel* pLabel = new QLabel(QLatin1String(sText), pFrame);
  pLabel->setObjectName(QLatin1String(sName));
  pFrame->layout()->addWidget(pLabel);
  return pLabel;
}

// Compares key and modifiers as one chord, so a shortcut made of several chords doesn't match.
// Portable text such as "Ctrl+F" reads the same in every interface language.
bool _KeyIs(const QKeyEvent* pEvent, const QString& Shortcut) {
  if (Shortcut.isEmpty()) return false;
  return QKeySequence(pEvent->keyCombination()) ==
         QKeySequence::fromString(Shortcut, QKeySequence::PortableText);
}

bool _HasSrcLine(const CSrcLoc& Loc) {
  return Loc.Line != 0 && Loc.FileNo != 0 && Loc.FileNo != FILE_NO_NONE;
}

QString _AddrText(U64 Addr) {
  return StrConv::HexToStr(Addr, Core::GetAddrSize(Addr) * 2, true, false, false);
}

void _LogSymbolError(MSG_ID Msg, const QString& Name) {
  char acMsg[MSG_TEXT_SIZE];
  // The temporary from toUtf8() lives until the whole statement ends, so its pointer stays valid
  // during MSG_Format.
  LOG_Error(QString::fromUtf8(MSG_Format(Msg, acMsg, sizeof(acMsg), Name.toUtf8().constData())));
}

} // namespace

void QUICKFIND_SetHost(const QUICKFIND_HOST& Host) {
  _Host = Host;
}

void QUICKFIND_RegisterCommands() {
  for (const MODE_ROW& Row : _aMode) {
    const QUICK_FIND_MODE Mode = Row.Mode;
    // Without a host callback, the command's own argument becomes the search text.
    CMDBODY_Register(Row.CmdId, [Mode](I32 Id) {
      CQuickFindWidget::Open(Mode,
                             _Host.pfGetFindText ? _Host.pfGetFindText(Id) : ACTION_GetArg(Id));
    });
  }
}

// ---- Construction -------------------------------------------------------------------------------

CQuickFindWidget* CQuickFindWidget::GetInstance() {
  return _pInstance;
}

// Replaces a popup that still exists, then sets owner, files, caret and text before show(). The
// owner is needed by then because OnShow places the popup relative to it, and the text is set
// while hidden so that its search waits for OnShow.
CQuickFindWidget* CQuickFindWidget::Open(QUICK_FIND_MODE Mode, const QString& Text) {
  // Must come before the new object: the destructor stores options, anchor and size, which the
  // constructor reads back.
  if (_pInstance != nullptr) delete _pInstance;
  CQuickFindWidget* pWidget = new CQuickFindWidget(Mode);
  if (_Host.pfGetOwner) pWidget->SetOwner(_Host.pfGetOwner());
  pWidget->SetSrcFiles(_Host.pfGetSrcFilePaths ? _Host.pfGetSrcFilePaths() : ELF_GetSrcFilePaths());
  // Kept for the popup's life: a text search prefers the first match from here on, and a cancel
  // returns here.
  pWidget->SetStartTextPos(_Host.pfGetCaretPos ? _Host.pfGetCaretPos() : QPoint(0, 0));
  pWidget->m_pLineEdit->setText(Text);
  pWidget->show();
  return pWidget;
}

QString CQuickFindWidget::GetModeName(int Mode) {
  const MODE_ROW* pRow = _ModeRow(Mode);
  return pRow != nullptr ? QLatin1String(pRow->sName) : QString();
}

// The order counts: the form exists before the models, the models before the signals, and the
// settings are loaded before the first SetMode. m_Constructed goes up last, because eventFilter
// ignores events until then.
CQuickFindWidget::CQuickFindWidget(QUICK_FIND_MODE Mode) : CDockablePopup(nullptr) {
  _pInstance = this;
  // Drops the expression of the previous popup, so the first rows aren't matched against an old
  // search.
  QUICKFIND_Shared().SearchExpr = QRegularExpression();
  _BuildForm();
  m_pStringModel = new QStringListModel(this);
  QPalette ListPalette = m_pListView->palette();
  QPalette ContextPalette = m_pContext->palette();
  // Each list gets one highlight colour for all three states. The match list therefore looks the
  // same while the focus is in the line edit, and the context list keeps its inactive look.
  for (QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    ListPalette.setColor(Group, QPalette::Highlight, GetHighlightColor(true));
    ListPalette.setColor(Group, QPalette::HighlightedText, GetHighlightedTextColor(true));
    ContextPalette.setColor(Group, QPalette::Highlight,
                            ContextPalette.color(QPalette::Inactive, QPalette::Highlight));
    ContextPalette.setColor(Group, QPalette::HighlightedText,
                            ContextPalette.color(QPalette::Inactive, QPalette::HighlightedText));
  }
  m_pListView->setPalette(ListPalette);
  m_pContext->setPalette(ContextPalette);
  setFocusProxy(m_pLineEdit);
  // close() therefore leaves the deletion to the event loop, and code after a close() can still
  // use members.
  setAttribute(Qt::WA_DeleteOnClose);
  // Reserves the width of a long title, so a switch to "Find Text" doesn't let the label shrink.
  m_pLabelTitle->setMinimumWidth(
      m_pLabelTitle->fontMetrics().horizontalAdvance(QStringLiteral(" Find Global Data ")));
  m_pLabelTitle->setText("Find " + GetModeName(QUICKFIND_Shared().Mode));
  setWindowTitle(m_pLabelTitle->text()); // the box's window is named after its mode
  _UpdateItemSize();
  const int ScrollExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  m_pContext->setItemDelegate(new CQuickFindWidgetItemDelegate(false, m_pContext));
  m_pContext->setMinimumHeight(ScrollExtent + CONTEXT_LINES * QUICKFIND_Shared().ItemSize.height());
  m_pListView->MaxVisibleRows = 10;
  m_pCompletion = new CCompletionModel(this);
  m_pCompletion->setSourceModel(m_pStringModel);
  // Must precede _Connect: setModel gives the view a new selection model, and the signal is
  // connected to that object.
  m_pListView->setModel(m_pCompletion);
  m_pListView->setItemDelegate(new CQuickFindWidgetItemDelegate(true, m_pListView));
  m_pListView->setTextElideMode(Qt::ElideNone);
  m_pListView->setMinimumHeight(ScrollExtent +
                                MATCH_LIST_MIN_ROWS * QUICKFIND_Shared().ItemSize.height());
  m_pShowMatches->setShortcut(QKeySequence(QStringLiteral("Ctrl+1")));
  m_pShowCurrentMatch->setShortcut(QKeySequence(QStringLiteral("Ctrl+2")));
  m_pGripLeft = new QSizeGrip(this);
  m_pGripRight = new QSizeGrip(this);
  m_pGripRight->installEventFilter(this);
  m_pGripLeft->resize(m_pGripLeft->sizeHint());
  m_pGripRight->resize(m_pGripRight->sizeHint());
  _PlaceSizeGrips();
  _Connect();
  installEventFilter(this);
  m_pLineEdit->installEventFilter(this);
  // SetMode starts by saving the buttons under the mode still set. Without this load, a last mode
  // of text would have its stored options overwritten by the unchecked buttons of the new form.
  _LoadSettings();
  SetMode(Mode);
  // The stored size is cut to the available area of the primary screen, if there is one, and
  // negative numbers are raised to 0. With no height stored, resize gets 0 and the layout's
  // minimum decides.
  QSize Size = m_StoredSize;
  if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
    Size = Size.boundedTo(pScreen->availableGeometry().size());
  }
  resize(Size.expandedTo(QSize(0, 0)));
  m_Constructed = true;
}

CQuickFindWidget::~CQuickFindWidget() {
  if (_pInstance == this) _pInstance = nullptr;
  // Anchor and size are stored only here; a mode switch saves just the options.
  _SaveSettings(true);
}

// Creates the widgets from top to bottom: title bar, line edit, options, match list, current
// match. Texts such as "3 of 3" are placeholders that later calls replace.
void CQuickFindWidget::_BuildForm() {
  setObjectName(QStringLiteral("QuickFindWidget"));
  setWindowTitle(QStringLiteral("Find Function"));
  resize(308, 410);
  QVBoxLayout* pTop = new QVBoxLayout(this);
  pTop->setObjectName(QStringLiteral("verticalLayout"));
  pTop->setSpacing(0);
  pTop->setContentsMargins(0, 0, 0, 0);
  m_pFrameDialog = _NewFrame<QVBoxLayout>(this, "frameDialog", "verticalLayout_2", 4,
                                          QMargins(4, 4, 4, 4), QFrame::Box);

  QFrame* pTitleBar =
      _NewFrame<QHBoxLayout>(m_pFrameDialog, "frameTitleBar", "horizontalLayout", 12, QMargins());
  m_pLabelTitle = _NewLabel(pTitleBar, "labelTitle", "Find Text");
  m_pLabelTitle->setMargin(1);
  static_cast<QHBoxLayout*>(pTitleBar->layout())->addStretch();
  QFrame* pModes =
      _NewFrame<QHBoxLayout>(pTitleBar, "frameModelButtons", "horizontalLayout_6", 4, QMargins());
  m_pFindText = _NewButton(pModes, "buttonFindText", "document-search-text.png",
                           "Find Text (Ctrl+F)", "Find Text", false);
  m_pFindFunc = _NewButton(pModes, "buttonFindFunc", "document-search-func.png",
                           "Find Function (Ctrl+M)", "Find Function", false);
  m_pFindGlobalData = _NewButton(pModes, "buttonFindGlobalData", "document-search-symbol.png",
                                 "Find Global Data (Ctrl+J)", "Find Global Data", false);
  m_pFindSrcFile = _NewButton(pModes, "buttonFindSrcFile", "document-search-file.png",
                              "Find Source File (Ctrl+K)", "Find Source File", false);
  QFrame* pArrows =
      _NewFrame<QHBoxLayout>(pTitleBar, "frameArrowButtons", "horizontalLayout_5", 0, QMargins());
  m_pFindPrev = _NewButton(pArrows, "buttonFindPrev", "arrow-left.png", "Previous Match (Shift+F3)",
                           nullptr, false);
  m_pFindNext =
      _NewButton(pArrows, "buttonFindNext", "arrow-right.png", "Next Match (F3)", nullptr, false);
  // Holding the button down repeats its pressed signal, so the selection keeps stepping.
  m_pFindPrev->setAutoRepeat(true);
  m_pFindNext->setAutoRepeat(true);

  QFrame* pLineFrame = _NewFrame<QHBoxLayout>(m_pFrameDialog, "frameLineEdit", "horizontalLayout_4",
                                              0, QMargins(0, 0, 2, 0), QFrame::Box);
  pLineFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  pLineFrame->setAutoFillBackground(true);
  QPalette LinePalette = pLineFrame->palette();
  // The white frame makes the frameless line edit and the match counter look like one input box.
  for (QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    LinePalette.setColor(Group, QPalette::WindowText,
                         Group == QPalette::Disabled ? QColor(106, 104, 100)
                                                     : QColor(143, 143, 143));
    for (QPalette::ColorRole Role : {QPalette::Button, QPalette::Base, QPalette::Window}) {
      LinePalette.setColor(Group, Role, Qt::white);
    }
  }
  pLineFrame->setPalette(LinePalette);
  m_pLineEdit = new QLineEdit(pLineFrame);
  m_pLineEdit->setObjectName(QStringLiteral("lineEdit"));
  m_pLineEdit->setFrame(false);
  pLineFrame->layout()->addWidget(m_pLineEdit);
  m_pMatchInfo = _NewLabel(pLineFrame, "labelMatchInfo", "3 of 3");
  m_pMatchInfo->setTextInteractionFlags(Qt::NoTextInteraction);
  m_pMatchInfo->setStyleSheet(QStringLiteral(
      "QLabel{padding-left: 4px; padding-right:4px; margin-top:2px; margin-bottom:2px; "
      "border-radius: 5px; background:palette(button)}"));

  m_pFrameOptions = _NewFrame<QHBoxLayout>(m_pFrameDialog, "frameOptions", "horizontalLayout_3", 12,
                                           QMargins(2, 0, 0, 0));
  m_pFrameOptions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  m_pLabelMatches = _NewLabel(m_pFrameOptions, "labelMatches", "Matches");
  m_pLabelMatches->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  static_cast<QHBoxLayout*>(m_pFrameOptions->layout())
      ->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  QFrame* pOptions = _NewFrame<QHBoxLayout>(m_pFrameOptions, "frameOptionButtons",
                                            "horizontalLayout_7", 4, QMargins());
  m_pMatchCase =
      _NewButton(pOptions, "buttonMatchCase", "match-case.png", "Match Case", "Match Case", true);
  m_pMatchWord = _NewButton(pOptions, "buttonMatchWord", "match-word.png", "Match Whole Word",
                            "Match Whole Word", true);
  m_pUseWildcards = _NewButton(pOptions, "buttonUseWildcards", "match-wildcards.png",
                               "Use Unix Style Wildcards", "Use Unix Style Wildcards", true);
  m_pUseRegexp = _NewButton(pOptions, "buttonUseRegexp", "match-regexp.png",
                            "Use Regular Expressions", "Use Regular Expressions", true);
  m_pSearchInlineAsm = _NewButton(pOptions, "buttonSearchInlineAsm", "match-inline-disassembly.png",
                                  "Search Inline Disassembly", "Search Inline Disassembly", true);
  m_pUseWildcards->setIconSize(QSize(19, 19));
  m_pUseRegexp->setIconSize(QSize(19, 19));
  m_pSearchInlineAsm->setIconSize(QSize(16, 16));
  m_pFrameViewButtons = _NewFrame<QHBoxLayout>(m_pFrameOptions, "frameViewButtons",
                                               "horizontalLayout_2", 0, QMargins());
  m_pShowMatches = _NewButton(m_pFrameViewButtons, "buttonShowMatches", "rows.png",
                              "Show Matches (Ctrl+1)", "Show Matches", true);
  m_pShowCurrentMatch = _NewButton(m_pFrameViewButtons, "buttonShowCurrentMatch", "edit-rule.png",
                                   "Show Current Match (Ctrl+2)", "Show Current Match", true);
  m_pShowMatches->setFixedSize(21, 21);
  m_pShowCurrentMatch->setFixedSize(21, 21);

  m_pFrameMatchList = _NewFrame<QVBoxLayout>(m_pFrameDialog, "frameMatchList", "verticalLayout_4",
                                             1, QMargins(1, 0, 0, 0));
  QSizePolicy ListPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Against the stretch of 1 on the current-match frame, 100 of 101 parts of the extra height go
  // to the list.
  ListPolicy.setVerticalStretch(100);
  m_pFrameMatchList->setSizePolicy(ListPolicy);
  m_pListView = new CListView(m_pFrameMatchList);
  m_pListView->setObjectName(QStringLiteral("listView"));
  m_pListView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_pListView->setFrameShape(QFrame::NoFrame);
  m_pListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pListView->setUniformItemSizes(true);
  m_pFrameMatchList->layout()->addWidget(m_pListView);

  m_pFrameCurrentMatch = _NewFrame<QVBoxLayout>(m_pFrameDialog, "frameCurrentMatch",
                                                "verticalLayout_3", 2, QMargins(1, 0, 0, 0));
  QSizePolicy CurrentPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  CurrentPolicy.setVerticalStretch(1);
  m_pFrameCurrentMatch->setSizePolicy(CurrentPolicy);
  m_pLabelCurrentMatch = _NewLabel(m_pFrameCurrentMatch, "labelCurrentMatch", "Current Match");
  m_pLabelCurrentMatch->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  m_pLabelCurrentMatch->setMargin(1);
  m_pContext = new QListWidget(m_pFrameCurrentMatch);
  m_pContext->setObjectName(QStringLiteral("listWidgetContext"));
  m_pContext->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A click on a context line doesn't take the keyboard away from the line edit or the match list.
  m_pContext->setFocusPolicy(Qt::NoFocus);
  m_pContext->setFrameShape(QFrame::NoFrame);
  m_pContext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pContext->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pContext->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pContext->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pContext->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pContext->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pContext->setUniformItemSizes(true);
  m_pFrameCurrentMatch->layout()->addWidget(m_pContext);

  setTabOrder(m_pLineEdit, m_pListView);
  setTabOrder(m_pListView, m_pFindText);
  setTabOrder(m_pFindText, m_pFindFunc);
  setTabOrder(m_pFindFunc, m_pFindGlobalData);
  setTabOrder(m_pFindGlobalData, m_pFindSrcFile);
  setTabOrder(m_pFindSrcFile, m_pFindPrev);
  setTabOrder(m_pFindPrev, m_pFindNext);
}

// toggled also fires when code changes a check state, so _LoadSettings and SetMode run the
// connected slots too. pressed comes from the user's press alone.
void CQuickFindWidget::_Connect() {
  connect(m_pListView, &QAbstractItemView::activated, this,
          &CQuickFindWidget::OnMatchListItemActivated);
  connect(m_pContext, &QAbstractItemView::activated, this,
          &CQuickFindWidget::OnMatchListItemActivated);
  connect(m_pLineEdit, &QLineEdit::returnPressed, this, &CQuickFindWidget::OnLineEditReturnPressed);
  connect(m_pLineEdit, &QLineEdit::textChanged, this, &CQuickFindWidget::OnLineEditTextChanged);
  connect(m_pFindText, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindTextPressed);
  connect(m_pFindFunc, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindFuncPressed);
  connect(m_pFindGlobalData, &QToolButton::pressed, this,
          &CQuickFindWidget::OnButtonFindGlobalDataPressed);
  connect(m_pFindSrcFile, &QToolButton::pressed, this,
          &CQuickFindWidget::OnButtonFindSrcFilePressed);
  connect(m_pFindPrev, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindPrevPressed);
  connect(m_pFindNext, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindNextPressed);
  connect(m_pShowMatches, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonMatchListToggled);
  connect(m_pShowCurrentMatch, &QToolButton::toggled, this,
          &CQuickFindWidget::OnButtonCurrentMatchToggled);
  connect(m_pMatchCase, &QToolButton::toggled, this, &CQuickFindWidget::OnSearchSettingChanged);
  connect(m_pMatchWord, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonMatchWordPressed);
  connect(m_pUseWildcards, &QToolButton::toggled, this,
          &CQuickFindWidget::OnButtonUseWildcardsPressed);
  connect(m_pUseRegexp, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonUseRegexpPressed);
  connect(m_pSearchInlineAsm, &QToolButton::toggled, this,
          &CQuickFindWidget::OnButtonSearchInlineAsmToggled);
  connect(m_pCompletion, &QAbstractItemModel::layoutChanged, this,
          &CQuickFindWidget::OnDataLayoutChanged);
  connect(m_pListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CQuickFindWidget::OnMatchListSelectionChanged);
  connect(this, &CQuickFindWidget::MatchSelected, this, [](U32 FileNo, QPoint Pos, int Len) {
    if (_Host.pfSelectTextIn) _Host.pfSelectTextIn(FileNo, Pos, Len);
  });
}

// ---- Settings -----------------------------------------------------------------------------------

void CQuickFindWidget::_LoadSettings() {
  // The option buttons are read only in text mode, since the other modes hide them. setChecked
  // runs the toggled slots, so a value that differs from the button's state triggers a new search
  // or layout at once.
  const QStringList& Group = _SettingsGroup();
  if (QUICKFIND_Shared().Mode == QUICK_FIND_TEXT) {
    m_pShowMatches->setChecked(AppSettings::Value(Group, "ShowMatches", false).toBool());
    m_pShowCurrentMatch->setChecked(AppSettings::Value(Group, "ShowCurrentMatch", false).toBool());
    m_pMatchCase->setChecked(AppSettings::Value(Group, "MatchCase", false).toBool());
    m_pMatchWord->setChecked(AppSettings::Value(Group, "MatchWord", false).toBool());
    m_pUseRegexp->setChecked(AppSettings::Value(Group, "UseRegexp", false).toBool());
    m_pSearchInlineAsm->setChecked(AppSettings::Value(Group, "SearchInlineAsm", false).toBool());
  }
  const QPointF Offset = AppSettings::Value(Group, "AnchorOffset", QPointF(0, 0)).toPointF();
  // Offsets are fractions of the owner's size; anything beyond one whole width or height is cut,
  // so 1.7 becomes 1.0.
  m_AnchorOffset = QPointF(qBound(-1.0, Offset.x(), 1.0), qBound(-1.0, Offset.y(), 1.0));
  // The default 1 is the top right corner; a stored 9 becomes 4.
  m_Anchor = qBound(0, AppSettings::Value(Group, "Anchor", 1).toInt(), NUM_ANCHORS - 1);
  m_StoredSize = QSize(AppSettings::Value(Group, "Width", 200).toInt(),
                       AppSettings::Value(Group, "Height", 0).toInt());
}

// The options are written only in text mode, so the states that other modes force on the buttons
// don't reach the settings.
void CQuickFindWidget::_SaveSettings(bool Geometry) {
  const QStringList& Group = _SettingsGroup();
  if (QUICKFIND_Shared().Mode == QUICK_FIND_TEXT) {
    AppSettings::SetValue(Group, "ShowMatches", m_pShowMatches->isChecked());
    AppSettings::SetValue(Group, "ShowCurrentMatch", m_pShowCurrentMatch->isChecked());
    AppSettings::SetValue(Group, "MatchCase", m_pMatchCase->isChecked());
    AppSettings::SetValue(Group, "MatchWord", m_pMatchWord->isChecked());
    AppSettings::SetValue(Group, "UseRegexp", m_pUseRegexp->isChecked());
    AppSettings::SetValue(Group, "SearchInlineAsm", m_pSearchInlineAsm->isChecked());
  }
  if (Geometry) {
    AppSettings::SetValue(Group, "AnchorOffset", m_AnchorOffset);
    AppSettings::SetValue(Group, "Anchor", m_Anchor);
    AppSettings::SetValue(Group, "Width", width());
    AppSettings::SetValue(Group, "Height", height());
  }
}

// ---- Modes --------------------------------------------------------------------------------------

void CQuickFindWidget::SetMode(QUICK_FIND_MODE Mode) {
  // Must run while the old mode is still set: when leaving text mode, the resets below would
  // otherwise lose its options.
  _SaveSettings(false);
  QUICKFIND_Shared().Mode = Mode;
  const bool Text = Mode == QUICK_FIND_TEXT;
  m_pListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _SetListFont(GetAppFont(Text ? FONT_SRC_CODE : FONT_APP));
  m_ModeWindowName = QLatin1String(_ModeRow(Mode)->sWindow);
  // Symbol and file modes use the match list alone. The mode is already switched here, so the
  // forced button states aren't saved as the user's choices.
  if (!Text) {
    m_pShowMatches->setChecked(true);
    for (QToolButton* p : {m_pShowCurrentMatch, m_pUseRegexp, m_pMatchCase, m_pMatchWord}) {
      p->setChecked(false);
    }
    // Start columns belong to text rows; left in place, _GetMatchPos would apply them to symbols
    // with the same row number.
    QUICKFIND_Shared().RowMatchStarts.clear();
  }
  m_pFrameViewButtons->setVisible(Text);
  m_pFrameOptions->setVisible(Text);
  // Back in text mode, this restores options that another mode switched off.
  _LoadSettings();
  _RebuildItems();
  _UpdateMatchInfo();
  m_CurMatchPos = _GetMatchPos(-1);
  QUICKFIND_Shared().SharedMatchPos = m_CurMatchPos;
  _ShowCurrentMatch();
  _UpdateContextLines();
  m_pLabelTitle->setText("Find " + GetModeName(Mode));
  setWindowTitle(m_pLabelTitle->text());
  // Set directly because toggled stays silent when a check state didn't change.
  m_pFrameCurrentMatch->setVisible(m_pShowCurrentMatch->isChecked());
  OnDisplayModeChanged();
  m_pFrameMatchList->setVisible(m_pShowMatches->isChecked());
  OnDisplayModeChanged();
}

void CQuickFindWidget::_SetListFont(const QFont& Font) {
  for (QAbstractItemView* pView : {static_cast<QAbstractItemView*>(m_pListView),
                                   static_cast<QAbstractItemView*>(m_pContext)}) {
    pView->setFont(Font);
    pView->viewport()->setFont(Font);
  }
}

// Serves both the mode buttons and their shortcuts. Another mode's button switches the popup. The
// current mode's shortcut moves on to a larger tool: find-in-files with the typed text, or the
// window that lists the mode's items. Pressing the function shortcut in a popup that already finds
// functions therefore leads to the Functions window.
void CQuickFindWidget::_ModeSlot(QUICK_FIND_MODE Mode) {
  if (Mode != QUICKFIND_Shared().Mode) {
    // Clearing the text of a visible popup rebuilds the expression through textChanged, so the new
    // mode's rows aren't matched against the old text.
    m_pLineEdit->clear();
    SetMode(Mode);
    return;
  }
  if (!m_ByShortcut) return; // the mouse on the current mode's button
  if (Mode == QUICK_FIND_TEXT) {
    // Copied before the popup closes, as the command runs after that.
    const QString Text = m_pLineEdit->text();
    _Cancel();
    ACTION_Execute(CMD_FIND_TEXT_IN_FILES, Text);
  } else {
    const QString Window = m_ModeWindowName;
    ACTION_Execute(CMD_WINDOW_SHOW, Window, QStringLiteral("1"));
    _Cancel();
  }
}

void CQuickFindWidget::OnButtonFindFuncPressed() {
  _ModeSlot(QUICK_FIND_FUNC);
}
void CQuickFindWidget::OnButtonFindSrcFilePressed() {
  _ModeSlot(QUICK_FIND_SRC_FILE);
}
void CQuickFindWidget::OnButtonFindTextPressed() {
  _ModeSlot(QUICK_FIND_TEXT);
}
void CQuickFindWidget::OnButtonFindGlobalDataPressed() {
  _ModeSlot(QUICK_FIND_GLOBAL_DATA);
}

// ---- Options and views --------------------------------------------------------------------------

void CQuickFindWidget::_OptionToggled(QToolButton* pButton) {
  // Match word, wildcards and regular expressions exclude one another. Switching one off leaves
  // the others alone, so none may be set.
  if (pButton->isChecked()) {
    for (QToolButton* p : {m_pMatchWord, m_pUseWildcards, m_pUseRegexp}) {
      if (p != pButton && p->isChecked()) {
        // Without the blocker, a button switched off here would enter this function again and
        // start a search of its own.
        const QSignalBlocker Block(p);
        p->setChecked(false);
      }
    }
  }
  _UpdateSearch();
}

void CQuickFindWidget::OnButtonMatchWordPressed() {
  _OptionToggled(m_pMatchWord);
}
void CQuickFindWidget::OnButtonUseWildcardsPressed() {
  _OptionToggled(m_pUseWildcards);
}
void CQuickFindWidget::OnButtonUseRegexpPressed() {
  _OptionToggled(m_pUseRegexp);
}
void CQuickFindWidget::OnSearchSettingChanged() {
  _UpdateSearch();
}
void CQuickFindWidget::OnButtonSearchInlineAsmToggled() {
  _UpdateSearch();
}
void CQuickFindWidget::OnLineEditTextChanged() {
  // A hidden popup is still being set up; OnShow runs the search once it appears.
  if (isVisible()) _UpdateSearch();
}

void CQuickFindWidget::OnButtonMatchListToggled() {
  m_pFrameMatchList->setVisible(m_pShowMatches->isChecked());
  OnDisplayModeChanged();
}

void CQuickFindWidget::OnButtonCurrentMatchToggled() {
  m_pFrameCurrentMatch->setVisible(m_pShowCurrentMatch->isChecked());
  OnDisplayModeChanged();
}

// Shrinks the popup to the least height its layout allows. Showing or hiding a frame reaches the
// layout through posted events, so these are processed first, for up to 100 ms and without user
// input; a resize before that could still meet the old minimum.
void CQuickFindWidget::_Relayout() {
  m_pFrameDialog->updateGeometry();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 100);
  resize(width(), 0);
}

// Sets heading and height limits for three cases. With the match list shown, the height is free.
// With only the current match, the options label takes over its heading and the popup shrinks but
// may grow again. With neither, the maximum is tied to the minimum hint, so it can't be dragged
// taller over empty space.
void CQuickFindWidget::OnDisplayModeChanged() {
  if (m_pShowMatches->isChecked()) {
    m_pLabelMatches->setText(QStringLiteral("Matches"));
    m_pLabelCurrentMatch->setVisible(true);
    setMaximumHeight(MAX_WIDGET_HEIGHT);
  } else if (m_pShowCurrentMatch->isChecked()) {
    m_pLabelMatches->setText(QStringLiteral("Current Match"));
    m_pLabelCurrentMatch->setVisible(false);
    _Relayout();
    setMaximumHeight(MAX_WIDGET_HEIGHT);
  } else {
    m_pLabelMatches->setText(QString());
    _Relayout();
    setMaximumHeight(minimumSizeHint().height());
  }
}

// ---- Search -------------------------------------------------------------------------------------

void CQuickFindWidget::SetSrcFiles(const QStringList& Paths) {
  // Paths and names are parallel lists: a row picked by name is opened by the path at the same
  // index. Open sends the files after the constructor has set the mode, so the rows are built
  // again.
  QUICKFIND_OrderSrcFiles(Paths, &m_SrcFilePaths, &m_SrcFileNames);
  _RebuildItems();
}

// Text rows are built from this expression, so in text mode it has to be renewed before
// _RebuildItems.
void CQuickFindWidget::_BuildSearchExpression() {
  QUICKFIND_OPTIONS Options;
  Options.MatchCase = m_pMatchCase->isChecked();
  Options.MatchWord = m_pMatchWord->isChecked();
  Options.UseWildcards = m_pUseWildcards->isChecked();
  Options.UseRegexp = m_pUseRegexp->isChecked();
  QUICKFIND_Shared().SearchExpr = QUICKFIND_BuildExpr(m_pLineEdit->text(), Options);
}

// Refills m_Items for the current mode together with the lists that explain its rows. Row r
// belongs to m_SymHandles[r] or m_SrcFilePaths[r], and in text mode m_RowLines leads from it to a
// document line. The actions on a match rely on this, so these lists must change together.
void CQuickFindWidget::_RebuildItems() {
  m_Items.clear();
  QUICKFIND_SHARED& Shared = QUICKFIND_Shared();
  switch (Shared.Mode) {
  case QUICK_FIND_FUNC:
  case QUICK_FIND_GLOBAL_DATA:
    m_SymHandles =
        QUICKFIND_OrderSyms(Shared.Mode == QUICK_FIND_FUNC ? ELF_GetFuncs() : ELF_GetGlobalVars());
    for (ELF_SYM_HANDLE h : m_SymHandles)
      m_Items.append(ELF_GetSymDisplayName(h));
    break;
  case QUICK_FIND_SRC_FILE:
    m_Items = m_SrcFileNames;
    break;
  case QUICK_FIND_TEXT: {
    // Stays empty unless both callbacks are set; the rows are then built from no lines.
    QStringList Lines;
    if (_Host.pfGetDocTextLines && _Host.pfGetActiveFile) {
      Lines = _Host.pfGetDocTextLines(_Host.pfGetActiveFile(), m_pSearchInlineAsm->isChecked());
    }
    QUICKFIND_TEXT_ROWS Rows = QUICKFIND_BuildTextRows(Lines, Shared.SearchExpr);
    m_DocLines = Rows.DocLines;
    m_LineIndents = Rows.LineIndents;
    m_RowLines = Rows.RowLines;
    Shared.RowMatchStarts = Rows.RowMatchStarts;
    m_Items = Rows.Items;
    break;
  }
  }
  m_pStringModel->setStringList(m_Items);
  // Rows may be longer or in another font now, so the item size is worked out again, and from it
  // the nine-row height of the context list.
  _UpdateItemSize();
  m_pContext->setMinimumHeight(style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                               CONTEXT_LINES * Shared.ItemSize.height());
}

// Estimates the widest item by measuring only those with more characters than any before: with
// lengths 5, 3, 9 and 7, the first and third are measured. This saves a font measurement per row,
// though a shorter text with wide letters may be missed. Without items the width is just the added
// 12.
void CQuickFindWidget::_UpdateItemSize() {
  const QFontMetrics Metrics(m_pListView->font());
  qsizetype Longest = -1;
  int Width = 0;
  for (const QString& Item : m_Items) {
    if (Item.size() <= Longest) continue;
    Longest = Item.size();
    Width = qMax(Width, Metrics.horizontalAdvance(Item));
  }
  QUICKFIND_Shared().ItemSize = QSize(Width + 12, Metrics.lineSpacing());
}

// Runs the whole search after a change of text or option. Symbol and file rows don't depend on the
// expression, so they are only filtered again, while text rows are rebuilt. The last call chooses
// the row to select, and a changed selection refreshes position, context and counter once more.
void CQuickFindWidget::_UpdateSearch() {
  _BuildSearchExpression();
  if (QUICKFIND_Shared().Mode == QUICK_FIND_TEXT) _RebuildItems();
  m_pCompletion->Refresh();
  m_CurMatchPos = _GetMatchPos(-1);
  QUICKFIND_Shared().SharedMatchPos = m_CurMatchPos;
  _ShowCurrentMatch();
  _UpdateContextLines();
  _UpdateMatchInfo();
  OnDataLayoutChanged();
}

// Returns a hit as x = column and y = line. The view row is mapped back through the completion
// model to its source row s; a negative ViewRow stands for the current row. Outside text mode y is
// s itself, the index into the symbol or file list. In text mode y is the document line, and the
// line's indent is added to the column: a hit at 4 with an indent of 8 gives x = 12.
QPoint CQuickFindWidget::_GetMatchPos(int ViewRow) {
  QUICKFIND_SHARED& Shared = QUICKFIND_Shared();
  const QModelIndex Index =
      ViewRow < 0 ? m_pListView->currentIndex() : m_pCompletion->index(ViewRow, 0);
  const int s = Index.isValid() ? m_pCompletion->mapToSource(Index).row() : -1;
  const QString Text = s >= 0 && s < m_Items.size() ? m_Items[s] : QString();
  const int Start = s >= 0 && s < Shared.RowMatchStarts.size() ? Shared.RowMatchStarts[s] : 0;
  int Column = QUICKFIND_FindHit(Shared.SearchExpr, Text, Start);
  if (Shared.Mode != QUICK_FIND_TEXT) return QPoint(Column, s);
  const int Line = QUICKFIND_RowToLine(m_RowLines, s);
  if (Line >= 0 && Line < m_LineIndents.size()) Column += m_LineIndents[Line];
  return QPoint(Column, Line);
}

U32 CQuickFindWidget::_ActiveFileNo() const {
  return _Host.pfGetActiveFileNo ? _Host.pfGetActiveFileNo() : FILE_NO_NONE;
}

// Tells the host which text to select. With a length of 0 the caret goes back to where the search
// began. A hidden popup stays quiet, so setting it up doesn't move the document's caret.
void CQuickFindWidget::_ShowCurrentMatch() {
  if (!isVisible() || QUICKFIND_Shared().Mode != QUICK_FIND_TEXT) return;
  const int Len = QUICKFIND_Shared().LastHitLen;
  if (Len > 0) {
    emit MatchSelected(_ActiveFileNo(), m_CurMatchPos, Len);
  } else {
    emit MatchSelected(_ActiveFileNo(), m_StartTextPos, 0);
  }
}

// Counts from 1: row 2 of 17 matches reads "3 of 17". "0 of 17" means there are matches but no
// current one.
void CQuickFindWidget::_UpdateMatchInfo() {
  const int Count = m_pCompletion->rowCount();
  const QModelIndex Current = m_pListView->currentIndex();
  m_pMatchInfo->setText(
      Count == 0
          ? QStringLiteral("No Matches")
          : QStringLiteral("%1 of %2").arg(Current.isValid() ? Current.row() + 1 : 0).arg(Count));
}

void CQuickFindWidget::_UpdateContextLines() {
  if (QUICKFIND_Shared().Mode != QUICK_FIND_TEXT) return;
  m_pContext->clear();
  if (m_CurMatchPos.y() < 0) return;
  for (int i = 0; i < CONTEXT_LINES; ++i) {
    const int Line = m_CurMatchPos.y() + i - CONTEXT_LINES / 2;
    const bool Inside = Line >= 0 && Line < m_DocLines.size();
    const int Indent = Inside && Line < m_LineIndents.size() ? m_LineIndents[Line] : 0;
    // The indent is kept apart from the line, so the blanks are put back; columns then agree with
    // m_CurMatchPos.x().
    m_pContext->addItem(QString(Indent, ' ') + (Inside ? m_DocLines[Line] : QString()));
  }
  // Centres the match column, taking each character to be as wide as "0": column 100 at 8 pixels
  // in a view 400 wide scrolls to 800 - 200 = 600. The scroll bar limits values outside its range.
  m_pContext->horizontalScrollBar()->setValue(
      m_CurMatchPos.x() * GetAppFontTextWidth(FONT_SRC_CODE, QStringLiteral("0")) -
      m_pContext->width() / 2);
  m_pContext->setCurrentRow(CONTEXT_LINES / 2);
}

void CQuickFindWidget::OnDataLayoutChanged() {
  QModelIndex Choice = m_pListView->indexAt(QPoint(0, 0));
  if (QUICKFIND_Shared().Mode == QUICK_FIND_TEXT) {
    for (int Row = 0; Row < m_pCompletion->rowCount(); ++Row) {
      const QPoint Pos = _GetMatchPos(Row);
      if (Pos.y() > m_StartTextPos.y() ||
          (Pos.y() == m_StartTextPos.y() && Pos.x() >= m_StartTextPos.x())) {
        const QModelIndex Index = m_pCompletion->index(Row, 0);
        if (Index.isValid()) Choice = Index;
        break;
      }
    }
    m_pListView->setCurrentIndex(Choice);
    m_pListView->scrollTo(Choice, QAbstractItemView::PositionAtTop);
  } else {
    m_pListView->setCurrentIndex(Choice);
  }
}

void CQuickFindWidget::OnMatchListSelectionChanged() {
  // The position comes first, as the host selection and the context lines are taken from it.
  m_CurMatchPos = _GetMatchPos(-1);
  QUICKFIND_Shared().SharedMatchPos = m_CurMatchPos;
  _ShowCurrentMatch();
  _UpdateMatchInfo();
  _UpdateContextLines();
}

// ---- Stepping and keys --------------------------------------------------------------------------

void CQuickFindWidget::_Step(int Delta) {
  const int Count = m_pCompletion->rowCount();
  if (Count == 0) return;
  const int Row = m_pListView->currentIndex().isValid() ? m_pListView->currentIndex().row() : -1;
  // Wraps at both ends: with 5 rows, a step forward from row 4 gives 0 and a step back from row 0
  // gives 4. Without a current row, Row is -1, so forward starts at 0 and backward at 4.
  int Next = Row + Delta;
  if (Delta > 0 && Row >= Count - 1) Next = 0;
  if (Delta < 0 && Row < 1) Next = Count - 1;
  m_pListView->setCurrentIndex(m_pCompletion->index(Next, 0));
}

void CQuickFindWidget::OnButtonFindNextPressed() {
  _Step(1);
}
void CQuickFindWidget::OnButtonFindPrevPressed() {
  _Step(-1);
}

// Lets the user walk the match list while the cursor stays in the line edit. Plain Home and End
// are left to the edit for its own text; with Ctrl they go to the list. True stops the key from
// reaching the line edit.
bool CQuickFindWidget::OnLineEditKeyPressed(QKeyEvent* pEvent) {
  const int Key = pEvent->key();
  if (Key == Qt::Key_Escape) {
    _Cancel();
    return true;
  }
  const bool Ctrl = pEvent->modifiers() & Qt::ControlModifier;
  if (Key == Qt::Key_Up || Key == Qt::Key_Down || Key == Qt::Key_PageUp ||
      Key == Qt::Key_PageDown || (Ctrl && (Key == Qt::Key_Home || Key == Qt::Key_End))) {
    QKeyEvent Copy(pEvent->type(), Key, pEvent->modifiers(), pEvent->text());
    QApplication::sendEvent(m_pListView, &Copy);
    return true;
  }
  return false;
}

// Sees the keys that the focused child didn't accept, as Qt passes these up to the parent.
bool CQuickFindWidget::OnKeyPressed(QKeyEvent* pEvent) {
  if (pEvent->key() == Qt::Key_Escape) {
    _Cancel();
    return true;
  }
  // From the first row, Up leaves the list for the line edit. Without a current row, row() is -1
  // and this doesn't apply.
  if (pEvent->key() == Qt::Key_Up && m_pListView->currentIndex().row() == 0) {
    m_pLineEdit->setFocus();
    return true;
  }
  struct STEP_KEY {
    const char* sKey;
    void (CQuickFindWidget::*pfSlot)();
  };
  const STEP_KEY aStep[] = {{"F3", &CQuickFindWidget::OnButtonFindNextPressed},
                            {"Shift+F3", &CQuickFindWidget::OnButtonFindPrevPressed}};
  for (const STEP_KEY& Step : aStep) {
    if (_KeyIs(pEvent, QLatin1String(Step.sKey))) {
      m_ByShortcut = true;
      (this->*Step.pfSlot)();
      m_ByShortcut = false;
      return true;
    }
  }
  struct MODE_KEY {
    int CmdId;
    void (CQuickFindWidget::*pfSlot)();
  };
  const MODE_KEY aMode[] = {
      {CMD_FIND_TEXT, &CQuickFindWidget::OnButtonFindTextPressed},
      {CMD_FIND_FUNC, &CQuickFindWidget::OnButtonFindFuncPressed},
      {CMD_FIND_SRC_FILE, &CQuickFindWidget::OnButtonFindSrcFilePressed},
      {CMD_FIND_GLOBAL_DATA, &CQuickFindWidget::OnButtonFindGlobalDataPressed}};
  for (const MODE_KEY& Mode : aMode) {
    // Looked up on each key press, so a changed key assignment counts at once.
    if (_KeyIs(pEvent, ACTION_GetShortcut(Mode.CmdId))) {
      // Lets _ModeSlot tell a key from a mouse press on the current mode's button, so it must be
      // down again when the slot has returned.
      m_ByShortcut = true;
      (this->*Mode.pfSlot)();
      m_ByShortcut = false;
      return true;
    }
  }
  return false;
}

bool CQuickFindWidget::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // Events can arrive as soon as the filters are installed, while the constructor is still loading
  // settings and setting the mode.
  if (!m_Constructed) return false;
  const QEvent::Type Type = pEvent->type();
  if (pWatched == m_pLineEdit && Type == QEvent::KeyPress) {
    if (OnLineEditKeyPressed(static_cast<QKeyEvent*>(pEvent))) return true;
  } else if (pWatched == m_pGripRight && Type == QEvent::Paint) {
    // Swallowing the paint event keeps the right grip from being drawn; mouse events still reach
    // it.
    pEvent->ignore();
    return true;
  } else if (pWatched == this) {
    switch (Type) {
    case QEvent::KeyPress:
      if (OnKeyPressed(static_cast<QKeyEvent*>(pEvent))) return true;
      break;
    case QEvent::Resize:
      _PlaceSizeGrips();
      break;
    case QEvent::Show:
      OnShow();
      break;
    case QEvent::Hide:
      _StoreAnchor();
      break;
    case QEvent::WindowDeactivate:
      // Losing the active window ends the popup: a text search is handed to the find dialog, while
      // the other modes close without opening anything.
      if (QUICKFIND_Shared().Mode == QUICK_FIND_TEXT) {
        _AcceptMatch();
      } else {
        _Cancel();
      }
      break;
    default:
      break;
    }
  }
  return CDockablePopup::eventFilter(pWatched, pEvent);
}

void CQuickFindWidget::OnShow() {
  // The first search: text set before the show was left unsearched by OnLineEditTextChanged.
  if (isVisible()) _UpdateSearch();
  m_pLineEdit->selectAll();
  setFocus();
  // Without an owner there is nothing to anchor to, and the popup isn't moved.
  if (QWidget* pOwner = GetOwner()) MoveTo(pOwner->mapToGlobal(_GetAnchoredPos()));
}

// ---- Placement ----------------------------------------------------------------------------------

// The point of a rectangle of that size (0, 0)-(w - 1, h - 1) that the anchor names.
QPoint CQuickFindWidget::_OwnPoint(int Anchor, const QRect& Frame) const {
  // A size of 300 by 200 has its bottom right at (299, 199), the last pixel inside, and its centre
  // at (149, 99).
  const int w = Frame.width();
  const int h = Frame.height();
  switch (Anchor) {
  case ANCHOR_TOP_RIGHT:
    return QPoint(w - 1, 0);
  case ANCHOR_BOTTOM_RIGHT:
    return QPoint(w - 1, h - 1);
  case ANCHOR_BOTTOM_LEFT:
    return QPoint(0, h - 1);
  case ANCHOR_CENTRE:
    return QPoint((w - 1) / 2, (h - 1) / 2);
  default:
    return QPoint(0, 0);
  }
}

// Undoes _StoreAnchor, in the owner's coordinates: the owner's anchor point, plus the offset
// scaled by the owner's size, minus the popup's own anchor point. With an owner 1000 wide, the top
// right anchor, offset 0 and a popup 300 wide, x = 999 + 0 - 299 = 700. The owner must exist;
// OnShow tests that.
QPoint CQuickFindWidget::_GetAnchoredPos() const {
  const QWidget* pOwner = GetOwner();
  const QPoint Anchor = _OwnPoint(m_Anchor, pOwner->rect());
  const double x =
      Anchor.x() + m_AnchorOffset.x() * pOwner->width() - _OwnPoint(m_Anchor, frameGeometry()).x();
  const double y =
      Anchor.y() + m_AnchorOffset.y() * pOwner->height() - _OwnPoint(m_Anchor, frameGeometry()).y();
  return QPoint(int(std::lround(x)), int(std::lround(y)));
}

// For each anchor, measures how far the popup's point is from the same point of the owner and
// keeps the closest; on a tie the lower number wins. *pPoint receives the popup's point for the
// winner. A popup of 300 by 200 at (690, 10) in an owner of 1000 by 800 is 700 away at the top
// left but 20 at the top right, so 1 is returned.
int CQuickFindWidget::_FindNearestAnchor(QPoint* pPoint) const {
  const QWidget* pOwner = GetOwner();
  const QRect Frame = frameGeometry();
  const QPoint FrameTopLeft = pOwner->mapFromGlobal(Frame.topLeft());
  int Best = 0;
  int BestDist = INT_MAX;
  for (int a = 0; a < NUM_ANCHORS; ++a) {
    const QPoint Own = FrameTopLeft + _OwnPoint(a, Frame);
    const int Dist = (Own - _OwnPoint(a, pOwner->rect())).manhattanLength();
    if (Dist < BestDist) {
      Best = a;
      BestDist = Dist;
      *pPoint = Own;
    }
  }
  return Best;
}

// Keeps the placement as a fraction of the owner's size, so the popup stays near its anchor when
// the owner is resized. In the example of _FindNearestAnchor, the point (989, 10) against (999, 0)
// gives the offset (-0.01, 0.0125).
void CQuickFindWidget::_StoreAnchor() {
  const QWidget* pOwner = GetOwner();
  if (pOwner == nullptr) return;
  QPoint Own;
  m_Anchor = _FindNearestAnchor(&Own);
  const QPoint Anchor = _OwnPoint(m_Anchor, pOwner->rect());
  // Avoids a division by zero; for an owner without width the former offset stays.
  if (pOwner->width() >= 1) {
    m_AnchorOffset.setX(qMin(1.0, double(Own.x() - Anchor.x()) / pOwner->width()));
  }
  if (pOwner->height() >= 1) {
    m_AnchorOffset.setY(qMin(1.0, double(Own.y() - Anchor.y()) / pOwner->height()));
  }
}

// The grips aren't in any layout, so they are moved by hand to the bottom corners on a resize and
// raised above the frame that fills the popup.
void CQuickFindWidget::_PlaceSizeGrips() {
  if (m_pGripLeft == nullptr || m_pGripRight == nullptr) return;
  m_pGripLeft->move(0, height() - m_pGripLeft->height());
  m_pGripRight->move(width() - m_pGripRight->width(), height() - m_pGripRight->height());
  m_pGripLeft->raise();
  m_pGripRight->raise();
}

// ---- Acting on a match --------------------------------------------------------------------------

void CQuickFindWidget::OnLineEditReturnPressed() {
  // A closed popup lives on until the event loop deletes it, so a late signal must not act on the
  // match again.
  if (!isHidden()) _AcceptMatch();
}

void CQuickFindWidget::OnMatchListItemActivated() {
  if (!isHidden()) _AcceptMatch();
}

// Each action closes the popup itself, except that the source file mode without a chosen file
// leaves it open.
void CQuickFindWidget::_AcceptMatch() {
  switch (QUICKFIND_Shared().Mode) {
  case QUICK_FIND_FUNC:
  case QUICK_FIND_GLOBAL_DATA:
    _OpenSymbol();
    break;
  case QUICK_FIND_SRC_FILE:
    _OpenSrcFile();
    break;
  case QUICK_FIND_TEXT:
    _HandOverToFindDialog();
    break;
  }
}

void CQuickFindWidget::_OpenSrcFile() {
  // Outside text mode y is the source row, which is also the index into the path list; it is -1
  // without a match.
  const int Row = m_CurMatchPos.y();
  const QString Path = Row >= 0 && Row < m_SrcFilePaths.size() ? m_SrcFilePaths[Row] : QString();
  if (Path.isEmpty()) return;
  close();
  ACTION_Execute(CMD_FILE_OPEN, Path);
}

// Passes the pattern of the built expression, not the raw text of the line edit.
void CQuickFindWidget::_HandOverToFindDialog() {
  if (_Host.pfHandOverToFindDialog) {
    _Host.pfHandOverToFindDialog(QUICKFIND_Shared().SearchExpr.pattern());
  }
  close();
}

// Shows a symbol's source and, for a function whose source file doesn't exist, its disassembly as
// well. The disassembly command gets the first argument that works: the name if it resolves, else
// the source location if it has code, else the plain address.
void CQuickFindWidget::_OpenSymbol() {
  const int Row = m_CurMatchPos.y();
  const ELF_SYM_HANDLE h = Row >= 0 && Row < m_SymHandles.size() ? m_SymHandles[Row] : 0;
  // An ELF symbol whose qualified name differs from its symbol name is opened by address instead
  // of by name.
  if (h != 0 && ELF_IsElfSymHandle(h) && ELF_GetSymQualifiedName(h, false) != ELF_GetSymName(h)) {
    _OpenElfSymbol(h);
    return;
  }
  if (h == 0) {
    close();
    return;
  }
  const CSrcLoc Loc = ELF_GetSymNavSrcLoc(h);
  const QString LocText = Loc.ToString();
  const QString Name = ELF_GetSymQualifiedName(h, false);
  if (_HasSrcLine(Loc)) {
    ACTION_Execute(CMD_SHOW_SOURCE, LocText);
  } else {
    _LogSymbolError(MSG_NO_SOURCE_FOR_SYMBOL, Name);
  }
  if (ELF_IsFunc(h) && !ELF_SrcFileExists(Loc.FileNo)) {
    // All bits set means no address, here and for the symbol address further down.
    U64 Addr = ~0ull;
    {
      // The block releases the lock before a command runs, so ACTION_Execute isn't called with
      // this lock held.
      QMutexLocker Lock(&ELF_Mutex());
      int Kind = 0;
      const CAddrRange Range = ELF_ResolveLocation(Name, &Kind);
      // A negative kind leaves the address unset, which rules out the branch by name.
      if (Kind >= 0) Addr = Range.Start;
    }
    if (!Name.isEmpty() && Addr != ~0ull) {
      ACTION_Execute(CMD_SHOW_DISASSEMBLY, Name);
    } else if (_HasSrcLine(Loc) && ELF_SrcLocHasCode(Loc)) {
      ACTION_Execute(CMD_SHOW_DISASSEMBLY, LocText);
    } else {
      const U64 a = ELF_GetSymAddr(h, true);
      if (a != ~0ull) {
        ACTION_Execute(CMD_SHOW_DISASSEMBLY, _AddrText(a));
      } else {
        _LogSymbolError(MSG_NO_DASM_FOR_SYMBOL, Name);
      }
    }
  }
  close();
}

// Works from the function's start address: it gives the source location, and it is also the
// argument for the disassembly when the source file doesn't exist.
void CQuickFindWidget::_OpenElfSymbol(ELF_SYM_HANDLE Handle) {
  if (ELF_IsFunc(Handle)) {
    const U64 Start = ELF_GetFuncAddrRange(Handle).Start;
    const CSrcLoc Loc = ELF_GetSrcLoc(Start);
    if (_HasSrcLine(Loc)) {
      ACTION_Execute(CMD_SHOW_SOURCE, Loc.ToString());
    } else {
      LOG_Info("Show.Source (\"" + ELF_GetSymQualifiedName(Handle, false) + "\"): no source info");
    }
    if (!ELF_SrcFileExists(Loc.FileNo)) ACTION_Execute(CMD_SHOW_DISASSEMBLY, _AddrText(Start));
  }
  close();
}

// Asks the host to put the caret back where it was at the start, with nothing selected. The signal
// can follow close() because the deletion is deferred.
void CQuickFindWidget::_Cancel() {
  close();
  emit MatchSelected(_ActiveFileNo(), m_StartTextPos, 0);
}
