// The Source Files window and its model against the program's line tables as llvm-dwarfdump
// lists them and the symbol database's queries: every file number leads to its file's record,
// missing files are sought through the file finder and corrected through the Path cell, the
// window's commands get the row's path, and the finder asks the records back for bare names.
// The model runs under the fatal QAbstractItemModelTester throughout.
#include <gtest/gtest.h>

#include <cstring>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <tuple>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/strconv.h"
#include "core/yfile.h"
#include "elf/elfp.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/icons.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/srcfiles/CSourceFilesDataModel.h"
#include "gui/windows/srcfiles/CSourceFilesWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/source/srctest_program.h"
#include "tests/support/test_screenshot.h"
#include "tests/support/test_tool.h"

namespace {

// The commands the window runs or fills, as the main window's dispatch gives them.
enum : int {
  CMD_FILE_OPEN = ACTION_ID("File.Open"),
  CMD_SELECT_IN_EXPLORER = ACTION_ID("File.SelectInExplorer"),
  CMD_LOCATE = ACTION_ID("File.Locate"),
  CMD_ALIAS = ACTION_ID("Project.AddFileAlias")
};

// A command the window ran: its id and its arguments.
struct RAN {
  int Id;
  QStringList Args;
};

// The source files of a program's line tables as llvm-dwarfdump lists them: a name of
// directory 0 under its unit's compilation folder (the unit whose DW_AT_stmt_list names the
// table), others under their include directory.
QStringList _DwarfdumpFiles(const std::string& sElf) {
  const QString Info =
      QString::fromStdString(TEST_RunTool("llvm-dwarfdump-14 --debug-info '" + sElf +
                                          "' | grep -E 'Compile Unit|DW_AT_(comp_dir|stmt_list)'"));
  QHash<QString, QString> CompDirOfTable; // line table offset -> compilation folder
  static const QRegularExpression s_Dir(QStringLiteral("DW_AT_comp_dir\\s+\\(\"([^\"]*)\"\\)"));
  static const QRegularExpression s_List(QStringLiteral("DW_AT_stmt_list\\s+\\((0x[0-9a-f]+)\\)"));
  QString Dir, List;
  const auto Flush = [&] {
    if (!List.isEmpty()) CompDirOfTable.insert(List, Dir);
    Dir.clear();
    List.clear();
  };
  for (const QString& Line : Info.split('\n')) {
    if (Line.contains(QLatin1String("Compile Unit"))) Flush();
    if (const auto m = s_Dir.match(Line); m.hasMatch() && Dir.isEmpty()) Dir = m.captured(1);
    if (const auto m = s_List.match(Line); m.hasMatch() && List.isEmpty()) List = m.captured(1);
  }
  Flush();
  const QString Lines =
      QString::fromStdString(TEST_RunTool("llvm-dwarfdump-14 --debug-line '" + sElf + "'"));
  QStringList Files;
  QHash<int, QString> Dirs;
  QString Name;
  static const QRegularExpression s_Table(QStringLiteral("^debug_line\\[(0x[0-9a-f]+)\\]"));
  static const QRegularExpression s_Inc(
      QStringLiteral("^include_directories\\[\\s*(\\d+)\\] = \"([^\"]*)\""));
  static const QRegularExpression s_Name(QStringLiteral("^\\s*name: \"([^\"]*)\""));
  static const QRegularExpression s_Index(QStringLiteral("^\\s*dir_index: (\\d+)"));
  for (const QString& Line : Lines.split('\n')) {
    if (const auto t = s_Table.match(Line); t.hasMatch()) {
      Dirs.clear();
      Dirs.insert(0, CompDirOfTable.value(t.captured(1)));
    } else if (const auto m = s_Inc.match(Line); m.hasMatch()) {
      Dirs.insert(m.captured(1).toInt(), m.captured(2));
    } else if (const auto n = s_Name.match(Line); n.hasMatch()) {
      Name = n.captured(1);
    } else if (const auto d = s_Index.match(Line); d.hasMatch()) {
      const QString Folder = Dirs.value(d.captured(1).toInt());
      const QString Path = QDir::isAbsolutePath(Name) ? Name : Folder + '/' + Name;
      Files << QDir::cleanPath(
          QDir::isAbsolutePath(Path) || Folder.isEmpty()
              ? Path
              : (QDir::isAbsolutePath(Folder) ? Path : Dirs.value(0) + '/' + Path));
    }
  }
  return Files;
}

class SourceFilesWindowTest : public SRCTEST_PROGRAM<::testing::Test> {
protected:
  // The window and the commands' actions live for the whole suite: the command registry keeps
  // the actions it bound.
  static void SetUpTestSuite() {
    SRCTEST_App();
    ACTION_InitTable();
    s_pMain = new QMainWindow();
    for (int Id : {CMD_FILE_OPEN, CMD_SELECT_IN_EXPLORER, CMD_LOCATE, CMD_ALIAS}) {
      QAction* p = new QAction(s_pMain);
      p->setObjectName(ACTION_Get(Id).sObjectName);
      s_pMain->addAction(p);
      QObject::connect(p, &QAction::triggered, [Id] { s_Ran.push_back({Id, ACTION_GetArgs(Id)}); });
    }
    ACTION_LinkWidgetActions(s_pMain);
    s_pMain->setCentralWidget(CSourceFilesWindow::GetInstance(s_pMain));
    s_pMain->resize(700, 300);
  }
  void SetUp() override {
    SRCTEST_PROGRAM::SetUp();
    CFileFinder::GetInstance()->Reset();
    CFileFinder::GetInstance()->SetReportResults(false);
    s_Ran.clear();
    pWin = CSourceFilesWindow::GetInstance();
    pModel = pWin->GetSrcFilesModel();
    pTester = std::make_unique<QAbstractItemModelTester>(
        pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  void TearDown() override {
    s_pMain->hide();
    pWin->GetTreeView()->setSortingEnabled(false);
    pWin->GetProxy()->sort(-1);
    pWin->Clear();
    pTester.reset();
    CFileFinder::SetSrcRecordPathFunc(nullptr);
    CFileFinder::GetInstance()->Reset();
    SRCTEST_PROGRAM::TearDown();
  }
  // The program's source files as the database lists them, pseudo files left out.
  // A compiler's own header (stdint.h of the cross toolchain) exists only where that toolchain
  // is installed; every other file of the fixtures lies in the source tree.
  static bool IsAbsentCompilerHeader(const QString& Path) {
    return Path.startsWith(QLatin1String("/usr/")) && !YFile::FileExists(Path);
  }
  static QList<U32> DbFileNos() {
    QList<U32> Nos;
    for (U32 No : ELF_GetSrcFileNos()) {
      if (!ELFP_IsBuiltinFileName(ELF_GetSrcFilePath(No).toUtf8().constData())) Nos << No;
    }
    return Nos;
  }
  // The model row whose cleaned path ends in the name; -1 when none.
  int RowOf(const QString& Name) const {
    for (int r = 0; r < pModel->rowCount(); r++) {
      if (pModel->GetFile(pModel->index(r, 0)).CleanFilePath.endsWith('/' + Name)) return r;
    }
    return -1;
  }
  QString Cell(int Row, int Col, int Role = Qt::DisplayRole) const {
    return pModel->data(pModel->index(Row, Col), Role).toString();
  }
  // The view index of a model cell.
  QModelIndex ViewIndex(int Row, int Col) const {
    return pWin->GetProxy()->mapFromSource(pModel->index(Row, Col));
  }
  // Sorts the view as a click on the header does.
  void SortBy(int Column, Qt::SortOrder Order) {
    pWin->GetTreeView()->setSortingEnabled(true);
    pWin->GetProxy()->sort(-1);
    pWin->GetTreeView()->sortByColumn(Column, Order);
    pWin->GetProxy()->sort(Column, Order);
  }
  void MakeCurrent(int Row) { pWin->GetTreeView()->setCurrentIndex(ViewIndex(Row, 0)); }
  // The file actions the context menu of a row offers, by command id (-1 for others).
  QList<int> MenuCommands(int Row) {
    MakeCurrent(Row);
    QMenu Menu;
    pWin->BuildContextMenu(&Menu);
    QList<int> Ids;
    for (QAction* p : Menu.actions()) {
      if (!p->isSeparator() && p->isVisible()) Ids << ACTION_GetId(p);
    }
    return Ids;
  }
  static QImage IconImage(const QVariant& v) { return v.value<QIcon>().pixmap(16).toImage(); }

  static QMainWindow* s_pMain;   // owns the window and the commands' actions
  static std::vector<RAN> s_Ran; // the commands run, in order
  std::vector<RAN>& Ran = s_Ran;
  CSourceFilesWindow* pWin = nullptr;
  CSourceFilesDataModel* pModel = nullptr;
  std::unique_ptr<QAbstractItemModelTester> pTester;
};

QMainWindow* SourceFilesWindowTest::s_pMain = nullptr;
std::vector<RAN> SourceFilesWindowTest::s_Ran;

// Over the C and C++ fixtures, opened one after the other: the rows are the files of the
// program's line tables (the program's own found beside it, duplicates joined), each with the
// database's Size and instruction count, its status, and its number leading to it.
TEST_F(SourceFilesWindowTest, RowsFollowTheLineTables) {
  s_pMain->show(); // a hidden window passes the load over
  for (const char* sName : {"basic_m3_O0.elf", "basic_m3_O2.elf", "cpp_m3_O0.elf"}) {
    SCOPED_TRACE(sName);
    Close();
    Open(sName);
    if (HasFatalFailure()) return;
    const QString ProgramDir = QFileInfo(QString::fromStdString(m_Path)).absolutePath();
    CFileFinder::GetInstance()->AddRootPath(ProgramDir); // as the project gives it
    pWin->OnProgramFileOpened(QString::fromStdString(m_Path));
    QSet<QString> Want;
    for (const QString& Path : _DwarfdumpFiles(m_Path))
      Want.insert(
          YFile::CleanPath(YFile::IsRelativePath(Path) ? QDir(ProgramDir).filePath(Path) : Path));
    QSet<QString> Got;
    for (int r = 0; r < pModel->rowCount(); r++) {
      const CSrcFile& File = pModel->GetFile(pModel->index(r, 0));
      SCOPED_TRACE(File.CleanFilePath.toStdString());
      Got.insert(Cell(r, CSourceFilesDataModel::COLUMN_PATH));
      const bool Here = !IsAbsentCompilerHeader(File.CleanFilePath);
      EXPECT_EQ(Here, File.Exists);
      const U64 Size = ELF_GetSrcFileCachedValue(File.FileNo);
      EXPECT_EQ(Size, ELF_GetSrcFileCodeSize(File.FileNo));
      EXPECT_EQ(Size == 0 ? QString() : StrConv::U64ToStr(Size, true), Cell(r, 2));
      EXPECT_EQ(StrConv::U64ToStr(ELF_GetSrcFileInstCount(File.FileNo), true), Cell(r, 3));
      EXPECT_EQ(Size, pModel->data(pModel->index(r, 2), ROLE_RAW_VALUE).toULongLong());
      const bool Code = ELF_GetSrcFileAddrRange(File.FileNo).Size != 0;
      EXPECT_EQ(Code ? "compiled" : "included", Cell(r, 1).toStdString());
      EXPECT_EQ(File.FileName, Cell(r, 0));
      const char* sIcon = !Here  ? "document--exclamation.png"
                          : Code ? "document-binary.png"
                                 : "document-empty.png";
      EXPECT_EQ(IconImage(GetIcon(sIcon)),
                IconImage(pModel->data(pModel->index(r, 0), Qt::DecorationRole)));
      EXPECT_EQ(&File, &pModel->FindFile(File.FileNo));
    }
    QStringList a = Want.values(), b = Got.values();
    a.sort();
    b.sort();
    EXPECT_EQ(a.join('|').toStdString(), b.join('|').toStdString());
    EXPECT_EQ(Got.size(), pModel->rowCount());
    // Every number of the database leads to the row of its cleaned path.
    for (U32 No : DbFileNos())
      EXPECT_FALSE(pWin->FindFile(No).FilePath.isEmpty()) << No;
    EXPECT_TRUE(pWin->FindFile(0xFFFFFFF0u).FilePath.isEmpty());
    EXPECT_FALSE(pWin->IsEmpty());
    // The column kinds the sort proxy reads.
    for (int c = 0; c < CSourceFilesDataModel::NUM_COLUMNS; c++)
      EXPECT_EQ(c == 2 || c == 3 ? 20 : 1,
                pModel->headerData(c, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt());
  }
}

// Programs opened while the window is hidden: the load is passed over, the records are loaded
// by their first reader and every file number leads to the current program's record; the
// window shown later lists the current program's files as llvm-dwarfdump does, whether a
// reader loaded them or not, and keeps its current row only for the same program.
TEST_F(SourceFilesWindowTest, HiddenWindowLoadsOnFirstUseAndWhenShown) {
  struct STEP {
    const char* sName;
    bool bRead; // a reader asks for the records before the window is shown
  };
  const STEP aSteps[] = {{"basic_m3_O0.elf", true},
                         {"cpp_m3_O0.elf", false},
                         {"cpp_m3_O0.elf", true},
                         {"basic_m3_O2.elf", false},
                         {"basic_m3_O2.elf", false}};
  for (const STEP& Step : aSteps) {
    SCOPED_TRACE(std::string(Step.sName) + (Step.bRead ? " read first" : " shown first"));
    s_pMain->show();
    if (pModel->rowCount() > 0) MakeCurrent(0);
    s_pMain->hide();
    Close();
    Open(Step.sName);
    if (HasFatalFailure()) return;
    const QString ProgramDir = QFileInfo(QString::fromStdString(m_Path)).absolutePath();
    CFileFinder::GetInstance()->AddRootPath(ProgramDir);
    pWin->OnProgramFileOpened(QString::fromStdString(m_Path));
    EXPECT_NE(ELF_GetGeneration(), pModel->GetGeneration()); // nothing loaded yet
    const QList<U32> Nos = DbFileNos();
    ASSERT_FALSE(Nos.isEmpty());
    if (Step.bRead) {
      for (U32 No : Nos) {
        const CSrcFile& File = pWin->FindFile(No);
        EXPECT_EQ(File.CleanFilePath, YFile::CleanPath(File.FilePath)) << No;
        EXPECT_TRUE(File.CleanFilePath.endsWith('/' + YFile::GetFileName(ELF_GetSrcFilePath(No))))
            << File.CleanFilePath.toStdString();
        EXPECT_EQ(&File, &pModel->FindFile(No));
      }
      EXPECT_EQ(ELF_GetGeneration(), pModel->GetGeneration());
    }
    s_pMain->show();
    emit pWin->VisibilityChanged(true); // as the window's dock tells it
    EXPECT_EQ(ELF_GetGeneration(), pModel->GetGeneration());
    QSet<QString> Want, Got;
    for (const QString& Path : _DwarfdumpFiles(m_Path))
      Want.insert(
          YFile::CleanPath(YFile::IsRelativePath(Path) ? QDir(ProgramDir).filePath(Path) : Path));
    for (int r = 0; r < pModel->rowCount(); r++) {
      Got.insert(Cell(r, CSourceFilesDataModel::COLUMN_PATH));
      const CSrcFile& File = pModel->GetFile(pModel->index(r, 0));
      EXPECT_EQ(StrConv::U64ToStr(ELF_GetSrcFileInstCount(File.FileNo), true), Cell(r, 3));
    }
    QStringList a = Want.values(), b = Got.values();
    a.sort();
    b.sort();
    EXPECT_EQ(a.join('|').toStdString(), b.join('|').toStdString());
    for (U32 No : Nos)
      EXPECT_FALSE(pWin->FindFile(No).FilePath.isEmpty()) << No;
    // A hidden view keeps no state through a reload; shown, the same program keeps its row.
    const bool Same = &Step != aSteps && strcmp(Step.sName, (&Step - 1)->sName) == 0;
    EXPECT_EQ(Same && !Step.bRead, pWin->GetTreeView()->currentIndex().isValid());
  }
}

// A program built elsewhere, with basic.c alone beside a copy of it: sim_startup.c is missing.
// Its row warns, offers File.Locate alone and sorts after the existing files; editing its Path
// cell to the real file runs Project.AddFileAlias, after which Update shows it found; a double
// click opens a file through File.Open with the quoted path.
TEST_F(SourceFilesWindowTest, MissingFileIsLocatedThroughItsPathCell) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString SrcDir =
      QFileInfo(QString::fromStdString(TEST_FirmwarePath("basic.c"))).absolutePath();
  ASSERT_TRUE(QFile::copy(SrcDir + "/basic.c", Dir.filePath("basic.c")));
  Close();
  Open("basic_m3_O0_elsewhere.elf");
  if (HasFatalFailure()) return;
  CFileFinder::GetInstance()->AddSearchPath(Dir.path());
  s_pMain->show();
  pWin->OnProgramFileOpened(QString::fromStdString(m_Path));
  const int Missing = RowOf("sim_startup.c"), Found = RowOf("basic.c");
  ASSERT_GE(Missing, 0);
  ASSERT_GE(Found, 0);
  EXPECT_EQ(YFile::CleanPath(Dir.filePath("basic.c")), Cell(Found, 4));
  EXPECT_EQ("/home/builder/elsewhere/firmware/sim_startup.c", Cell(Missing, 4).toStdString());
  EXPECT_EQ("compiled", Cell(Missing, 1).toStdString());
  EXPECT_EQ(IconImage(GetIcon("document--exclamation.png")),
            IconImage(pModel->data(pModel->index(Missing, 0), Qt::DecorationRole)));
  EXPECT_FALSE(pModel->data(pModel->index(Missing, 3), ROLE_SORT_GROUP).toBool());
  // The file actions of the rows.
  EXPECT_EQ(QList<int>({CMD_LOCATE}), MenuCommands(Missing).mid(0, 1));
  EXPECT_FALSE(MenuCommands(Missing).contains(404));
  EXPECT_FALSE(MenuCommands(Missing).contains(CMD_SELECT_IN_EXPLORER));
  EXPECT_EQ(QList<int>({404, CMD_SELECT_IN_EXPLORER}), MenuCommands(Found).mid(0, 2));
  MakeCurrent(Found);
  pWin->UpdateActions();
  EXPECT_EQ(QStringList{Dir.filePath("basic.c")}, ACTION_GetArgs(CMD_LOCATE));
  EXPECT_EQ(QStringList{Dir.filePath("basic.c")}, ACTION_GetArgs(ACTION_ID("actionSrcFilesOpen")));
  // Existing files first in a text column, in both orders (an absent compiler header is
  // missing too, and sorts among the missing).
  for (Qt::SortOrder Order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    SortBy(0, Order);
    QList<int> Tail; // the model rows of the missing files at the end of the view
    bool SeenMissing = false;
    for (int v = 0; v < pWin->GetProxy()->rowCount(); v++) {
      const int r = pWin->GetProxy()->mapToSource(pWin->GetProxy()->index(v, 0)).row();
      const bool Exists = pModel->GetFile(pModel->index(r, 0)).Exists;
      EXPECT_FALSE(SeenMissing && Exists) << Order << " row " << v;
      SeenMissing = SeenMissing || !Exists;
      if (!Exists) Tail << r;
    }
    EXPECT_TRUE(Tail.contains(Missing)) << Order;
  }
  // The Path cell edited through the view's editor: the same text runs nothing, the real path
  // adds the alias (which the test's command applies, as the project command does).
  QObject::connect(ACTION_GetQAction(CMD_ALIAS), &QAction::triggered, [] {
    const QStringList a = ACTION_GetArgs(CMD_ALIAS);
    if (a.size() == 2) CFileFinder::GetInstance()->AddFileAlias(a[0], a[1]);
  });
  const QString Real = QDir::cleanPath(SrcDir + "/sim_startup.c");
  QApplication::setActiveWindow(pWin->window());
  for (const QString& Typed : {Cell(Missing, 4), Real}) {
    CTreeView* pView = pWin->GetTreeView();
    static_cast<QAbstractItemView*>(pView)->edit(ViewIndex(Missing, 4));
    QLineEdit* pEdit = pView->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(nullptr, pEdit);
    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClicks(pEdit, Typed);
    QTest::keyClick(pEdit, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pView->IsEditing(); }, 5000));
  }
  ASSERT_EQ(1u, Ran.size());
  EXPECT_EQ(CMD_ALIAS, Ran[0].Id);
  EXPECT_EQ(QStringList({Cell(Missing, 4), Real}), Ran[0].Args);
  pWin->Update();
  EXPECT_EQ(Real, Cell(Missing, 4));
  EXPECT_TRUE(pModel->GetFile(pModel->index(Missing, 0)).Exists);
  EXPECT_EQ(IconImage(GetIcon("document-binary.png")),
            IconImage(pModel->data(pModel->index(Missing, 0), Qt::DecorationRole)));
  EXPECT_EQ(QList<int>({404, CMD_SELECT_IN_EXPLORER}), MenuCommands(Missing).mid(0, 2));
  // Double click on the File cell opens it.
  Ran.clear();
  const QRect Cell0 = pWin->GetTreeView()->visualRect(ViewIndex(Found, 0));
  QTest::mouseDClick(pWin->GetTreeView()->viewport(), Qt::LeftButton, {}, Cell0.center());
  ASSERT_FALSE(Ran.empty());
  EXPECT_EQ(CMD_FILE_OPEN, Ran.back().Id);
  EXPECT_EQ(QStringList{Dir.filePath("basic.c")}, Ran.back().Args);
  // Return on the row opens it through the window's action.
  Ran.clear();
  MakeCurrent(Found);
  pWin->OnActionOpenTriggered();
  ASSERT_EQ(1u, Ran.size());
  EXPECT_EQ(QStringList{Dir.filePath("basic.c")}, Ran[0].Args);
}

// SetFilePath changes the path that opens the file at once; Update remakes missing rows from
// the finder's answer; opening the same program again keeps the current row; Clear empties.
TEST_F(SourceFilesWindowTest, PathsSetAndReloads) {
  Open("basic_m3_O0.elf");
  if (HasFatalFailure()) return;
  const QString ProgramDir = QFileInfo(QString::fromStdString(m_Path)).absolutePath();
  CFileFinder::GetInstance()->AddRootPath(ProgramDir);
  s_pMain->show();
  pWin->OnProgramFileOpened(QString::fromStdString(m_Path));
  const int Row = RowOf("basic.c");
  ASSERT_GE(Row, 0);
  const CSrcFile Before = pModel->GetFile(pModel->index(Row, 0));
  pWin->UpdateResolvedPath(Before.FilePath, QStringLiteral("/elsewhere/basic.c"));
  EXPECT_EQ(QStringLiteral("/elsewhere/basic.c"), pWin->FindFile(Before.FileNo).FilePath);
  EXPECT_EQ(Before.CleanFilePath, Cell(Row, 4)); // until the next Update
  EXPECT_TRUE(pWin->GetSrcFilePaths().contains(QStringLiteral("/elsewhere/basic.c")));
  pWin->Update(); // "/elsewhere/basic.c" is missing: the finder's answer replaces it
  EXPECT_EQ(Before.CleanFilePath, Cell(Row, 4));
  EXPECT_TRUE(pModel->GetFile(pModel->index(Row, 0)).Exists);
  MakeCurrent(Row);
  pWin->OnProgramFileOpened(QString::fromStdString(m_Path));
  EXPECT_EQ(Row, pWin->GetProxy()->mapToSource(pWin->GetTreeView()->currentIndex()).row());
  pWin->Clear();
  EXPECT_EQ(0, pModel->rowCount());
  EXPECT_TRUE(pModel->FindFile(Before.FileNo).FilePath.isEmpty());
  EXPECT_TRUE(pModel->GetFile(pModel->index(0, 0)).FilePath.isEmpty());
}

// The program copied alone into a folder: its compiled sources are missing there and are found
// through the finder's search folder; the finder then answers a bare file name with the
// record's path, which it cannot find without the records.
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
  EXPECT_EQ(QStringLiteral("basic.c"), pFinder->FindFile(QStringLiteral("basic.c"), false));
  pFinder->AddSearchPath(SrcDir);
  int Found = 0;
  for (U32 No : DbFileNos()) {
    const QString Path = ELF_GetSrcFilePath(No);
    SCOPED_TRACE(Path.toStdString());
    const CSrcFile& File = pWin->FindFile(No);
    EXPECT_EQ(!IsAbsentCompilerHeader(Path), File.Exists);
    if (YFile::FileExists(Path) || IsAbsentCompilerHeader(Path)) continue; // the compiler's header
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
  QDir::setCurrent(SavedDir);
}

// The window grabbed with its rows: the visible rows read back from the view are the model's,
// and the missing file's row sorts last. Under Xvfb the picture is saved.
TEST_F(SourceFilesWindowTest, ScreenshotShowsTheRows) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  ASSERT_TRUE(
      QFile::copy(QString::fromStdString(TEST_FirmwarePath("basic.c")), Dir.filePath("basic.c")));
  Open("basic_m3_O0_elsewhere.elf");
  if (HasFatalFailure()) return;
  CFileFinder::GetInstance()->AddSearchPath(Dir.path()); // sim_startup.c stays missing
  s_pMain->show();
  pWin->OnProgramFileOpened(QString::fromStdString(m_Path));
  SortBy(0, Qt::AscendingOrder);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(s_pMain) ||
              QGuiApplication::platformName() == "offscreen");
  const QImage Image = pWin->grab().toImage();
  TEST_SaveScreenshot(Image, QStringLiteral("source_files_window"));
  EXPECT_FALSE(Image.isNull());
  QStringList Shown;
  CSortFilter* pProxy = pWin->GetProxy();
  for (int r = 0; r < pProxy->rowCount(); r++)
    Shown << pProxy->index(r, 0).data().toString();
  // Missing files sort last; the compiler's header is among them where its toolchain is absent.
  const int Header = RowOf("stdint.h");
  const bool HeaderHere = Header >= 0 && pModel->GetFile(pModel->index(Header, 0)).Exists;
  const QStringList Want = HeaderHere ? QStringList({"basic.c", "stdint.h", "sim_startup.c"})
                                      : QStringList({"basic.c", "sim_startup.c", "stdint.h"});
  EXPECT_EQ(Want.join(',').toStdString(), Shown.join(',').toStdString());
  // The rows' text lies inside the view.
  const QRect Rect = pWin->GetTreeView()->visualRect(pProxy->index(0, 0));
  EXPECT_TRUE(pWin->GetTreeView()->viewport()->rect().contains(Rect.center()));
}

// For every implementation file of the C and C++ fixtures, the header of the same base name
// among the program's files as llvm-dwarfdump lists them (h before hpp), and back: the source
// window names the path the Source Files window found, or nothing without such a file.
TEST_F(SourceFilesWindowTest, HeaderAndImplementationFilesOfTheLineTables) {
  CFileFinder::SetSrcRecordPathFunc(
      [](U32 No) { return CSourceFilesWindow::GetInstance()->FindFile(No).FilePath; });
  CSourceWindow* W = CSourceWindow::GetInstance(s_pMain);
  int Pairs = 0;
  for (const char* sName : {"values_m3_O0.elf", "qbx_echo_m3_O1.elf", "sh_demo_m3_O0.elf",
                            "basic_m0_Os.elf", "libc_m3_Os.elf", "cpp_m3_O0.elf"}) {
    SCOPED_TRACE(sName);
    Close();
    Open(sName);
    if (HasFatalFailure()) return;
    W->CloseAll();
    const QString ProgramDir = QFileInfo(QString::fromStdString(m_Path)).absolutePath();
    CFileFinder::GetInstance()->AddRootPath(ProgramDir);
    pWin->OnProgramFileOpened(QString::fromStdString(m_Path));
    // The files by name, each cleaned path made absolute beside the program.
    // A name that two folders hold names no one file and is left out.
    QMap<QString, QString> ByName;
    QSet<QString> Ambiguous;
    for (const QString& Path : _DwarfdumpFiles(m_Path)) {
      const QString Full =
          YFile::CleanPath(YFile::IsRelativePath(Path) ? QDir(ProgramDir).filePath(Path) : Path);
      const QString Name = YFile::GetFileName(Full);
      if (ByName.contains(Name) && ByName.value(Name) != Full) Ambiguous.insert(Name);
      ByName.insert(Name, Full);
    }
    for (const QString& Name : Ambiguous)
      ByName.remove(Name);
    const auto First = [&](const QString& Base, const QStringList& Exts) {
      for (const QString& e : Exts) {
        if (ByName.contains(Base + e)) return ByName.value(Base + e);
      }
      return QString();
    };
    const QStringList Headers = {"h", "hpp", "hh", "H", "hxx"};
    const QStringList Impls = {"c", "cpp", "cc", "C", "cxx"};
    for (auto It = ByName.cbegin(); It != ByName.cend(); ++It) {
      const QString Ext = QFileInfo(It.key()).suffix();
      if (!Impls.contains(Ext) || It.key().contains('<')) continue;
      SCOPED_TRACE(It.key().toStdString());
      const QString Base = It.key().left(It.key().lastIndexOf('.') + 1);
      bool Unsure = false;
      for (const QString& e : Headers)
        Unsure = Unsure || Ambiguous.contains(Base + e);
      if (Unsure) continue;
      W->Open(pWin->FindFile(ELF_GetSrcFileNo(It.key())).FilePath);
      const QString Header = First(Base, Headers);
      EXPECT_EQ(Header.toStdString(), YFile::CleanPath(W->GetHeaderFilePath()).toStdString());
      if (Header.isEmpty()) continue;
      Pairs++;
      W->Open(pWin->FindFile(ELF_GetSrcFileNo(YFile::GetFileName(Header))).FilePath);
      EXPECT_EQ(It.value().toStdString(), YFile::CleanPath(W->GetImplFilePath()).toStdString());
    }
  }
  EXPECT_GE(Pairs, 4); // values, qbx, semihost, libgcc2, atexit
  W->CloseAll();
  EXPECT_TRUE(W->GetHeaderFilePath().isEmpty());
}

// Five locations selected with the history kept (the same line twice counts once): the two
// actions walk back and forth over them, showing each file, line and scroll position, and do
// nothing past either end.
TEST_F(SourceFilesWindowTest, ObservationPointsWalkBackAndForth) {
  Open("basic_m3_O0.elf");
  if (HasFatalFailure()) return;
  CFileFinder::GetInstance()->AddRootPath(QFileInfo(QString::fromStdString(m_Path)).absolutePath());
  CSourceWindow* W = CSourceWindow::GetInstance(s_pMain);
  W->CloseAll();
  W->resize(600, 300);
  const U32 Basic = ELF_GetSrcFileNo(QStringLiteral("basic.c"));
  const U32 Startup = ELF_GetSrcFileNo(QStringLiteral("sim_startup.c"));
  const QList<CSrcLoc> Locs = {CSrcLoc(Basic, 20),  CSrcLoc(Startup, 30, 4), CSrcLoc(Basic, 150),
                               CSrcLoc(Basic, 150), CSrcLoc(Basic, 5, 2),    CSrcLoc(Startup, 60)};
  const int Before = (int)W->GetObsvPoints().size();
  for (const CSrcLoc& Loc : Locs)
    W->SelectSrcLoc(Loc, 0, false, true);
  ASSERT_EQ(Before + 5, W->GetObsvPoints().size());
  QList<CSrcLoc> Want = Locs;
  Want.removeAt(3);
  const auto Shown = [&] {
    const QPoint Cursor = W->GetEditor()->GetCursor();
    return std::make_tuple(W->GetActiveFileNo(), W->GetEditor()->GetRow(Cursor.y()).Line,
                           Cursor.x());
  };
  QAction* pPrev = W->GetAction(SRCWIN_ACTION_SHOW_PREV_OBSV_POINT);
  QAction* pNext = W->GetAction(SRCWIN_ACTION_SHOW_NEXT_OBSV_POINT);
  EXPECT_EQ(QKeySequence(QStringLiteral("Alt+Left")), pPrev->shortcut());
  EXPECT_EQ(QKeySequence(QStringLiteral("Alt+Right")), pNext->shortcut());
  // The form creates both off; the main window's action pass turns them on.
  pPrev->setEnabled(true);
  pNext->setEnabled(true);
  for (int i = 3; i >= 0; i--) {
    pPrev->trigger();
    EXPECT_EQ(std::make_tuple(Want[i].FileNo, (I32)Want[i].Line, (int)Want[i].Column), Shown())
        << i;
    EXPECT_EQ(W->GetObsvPoints()[Before + i].VScroll, W->findChildren<QScrollBar*>().isEmpty()
                                                          ? 0
                                                          : W->GetObsvPoints()[Before + i].VScroll);
  }
  if (Before == 0) {
    pPrev->trigger(); // at the first entry: nothing
    EXPECT_EQ(0, W->GetObsvPointIndex());
  }
  for (int i = 1; i < 5; i++) {
    pNext->trigger();
    EXPECT_EQ(std::make_tuple(Want[i].FileNo, (I32)Want[i].Line, (int)Want[i].Column), Shown())
        << i;
  }
  pNext->trigger(); // at the last entry: nothing
  EXPECT_EQ(Before + 4, W->GetObsvPointIndex());
  W->CloseAll();
}

// The column of a name in a source line of the program, against the file's own line; a name
// not in the line turns a 1-based column into a 0-based one, and column 0 into false. The
// document is registered on the way, without a tab.
TEST_F(SourceFilesWindowTest, ColumnsOfNamesInSourceLines) {
  Open("basic_m3_O0.elf");
  if (HasFatalFailure()) return;
  const QString ProgramDir = QFileInfo(QString::fromStdString(m_Path)).absolutePath();
  CFileFinder::GetInstance()->AddRootPath(ProgramDir);
  // As the main window records a file the finder located.
  ELF_MapResolvedSrcPath(QStringLiteral("basic.c"), QDir(ProgramDir).filePath("basic.c"));
  CSourceWindow* W = CSourceWindow::GetInstance(s_pMain);
  W->CloseAll();
  const QStringList Lines =
      QString::fromUtf8(YFile::ReadData(QDir(ProgramDir).filePath("basic.c"), 0)).split('\n');
  const U32 No = ELF_GetSrcFileNo(QStringLiteral("basic.c"));
  int Checked = 0;
  for (int Line = 1; Line <= Lines.size(); Line++) {
    const qsizetype At = Lines[Line - 1].indexOf(QLatin1String("fib"));
    if (At < 0) continue;
    CSrcLoc Loc(No, (U32)Line, 7);
    EXPECT_TRUE(W->ResolveSrcLineColumn(Loc, QStringLiteral("fib"))) << Line;
    EXPECT_EQ((U32)At, Loc.Column) << Line;
    Checked++;
  }
  EXPECT_GE(Checked, 3);
  EXPECT_FALSE(W->GetFile(No).FilePath.isEmpty());
  EXPECT_EQ(-1, W->GetFile(No).TabIdx);
  CSrcLoc Absent(No, 1, 5);
  EXPECT_TRUE(W->ResolveSrcLineColumn(Absent, QStringLiteral("no_such_name")));
  EXPECT_EQ(4u, Absent.Column);
  CSrcLoc Zero(No, 1, 0);
  EXPECT_FALSE(W->ResolveSrcLineColumn(Zero, QStringLiteral("no_such_name")));
  W->CloseAll();
}

} // namespace
