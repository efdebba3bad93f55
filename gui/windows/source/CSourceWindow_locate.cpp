// Finding the source files that the program's debug information names where they are not (a
// program built on another machine): the file finder's substitutes, aliases and search folders
// first; else a bar above the text names the missing file and offers to locate it, and the
// user's answer also becomes a path substitute, so the other files built in the same tree are
// found without asking again. The bar does not interrupt a session (a modal question at every
// halt in start-up code would).
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/log.h"
#include "core/yfile.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CFileSelectionDialog.h"
#include "gui/windows/source/CSourceWindow.h"
#include "symbols/symdb.h"

namespace {

// The leading folders in which two paths of one file differ: From of the missing path, To of
// the found one, each ending in "/", before the trailing names they share (at least the file
// name). The finder replaces every occurrence of a substitute's text, so From takes as many of
// the shared folders as it needs to occur only once in the missing path (a build folder such
// as /src/sim/src names "/src/" twice). False when the file names differ or no such text is
// left to substitute.
bool _SplitAtCommonTail(const QString& Missing, const QString& Found, QString* pFrom,
                        QString* pTo) {
  const QString Path = YFile::NormalizeSlashes(Missing);
  const QStringList a = Path.split('/');
  const QStringList b = YFile::CleanPath(Found).split('/');
  int nShared = 0;
  while (nShared < a.size() - 1 && nShared < b.size() - 1 &&
         a[a.size() - 1 - nShared] == b[b.size() - 1 - nShared]) {
    nShared++;
  }
  if (nShared == 0) return false;
  // Shared folders (never the file name) move into the texts until From is unique.
  for (int nKept = nShared; nKept >= 1; nKept--) {
    const QString From = a.mid(0, a.size() - nKept).join('/') + '/';
    const QString To = b.mid(0, b.size() - nKept).join('/') + '/';
    // A relative or root-only prefix would match inside unrelated paths.
    if (From.size() <= 2 || YFile::IsRelativePath(From) || From == To) continue;
    if (Path.count(From, Qt::CaseInsensitive) != 1) continue;
    *pFrom = From;
    *pTo = To;
    return true;
  }
  return false;
}

CSourceWindow::FILE_LOCATED_FUNC* _pfFileLocated = nullptr; // the main window's, when installed

} // namespace

void CSourceWindow::SetFileLocatedFunc(FILE_LOCATED_FUNC* pfLocated) {
  _pfFileLocated = pfLocated;
}

QString CSourceWindow::LocateFile(const QString& Path) {
  if (Path.isEmpty()) return QString();
  if (YFile::FileExists(Path)) return Path;
  const QString Found = CFileFinder::GetInstance()->FindFile(Path, false);
  if (Found.isEmpty() || !YFile::FileExists(Found)) return QString();
  ELF_MapResolvedSrcPath(Path, Found);
  return Found;
}

void CSourceWindow::_ShowMissingFileBar(const QString& Path) {
  m_MissingPath = Path;
  if (Path.isEmpty()) {
    if (m_pMissingBar != nullptr) m_pMissingBar->hide();
    return;
  }
  if (m_pMissingBar == nullptr) {
    m_pMissingBar = new QFrame(m_pCentralWidget);
    m_pMissingBar->setObjectName(QStringLiteral("frameMissingFile"));
    auto* pLayout = new QHBoxLayout(m_pMissingBar);
    pLayout->setContentsMargins(6, 3, 6, 3);
    m_pMissingLabel = new QLabel(m_pMissingBar);
    m_pMissingLabel->setObjectName(QStringLiteral("labelMissingFile"));
    m_pMissingLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* pButton = new QPushButton(QStringLiteral("Locate File..."), m_pMissingBar);
    pButton->setObjectName(QStringLiteral("buttonLocateFile"));
    pLayout->addWidget(m_pMissingLabel, 1);
    pLayout->addWidget(pButton);
    connect(pButton, &QPushButton::clicked, this, [this] { _AskForFile(m_MissingPath); });
    m_pGridLayout->addWidget(m_pMissingBar, 3, 0, 1, 3);
  }
  const QString Text = QStringLiteral("Source file not found: %1").arg(Path);
  m_pMissingLabel->setText(Text);
  m_pMissingBar->show();
  if (!m_MissingLogged.contains(Path)) {
    m_MissingLogged.insert(Path); // once per file, not at every halt in it
    LOG_Warning(Text);
  }
}

void CSourceWindow::_AskForFile(const QString& Path) {
  const QString Name = YFile::GetFileName(Path);
  CFileSelectionDialog Dialog(this);
  Dialog.SetFileKind(Name + " (" + Name + ");;" + YFile::AllFilesFilter(),
                     QStringLiteral("SourceFileSelectionDialog"));
  Dialog.setWindowTitle(QStringLiteral("Source File Not Found"));
  Dialog.m_Ui.label->setText(
      QStringLiteral("The program names the source file\n%1\nwhich is not on this computer. "
                     "Where is it?")
          .arg(Path));
  if (Dialog.exec() != QDialog::Accepted) return;
  const QString Chosen = YFile::CleanPath(Dialog.GetFilePath());
  if (Chosen.isEmpty() || !YFile::FileExists(Chosen)) return;
  UseFileFor(Path, Chosen);
}

void CSourceWindow::UseFileFor(const QString& MissingPath, const QString& Found) {
  const QString Missing = MissingPath; // the bar's own path, which the reopen below clears
  CFileFinder* pFinder = CFileFinder::GetInstance();
  QString From, To;
  if (_SplitAtCommonTail(Missing, Found, &From, &To)) {
    pFinder->AddPathSubstitute(From, To);
  } else {
    From.clear();
    To.clear();
  }
  pFinder->AddFileAlias(Missing, Found);
  ELF_MapResolvedSrcPath(Missing, Found);
  LOG_Info(QStringLiteral("Source file \"%1\" is shown from \"%2\"").arg(Missing, Found));
  ReopenResolvedDocuments();
  if (_pfFileLocated != nullptr) _pfFileLocated(Missing, Found, From, To);
}

void CSourceWindow::ReopenResolvedDocuments() {
  // A document that was loaded blank gets the text of the file its path now resolves to.
  for (auto It = m_Documents.begin(); It != m_Documents.end(); ++It) {
    if (It->Exists) continue;
    const QString Found = LocateFile(It->FilePath);
    if (Found.isEmpty()) continue;
    _LoadText(*It, Found);
    if (It.key() == m_ActiveFileNo) _ShowDocument(*It);
  }
  // The file the bar named, when it is found now.
  const QString Named = m_MissingPath;
  if (!Named.isEmpty() && !LocateFile(Named).isEmpty()) {
    _ShowMissingFileBar(QString());
    Open(Named);
  }
  if (m_PcLoc.Line != 0 && m_PcLoc.FileNo != 0 && m_PcLoc.FileNo != SRCLOC_NO_FILE)
    ShowPcLoc(m_PcLoc);
}
