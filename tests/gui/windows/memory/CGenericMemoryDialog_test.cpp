// The generic memory dialog through its real widgets: the start-end-size rules typed with key
// clicks, the OK button's state per mode, Escape and the stored load path.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/appsettings.h"
#include "gui/windows/memory/CGenericMemoryDialog.h"
#include "tests/support/test_app.h"

namespace {

class GenericMemoryDialogTest : public testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_memory_generic_dialog_test");
    pDialog = new CGenericMemoryDialog();
    pDialog->Mode = CGenericMemoryDialog::MODE_SAVE;
    pDialog->SetGenericValue(QStringLiteral("/tmp/out.bin"));
    pDialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pDialog));
  }
  void TearDown() override { delete pDialog; }
  QLineEdit* Edit(const char* sName) const { return pDialog->findChild<QLineEdit*>(sName); }
  QPushButton* Ok() const {
    return pDialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
  }
  // Replaces a box's text as the user does: select all, type.
  void Type(const char* sBox, const QString& Text) {
    QLineEdit* p = Edit(sBox);
    p->setFocus();
    p->selectAll();
    if (Text.isEmpty())
      QTest::keyClick(p, Qt::Key_Delete);
    else
      QTest::keyClicks(p, Text);
  }
  CGenericMemoryDialog* pDialog = nullptr;
};

} // namespace

// Each row types one box; the three boxes and OK afterwards. The rows run in order on one
// dialog.
TEST_F(GenericMemoryDialogTest, RulesKeepStartEndAndSizeConsistent) {
  const struct {
    const char* sBox;
    const char* sTyped;
    const char* sStart;
    const char* sEnd;
    const char* sSize;
    bool Ok;
  } aRows[] = {
      {"editBoxAddress", "1000", "1000", "", "", false},
      {"editBoxSize", "100", "1000", "10FF", "100", true},
      {"editBoxEndAddr", "17ff", "1000", "17ff", "800", true},
      {"editBoxSize", "", "1000", "1000", "", false}, // emptied size: the end is the start
      {"editBoxSize", "800", "1000", "17FF", "800", true},
      {"editBoxEndAddr", "fff", "1000", "fff", "", false}, // below the start
      {"editBoxAddress", "2000", "2000", "", "", false},
      {"editBoxSize", "0", "2000", "2000", "0", true},
      {"editBoxAddress", "3000", "3000", "", "0", false},
      {"editBoxAddress", "0", "0", "", "0", false},
      {"editBoxEndAddr", "ffffffffffffffff", "0", "ffffffffffffffff", "0", true}, // wraps
      {"editBoxAddress", "ffffffffffff0000", "ffffffffffff0000", "", "0", false},
      {"editBoxSize", "10000", "ffffffffffff0000", "", "10000", false}, // past the end
      {"editBoxSize", "fff0", "ffffffffffff0000", "FFFFFFFFFFFFFFEF", "fff0", true},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(std::string(Row.sBox) + " " + Row.sTyped);
    Type(Row.sBox, Row.sTyped);
    EXPECT_EQ(Edit("editBoxAddress")->text(), Row.sStart);
    EXPECT_EQ(Edit("editBoxEndAddr")->text(), Row.sEnd);
    EXPECT_EQ(Edit("editBoxSize")->text(), Row.sSize);
    EXPECT_EQ(Ok()->isEnabled(), Row.Ok);
  }
  EXPECT_EQ(pDialog->GetStartAddress(), 0xffffffffffff0000ull);
  EXPECT_EQ(pDialog->GetSize(), 0xfff0ull);
}

// The form of each mode; load mode wants an existing file whatever the numbers.
TEST_F(GenericMemoryDialogTest, ModesShapeTheForm) {
  QTemporaryDir Dir;
  const QString Existing = Dir.filePath("data.bin");
  QFile File(Existing);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(QByteArray(0x40, 7));
  File.close();
  const struct {
    int Mode;
    QString Value;
    const char* sTitle;
    const char* sOk;
    bool Select;
    bool Range;
    bool Ok;
  } aRows[] = {
      {CGenericMemoryDialog::MODE_LOAD, Dir.filePath("missing.bin"), "Load Memory Data", "Load",
       true, false, false},
      {CGenericMemoryDialog::MODE_LOAD, Existing, "Load Memory Data", "Load", true, false, true},
      {CGenericMemoryDialog::MODE_SAVE, "", "Save Memory Data", "Save", true, true, true},
      {CGenericMemoryDialog::MODE_FILL, "0xFF", "Fill Memory", "Fill", false, true, true},
      {CGenericMemoryDialog::MODE_ADD_REGION, "", "Add Memory Region", "OK", false, true, true},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sTitle + std::string(" ") + Row.Value.toStdString());
    pDialog->Mode = Row.Mode;
    Type("editBoxAddress", "100");
    Type("editBoxSize", "40");
    pDialog->SetGenericValue(Row.Value);
    EXPECT_EQ(pDialog->windowTitle(), Row.sTitle);
    EXPECT_EQ(Ok()->text(), Row.sOk);
    EXPECT_EQ(pDialog->findChild<QToolButton*>("buttonSelectFile")->isVisible(), Row.Select);
    EXPECT_EQ(Edit("editBoxSize")->isEnabled(), Row.Range);
    EXPECT_EQ(Ok()->isEnabled(), Row.Ok);
  }
  EXPECT_EQ(Edit("editBoxSize")->text(), "40");
  // Accepting in load mode stores the path for the next dialog.
  pDialog->Mode = CGenericMemoryDialog::MODE_LOAD;
  pDialog->SetGenericValue(Existing);
  EXPECT_EQ(Edit("editBoxSize")->text(), "40"); // the file's size, lower case
  QTest::mouseClick(Ok(), Qt::LeftButton);
  EXPECT_EQ(pDialog->GetResult(), 1);
  delete pDialog;
  pDialog = new CGenericMemoryDialog();
  EXPECT_EQ(pDialog->GetLoadPath(), Existing);
}

// Escape closes with result 2; Cancel with 0.
TEST_F(GenericMemoryDialogTest, EscapeAndCancel) {
  QTest::keyClick(Edit("editBoxAddress"), Qt::Key_Escape);
  EXPECT_FALSE(pDialog->isVisible());
  EXPECT_EQ(pDialog->GetResult(), 2);
  delete pDialog;
  pDialog = new CGenericMemoryDialog();
  pDialog->show();
  QTest::mouseClick(
      pDialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel),
      Qt::LeftButton);
  EXPECT_EQ(pDialog->GetResult(), 0);
}
