// The Source Files window's records against the symbol database's file list: every file number
// leads to its file's record, missing files are sought through the file finder, and the finder
// asks the records back for bare file names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "core/yfile.h"
#include "elf/elfp.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/srcfiles/CSourceFilesWindow.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/source/srctest_program.h"

namespace {

class SourceFilesWindowTest : public SRCTEST_PROGRAM<::testing::Test> {
protected:
  void SetUp() override {
    SRCTEST_PROGRAM::SetUp();
    CFileFinder::GetInstance()->Reset();
    pWin = CSourceFilesWindow::GetInstance();
  }
  void TearDown() override {
    CFileFinder::SetSrcRecordPathFunc(nullptr);
    CFileFinder::GetInstance()->Reset();
    SRCTEST_PROGRAM::TearDown();
  }
  // The program's source files as the database lists them, pseudo files left out.
  static QList<U32> DbFileNos() {
    QList<U32> Nos;
    for (U32 No : ELF_GetSrcFileNos()) {
      if (!ELFP_IsBuiltinFileName(ELF_GetSrcFilePath(No).toUtf8().constData())) Nos << No;
    }
    return Nos;
  }
  CSourceFilesWindow* pWin = nullptr;
};

// Over both builds of the fixture, opened one after the other: every file number's record is
// the file the database names (a relative path found beside the program), with the database's
// code size; the list of paths has
// each cleaned path once; an unknown number gives the empty record.
TEST_F(SourceFilesWindowTest, RecordsFollowTheDatabaseFileList) {
  for (const char* sName : {"basic_m3_O0.elf", "basic_m3_O2.elf"}) {
    SCOPED_TRACE(sName);
    Close();
    Open(sName);
    if (HasFatalFailure()) return;
    const QList<U32> Nos = DbFileNos();
    ASSERT_GE(Nos.size(), 3); // sim_startup.c, basic.c, stdint.h
    const QString ProgramDir = QFileInfo(QString::fromStdString(m_Path)).absolutePath();
    CFileFinder::GetInstance()->AddRootPath(ProgramDir); // as the project gives it
    QSet<QString> WantPaths;
    for (U32 No : Nos) {
      const QString Path = ELF_GetSrcFilePath(No);
      SCOPED_TRACE(Path.toStdString());
      // The compiler's headers by their full path, the program's sources beside the program.
      const QString Want = YFile::IsRelativePath(Path) ? QDir(ProgramDir).filePath(Path) : Path;
      ASSERT_TRUE(YFile::FileExists(Want));
      WantPaths.insert(YFile::CleanPath(Want));
      const CSrcFile& File = pWin->FindFile(No);
      EXPECT_EQ(YFile::CleanPath(Want).toStdString(), File.CleanFilePath.toStdString());
      EXPECT_TRUE(File.Exists);
      EXPECT_EQ(ELF_GetSrcFileCodeSize(No), File.CodeBytes);
    }
    const QStringList Paths = pWin->GetSrcFilePaths();
    QSet<QString> Cleaned;
    for (const QString& p : Paths)
      Cleaned.insert(YFile::CleanPath(p));
    EXPECT_EQ(Paths.size(), Cleaned.size());
    QStringList a = WantPaths.values(), b = Cleaned.values();
    a.sort();
    b.sort();
    EXPECT_EQ(a.join('|').toStdString(), b.join('|').toStdString());
    EXPECT_FALSE(pWin->IsEmpty());
    EXPECT_TRUE(pWin->FindFile(0xFFFFFFF0u).FilePath.isEmpty());
  }
}

// The program copied alone into a folder: its compiled sources are missing there and are found
// through the finder's search folder; the finder then answers a bare file name with the
// record's path, which it cannot find without the records. A located path replaces the record's.
TEST_F(SourceFilesWindowTest, MissingSourcesAreFoundAndServeTheFinder) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Fixtures = QString::fromStdString(TEST_FirmwarePath("basic_m3_O0.elf"));
  const QString Copy = Dir.filePath(QStringLiteral("basic_m3_O0.elf"));
  ASSERT_TRUE(QFile::copy(Fixtures, Copy));
  Close();
  m_Path = Copy.toStdString();
  ASSERT_NE(TEST_OpenProgram(m_Path, true), nullptr);
  TEST_InitArmCore(CORE_PLUGIN_PATH);
  if (HasFatalFailure()) return;
  ASSERT_EQ(ELF_Open(Copy), 0);
  const QString SrcDir = QFileInfo(Fixtures).absolutePath();
  const QString SavedDir = QDir::currentPath();
  QDir::setCurrent(Dir.path()); // a bare name is not found beside the test
  CFileFinder* pFinder = CFileFinder::GetInstance();
  pFinder->SetReportResults(false);
  EXPECT_EQ(QStringLiteral("basic.c"), pFinder->FindFile(QStringLiteral("basic.c"), false));
  pFinder->AddSearchPath(SrcDir);
  int Found = 0;
  for (U32 No : DbFileNos()) {
    const QString Path = ELF_GetSrcFilePath(No);
    SCOPED_TRACE(Path.toStdString());
    const CSrcFile& File = pWin->FindFile(No);
    EXPECT_TRUE(File.Exists);
    if (YFile::FileExists(Path)) continue; // the compiler's header
    EXPECT_EQ(QDir::cleanPath(SrcDir + '/' + YFile::GetFileName(Path)).toStdString(),
              File.FilePath.toStdString());
    Found++;
  }
  EXPECT_EQ(2, Found); // sim_startup.c and basic.c
  const QString Basic = QDir::cleanPath(SrcDir + QStringLiteral("/basic.c"));
  CFileFinder::SetSrcRecordPathFunc(
      [](U32 No) { return CSourceFilesWindow::GetInstance()->FindFile(No).FilePath; });
  pFinder->Reset();
  pFinder->SetReportResults(false);
  EXPECT_EQ(Basic, pFinder->FindFile(QStringLiteral("basic.c"), false));
  const U32 BasicNo = ELF_GetSrcFileNo(QStringLiteral("basic.c"));
  pWin->UpdateResolvedPath(Basic, QStringLiteral("/elsewhere/basic.c"));
  EXPECT_EQ(QStringLiteral("/elsewhere/basic.c"), pWin->FindFile(BasicNo).FilePath);
  EXPECT_TRUE(pWin->GetSrcFilePaths().contains(QStringLiteral("/elsewhere/basic.c")));
  QDir::setCurrent(SavedDir);
}

} // namespace
