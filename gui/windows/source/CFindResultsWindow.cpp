// The find results window.
#include "gui/windows/source/CFindResultsWindow.h"

#include <QListWidget>
#include <QLocale>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/yfile.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CSourceWindow.h"
#include "symbols/symdb.h"

namespace {

CFindResultsWindow* g_pInstance = nullptr;

} // namespace

CFindResultsWindow* CFindResultsWindow::GetInstance(QWidget* pParent) {
  if (g_pInstance == nullptr) g_pInstance = new CFindResultsWindow(pParent);
  return g_pInstance;
}

CFindResultsWindow* CFindResultsWindow::GetIfCreated() {
  return g_pInstance;
}

CFindResultsWindow::CFindResultsWindow(QWidget* pParent)
    : CWindow(pParent, QStringLiteral("FindResultsWindow")) {
  setObjectName(QStringLiteral("FindResultsWindow"));
  resize(565, 574);
  auto* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("centralwidget"));
  auto* pLayout = new QVBoxLayout(pCentral);
  pLayout->setObjectName(QStringLiteral("verticalLayout"));
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pTabWidget = new QTabWidget(pCentral);
  m_pTabWidget->setObjectName(QStringLiteral("tabWidget"));
  m_pTabWidget->setDocumentMode(true);
  m_pTabWidget->setTabsClosable(true);
  m_pTabWidget->setFocusPolicy(Qt::NoFocus);
  m_pTabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_pRows = new QListWidget(pCentral);
  m_pRows->setObjectName(QStringLiteral("textViewer"));
  m_pRows->setFont(GetAppFont(FONT_SRC_CODE));
  pLayout->addWidget(m_pTabWidget);
  pLayout->addWidget(m_pRows, 1);
  setCentralWidget(pCentral);
  setFocusProxy(m_pRows);
  connect(m_pTabWidget, &QTabWidget::currentChanged, this,
          &CFindResultsWindow::OnCurrentTabChanged);
  connect(m_pTabWidget, &QTabWidget::tabCloseRequested, this,
          &CFindResultsWindow::OnTabCloseRequested);
  connect(m_pRows, &QListWidget::itemActivated, this, &CFindResultsWindow::OnRowActivated);
  connect(this, &CFindResultsWindow::MatchSelected, CSourceWindow::GetInstance(),
          &CSourceWindow::SelectTextIn);
}

CFindResultsWindow::~CFindResultsWindow() {
  if (g_pInstance == this) g_pInstance = nullptr;
}

void CFindResultsWindow::BeginSearch(const QString& FindText, const QString& Description,
                                     bool SourceSearch, bool IncludeInlineAsm, bool ShowFilePaths) {
  (void)SourceSearch; // text results only: the trace search has its own window
  QString Title = FindText;
  if (Title.size() > MAX_TAB_TITLE) Title = Title.left(MAX_TAB_TITLE) + QStringLiteral("...");
  auto* pPage = new QWidget(this);
  FIND_PAGE Page;
  Page.Header = Description;
  Page.IncludesAsm = IncludeInlineAsm;
  Page.ShowPaths = ShowFilePaths;
  m_Pages.insert(pPage, Page);
  m_pTabWidget->insertTab(0, pPage, Title);
  m_pTabWidget->setTabToolTip(0, FindText);
  m_pTabWidget->setCurrentIndex(0);
}

void CFindResultsWindow::AddMatch(const CSrcLoc& Loc, QPoint TextPos, int MatchLen,
                                  const QString& LineText) {
  auto It = m_Pages.find(m_pCurrentPage);
  if (It == m_Pages.end()) return;
  It->Results.append({Loc, TextPos, MatchLen, LineText});
}

void CFindResultsWindow::EndSearch() {
  auto It = m_Pages.find(m_pCurrentPage);
  if (It == m_Pages.end()) return;
  It->Summary =
      QStringLiteral("Matching Lines: ") + QLocale(QLocale::English).toString(It->Results.size());
  _FillRows();
  emit ContentChanged();
}

void CFindResultsWindow::ShowAndFocus() {
  CDockWindow* pDock = GetDock();
  if (pDock != nullptr) {
    pDock->show();
    pDock->raise();
  }
  setFocus();
}

QString CFindResultsWindow::_ResultRowText(const FIND_PAGE& Page, const FIND_RESULT& r) const {
  CSourceWindow* pSource = CSourceWindow::GetIfCreated();
  const QString Path = pSource != nullptr ? pSource->GetFilePathOfNo(r.Loc.FileNo)
                                          : ELF_GetSrcFilePath(r.Loc.FileNo);
  const QString Name = Page.ShowPaths ? Path : YFile::GetFileName(Path);
  return QStringLiteral("  ") + Name + QLatin1Char('(') + QString::number(r.Loc.Line) +
         QStringLiteral("): ") + r.LineText;
}

void CFindResultsWindow::_FillRows() {
  m_pRows->clear();
  const auto It = m_Pages.constFind(m_pCurrentPage);
  if (It == m_Pages.constEnd()) return;
  QStringList Rows = {It->Header};
  for (const FIND_RESULT& r : It->Results)
    Rows.append(_ResultRowText(*It, r));
  Rows.append(It->Summary);
  m_pRows->addItems(Rows);
  // The cursor starts on the header: the first step shows the first result.
  m_pRows->setCurrentRow(0);
}

QStringList CFindResultsWindow::GetRowTexts() const {
  QStringList Rows;
  for (int i = 0; i < m_pRows->count(); i++)
    Rows.append(m_pRows->item(i)->text());
  return Rows;
}

int CFindResultsWindow::GetPageCount() const {
  return m_pTabWidget->count();
}

const FIND_PAGE& CFindResultsWindow::GetCurrentPage() const {
  static const FIND_PAGE s_Empty;
  const auto It = m_Pages.constFind(m_pCurrentPage);
  return It == m_Pages.constEnd() ? s_Empty : *It;
}

void CFindResultsWindow::ShowCurrentResult() {
  const FIND_PAGE& Page = GetCurrentPage();
  const int i = m_pRows->currentRow() - 1;
  if (i < 0 || i >= Page.Results.size()) return;
  const FIND_RESULT& r = Page.Results[i];
  emit MatchSelected(r.Loc.FileNo, r.TextPos, r.MatchLen);
}

void CFindResultsWindow::ShowNextResult() {
  if (m_pRows->count() == 0) return;
  m_pRows->setCurrentRow(std::min(m_pRows->currentRow() + 1, m_pRows->count() - 1));
  ShowCurrentResult();
}

void CFindResultsWindow::ShowPrevResult() {
  if (m_pRows->count() == 0) return;
  m_pRows->setCurrentRow(std::max(m_pRows->currentRow() - 1, 0));
  ShowCurrentResult();
}

void CFindResultsWindow::OnRowActivated(QListWidgetItem* pItem) {
  m_pRows->setCurrentItem(pItem);
  ShowCurrentResult();
}

void CFindResultsWindow::OnCurrentTabChanged(int Index) {
  m_pCurrentPage = Index >= 0 ? m_pTabWidget->widget(Index) : nullptr;
  _FillRows();
}

void CFindResultsWindow::OnTabCloseRequested(int Index) {
  QWidget* pPage = m_pTabWidget->widget(Index);
  if (pPage == nullptr) return;
  m_Pages.remove(pPage);
  m_pTabWidget->removeTab(Index);
  delete pPage;
  emit ContentChanged();
}

void CFindResultsWindow::Clear() {
  m_Pages.clear();
  m_pCurrentPage = nullptr;
  m_pRows->clear();
  while (m_pTabWidget->count() > 0) {
    QWidget* pPage = m_pTabWidget->widget(0);
    m_pTabWidget->removeTab(0);
    delete pPage;
  }
  emit ContentChanged();
}

bool CFindResultsWindow::IsEmpty() {
  return m_pTabWidget->count() == 0;
}

QString CFindResultsWindow::GetEmptyWindowText(DEBUG_STATES) {
  return QStringLiteral("no find results");
}
