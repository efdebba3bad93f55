// The source window's document tab bar (switching documents, keeping the current tab in view,
// the modified mark, the focus look) and its header bar (shown while the mouse is over the tab
// row unless locked; the scope and function boxes of the current document).
#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QApplication>
#include <QPair>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "core/sysvar.h"
#include "elf/dwarf/dwarf_codes.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "symbols/symdb.h"

namespace {

const int HEADER_BAR_SHOWN_MS = 10;   // the check while the bar is shown
const int HEADER_BAR_HIDDEN_MS = 150; // the check while it is hidden

const char* const TAB_STYLE_FOCUSED =
    "QTabWidget::tab-bar{left:0px}QTabBar{qproperty-drawBase:0}QTabBar::close-button "
    "{subcontrol-position:right}QTabBar::close-button:selected {image: "
    "url(:/Resources/Icons/titlebar-close-icon-white.png); icon-size:10px}"
    "QTabBar::close-button:!selected {image: url(:/Resources/Icons/titlebar-close-icon.png); "
    "icon-size:10px}QTabBar::close-button:hover {image: "
    "url(:/Resources/Icons/titlebar-close-icon-red.png); icon-size:10px}QTabBar::tab "
    "{margin-left:0px; margin-right:-6px}QTabBar::tab {padding-top:2px}QTabBar::tab "
    "{padding-bottom:2px}QTabBar::tab {padding-left:12px}QTabBar::tab {padding-right:12px}"
    "QTabBar::tab:selected {font-weight: bold; color: palette(highlighted-text)}"
    "QTabBar::tab:selected {min-width:%1px}QTabBar::scroller {width: 0px}";
const char* const TAB_STYLE_UNFOCUSED =
    "QTabWidget::tab-bar{left:0px}QTabBar{qproperty-drawBase:0}QTabBar::close-button "
    "{subcontrol-position:right}QTabBar::close-button {image: "
    "url(:/Resources/Icons/titlebar-close-icon.png); icon-size:10px}QTabBar::close-button:hover "
    "{image: url(:/Resources/Icons/titlebar-close-icon-red.png); icon-size:10px}QTabBar::tab "
    "{margin-left:0px; margin-right:-6px}QTabBar::tab {padding-top:2px}QTabBar::tab "
    "{padding-bottom:2px}QTabBar::tab {padding-left:12px}QTabBar::tab {padding-right:12px}"
    "QTabBar::scroller {width: 0px}";

const char* _SymIcon(ELF_SYM_HANDLE h) {
  if (ELF_IsFunc(h)) return "function-single.png";
  const U32 Kind = ELF_GetSymKind(h);
  if (Kind == DW_TAG_class_type || Kind == DW_TAG_structure_type) return "arrow-curve.png";
  if (Kind == DW_TAG_namespace) return "brackets.png";
  return nullptr;
}

ELF_SYM_HANDLE _ItemHandle(const QComboBox* pCombo) {
  return pCombo->currentData(Qt::UserRole).value<ELF_SYM_HANDLE>();
}

// The first item whose text is Text exactly, else 0.
int _IndexOfText(const QComboBox* pCombo, const QString& Text) {
  return std::max(pCombo->findText(Text), 0);
}

} // namespace

QTabBar* CSourceWindow::GetTabBar() const {
  return m_pTabWidget->tabBar();
}

//
// Tabs
//

void CSourceWindow::OnTabBarArrowButtonPressed() {
  QMenu Menu(this);
  for (int i = 0; i < m_pTabWidget->count(); i++)
    Menu.addAction(m_pTabWidget->tabText(i))->setData(i);
  const QSize Size = Menu.sizeHint();
  const QPoint BottomLeft =
      m_pTabBarDropDownButton->mapToGlobal(QPoint(0, m_pTabBarDropDownButton->height()));
  const QPoint At = BottomLeft + QPoint(m_pTabBarDropDownButton->width() - Size.width(), 1);
  m_pTabBarDropDownButton->setDown(false);
  if (const QAction* pChosen = Menu.exec(At))
    m_pTabWidget->setCurrentIndex(pChosen->data().toInt());
}

// Rearranging the tabs here (a swap, the switch's own upkeep) switches no document.
void CSourceWindow::OnTabIndexChanged(int Index) {
  if (m_RearrangingTabs) return;
  const U32 FileNo = GetTabFileNo(Index);
  if (m_ActiveFileNo != SRCLOC_NO_FILE && m_ActiveFileNo == FileNo) return;
  if (!m_Documents.contains(FileNo)) return; // a tab whose record is being made or removed
  for (QWidget* pWidget : {(QWidget*)m_pTextEditor, (QWidget*)m_pSideBar, (QWidget*)m_pTabWidget})
    pWidget->setUpdatesEnabled(false);
  m_RearrangingTabs = true;
  _StoreViewState();
  m_ActiveFileNo = FileNo;
  UpdateDocTabBar();
  _SwitchDocument();
  UpdateSidebar();
  UpdateCodeProfile();
  RecordTabIndexes();
  UpdateTabToolTips();
  InitHeaderBar(m_ActiveFileNo);
  // Open Include File names what the new document's cursor is on.
  _UpdateFileActions();
  m_RearrangingTabs = false;
  for (QWidget* pWidget : {(QWidget*)m_pTextEditor, (QWidget*)m_pSideBar, (QWidget*)m_pTabWidget})
    pWidget->setUpdatesEnabled(true);
  const CSrcFile* pFile = GetActiveFile();
  if (pFile != nullptr && !pFile->FilePath.isEmpty()) emit ActiveDocumentChanged(pFile->FilePath);
  _TellState();
}

void CSourceWindow::_SwitchDocument() {
  UnselectAll();
  if (const CSrcFile* pFile = GetActiveFile()) _ShowDocument(*pFile);
}

void CSourceWindow::UpdateDocTabBar() {
  if (m_pTabWidget->count() == 0) return;
  _EnsureCurrentTabVisible();
  UpdateDocTabBarHighlights();
  UpdateDocTabBarTexts();
}

// Only a shown bar has the widths this compares.
void CSourceWindow::_EnsureCurrentTabVisible() {
  const int Current = m_pTabWidget->currentIndex();
  if (Current <= 0 || !m_pTabWidget->isVisible()) return;
  // 5 pixels before the arrow button, in the tab widget's coordinates (the button sits beside
  // the tab widget, not over it).
  const int Limit = m_pTabBarDropDownButton->x() - m_pTabWidget->x() - 5;
  // Where the tab lies with the bar unscrolled: the bar scrolls to show its current tab.
  const QTabBar* pBar = GetTabBar();
  if (pBar->tabRect(Current).right() - pBar->tabRect(0).left() <= Limit) return;
  _SwapTabWithFirst(Current);
  m_pTabWidget->setCurrentIndex(0);
}

// The tab moves with its page, text and tool tip; so does the first one.
void CSourceWindow::_SwapTabWithFirst(int Index) {
  if (Index <= 0 || Index >= m_pTabWidget->count()) return;
  const bool Updates = m_pTabWidget->updatesEnabled(), Rearranging = m_RearrangingTabs;
  m_pTabWidget->setUpdatesEnabled(false);
  m_RearrangingTabs = true;
  GetTabBar()->moveTab(Index, 0);
  GetTabBar()->moveTab(1, Index);
  m_RearrangingTabs = Rearranging;
  m_pTabWidget->setUpdatesEnabled(Updates);
  RecordTabIndexes();
  UpdateTabToolTips();
}

void CSourceWindow::UpdateDocTabBarHighlights() {
  QTabBar* pBar = GetTabBar();
  QPalette Palette = pBar->palette();
  QString Sheet;
  if (HasFocus() && m_pTabWidget->count() > 0) {
    QFont Bold = pBar->font();
    Bold.setWeight(QFont::Bold);
    const int Width = QFontMetrics(Bold).horizontalAdvance(pBar->tabText(pBar->currentIndex()));
    Sheet = QString::fromLatin1(TAB_STYLE_FOCUSED).arg(Width + 26);
    Palette.setColor(QPalette::Base, Palette.color(QPalette::Highlight));
  } else {
    Sheet = QLatin1String(TAB_STYLE_UNFOCUSED);
    Palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
  }
  // Setting a sheet, even the same one, polishes the tab widget, its bar and every tab's page
  // anew: only a changed one is set.
  if (m_pTabWidget->styleSheet() != Sheet) m_pTabWidget->setStyleSheet(Sheet);
  pBar->setPalette(Palette);
}

void CSourceWindow::UpdateDocTabBarTexts() {
  for (int i = 0; i < m_pTabWidget->count(); i++) {
    QString Text = m_pTabWidget->tabText(i);
    const bool Modified = GetFile(i).Modified;
    if (Text.contains(QLatin1Char('*')) == Modified) continue;
    Text.remove(QLatin1Char('*'));
    if (Modified) Text.append(QLatin1Char('*'));
    m_pTabWidget->setTabText(i, Text);
  }
}

void CSourceWindow::OnTabBarClicked(QPoint Pos, int Button) {
  if (Button == Qt::RightButton) {
    const int Index = GetTabBar()->tabAt(Pos);
    if (Index >= 0) m_pTabWidget->setCurrentIndex(Index);
  }
  UpdateActions();
}

void CSourceWindow::OnSizeChanged(int w, int h) {
  CWindow::OnSizeChanged(w, h);
  _EnsureCurrentTabVisible();
}

// The window taking the focus becomes the active code window and points the shared actions at
// its cursor; losing it, the selection-coloured highlights go. The dock shows the focus.
void CSourceWindow::OnFocusChanged(bool HasFocus) {
  if (HasFocus) {
    SetFocus();
    OnCursorPositionChanged();
  } else {
    m_pTextEditor->ClearHighlights(GetHighlightColor(true));
  }
  m_pSideBar->update();
  UpdateDocTabBar();
  CWindow::OnFocusChanged(HasFocus);
}

//
// Header bar: visibility
//

void CSourceWindow::OnMouseMoved(QMouseEvent* pEvent) {
  if (pEvent != nullptr) m_LastMouseGlobalPos = pEvent->globalPosition().toPoint();
  if (m_pHeaderBar == nullptr || SYSVAR_GetInt(PREF_LOCK_HEADER_BAR) != 0) return;
  m_pHeaderBarUpdateTimer->start(m_pHeaderBar->isVisible() ? HEADER_BAR_SHOWN_MS
                                                           : HEADER_BAR_HIDDEN_MS);
}

void CSourceWindow::OnHeaderBarUpdateTimerTimeout() {
  if (!HasFocus()) return;
  const bool Wanted = _IsHeaderBarWanted(_GetHeaderBarHoverRect().contains(m_LastMouseGlobalPos));
  if (m_pHeaderBar->isVisible() != Wanted) m_pHeaderBar->setVisible(Wanted);
  if (Wanted) m_pHeaderBarUpdateTimer->start();
}

QRect CSourceWindow::_GetHeaderBarHoverRect() const {
  const QRect Tabs = m_pTabWidget->geometry();
  const QPoint TL = m_pFrameTabBar->mapTo(this, Tabs.topLeft());
  const int Bottom = m_pFrameTabBar->mapTo(this, Tabs.bottomLeft()).y() + m_pHeaderBar->height();
  const QPoint GlobalTL = mapToGlobal(TL);
  const QPoint GlobalBR = mapToGlobal(QPoint(width() - 50, Bottom));
  return QRect(QPoint(GlobalTL.x() - 2, GlobalTL.y() + 2),
               QPoint(GlobalBR.x() + 1, GlobalBR.y() + 1));
}

bool CSourceWindow::_IsHeaderBarWanted(bool Hover) const {
  if (ELF_GetSrcFilePath(m_ActiveFileNo).isEmpty()) return false;
  return Hover || SYSVAR_GetInt(PREF_LOCK_HEADER_BAR) != 0 ||
         m_pComboBoxScope->view()->isVisible() || m_pComboBoxSymbols->view()->isVisible();
}

void CSourceWindow::SetHeaderBarLocked(bool Locked) {
  m_pHeaderBarUpdateTimer->stop();
  m_pHeaderBar->setVisible(Locked);
  AdjustHeaderBarLeftMargin();
}

void CSourceWindow::AdjustHeaderBarLeftMargin() {
  const int LineHeight = m_pTextEditor->GetRowHeight();
  const bool Locked = SYSVAR_GetInt(PREF_LOCK_HEADER_BAR) != 0;
  m_pSpacerWidget->setFixedWidth(Locked ? 0 : (LineHeight != 0 ? LineHeight + 1 : 2));
}

void CSourceWindow::SetHeaderBarVisible(bool Visible) {
  m_pHeaderBar->setVisible(Visible);
}

//
// Header bar: the boxes
//

QList<ELF_SYM_HANDLE> CSourceWindow::GetScopeSymbols(const QList<ELF_SYM_HANDLE>& Funcs) {
  static const U32 s_aKinds[] = {DW_TAG_class_type, DW_TAG_structure_type, DW_TAG_namespace};
  QList<ELF_SYM_HANDLE> Scopes;
  for (ELF_SYM_HANDLE h : Funcs) {
    const QSymList Chain = ELF_FilterSymsByKind(ELF_GetSymScopeChain(h), 3, s_aKinds);
    for (ELF_SYM_HANDLE s : Chain) {
      if (!Scopes.contains(s)) Scopes.append(s);
    }
  }
  return Scopes;
}

void CSourceWindow::InitHeaderBar(U32 FileNo) {
  const QString Path = ELF_GetSrcFilePath(FileNo);
  m_pHeaderBarUpdateTimer->start();
  // The document of the file number: the path the program names, else the window's own.
  const CSrcFile& Named = GetFile(Path);
  const CSrcFile Rec = Named.TabIdx >= 0 ? Named : GetFile(FileNo);
  if (Rec.TabIdx < 0) return;
  _FillSymbolCombo(m_pComboBoxScope, GetScopeSymbols(ELF_GetSrcFileFuncs(FileNo)), false);
  m_pComboBoxScope->insertItem(0, GetIcon(QStringLiteral("document-text.png")),
                               QStringLiteral("File Scope"));
  m_pComboBoxScope->setCurrentIndex(_IndexOfText(m_pComboBoxScope, Rec.SelectedScope));
  OnComboBoxScopeIndexChanged();
  m_pComboBoxSymbols->setCurrentIndex(_IndexOfText(m_pComboBoxSymbols, Rec.SelectedSymbol));
  m_pComboBoxScope->setEnabled(m_pComboBoxScope->count() > 1);
  m_pComboBoxSymbols->setEnabled(m_pComboBoxSymbols->count() > 1);
}

void CSourceWindow::SetHeaderBarSelection(ELF_SYM_HANDLE hSymbol) {
  if (!ELF_IsFunc(hSymbol)) return;
  const int Index = m_pComboBoxSymbols->findData(QVariant::fromValue(hSymbol), Qt::UserRole);
  if (Index >= 0) m_pComboBoxSymbols->setCurrentIndex(Index);
}

void CSourceWindow::OnComboBoxScopeIndexChanged() {
  const U32 FileNo = m_ActiveFileNo;
  auto It = m_Documents.find(FileNo);
  if (It != m_Documents.end()) It->SelectedScope = m_pComboBoxScope->currentText();
  const ELF_SYM_HANDLE Scope = _ItemHandle(m_pComboBoxScope);
  static const U32 s_Subprogram = DW_TAG_subprogram;
  QSymList Funcs = ELF_FilterSymsByKind(ELF_GetSrcFileFuncs(FileNo), 1, &s_Subprogram);
  if (Scope != 0) Funcs = ELF_FilterSymsByScope(Funcs, Scope);
  _FillSymbolCombo(m_pComboBoxSymbols, Funcs, true);
}

void CSourceWindow::OnComboBoxSymbolsIndexChanged() {
  const ELF_SYM_HANDLE h = _ItemHandle(m_pComboBoxSymbols);
  const CSrcLoc Loc = ELF_GetFuncSrcLoc(h);
  auto It = m_Documents.find(m_ActiveFileNo);
  if (It != m_Documents.end()) It->SelectedSymbol = m_pComboBoxSymbols->currentText();
  if (!Loc.IsValid()) return;
  SelectSrcLoc(Loc, 0, true, true);
  OnHeaderBarUpdateTimerTimeout();
}

// Names are shown as plain text: the boxes are not rich-text aware.
void CSourceWindow::_FillSymbolCombo(QComboBox* pCombo, const QList<ELF_SYM_HANDLE>& Handles,
                                     bool KeepDuplicates) {
  pCombo->clear();
  QList<QPair<QString, ELF_SYM_HANDLE>> Sorted;
  for (ELF_SYM_HANDLE h : Handles) {
    const QString Key = ELF_GetSymName(h).toLower();
    if (!KeepDuplicates) {
      Sorted.removeIf([&](const QPair<QString, ELF_SYM_HANDLE>& e) { return e.first == Key; });
    }
    Sorted.append(qMakePair(Key, h));
  }
  std::stable_sort(Sorted.begin(), Sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& e : Sorted) {
    const char* sIcon = _SymIcon(e.second);
    const QIcon Icon = sIcon != nullptr ? GetIcon(QLatin1String(sIcon)) : QIcon();
    pCombo->addItem(Icon, ELF_GetSymName(e.second), QVariant::fromValue(e.second));
  }
  pCombo->setMinimumWidth(20);
}

//
// Documents
//

// A project document with unsaved edits is left as it is: reopening it would drop them.
void CSourceWindow::OnProjectFileSaved(QString FilePath) {
  const CSrcFile& Project = GetFile(FilePath);
  if (Project.TabIdx < 0) return;
  const CSrcFile* pActive = GetActiveFile();
  const QString Current = pActive != nullptr ? pActive->FilePath : QString();
  ReopenDocument(Project.FilePath, true); // a modified document asks first
  if (!Current.isEmpty()) Open(Current, DOC_OPEN_FIRST_TAB);
}
