// The source window's documents written back: saving with the document's codec and line
// endings (the question for mixed endings), the bookkeeping of saved files, the questions
// before closing modified documents and the File.Close command. A file is replaced only by a
// complete new one; a failed save changes nothing, and a close whose save failed keeps the
// documents.
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScrollBar>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>

#include "core/appinfo.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

// The answers of the questions before closing.
enum : int { ANSWER_NO = 0, ANSWER_YES = 1, ANSWER_CANCEL = 2 };

// File.Close: the command's id.
const int _CMD_FILE_CLOSE = ACTION_ID("File.Close");

// The choices of the line-ending question, as PREF_TERMINAL_EOL_FORMAT names them.
enum : int { EOL_CRLF = 0, EOL_LF = 1, EOL_CR = 2, EOL_NONE = 3 };

const char _sMixedEndings[] = "The document to be saved contains inconsistent line endings.\n"
                              "Please specify which format is to be used before saving.";

// The LF text with the chosen ending: CR+LF, LF, lone CR, or as it is.
QString _ApplyEolChoice(const QString& Text, int Choice) {
  switch (Choice) {
  case EOL_CRLF:
    return StrConv::ConvertLineEndings(Text, StrConv::LINE_ENDING_CRLF);
  case EOL_LF:
    return StrConv::ConvertLineEndings(Text, StrConv::LINE_ENDING_LF);
  case EOL_CR: {
    QString Cr = StrConv::ConvertLineEndings(Text, StrConv::LINE_ENDING_LF);
    return Cr.replace(QLatin1Char('\n'), QLatin1Char('\r'));
  }
  default:
    return Text;
  }
}

} // namespace

//
// Saving
//

// The text with the line endings of its style; mixed endings ask which to write (cancel:
// the text as it is).
QString CSourceWindow::_PrepareSaveText(const QString& Text, I32 Style) {
  if (Style != StrConv::LINE_ENDING_MIXED) return StrConv::ConvertLineEndings(Text, Style);
  CInputDialog Dialog(this);
  Dialog.SetTitleFromActionText(APP_GetTitle(0));
  Dialog.pGroupBox->setTitle(QString::fromLatin1(_sMixedEndings));
  Dialog.pGroupBox->setVisible(true);
  const QStringList Names = SYSVAR_GetChoiceNames(SYSVAR_GetEntry(PREF_TERMINAL_EOL_FORMAT));
  Dialog.pComboBox->clear();
  for (const QString& Name : Names)
    Dialog.pComboBox->addItem(Name.trimmed());
  Dialog.pComboBox->setCurrentIndex(0);
  const QString Chosen = Dialog.GetItem();
  if (Chosen.isNull()) return Text;
  return _ApplyEolChoice(Text, Dialog.pComboBox->findText(Chosen));
}

// The document's text prepared for writing; null when the document has none to write.
QString CSourceWindow::_SaveText(const CSrcFile& File) {
  return _PrepareSaveText(GetDocText(File.FilePath, true), File.LineEndingStyle);
}

I32 CSourceWindow::_WriteDocument(const CSrcFile& File, const QString& Text, const QString& Path) {
  const QByteArray Codec = File.CodecName.toLatin1();
  // The decoder dropped a UTF-8 byte-order mark; the file gets it back.
  const char* sCodec = Codec.isEmpty() ? nullptr : Codec.constData();
  const bool Bom = File.HasBom && !Text.startsWith(QChar(0xFEFF)) &&
                   StrConv::EncodeText(QString(QChar(0xFEFF)), sCodec) == "\xEF\xBB\xBF";
  const I32 Result = YFile::ReplaceText(Path, Bom ? QChar(0xFEFF) + Text : Text, sCodec, false);
  if (Result < 0) LOG_Error(QStringLiteral("Could not save %1").arg(Path));
  return Result < 0 ? -1 : 0;
}

int CSourceWindow::Save(U32 FileNo) {
  if (m_pTextEditor == nullptr || !m_Documents.contains(FileNo)) return -1;
  const CSrcFile File = m_Documents.value(FileNo);
  if (_WriteDocument(File, _SaveText(File), File.FilePath) < 0) return -1;
  m_FileSaveStates.insert(FileNo, true);
  m_pTextEditor->MarkDocumentSaved(FileNo);
  emit DocumentSaved(File.FilePath);
  return 0;
}

int CSourceWindow::SaveAs(U32 FileNo, QString FilePathNew) {
  if (m_pTextEditor == nullptr || !m_Documents.contains(FileNo)) return -1;
  const CSrcFile File = m_Documents.value(FileNo);
  if (FilePathNew == File.FilePath) return Save(FileNo);
  if (_WriteDocument(File, _SaveText(File), FilePathNew) < 0) return -1;
  Close(File.FilePath);
  Open(FilePathNew, DOC_OPEN_FIRST_TAB);
  return 0;
}

int CSourceWindow::SaveCopyAs(U32 FileNo, QString FilePathNew) {
  if (m_pTextEditor == nullptr || !m_Documents.contains(FileNo)) return -1;
  const CSrcFile File = m_Documents.value(FileNo);
  return _WriteDocument(File, _SaveText(File), FilePathNew);
}

void CSourceWindow::SaveAll() {
  _SaveAllModified();
}

bool CSourceWindow::_SaveAllModified() {
  bool Ok = true;
  for (U32 FileNo : m_Documents.keys()) {
    if (m_Documents.value(FileNo).Modified && Save(FileNo) < 0) Ok = false;
  }
  return Ok;
}

void CSourceWindow::ResetFileSaveStates() {
  m_FileSaveStates.clear();
  m_pTextEditor->GetCanvas()->update();
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  UpdateActions();
}

bool CSourceWindow::IsDocumentModified(U32 FileNo) const {
  return m_FileSaveStates.value(FileNo, false) || GetFile(FileNo).Modified;
}

//
// Asking before closing
//

// A failed save keeps every document and counts as cancelled.
int CSourceWindow::NotifyUserClose(QString FilePathOrName) {
  const CSrcFile File = GetFile(FilePathOrName);
  if (File.FilePath.isEmpty()) return ANSWER_YES;
  int Answer = ANSWER_NO;
  if (File.Modified) {
    Answer = AskSaveDocument(File.FileName);
    if (Answer == ANSWER_CANCEL) return ANSWER_CANCEL;
    if (Answer == ANSWER_YES && !GetFile(File.FilePath).FilePath.isEmpty() && Save(File.FileNo) < 0)
      return ANSWER_CANCEL;
  }
  Close(File.FilePath);
  return Answer;
}

int CSourceWindow::_NotifyUserCloseMany(bool KeepCurrent) {
  QStringList Names = GetDocsWithUnsavedChangesFileNames();
  const CSrcFile* pActive = GetActiveFile();
  if (KeepCurrent && pActive != nullptr) Names.removeAll(pActive->FileName);
  int Answer = ANSWER_NO;
  if (!Names.isEmpty()) {
    Answer = AskSaveModifiedDocuments(Names);
    if (Answer == ANSWER_CANCEL) return ANSWER_CANCEL;
    if (Answer == ANSWER_YES && !_SaveAllModified()) return ANSWER_CANCEL;
  }
  if (KeepCurrent)
    CloseAllButThis();
  else
    CloseAll();
  return Answer;
}

int CSourceWindow::NotifyUserCloseAll() {
  return _NotifyUserCloseMany(false);
}

int CSourceWindow::NotifyUserCloseAllButThis() {
  return _NotifyUserCloseMany(true);
}

//
// File.Close
//

// The path expanded and cleaned (none: the current document), asked about when modified; the
// quoted path is stored back as the argument. Nothing to close and a cancelled question leave
// the reset marker.
void CSourceWindow::_RunFileClose() {
  const int Id = _CMD_FILE_CLOSE;
  ACTION_SetResult(Id, QString());
  if (!ACTION_CheckArgCount(Id, 0)) return;
  const QString Arg = StrConv::RemoveQuotes(ACTION_GetArg(Id).trimmed());
  QString Path = Arg.isEmpty() ? QString() : YFile::CleanPath(CFileFinder::ExpandPath(Arg));
  if (Path.isEmpty()) {
    const CSrcFile* pActive = GetActiveFile();
    if (pActive == nullptr) {
      ACTION_ResetArgs(Id);
      return;
    }
    Path = pActive->FilePath;
  }
  const CSrcFile& File = GetFile(Path);
  if (File.FilePath.isEmpty() || File.TabIdx < 0) {
    ACTION_SetResult(Id, QStringLiteral("File is not open"));
    ACTION_SetResultValue(Id, -1);
    return;
  }
  Path = File.FilePath;
  if (NotifyUserClose(Path) == ANSWER_CANCEL) {
    ACTION_ResetArgs(Id);
    return;
  }
  ACTION_SetArgs(Id, {StrConv::AddQuotes(Path)});
}

void CSourceWindow::_RegisterCommandBodies() {
  CMDBODY_Register(_CMD_FILE_CLOSE, [](I32) {
    if (CSourceWindow* p = GetIfCreated()) p->_RunFileClose();
  });
  _RegisterCmdBodies();
}

// The tab's close button asks through File.Close, once per press.
void CSourceWindow::OnTabCloseRequested(int Index) {
  const QString Path = GetTabFilePath(Index);
  if (Path.isEmpty()) return;
  if (ACTION_GetQAction(_CMD_FILE_CLOSE) != nullptr && CMDBODY_IsRegistered(_CMD_FILE_CLOSE))
    ACTION_Execute(_CMD_FILE_CLOSE, StrConv::AddQuotes(Path));
  else
    NotifyUserClose(Path);
}

//
// Reloading
//

namespace {

CSourceWindow::SHIFT_BPS_FUNC* _pfShiftBPs = nullptr; // the breakpoint window's, when installed

} // namespace

void CSourceWindow::SetShiftBPsFunc(SHIFT_BPS_FUNC* pfShift) {
  _pfShiftBPs = pfShift;
}

// A modified document asks first (with the modified-externally text when the file's bytes
// changed since they were loaded); the view position and the tab's place are kept.
void CSourceWindow::ReopenDocument(QString FilePathOrName, bool ConfirmIfModified) {
  const CSrcFile File = GetFile(GetFileNo(FilePathOrName));
  if (File.FilePath.isEmpty() || File.TabIdx < 0) return;
  const int TabIdx = File.TabIdx;
  if (ConfirmIfModified && File.Modified) {
    const QByteArray Bytes = YFile::ReadData(File.FilePath, 0);
    const bool Outside = (U32)qHash(Bytes) != File.ContentHash;
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const int Answer = AskReloadDocument(File.FilePath, Outside);
    QGuiApplication::restoreOverrideCursor();
    if (Answer != ANSWER_YES) return;
  }
  const bool Current = File.FileNo == m_ActiveFileNo;
  const int SliderPos = Current ? m_pVerticalScrollBar->value() : File.SliderPos;
  const QPoint Cursor = Current ? m_pTextEditor->GetCursor() : File.CursorPos;
  Close(File.FilePath);
  Open(File.FilePath, DOC_OPEN_FIRST_TAB, SliderPos, Cursor);
  const int Now = GetFile(File.FilePath).TabIdx;
  if (Now >= 0 && Now != TabIdx && TabIdx < m_pTabWidget->count()) {
    GetTabBar()->moveTab(Now, TabIdx);
    RecordTabIndexes();
    UpdateTabToolTips();
  }
}

void CSourceWindow::ReopenAllDocs() {
  const int Current = m_pTabWidget->currentIndex();
  QStringList Paths;
  for (int i = 0; i < m_pTabWidget->count(); i++)
    Paths << GetTabFilePath(i);
  for (const QString& Path : Paths)
    ReopenDocument(Path, true);
  if (Current >= 0 && Current < m_pTabWidget->count()) m_pTabWidget->setCurrentIndex(Current);
}

void CSourceWindow::ReopenChangedDocuments() {
  const auto Changed = [](const CSrcFile& File) {
    if (!QFileInfo(File.FilePath).isFile()) return false; // nothing better to read
    return !File.Exists || (U32)qHash(YFile::ReadData(File.FilePath, 0)) != File.ContentHash;
  };
  const int Current = m_pTabWidget->currentIndex();
  QStringList WithTab;
  for (auto It = m_Documents.begin(); It != m_Documents.end(); ++It) {
    if (It->FilePath.isEmpty() || !Changed(*It)) continue;
    if (It->TabIdx >= 0) {
      WithTab << It->FilePath;
      continue;
    }
    CSrcFile Fresh(It->FilePath); // what the symbol database says of the file now, too
    Fresh.FileNo = It->FileNo;
    Fresh.SliderPos = It->SliderPos;
    Fresh.CursorPos = It->CursorPos;
    _LoadText(Fresh, Fresh.FilePath);
    *It = Fresh;
  }
  for (const QString& Path : WithTab)
    ReopenDocument(Path, true);
  if (!WithTab.isEmpty() && Current >= 0 && Current < m_pTabWidget->count())
    m_pTabWidget->setCurrentIndex(Current);
}

void CSourceWindow::_NotifySourceChanged(U32 FileNo) {
  if (!m_ShowSrcDocModifiedNotifications || m_ChangeNotifiedFiles.value(FileNo, false)) return;
  if (!IsDocumentModified(FileNo)) return;
  m_ChangeNotifiedFiles.insert(FileNo, true);
  ShowSourceFileChanged();
}

// Lines inserted or removed move the document's breakpoints at or after the edited line.
void CSourceWindow::OnDocumentEdited(EDIT_EVENT Event) {
  if ((Event.Type == 1 || Event.Type == 2) && _pfShiftBPs != nullptr && Event.Line >= 0 &&
      Event.Line < m_pTextEditor->GetRowCount()) {
    const I32 Line = m_pTextEditor->GetRow(Event.Line).Line;
    if (Line > 0) _pfShiftBPs(CSrcLoc(m_pTextEditor->GetDocFileNo(), (U32)Line), Event.LineDelta);
  }
  Repaint();
}
