// The source window shell: form, registry of loaded files, PC line.
#include "gui/windows/source/CSourceWindow.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QScrollBar>

#include "core/log.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/srcdoc.h"
#include "symbols/symdb.h"

namespace {

CSourceWindow* g_pInstance = nullptr;

const int ICON_MARGIN = 5; // icons are this much smaller than a row

} // namespace

CSourceWindow* CSourceWindow::GetInstance(QWidget* pParent) {
  if (!g_pInstance) g_pInstance = new CSourceWindow(pParent);
  return g_pInstance;
}

CSourceWindow::CSourceWindow(QWidget* pParent) : CWindow(pParent, QStringLiteral("Source")) {
  setObjectName(QStringLiteral("SourceWindow"));
  m_pCentralWidget = new QWidget(this);
  m_pCentralWidget->setObjectName(QStringLiteral("centralwidget"));
  m_pCentralWidget->setAutoFillBackground(true);
  m_pGridLayout = new QGridLayout(m_pCentralWidget);
  m_pGridLayout->setObjectName(QStringLiteral("gridLayout_2"));
  m_pGridLayout->setSpacing(0);
  m_pGridLayout->setContentsMargins(0, 0, 0, 0);
  m_pSideBar = new CSideBar(m_pCentralWidget);
  m_pSideBar->setObjectName(QStringLiteral("sideBar"));
  m_pSideBar->setMinimumWidth(20);
  m_pTextEditor = new CSourceEditor(m_pCentralWidget);
  m_pTextEditor->setObjectName(QStringLiteral("textEditor"));
  m_pTextEditor->setFocusPolicy(Qt::TabFocus);
  m_pTextEditor->setAutoFillBackground(true);
  m_pTextEditor->setFrameShape(QFrame::NoFrame);
  m_pVerticalScrollBar = new QScrollBar(Qt::Vertical, m_pCentralWidget);
  m_pVerticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
  m_pHorizontalScrollBar = new QScrollBar(Qt::Horizontal, m_pCentralWidget);
  m_pHorizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
  m_pGridLayout->addWidget(m_pSideBar, 3, 0);
  m_pGridLayout->addWidget(m_pTextEditor, 3, 1);
  m_pGridLayout->addWidget(m_pVerticalScrollBar, 3, 2);
  m_pGridLayout->addWidget(m_pHorizontalScrollBar, 4, 0, 1, 2);
  setCentralWidget(m_pCentralWidget);
  // Focus.
  m_pSideBar->setFocusProxy(this);
  m_pSideBar->setFocusPolicy(Qt::NoFocus);
  setFocusProxy(m_pTextEditor);
  // The editor and the scroll bars.
  m_pTextEditor->SetScrollBars(m_pHorizontalScrollBar, m_pVerticalScrollBar);
  connect(m_pHorizontalScrollBar, SIGNAL(valueChanged(int)), m_pTextEditor,
          SLOT(OnHScrollBarValueChanged(int)));
  connect(m_pVerticalScrollBar, SIGNAL(valueChanged(int)), m_pTextEditor,
          SLOT(OnVScrollBarValueChanged(int)));
  m_pTextEditor->SetShowLineNumbers(SYSVAR_GetInt(PREF_LINE_NUMBER_FREQ) != 0);
  m_pTextEditor->SetShowExpansionIndicators(SYSVAR_GetInt(PREF_SHOW_EXP_INDICATORS) != 0);
  m_pTextEditor->SetEditorFont(GetAppFont(FONT_SRC_CODE));
  // The side bar rows follow the editor's rows.
  m_pSideBar->RowHeight = std::max(m_pTextEditor->GetRowHeight(), 1);
  m_pSideBar->IsActive = true;
  m_pSideBar->LoadIcons();
  m_pSideBar->ScaleIcons(m_pSideBar->RowHeight - ICON_MARGIN);
  m_pSideBar->Clear();
  m_pSideBar->show();
  // The source-location services read file texts from here.
  SRCIF_SERVICES Services = {};
  ELF_FillSrcLocServices(&Services);
  Services.pfGetFileText = _GetFileText;
  Services.pfExpandPath = CFileFinder::ExpandPath;
  SRCIF_SetServices(&Services);
}

CSourceWindow::~CSourceWindow() {
  SRCIF_SERVICES Services = {};
  ELF_FillSrcLocServices(&Services);
  SRCIF_SetServices(&Services);
  if (g_pInstance == this) g_pInstance = nullptr;
}

QString CSourceWindow::_LoadDocumentText(const QString& FilePath, bool* pExists) {
  *pExists = false;
  const QFileInfo Info(FilePath);
  if (!Info.isFile()) {
    LOG_Warning(QStringLiteral("Source file not found: %1").arg(FilePath));
    return QString();
  }
  if (Info.size() > MAX_FILE_BYTES) {
    LOG_Warning(QStringLiteral("Source file too large to show (over 64 MiB): %1").arg(FilePath));
    return QString();
  }
  const QByteArray Bytes = YFile::ReadData(FilePath, 0);
  *pExists = true;
  return SRCDOC_DecodeText(Bytes);
}

void CSourceWindow::Open(const QString& FilePath) {
  const U32 FileNo = CSourceEditor::GetFileNo(FilePath);
  auto It = m_Documents.find(FileNo);
  if (It == m_Documents.end()) {
    CSrcFile File;
    File.FileNo = FileNo;
    File.FilePath = FilePath;
    File.Text = _LoadDocumentText(FilePath, &File.Exists);
    It = m_Documents.insert(FileNo, File);
  }
  m_ActiveFileNo = FileNo;
  m_pTextEditor->SetSyntaxColoring(It->Exists);
  m_pTextEditor->SetDocument(It->Text, It->FilePath);
  _HighlightPcLine();
}

const CSrcFile& CSourceWindow::GetFile(U32 FileNo) const {
  static const CSrcFile s_Empty;
  const auto It = m_Documents.constFind(FileNo);
  return It == m_Documents.constEnd() ? s_Empty : *It;
}

QString CSourceWindow::_GetFileText(U32 FileNo) {
  return g_pInstance ? g_pInstance->GetFile(FileNo).Text : QString();
}

void CSourceWindow::SetPc(U64 Pc) {
  m_Pc = Pc;
  m_pTextEditor->SetPcAddr(Pc);
}

void CSourceWindow::SetPcLoc(const CSrcLoc& Loc) {
  m_PcLoc = Loc;
  m_PcLoc.Column = 0;
  m_pTextEditor->SetPcLoc(m_PcLoc);
  _HighlightPcLine();
}

void CSourceWindow::_HighlightPcLine() {
  const QColor Pc = GetAppColor(COLOR_PC_ACTIVE);
  m_pTextEditor->ClearHighlights(Pc);
  if (m_PcLoc.Line != 0 && m_PcLoc.FileNo == m_pTextEditor->GetDocFileNo()) {
    m_pTextEditor->HighlightLine(m_PcLoc, Pc);
  }
  m_pTextEditor->GetCanvas()->update();
}

const CSrcFile* CSourceWindow::GetActiveFile() const {
  const auto It = m_Documents.constFind(m_ActiveFileNo);
  return It == m_Documents.constEnd() ? nullptr : &*It;
}

bool CSourceWindow::IsActiveFileModified() const {
  return GetActiveFile() != nullptr && m_pTextEditor->HasUnsavedChanges(m_ActiveFileNo);
}

bool CSourceWindow::HasDocumentWithUnsavedChanges() const {
  for (auto It = m_Documents.constBegin(); It != m_Documents.constEnd(); ++It) {
    if (m_pTextEditor->HasUnsavedChanges(It.key())) return true;
  }
  return false;
}
