// The source window's documents: the registry of loaded files, their tabs, the rows a search
// reads and the selection of a found text.
#include <QListWidget>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/widgets/CDocTabWidget.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/source/srcdoc.h"
#include "symbols/symdb.h"

namespace {

const CSrcFile& _EmptyRecord() {
  static const CSrcFile s_Empty;
  return s_Empty;
}

} // namespace

//
// Opening and closing
//

void CSourceWindow::Register(const QString& FilePath) {
  Open(FilePath, DOC_OPEN_NO_TAB);
}

void CSourceWindow::Open(QString FilePath) {
  Open(FilePath, DOC_OPEN_FIRST_TAB, -1, QPoint(0, 0));
}

void CSourceWindow::Open(QString FilePath, DOC_OPEN_MODES Mode) {
  Open(FilePath, Mode, -1, QPoint(0, 0));
}

void CSourceWindow::Open(QString FilePath, DOC_OPEN_MODES Mode, int SliderPos) {
  Open(FilePath, Mode, SliderPos, QPoint(0, 0));
}

void CSourceWindow::Open(QString FilePath, DOC_OPEN_MODES Mode, int SliderPos, QPoint CursorPos) {
  if (FilePath.isEmpty()) return;
  const QString Found = LocateFile(FilePath);
  if (!Found.isEmpty()) FilePath = Found;
  const CSrcFile& Known = GetFile(FilePath);
  const bool IsNew = Known.FilePath.isEmpty();
  CSrcFile& File = IsNew ? _Record(FilePath) : m_Documents[Known.FileNo];
  if (!IsNew && !File.Exists && !Found.isEmpty()) {
    // A record loaded blank (its file was missing then) takes the text of the file found now.
    _LoadText(File, FilePath);
    if (File.FileNo == m_ActiveFileNo) _ShowDocument(File);
  }
  if (File.TabIdx >= 0) {
    if (Mode == DOC_OPEN_FIRST_TAB) {
      m_pTabWidget->setCurrentIndex(File.TabIdx);
      UpdateSidebarRowAddrs();
      UpdateSidebarIcons();
    }
    return;
  }
  if (IsNew) {
    if (SliderPos != -1) File.SliderPos = SliderPos;
    if (CursorPos != QPoint(0, 0)) File.CursorPos = CursorPos;
  }
  if (Mode == DOC_OPEN_NO_TAB) return;
  const QString Path = File.FilePath;
  const QString Name = File.FileName;
  auto* pPage = new QWidget();
  _EnsureDocTabWidget();
  emit ContentChanged();
  emit DocumentOpened(Path);
  pPage->setObjectName(Path);
  // Qt makes the first tab of an empty bar current, which shows the document at once.
  const int Idx = Mode == DOC_OPEN_FIRST_TAB ? m_pTabWidget->insertTab(0, pPage, Name)
                                             : m_pTabWidget->addTab(pPage, Name);
  RecordTabIndexes();
  UpdateTabToolTips();
  if (Mode == DOC_OPEN_FIRST_TAB && m_pTabWidget->currentIndex() != Idx)
    m_pTabWidget->setCurrentIndex(Idx);
  _TellState();
}

void CSourceWindow::Close(QString FilePathOrName) {
  const CSrcFile File = GetFile(FilePathOrName);
  if (File.FilePath.isEmpty()) return;
  if (File.FileNo == m_ActiveFileNo) {
    m_ActiveFileNo = SRCLOC_NO_FILE;
    m_pTextEditor->SetDocument(QString(), QString());
    _ShowMissingFileBar(QString());
  }
  m_pTextEditor->DiscardEdits(File.FileNo);
  m_Documents.remove(File.FileNo);
  if (File.TabIdx >= 0 && File.TabIdx < m_pTabWidget->count()) {
    QWidget* pPage = m_pTabWidget->widget(File.TabIdx);
    m_pTabWidget->removeTab(File.TabIdx); // may show the next tab's document
    RecordTabIndexes();
    UpdateTabToolTips();
    delete pPage;
    emit DocumentClosed(File.FilePath);
  }
  if (m_pTabWidget->count() == 0) CloseAll();
  emit ContentChanged();
  _TellState();
}

void CSourceWindow::CloseAll() {
  m_ActiveFileNo = SRCLOC_NO_FILE;
  m_Documents.clear(); // before the tabs go, so no removal shows another document
  m_pTextEditor->SetDocument(QString(), QString());
  _ShowMissingFileBar(QString());
  m_MissingLogged.clear();
  m_pTextEditor->DiscardAllEdits();
  while (m_pTabWidget->count() > 0) {
    QWidget* pPage = m_pTabWidget->widget(0);
    m_pTabWidget->removeTab(0);
    delete pPage;
  }
  m_pSideBar->Clear();
  if (CDocTabWidget* pSwitcher = GetDocTabWidget()) pSwitcher->GetList()->clear();
  emit ContentChanged();
  _TellState();
}

//
// Tabs
//

// A view that shows the stored position, cut to the scroll range (which follows the window's
// size and the layout), keeps it: a document nobody scrolled is written back as it was read.
void CSourceWindow::_StoreViewState() {
  auto It = m_Documents.find(m_ActiveFileNo);
  if (It == m_Documents.end()) return;
  const int Value = m_pVerticalScrollBar->value();
  const int Shown =
      std::clamp(It->SliderPos, m_pVerticalScrollBar->minimum(), m_pVerticalScrollBar->maximum());
  if (Value != Shown) It->SliderPos = Value;
  It->CursorPos = m_pTextEditor->GetCursor();
}

void CSourceWindow::_ShowDocument(const CSrcFile& File) {
  m_ActiveFileNo = File.FileNo;
  m_pTextEditor->SetSyntaxColoring(File.Exists);
  if (File.Exists) {
    m_pTextEditor->SetDocument(File.Text, File.FilePath);
  } else {
    // No text was loaded: say so, under no path, so that nothing of the file is looked up.
    m_pTextEditor->SetDocument(QStringLiteral("File not found:\n\n") + File.FilePath +
                                   QStringLiteral("\n\nPlease use the source files window to "
                                                  "locate the file manually"),
                               QString());
  }
  // A missing file of the program: the user may know where it is.
  const bool Missing = !File.Exists && ELF_GetSrcFileNo(File.FilePath) != SRCLOC_NO_FILE;
  _ShowMissingFileBar(Missing ? File.FilePath : QString());
  if (File.CursorPos != QPoint(0, 0)) m_pTextEditor->SetCursor(File.CursorPos);
  m_pVerticalScrollBar->setValue(std::max(File.SliderPos, 0)); // 0 too: not the last document's
  HighlightPcLine();
}

void CSourceWindow::OnTabMoved() {
  RecordTabIndexes();
  UpdateTabToolTips();
}

void CSourceWindow::RecordTabIndexes() {
  for (CSrcFile& File : m_Documents)
    File.TabIdx = -1;
  for (int i = 0; i < m_pTabWidget->count(); i++) {
    auto It = m_Documents.find(GetTabFileNo(i));
    if (It != m_Documents.end()) It->TabIdx = i;
  }
}

void CSourceWindow::UpdateTabToolTips() {
  for (int i = 0; i < m_pTabWidget->count(); i++)
    m_pTabWidget->setTabToolTip(i, GetTabFilePath(i));
}

void CSourceWindow::SetCurrentTab(int Index) {
  if (m_pTabWidget != nullptr) m_pTabWidget->setCurrentIndex(Index);
}

QString CSourceWindow::GetTabFilePath(int TabNo) const {
  const QWidget* pPage = m_pTabWidget != nullptr ? m_pTabWidget->widget(TabNo) : nullptr;
  return pPage != nullptr ? pPage->objectName() : QString();
}

U32 CSourceWindow::GetTabFileNo(int TabNo) const {
  const QString Path = GetTabFilePath(TabNo);
  return Path.isEmpty() ? (U32)SRCLOC_NO_FILE : GetFileNo(Path);
}

int CSourceWindow::GetDocumentCount() const {
  return m_pTabWidget->count();
}

//
// Finding documents
//

U32 CSourceWindow::GetFileNo(QString FilePathOrName) const {
  return CSourceEditor::GetFileNo(FilePathOrName);
}

const CSrcFile& CSourceWindow::GetFile(U32 FileNo) const {
  const auto It = m_Documents.constFind(FileNo);
  return It == m_Documents.constEnd() ? _EmptyRecord() : *It;
}

// By number, then by exact path, then by a bare file name that one document alone has.
const CSrcFile& CSourceWindow::GetFile(QString FilePathOrName) const {
  if (FilePathOrName.isEmpty()) return _EmptyRecord();
  const auto It = m_Documents.constFind(GetFileNo(FilePathOrName));
  if (It != m_Documents.constEnd()) return *It;
  for (const CSrcFile& File : m_Documents) {
    if (File.FilePath == FilePathOrName) return File;
  }
  if (YFile::GetFileName(FilePathOrName) != FilePathOrName) return _EmptyRecord();
  const CSrcFile* pFound = nullptr;
  for (const CSrcFile& File : m_Documents) {
    if (File.FileName != FilePathOrName) continue;
    if (pFound != nullptr) return _EmptyRecord();
    pFound = &File;
  }
  return pFound != nullptr ? *pFound : _EmptyRecord();
}

const CSrcFile& CSourceWindow::GetFile(int TabNo) const {
  return GetFile(GetTabFileNo(TabNo));
}

const CSrcFile* CSourceWindow::GetActiveFile() const {
  const auto It = m_Documents.constFind(m_ActiveFileNo);
  return It == m_Documents.constEnd() ? nullptr : &*It;
}

bool CSourceWindow::IsOpen(QString FilePathOrName) {
  return GetFile(FilePathOrName).TabIdx >= 0;
}

QStringList CSourceWindow::GetFilePaths() const {
  QStringList Paths;
  for (const CSrcFile& File : m_Documents)
    Paths.append(File.FilePath);
  return Paths;
}

QSrcFiles CSourceWindow::GetOpenDocs() const {
  QSrcFiles Docs;
  for (int i = 0; i < m_pTabWidget->count(); i++) {
    const CSrcFile& File = GetFile(i);
    if (!File.FilePath.isEmpty()) Docs.append(File);
  }
  return Docs;
}

U32 CSourceWindow::GetFileCount() const {
  return (U32)m_Documents.size();
}

//
// Rows for searches
//

QStringList CSourceWindow::GetDocTextLines(QString FilePath, bool IncludeInlineAsmCode) {
  QStringList Rows;
  if (FilePath.isEmpty()) return Rows;
  const U32 FileNo = GetFileNo(FilePath);
  m_SearchedPaths.insert(FileNo, FilePath); // a result names the file by its number
  if (FileNo == m_pTextEditor->GetDocFileNo()) {
    for (int r = 0; r < m_pTextEditor->GetRowCount(); r++) {
      // Instruction rows without their indentation: the editor's selection adds it.
      const EDITOR_ROW& Row = m_pTextEditor->GetRow(r);
      if (Row.Kind == 1)
        Rows.append(m_pTextEditor->GetRowDisplayText(r));
      else
        Rows.append(IncludeInlineAsmCode ? Row.Text.toString() : QString());
    }
    return Rows;
  }
  QString Text = GetFile(FileNo).Text;
  if (Text.isEmpty() && GetFile(FileNo).FilePath.isEmpty()) {
    bool Exists = false;
    Text = _LoadDocumentText(FilePath, &Exists);
  }
  // The lines as SRCDOC_GetLines cuts them, without the comment states a search needs not.
  const int TabWidth = m_pTextEditor->GetTabSpacing();
  for (qsizetype Start = 0; !Text.isEmpty();) {
    qsizetype End = Text.indexOf(QLatin1Char('\n'), Start);
    const bool Last = End < 0;
    if (Last) End = Text.size();
    const QString Line = Text.mid(Start, End - Start);
    Rows.append(Line.contains(QLatin1Char('\t')) ? StrConv::ExpandTabs(Line, TabWidth, 0) : Line);
    if (Last) break;
    Start = End + 1;
  }
  return Rows;
}

QList<int> CSourceWindow::GetDocSrcLineNumbers(U32 FileNo, U32 TextLineCnt) {
  QList<int> Lines;
  const bool Shown = FileNo == m_pTextEditor->GetDocFileNo();
  for (U32 i = 0; i < TextLineCnt; i++) {
    const bool InEditor = Shown && (int)i < m_pTextEditor->GetRowCount();
    Lines.append(InEditor ? m_pTextEditor->GetRow((int)i).Line : (int)i + 1);
  }
  return Lines;
}

//
// Selection
//

// The window's own documents first, so that a file the program does not name is shown too.
QString CSourceWindow::GetFilePathOfNo(U32 FileNo) const {
  QString Path = GetFile(FileNo).FilePath;
  if (Path.isEmpty()) Path = m_SearchedPaths.value(FileNo);
  if (Path.isEmpty()) Path = ELF_GetSrcFilePath(FileNo);
  return Path;
}

void CSourceWindow::SelectTextIn(U32 FileNo, QPoint TextPos, int Len) {
  const QString Path = GetFilePathOfNo(FileNo);
  if (Path.isEmpty()) return;
  if (FileNo != m_ActiveFileNo) Open(Path);
  if (GetFileNo(Path) != m_ActiveFileNo) return;
  SelectText(TextPos, Len, true);
}

void CSourceWindow::SelectText(QPoint TextPos, int Len) {
  SelectText(TextPos, Len, false);
}

// Only in a document whose text is loaded. The end of the selection comes into view where it
// fits, its start always.
void CSourceWindow::SelectText(QPoint TextPos, int Len, bool CenterInEditor) {
  if (GetActiveFile() == nullptr) return;
  m_pTextEditor->SelectText(TextPos, Len);
  EnsureTextLineVisible(TextPos.y(), CenterInEditor);
  m_pTextEditor->EnsureTextColVisible(TextPos.x() + Len, 10);
  m_pTextEditor->EnsureTextColVisible(TextPos.x(), 10);
  OnCursorPositionChanged();
  m_pTextEditor->GetCanvas()->update();
}

QString CSourceWindow::GetSelectedText() {
  return m_pTextEditor->GetSelectedText();
}

QString CSourceWindow::GetWordUnderCursor() {
  return m_pTextEditor->GetTextAtCursor(0);
}

QPoint CSourceWindow::GetCursorTextPos() const {
  return m_pTextEditor->GetCursor();
}
