#include "gui/windows/srcfiles/CSourceFilesWindow.h"

#include <map>

#include "core/yfile.h"
#include "elf/elfp.h"
#include "gui/windows/source/CFileFinder.h"
#include "symbols/symdb.h"

namespace {

CSourceFilesWindow* g_pInstance = nullptr;

} // namespace

CSourceFilesWindow* CSourceFilesWindow::GetInstance(QWidget* pParent) {
  if (g_pInstance == nullptr) g_pInstance = new CSourceFilesWindow(pParent);
  return g_pInstance;
}

CSourceFilesWindow::CSourceFilesWindow(QWidget* pParent)
    : CWindow(pParent, QStringLiteral("Source Files")) {
  setObjectName(QStringLiteral("SourceFilesWindow"));
}

CSourceFilesWindow::~CSourceFilesWindow() {
  if (g_pInstance == this) g_pInstance = nullptr;
}

QString CSourceFilesWindow::GetEmptyWindowText(DEBUG_STATES) {
  return QStringLiteral("No source files");
}

// The records of the program's source files, one per cleaned path. A file missing under its
// written path that has code or is a header is sought through the file finder; a record made
// from the found path replaces it. Of two records with the same cleaned path, the one with more
// code stays. Every file number of a kept path leads to its record.
void CSourceFilesWindow::Load() {
  m_Files.clear();
  m_FileRows.clear();
  m_Generation = ELF_GetGeneration();
  const QStringList Paths = ELF_GetSrcFilePaths();
  const QList<U32> Nos = ELF_GetSrcFileNos();
  m_Loading = true;
  std::map<QString, CSrcFile> ByPath;
  QList<std::pair<U32, QString>> Keys; // file number, cleaned path of its record
  for (int i = 0; i < Paths.size() && i < Nos.size(); i++) {
    const QString& Path = Paths[i];
    if (Path.isEmpty() || ELFP_IsBuiltinFileName(Path.toUtf8().constData())) continue;
    CSrcFile File(Path);
    if (!File.Exists && !File.External) {
      const QString Found = CFileFinder::GetInstance()->FindFile(Path, true);
      if (Found != Path && YFile::FileExists(Found)) File = CSrcFile(Found);
    }
    File.FileNo = Nos[i]; // the database's number, whichever path found the file
    Keys.append({Nos[i], File.CleanFilePath});
    const auto It = ByPath.find(File.CleanFilePath);
    if (It == ByPath.end() || It->second.CodeSize < File.CodeSize)
      ByPath[File.CleanFilePath] = File;
  }
  m_Loading = false;
  QHash<QString, int> RowOfPath;
  for (const auto& [Key, File] : ByPath) {
    RowOfPath.insert(Key, (int)m_Files.size());
    m_Files.append(File);
  }
  for (const auto& [No, Key] : Keys)
    m_FileRows.insert(No, RowOfPath.value(Key));
}

const QSrcFiles& CSourceFilesWindow::Files() {
  if (!m_Loading && (m_Generation == 0 || m_Generation != ELF_GetGeneration())) Load();
  return m_Files;
}

const CSrcFile& CSourceFilesWindow::FindFile(U32 FileNo) {
  static const CSrcFile s_Empty;
  const QSrcFiles& List = Files();
  const int Row = m_Loading ? -1 : m_FileRows.value(FileNo, -1);
  return Row >= 0 && Row < List.size() ? List[Row] : s_Empty;
}

QStringList CSourceFilesWindow::GetSrcFilePaths() {
  QStringList Paths;
  for (const CSrcFile& File : Files())
    Paths.append(File.FilePath);
  return Paths;
}

void CSourceFilesWindow::UpdateResolvedPath(const QString& OrigPath, const QString& ResolvedPath) {
  for (CSrcFile& File : m_Files) {
    if (File.FilePath == OrigPath) File.FilePath = ResolvedPath;
  }
}
