// The preferences dialog.
#include "gui/widgets/CPreferencesDialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/appsettings.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "gui/widgets/CColorBox.h"
#include "gui/widgets/CSysVarsEditor.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"

namespace {

// Builds the preferences dialog from parallel tables that share one page index: the form table
// here and the id and title tables in InitPages. That index is also the page's place in the
// stacked widget, so tree item, stack page and record belong together by number. Choosing a tree
// item leads through GetPageIndex, which derives the number from the titles, to the stack and the
// heading labels. The constructor must fill the records before it builds the widgets. The last
// page is read there, selected on show and written back in the destructor.
const QStringList _SettingsGroup = {QStringLiteral("AppData"), QStringLiteral("PreferencesDialog")};
const QString _sRecentKey = QStringLiteral("RecentPageID");
// These two must equal the titles of pages 0 and 14, as GetPageIndex tells the groups apart by
// comparing tree texts with them.
const char _sGeneral[] = "General";
const char _sAppearance[] = "Appearance";

// The pages in stack order: object name, icon, whether it is an Appearance page with boxes.
struct PAGE_FORM {
  const char* sObject;
  const char* sIcon;
  const char* sBox; // the editor's or the boxes' name part; null for the two empty pages
};
// Indexed by page number. A row added or moved here needs the same change in the InitPages tables,
// in NUM_PAGES and in the literal group limits 13, 14, 15 and 18.
const PAGE_FORM _aForm[CPreferencesDialog::NUM_PAGES] = {
    {"pageGeneral", "gear.png", nullptr},
    {"pageGeneralApplication", "application-frame.png", "variableBoxGeneralCallstack"},
    {"pageGeneralCallgraph", "window-call-graph.png", "variableBoxCallgraph"},
    {"pageGeneralCallstack", "window-call-stack.png", "variableBoxCallstack"},
    {"pageGeneralCodeProfile", "window-code-profile.png", "variableBoxCodeProfile"},
    {"pageGeneralConsole", "window-console.png", "variableBoxConsole"},
    {"pageGeneralDataGraph", "window-symbol-trace.png", "variableBoxDataGraph"},
    {"pageGeneralDisassembly", "window-disassembly.png", "variableBoxDisassembly"},
    {"pageGeneralInstTrace", "window-instruction-trace.png", "variableBoxInstTrace"},
    {"pageGeneralPowerGraphTrace", "window-power-graph.png", "variableBoxPowerGraph"},
    {"pageGeneralSourceViewer", "window-source-files.png", "variableBoxSourceViewer"},
    {"pageGeneralTables", "layout-header-3.png", "variableBoxTableWindows"},
    {"pageGeneralTerminal", "terminal.png", "variableBoxTerminal"},
    {"pageGeneralTimeline", "window-timeline.png", "variableBoxTimeline"},
    {"pageAppearance", "eye.png", nullptr},
    {"pageAppearanceApplication", "application-frame.png", "Application"},
    {"pageAppearanceDisassembly", "window-disassembly.png", "Disassembly"},
    {"pageAppearanceSourceViewer", "window-source-files.png", "SourceViewer"},
    {"pageAppearanceOthers", "layout-header-3.png", "Others"},
};

// Page 14, the Appearance heading, gives false; its null sBox already keeps it empty.
bool _IsAppearance(int Page) {
  return Page >= 15;
}

} // namespace

CPreferencesDialog::CPreferencesDialog(QWidget* pParent, Qt::WindowFlags Flags)
    : CDialog(pParent, Flags) {
  // SetupPages reads titles and ids from _aPage, so the records must exist first.
  InitPages();
  SetupPages();
  installEventFilter(this);
  QDialogButtonBox* pBox = GetButtonBox(this);
  // A Close button has the reject role and emits rejected; both signals lead to one slot, so the
  // dialog ends with the same result either way.
  connect(pBox, &QDialogButtonBox::accepted, this, &CPreferencesDialog::OnButtonCloseClicked);
  connect(pBox, &QDialogButtonBox::rejected, this, &CPreferencesDialog::OnButtonCloseClicked);
  connect(_pTree, &QTreeWidget::currentItemChanged, this,
          &CPreferencesDialog::OnCurrentTreeItemChanged);
  // FindTreeItem walks displayed rows, so a child page can be found only while its group is
  // expanded.
  _pTree->expandAll();
  // Only reads the number; showEvent selects the page.
  RestoreRecentPage();
}

CPreferencesDialog::~CPreferencesDialog() {
  // The child widgets are deleted after this body, by the base destructors, so the stack can still
  // be asked for its page.
  SaveRecentPage();
}

// Fills _aPage with one record per page by reading the tables at the same index. Empty entries
// keep the positions right: preferences sit at 1 to 13, fonts and colours at 15 to 18. An entry
// left out would shift the following ids to the neighbouring pages.
void CPreferencesDialog::InitPages() {
  // clang-format off
  const QList<I32> aSysVars[CPreferencesDialog::NUM_PAGES] = {
    {},
    {PREF_START_WITH_MOST_RECENT_PROJ, PREF_SHOW_PROJECT_WARNINGS_DIALOG,
     PREF_SHOW_PROGBAR_WHILE_RUNNING, PREF_DIALOG_SHOW_DNSA, PREF_RESET_DIALOG_DNSA,
     PREF_SHOW_TOOLTIPS, PREF_SHOW_FUNC_TYPE_SIGNATURES, PREF_PREFIX_FUNC_CLASS_NAMES,
     PREF_AUTO_CREATE_DIR_PATHS, PREF_DISABLE_TARGET_EXCEPTION_DLG, PREF_HEX_BLOCK_SEPARATOR,
     PREF_DEC_BLOCK_SEPARATOR, PREF_BIN_BLOCK_SEPARATOR},
    {PREF_CG_GROUP_BY_ROOT_FUNCS},
    {PREF_CALLSTACK_LAYOUT, PREF_CALLSTACK_DEPTH_LIMIT, PREF_CALLSTACK_SHOW_PARAM_NAMES,
     PREF_CALLSTACK_SHOW_PARAM_VALUES, PREF_CALLSTACK_SHOW_PARAM_TYPES},
    {PREF_CP_HIGHLIGHT_SRC, PREF_CP_HIGHLIGHT_ASM, PREF_CP_SHOW_ENCODINGS,
     PREF_CP_SHOW_LINE_NUMBERS, PREF_CP_SHOW_BP},
    {PREF_SHOW_TIMESTAMPS_CONSOLE},
    {PREF_DATA_SAMPLING_DATA_LIMIT},
    {PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS, PREF_SHOW_BP_BAR_ASM,
     PREF_SHOW_EXEC_COUNTERS_ASM, PREF_SHOW_ENCODINGS_ASM, PREF_SHOW_PSEUDO_INSTS,
     PREF_DASM_REG_NAME_FORMAT, PREF_HIDE_MAPPING_SYMBOL_LABELS},
    {PREF_SHOW_ENCODINGS_ITRACE, PREF_TIMESTAMP_FORMAT, PREF_TRACE_SYNC_WITH_CODE},
    {PREF_MAX_POWER_SAMPLES},
    {PREF_SHOW_BP_BAR_SRC, PREF_SHOW_EXP_INDICATORS, PREF_SHOW_EXEC_COUNTERS_SRC,
     PREF_EXEC_PROFILE_RESPECTS_FILTERS, PREF_SHOW_ENCODINGS_SRC,
     PREF_DOC_TAB_CYCLE_WIDGET_ENABLED, PREF_LOCK_HEADER_BAR, PREF_INDENT_INLINE_ASSEMBLY,
     PREF_RESTRICT_SRC_EDIT, PREF_LINE_NUMBER_FREQ, PREF_TAB_SPACING},
    {PREF_SHOW_CHAR_TEXT, PREF_SHOW_SHORT_TEXT, PREF_SHOW_INT_TEXT, PREF_SHOW_CHAR_PTR_TEXT,
     PREF_SHOW_SHORT_PTR_TEXT, PREF_SHOW_INT_PTR_TEXT, PREF_FILTER_BARS_DISABLED,
     PREF_TOTAL_VALUE_BARS_DISABLED, PREF_MAX_SYMBOL_MEMBERS, PREF_MAX_STRING_LEN,
     PREF_MAX_STRUCT_DEPTH, PREF_HIDE_MEMBER_FUNCS, PREF_RESIZE_COL_ON_EXPAND,
     PREF_RESIZE_COL_ON_COLLAPSE},
    {PREF_TERMINAL_NO_CONTROL_CHARS, PREF_TERMINAL_CLEAR_ON_RESET, PREF_TERMINAL_DATA_LIMIT,
     PREF_TERMINAL_ZERO_TERM_INPUT, PREF_TERMINAL_ECHO_INPUT, PREF_TERMINAL_EOL_FORMAT},
    {PREF_TIMELINE_CURSOR_LABELS, PREF_TIMELINE_WHEEL_MODE, PREF_TIMELINE_TIME_ORIGIN,
     PREF_TIMELINE_AUTO_SCROLL, PREF_TIMELINE_CLEAR_EVENT},
    {}, {}, {}, {}, {},
  };
  // Fifteen empty entries cover pages 0 to 14, so the first filled one belongs to page 15.
  const QList<I32> aFonts[CPreferencesDialog::NUM_PAGES] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {FONT_APP, FONT_APP_MONO},
    {FONT_ASM_CODE, FONT_EXEC_CNT_ASM},
    {FONT_SRC_CODE, FONT_LINE_NUMBERS, FONT_EXEC_CNT_SRC},
    {FONT_ITEM_NAME, FONT_ITEM_VALUE},
  };
  const QList<I32> aColors[CPreferencesDialog::NUM_PAGES] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {COLOR_SELECTION_HIGHLIGHT, COLOR_SELECTION_HIGHLIGHT_TEXT, COLOR_PC_BACKTRACE,
     COLOR_LOGGING_ERROR, COLOR_LOGGING_WARNING, COLOR_LOGGING_SCRIPT, COLOR_LOGGING_INFO,
     COLOR_LOGGING_YELKIN, COLOR_EXEC_PROFILE_GOOD_INSTR, COLOR_EXEC_PROFILE_BAD_INSTR,
     COLOR_MATCH_HIGHLIGHT},
    {COLOR_SYNTAX_IMMEDIATE, COLOR_SYNTAX_LABEL, COLOR_SYNTAX_MNEMONIC, COLOR_SYNTAX_REGISTER,
     COLOR_ASM_BACKG, COLOR_ASM_LABEL_BACKG},
    {COLOR_SELECTION_SRC_VIEWER, COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE,
     COLOR_PC_ACTIVE, COLOR_PC_INACTIVE, COLOR_SYNTAX_KEYWORD, COLOR_SYNTAX_DIRECTIVE,
     COLOR_SYNTAX_STRING, COLOR_SYNTAX_COMMENT, COLOR_SYNTAX_TEXT},
    {COLOR_CHANGE_LEVEL_1_BG, COLOR_CHANGE_LEVEL_2_BG, COLOR_CHANGE_LEVEL_3_BG,
     COLOR_CHANGE_LEVEL_1_FG, COLOR_CHANGE_LEVEL_2_FG, COLOR_CHANGE_LEVEL_3_FG,
     COLOR_TABLE_GRID_LINES, COLOR_PROGRESS_BAR_PROGRESS, COLOR_PROGRESS_BAR_REMAINING},
  };
  // Titles must be unique within a group but may repeat across the two: "Application" is both page
  // 1 and page 15, told apart by the parent item.
  const char* const asTitle[CPreferencesDialog::NUM_PAGES] = {
    "General", "Application", "Call Graph Window", "Call Stack Window", "Code Profile Window",
    "Console Window", "Data Sampling Window", "Disassembly Window",
    "Instruction Trace Window", "Power Sampling Window", "Source Viewer", "Table Windows",
    "Terminal Window", "Timeline Window", "Appearance", "Application", "Disassembly Window",
    "Source Viewer", "Table Windows",
  };
  // clang-format on
  for (int i = 0; i < NUM_PAGES; i++)
    _aPage.append({QString::fromLatin1(asTitle[i]), i, aSysVars[i], aColors[i], aFonts[i]});
}

// Builds the form in three passes over the page numbers: tree items, stack pages, then the ids
// handed to the editors and boxes. The last pass finds its widgets by type beneath each page, so
// no pointers have to be kept from the second.
void CPreferencesDialog::SetupPages() {
  setObjectName(QStringLiteral("PreferencesDialog"));
  setWindowTitle(QStringLiteral("Preferences"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/user--pencil.png")));
  setWindowModality(Qt::ApplicationModal);
  // A first size only; showEvent replaces it with one derived from the font.
  resize(749, 427);

  QVBoxLayout* pLayout = new QVBoxLayout(this);
  pLayout->setObjectName(QStringLiteral("dialogLayout"));
  pLayout->setSpacing(7);
  pLayout->setContentsMargins(9, 10, 9, 7);
  _pSplitter = new QSplitter(Qt::Horizontal, this);
  _pSplitter->setObjectName(QStringLiteral("splitter"));
  QFrame* pFrameTree = new QFrame(_pSplitter);
  pFrameTree->setObjectName(QStringLiteral("frameTree"));
  _pTree = new QTreeWidget(pFrameTree);
  _pTree->setObjectName(QStringLiteral("treeWidget"));
  _pTree->setMinimumWidth(210);
  _pTree->setHeaderHidden(true);
  _pTree->setHeaderLabel(QStringLiteral("Preferences"));
  _pTree->setIconSize(QSize(24, 24));
  _pTree->setTextElideMode(Qt::ElideRight);
  _pTree->setFrameShape(QFrame::NoFrame);
  (new QVBoxLayout(pFrameTree))->addWidget(_pTree);
  QFrame* pFrameSettings = new QFrame(_pSplitter);
  pFrameSettings->setObjectName(QStringLiteral("frameSettings"));
  QFrame* pFrameTitle = new QFrame(pFrameSettings);
  pFrameTitle->setObjectName(QStringLiteral("frameTitle"));
  _pLabelPixmap = new QLabel(pFrameTitle);
  _pLabelPixmap->setObjectName(QStringLiteral("labelPixmap"));
  _pLabelPixmap->hide();
  _pTitle1 = new QLabel(pFrameTitle);
  _pTitle1->setObjectName(QStringLiteral("labelTitle1"));
  _pSeparator = new QLabel(QStringLiteral("->"), pFrameTitle);
  _pSeparator->setObjectName(QStringLiteral("labelSeparator"));
  _pSeparator->setFont(QFont(QStringLiteral("Courier")));
  _pTitle2 = new QLabel(pFrameTitle);
  _pTitle2->setObjectName(QStringLiteral("labelTitle2"));
  QHBoxLayout* pTitleRow = new QHBoxLayout(pFrameTitle);
  for (QLabel* p : {_pLabelPixmap, _pTitle1, _pSeparator, _pTitle2})
    pTitleRow->addWidget(p);
  pTitleRow->addStretch(1);
  _pStack = new QStackedWidget(pFrameSettings);
  _pStack->setObjectName(QStringLiteral("stackedWidget"));
  QVBoxLayout* pSettings = new QVBoxLayout(pFrameSettings);
  pSettings->addWidget(pFrameTitle);
  pSettings->addWidget(_pStack, 1);
  QDialogButtonBox* pBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
  pBox->setObjectName(QStringLiteral("buttonBox"));
  // Stretch 1 gives the splitter the extra height, while the button box keeps its own.
  pLayout->addWidget(_pSplitter, 1);
  pLayout->addWidget(pBox);

  // The tree: General with its 13 pages, Appearance with its 4.
  QTreeWidgetItem* pParent = nullptr;
  for (int i = 0; i < NUM_PAGES; i++) {
    // Pages 0 and 14 become top-level items. pParent then points at the latest of them, so 1 to 13
    // fall under General and 15 to 18 under Appearance.
    const bool Top = i == 0 || i == 14;
    QTreeWidgetItem* pItem = Top ? new QTreeWidgetItem(_pTree) : new QTreeWidgetItem(pParent);
    pItem->setText(0, _aPage[i].Title);
    pItem->setIcon(0, GetIcon(QString::fromLatin1(_aForm[i].sIcon)));
    if (Top) pParent = pItem;
  }

  // The pages.
  int NumFrame = 0;
  QWidget* pFirstFrame = nullptr;
  for (int i = 0; i < NUM_PAGES; i++) {
    // Made without a parent; addWidget below hands it to the stack, which then owns it.
    QWidget* pPage = new QWidget;
    pPage->setObjectName(QLatin1String(_aForm[i].sObject));
    QVBoxLayout* pPageLayout = new QVBoxLayout(pPage);
    // Three cases: a page below 15 with a name gets an editor, a page from 15 on gets a framed
    // pair of boxes, and a page without a name stays blank.
    if (_aForm[i].sBox != nullptr && !_IsAppearance(i)) {
      CSysVarsEditor* pEditor = new CSysVarsEditor(pPage);
      pEditor->setObjectName(QLatin1String(_aForm[i].sBox));
      pPageLayout->addWidget(pEditor);
    } else if (_aForm[i].sBox != nullptr) {
      QFrame* pFrame = new QFrame(pPage);
      // Counts framed pages only, so pages 15 to 18 get frame1 to frame4.
      pFrame->setObjectName(QStringLiteral("frame%1").arg(++NumFrame));
      if (pFirstFrame == nullptr) pFirstFrame = pFrame;
      QVBoxLayout* pFrameLayout = new QVBoxLayout(pFrame);
      CFontBox* pFonts = new CFontBox(pFrame);
      pFonts->setObjectName(QStringLiteral("fontBox") + QLatin1String(_aForm[i].sBox));
      pFonts->setTitle(QStringLiteral("Fonts"));
      pFonts->setFlat(true);
      CColorBox* pColors = new CColorBox(pFrame);
      pColors->setObjectName(QStringLiteral("colorBox") + QLatin1String(_aForm[i].sBox));
      pColors->setTitle(QStringLiteral("Colors"));
      pColors->setFlat(true);
      pFrameLayout->addWidget(pFonts);
      pFrameLayout->addWidget(pColors);
      pFrameLayout->addStretch(1);
      pPageLayout->addWidget(pFrame);
    }
    // Pages are added in index order, which makes the stack index equal to the page number that
    // OnCurrentTreeItemChanged and SaveRecentPage use.
    _pStack->addWidget(pPage);
  }
  if (pFirstFrame != nullptr) {
    setTabOrder(pFirstFrame, pBox);
    setTabOrder(pBox, _pTree);
  }

  InitDialogAppearance(this);
  ACTION_LinkWidgetActions(this);
  QPalette Palette = pFrameTree->palette();
  // Gives the frame the tree's own background colour, so the layout margins round the tree don't
  // stand out.
  Palette.setColor(QPalette::Window, _pTree->palette().color(QPalette::Base));
  pFrameTree->setPalette(Palette);
  pFrameTree->setAutoFillBackground(true);

  for (int i = 0; i < _pStack->count(); i++) {
    // Falls back to an empty record if the stack ever holds more pages than there are records.
    const PREFERENCES_PAGE Record = i < _aPage.size() ? _aPage[i] : PREFERENCES_PAGE{};
    QWidget* pPage = _pStack->widget(i);
    // A font box is a colour box too: it takes only its font ids.
    for (CSysVarsEditor* pEditor : pPage->findChildren<CSysVarsEditor*>()) {
      // Rows are told apart by their description, as both name columns are hidden.
      pEditor->setColumnHidden(CSysVarsEditor::COL_DISPLAY_NAME, true);
      pEditor->setColumnHidden(CSysVarsEditor::COL_NAME, true);
      pEditor->setColumnHidden(CSysVarsEditor::COL_DESCRIPTION, false);
      pEditor->SetSysVars(Record.aSysVarId);
      pEditor->horizontalHeader()->setSectionResizeMode(CSysVarsEditor::COL_VALUE,
                                                        QHeaderView::Stretch);
    }
    for (CColorBox* pBox2 : pPage->findChildren<CColorBox*>()) {
      if (CFontBox* pFonts = qobject_cast<CFontBox*>(pBox2))
        pFonts->SetFontIds(Record.aFontId);
      else
        pBox2->SetColorIds(Record.aColorId);
    }
  }
  setFocusProxy(pBox);
}

void CPreferencesDialog::RestoreRecentPage() {
  // The default -1 reads as 4294967295 when unsigned, which stands for nothing stored and gives
  // page 1. Other values are capped at 0x7FFFFFFF so that the cast to int can't go negative. A
  // number such as 500 passes, but FindTreeItem finds no item for it.
  const uint Stored = AppSettings::Value(_SettingsGroup, _sRecentKey, -1).toUInt();
  _RecentPage = Stored == (uint)-1 ? 1 : (int)std::min<uint>(Stored, 0x7FFFFFFF);
}

void CPreferencesDialog::SaveRecentPage() {
  AppSettings::SetValue(_SettingsGroup, _sRecentKey, _pStack->currentIndex());
}

// Derives the page number from the texts, not from data stored in the item. A child is searched
// only within its group's range, so "Source Viewer" gives 10 under General and 17 under
// Appearance. Null, an unknown group or an unknown title gives -1.
int CPreferencesDialog::GetPageIndex(const QTreeWidgetItem* pItem) const {
  if (pItem == nullptr) return -1;
  const QString Text = pItem->text(0);
  const QTreeWidgetItem* pParent = pItem->parent();
  if (pParent == nullptr) {
    if (Text == QLatin1String(_sGeneral)) return 0;
    if (Text == QLatin1String(_sAppearance)) return 14;
    return -1;
  }
  const bool General = pParent->text(0) == QLatin1String(_sGeneral);
  const bool Appearance = pParent->text(0) == QLatin1String(_sAppearance);
  if (!General && !Appearance) return -1;
  const int First = General ? 1 : 15, Last = General ? 13 : 18;
  for (int i = First; i <= Last; i++)
    if (_aPage[i].Title == Text) return i;
  return -1;
}

QTreeWidgetItem* CPreferencesDialog::FindTreeItem(int Page) const {
  // Starts at the row at the top of the viewport and moves down one displayed row at a time.
  for (QTreeWidgetItem* p = _pTree->itemAt(0, 0); p != nullptr; p = _pTree->itemBelow(p))
    if (GetPageIndex(p) == Page) return p;
  return nullptr;
}

// Shows the page indirectly: the new current item fires currentItemChanged, whose slot switches
// the stack and the heading. If the item is already current, no signal comes.
void CPreferencesDialog::SelectPage(int Page) {
  if (QTreeWidgetItem* pItem = FindTreeItem(Page)) _pTree->setCurrentItem(pItem);
}

// The item must not be null. A child gives "General -> Console Window"; a group item gives its own
// name, with the arrow hidden.
void CPreferencesDialog::UpdateTitle(const QTreeWidgetItem* pItem) {
  if (pItem->parent() != nullptr) {
    _pTitle1->setText(pItem->parent()->text(0));
    _pTitle2->setText(pItem->text(0));
    _pSeparator->show();
  } else {
    _pTitle1->setText(pItem->text(0));
    _pTitle2->clear();
    _pSeparator->hide();
  }
}

// The twelve zeros appended to each title leave room beyond the text in the tree column.
int CPreferencesDialog::GetPageTitleWidth() const {
  int Width = 0;
  for (const PREFERENCES_PAGE& Page : _aPage)
    Width =
        std::max(Width, GetAppFontTextWidth(FONT_APP, Page.Title + QStringLiteral("000000000000")));
  return Width;
}

// Runs on each show event, so the size follows the current font and replaces one the user set
// before. With W = 200 the dialog becomes 200 + 440 + 100 = 740 wide, and the splitter is asked
// for 200 to 440.
void CPreferencesDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  SelectPage(_RecentPage);
  _pTree->setFocus();
  const int W = GetPageTitleWidth();
  resize(W + (int)(W * 2.2) + 100, 20 * GetAppFontLineHeight(FONT_APP) + 130);
  _pSplitter->setSizes({W, (int)(W * 2.2)});
  // Comes last because centring depends on the final size.
  CenterOnParent(this);
}

// An item without a page leaves stack and heading as they were. The tree may also pass null when
// it loses its current item, which GetPageIndex answers with -1.
void CPreferencesDialog::OnCurrentTreeItemChanged(QTreeWidgetItem* pItem, QTreeWidgetItem*) {
  const int Page = GetPageIndex(pItem);
  if (pItem == nullptr || Page < 0) return;
  _pStack->setCurrentIndex(Page);
  UpdateTitle(pItem);
}

void CPreferencesDialog::OnButtonCloseClicked() {
  _ResultOverride = 1;
  done(1);
}

void CPreferencesDialog::OnApplicationFontChanged() {
  close();
}

bool CPreferencesDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // The dialog filters its own events, as the constructor installed it on itself. The event still
  // goes on to the base class after the close.
  if (pWatched == this && pEvent->type() == QEvent::ApplicationFontChange)
    OnApplicationFontChanged();
  return CDialog::eventFilter(pWatched, pEvent);
}
