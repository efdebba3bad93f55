// The find dialog on a real X server: centred over the main window on the first show, kept
// at its place relative to the nearest corner when the main window moves, and the results
// page of a Find All read back; both pictures are kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <sstream>

#include "core/appinfo.h"
#include "core/hostif.h"
#include "core/msg.h"
#include "gui/windows/source/CFindReplaceDialog.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/support/test_screenshot.h"
#include "tests/support/test_tool.h"

namespace {

I64 _Now = 1000000;
I64 _TestClock() {
  return _Now;
}

TEST(FindDialogScreen, BesideTheMainWindowAndTheResultsPage) {
  SRCTEST_App();
  TEST_PinLook();
  APP_SetGuiThread();
  MSG_InitCatalogue();
  CFindReplaceDialog::SetClock(_TestClock);
  QMainWindow Main;
  Main.setObjectName(QStringLiteral("MainWindow"));
  Main.setGeometry(40, 40, 900, 640);
  CSourceWindow::GetInstance();
  CFindResultsWindow* R = CFindResultsWindow::GetInstance(&Main);
  Main.setCentralWidget(R);
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  CFindReplaceDialog* D = CFindReplaceDialog::GetInstance();
  ASSERT_EQ(D->parentWidget(), &Main);
  QStringList Files;
  const QDir Dir(QStringLiteral(TAVIO_FIRMWARE_DIR));
  for (const QString& Name : Dir.entryList({QStringLiteral("*.c")}, QDir::Files, QDir::Name))
    Files.append(Dir.filePath(Name));
  D->m_ProjectFiles = Files;
  D->m_FindText = QStringLiteral("volatile");
  D->UpdateControls();
  D->Ui.comboBoxLookIn->setCurrentIndex(CFindReplaceDialog::LOOK_IN_PROJECT);
  D->m_ShownAt = _Now;
  D->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(D));
  // No stored place: centred over the main window.
  const QPoint MainCentre = Main.frameGeometry().center();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (D->frameGeometry().center() - MainCentre).manhattanLength() <= 4; }));
  EXPECT_FALSE(TEST_SaveScreenshot(D->grab().toImage(), "find_dialog").isEmpty());
  // The user drags it near the bottom-right corner; a move of the main window takes it along.
  _Now += 5000;
  const QRect Frame = Main.frameGeometry();
  const QPoint Dragged(Frame.right() - D->frameGeometry().width() - 20,
                       Frame.bottom() - D->frameGeometry().height() - 30);
  D->move(Dragged);
  ASSERT_TRUE(QTest::qWaitFor([&] { return D->frameGeometry().topLeft() == Dragged; }));
  Main.move(Main.pos() + QPoint(60, 25));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return D->frameGeometry().topLeft() == Dragged + QPoint(60, 25);
  })) << D->frameGeometry().x()
      << "," << D->frameGeometry().y();
  // Find All: the dialog closes and the page lists the matches grep counts.
  QTest::mouseClick(D->Ui.buttonFindAll, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !D->isVisible(); }));
  const std::string Count =
      TEST_RunTool("cat " + std::string(TAVIO_FIRMWARE_DIR) + "/*.c | grep -i -o volatile | wc -l");
  const QStringList Rows = R->GetRowTexts();
  ASSERT_GE(Rows.size(), 3);
  EXPECT_EQ(Rows.first(), "Find all 'volatile', Show Filepaths, Current Project");
  EXPECT_EQ(Rows.last(),
            QStringLiteral("Matching Lines: ") + QString::fromStdString(Count).trimmed());
  EXPECT_EQ(Rows.size() - 2, QString::fromStdString(Count).trimmed().toInt());
  EXPECT_TRUE(Rows[1].contains(QStringLiteral("volatile"), Qt::CaseInsensitive));
  EXPECT_TRUE(Rows[1].startsWith(QStringLiteral("  ") + Files[0] + "(")) << Rows[1].toStdString();
  EXPECT_EQ(R->GetTabWidget()->tabText(0), "volatile");
  QCoreApplication::processEvents();
  EXPECT_FALSE(TEST_SaveScreenshot(Main.grab().toImage(), "find_results").isEmpty());
  // Show Next shows the first match in the source window.
  R->GetViewer()->SetCursorPosition(QPoint(0, 0), false);
  R->ShowNextResult();
  const CSrcFile* pActive = CSourceWindow::GetInstance()->GetActiveFile();
  ASSERT_NE(pActive, nullptr);
  EXPECT_EQ(pActive->FilePath, Files[0]);
  EXPECT_EQ(CSourceWindow::GetInstance()->GetSelectedText().toLower(), "volatile");
  CFindReplaceDialog::SetClock(nullptr);
}

} // namespace
