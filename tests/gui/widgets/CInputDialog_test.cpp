// The input dialog, answered by the prompt answerer typing into its real widgets: one table of
// operation, preset, typed text and key against the answer; Escape, the character and number
// checks, the multi-line limit, the range pair and the placement.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>
#include <ostream>

#include "core/sysvar.h"
#include "gui/widgets/CInputDialog.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"

// Texts in failure messages as text, not bytes.
static void PrintTo(const QString& Text, std::ostream* pStream) {
  *pStream << '"' << Text.toStdString() << '"';
}

namespace {

class InputDialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { TEST_App("gui_widgets_inputdlg_test"); }
  void SetUp() override {
    SYSVAR_Reset();
    pAnswerer = std::make_unique<CPromptAnswerer>();
  }
  void TearDown() override {
    EXPECT_EQ(pAnswerer->Unexpected(), 0);
    EXPECT_EQ(pAnswerer->Pending(), 0);
    pAnswerer.reset();
  }
  std::unique_ptr<CPromptAnswerer> pAnswerer;
};

// The asking operations, with their answers as text.
enum ASK { ASK_TEXT, ASK_CHAR, ASK_MULTI, ASK_UINT, ASK_ITEM, ASK_RANGE };

QString _Ask(CInputDialog& Dialog, ASK Ask) {
  switch (Ask) {
  case ASK_TEXT: {
    const QString Text = Dialog.GetText();
    return Text.isNull() ? QStringLiteral("<null>") : Text;
  }
  case ASK_CHAR:
    return QString::number(Dialog.GetChar().unicode());
  case ASK_MULTI: {
    const QString Text = Dialog.GetMultiLineText();
    return Text.isNull() ? QStringLiteral("<null>") : Text;
  }
  case ASK_UINT:
    return QStringLiteral("0x") + QString::number(Dialog.GetUInt(), 16);
  case ASK_ITEM: {
    const QString Text = Dialog.GetItem();
    return Text.isNull() ? QStringLiteral("<null>") : Text;
  }
  case ASK_RANGE: {
    const auto Range = Dialog.GetRange();
    return QString::number(Range.first) + QLatin1Char(',') + QString::number(Range.second);
  }
  }
  return QString();
}

// One question: the operation, the preset text, what the user types where and which key ends it.
struct INPUT_CASE {
  const char* sName;
  ASK Ask;
  QString Preset; // preset into the operation's editor ("lineEdit"; "lineEditMin" for ranges)
  QString Typed;  // typed into the focus widget, or Widget
  int Key;        // pressed after typing; 0 none
  int Button;     // then clicked; 0 none
  QString Widget; // where to type; empty: the dialog's focus widget
  QString Answer; // the operation's answer as text
};

const INPUT_CASE _aCase[] = {
    {"text by Return", ASK_TEXT, "", "hello", Qt::Key_Return, 0, "lineEdit", "hello"},
    {"text replaces preset", ASK_TEXT, "old", "new", 0, QDialogButtonBox::Ok, "lineEdit", "new"},
    {"text escaped", ASK_TEXT, "old", "", Qt::Key_Escape, 0, "lineEdit", "<null>"},
    {"text cancelled", ASK_TEXT, "", "abc", 0, QDialogButtonBox::Cancel, "lineEdit", "<null>"},
    {"char empty", ASK_CHAR, "", "", Qt::Key_Return, 0, "lineEdit", "0"},
    {"char first of two", ASK_CHAR, "", "xy", Qt::Key_Return, 0, "lineEdit", "120"},
    {"multi-line", ASK_MULTI, "", "ab", Qt::Key_Return, QDialogButtonBox::Ok, "textEdit", "ab\n"},
    {"uint hex", ASK_UINT, "", "0x10", Qt::Key_Return, 0, "lineEdit", "0x10"},
    {"uint octal", ASK_UINT, "", "010", Qt::Key_Return, 0, "lineEdit", "0x8"},
    {"uint decimal", ASK_UINT, "", "4294967295", 0, QDialogButtonBox::Ok, "lineEdit", "0xffffffff"},
    {"uint no number by Return", ASK_UINT, "", "abc", Qt::Key_Return, 0, "lineEdit",
     "0x8000000000000001"},
    {"uint too large by Return", ASK_UINT, "", "4294967296", Qt::Key_Return, 0, "lineEdit",
     "0x8000000000000001"},
    {"uint escaped", ASK_UINT, "", "12", Qt::Key_Escape, 0, "lineEdit", "0x8000000000000001"},
    {"item", ASK_ITEM, "", "b", 0, QDialogButtonBox::Ok, "comboBox", "beta"},
    {"item cancelled", ASK_ITEM, "", "", 0, QDialogButtonBox::Cancel, "comboBox", "<null>"},
    {"range max no number", ASK_RANGE, "1e3", "abc", Qt::Key_Return, 0, "lineEditMax", "0,0"},
    {"range both numbers", ASK_RANGE, "1e3", "2000", Qt::Key_Return, 0, "lineEditMax", "1000,2000"},
};

} // namespace

TEST_F(InputDialogTest, AnswersAsTyped) {
  for (const INPUT_CASE& Case : _aCase) {
    SCOPED_TRACE(Case.sName);
    CInputDialog Dialog;
    Dialog.pComboBox->addItems({"alpha", "beta", "gamma"});
    if (Case.Ask == ASK_RANGE) {
      Dialog.pLineEditMin->setText(Case.Preset);
    } else {
      Dialog.pLineEdit->setText(Case.Preset);
    }
    PROMPT_ANSWER Answer = PROMPT_Type(Case.Typed, Case.Key, Case.Widget);
    Answer.Button = Case.Button;
    pAnswerer->Push(Answer);
    EXPECT_EQ(_Ask(Dialog, Case.Ask), Case.Answer);
    EXPECT_EQ(pAnswerer->Seen.size(), 1 + (&Case - _aCase));
  }
}

// Escape forces 2, and GetResult keeps answering 2 afterwards.
TEST_F(InputDialogTest, EscapeResultStays) {
  CInputDialog Dialog;
  pAnswerer->Push(PROMPT_Type("", Qt::Key_Escape, "lineEdit"));
  EXPECT_TRUE(Dialog.GetText().isNull());
  EXPECT_EQ(Dialog.GetResult(), 2);
  QApplication::processEvents();
  EXPECT_EQ(Dialog.GetResult(), 2);
  EXPECT_FALSE(Dialog.isVisible());
}

// After GetChar the line edit takes long texts again.
TEST_F(InputDialogTest, CharLimitIsLiftedAfterwards) {
  CInputDialog Dialog;
  pAnswerer->Push(PROMPT_Type("", Qt::Key_Return, "lineEdit"));
  EXPECT_EQ(Dialog.GetChar(), QChar(0));
  EXPECT_EQ(Dialog.pLineEdit->maxLength(), 2147483647);
  const QString Long(40000, QLatin1Char('x'));
  pAnswerer->Push(PROMPT_Type("", Qt::Key_Return, "lineEdit"));
  Dialog.pLineEdit->setText(Long);
  EXPECT_EQ(Dialog.GetText(), Long);
}

// A multi-line answer is cut to the limit while typing and the counter shows it.
TEST_F(InputDialogTest, MultiLineLimit) {
  CInputDialog Dialog;
  Dialog.SetCharLimit(5);
  Dialog.pLabel->show();
  PROMPT_ANSWER Answer = PROMPT_Type("abcdefgh", 0, "textEdit");
  QString Counter;
  Answer.Button = QDialogButtonBox::Ok;
  pAnswerer->Push(Answer);
  EXPECT_EQ(Dialog.GetMultiLineText(), "abcde");
  EXPECT_EQ(Dialog.pLabel->text(), "5/5 characters");
  EXPECT_EQ(Dialog.pTextEdit->textCursor().position(), 5);
}

// The number check disables OK for a typed text that is no number; a preset text leaves it.
TEST_F(InputDialogTest, NumberCheckFollowsTyping) {
  CInputDialog Dialog;
  Dialog.pLineEdit->setText("zz");
  bool OkPreset = false;
  bool OkTyped = true;
  PROMPT_ANSWER Answer = PROMPT_Type("q", Qt::Key_Escape, "lineEdit");
  Answer.Action = [&](QDialog* pDialog) {
    OkPreset = CDialog::GetButtonBox(pDialog)->button(QDialogButtonBox::Ok)->isEnabled();
  };
  pAnswerer->Push(Answer);
  Dialog.GetUInt();
  OkTyped = Dialog.pButtonBox->button(QDialogButtonBox::Ok)->isEnabled();
  EXPECT_TRUE(OkPreset);
  EXPECT_FALSE(OkTyped);
}

TEST_F(InputDialogTest, TitleFromActionText) {
  CInputDialog Dialog;
  Dialog.SetTitleFromActionText("&Find...");
  EXPECT_EQ(Dialog.windowTitle(), "Find");
  Dialog.SetRange(1e3, 1234567.0);
  EXPECT_EQ(Dialog.pLineEditMin->text(), "1000");
  EXPECT_EQ(Dialog.pLineEditMax->text(), "1.23457e+06");
}

// Over the active window, raised by the title bar height; at the cursor without one.
TEST_F(InputDialogTest, Placement) {
  const int TitleHeight = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  QWidget Main;
  Main.setGeometry(100, 80, 600, 400);
  Main.show();
  QApplication::setActiveWindow(&Main);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  QPoint Pos;
  QSize Size;
  PROMPT_ANSWER Answer = PROMPT_Escape();
  Answer.Action = [&](QDialog* pDialog) {
    Pos = pDialog->pos();
    Size = pDialog->size();
  };
  {
    CInputDialog Dialog;
    pAnswerer->Push(Answer);
    Dialog.GetText();
  }
  const QPoint Centre = Main.mapToGlobal(QPoint(599 / 2, 399 / 2));
  EXPECT_EQ(Pos, Centre - QPoint(Size.width() / 2, Size.height() / 2 + TitleHeight));
  QApplication::setActiveWindow(&Main);
  EXPECT_EQ(GetDialogCenterPos(&Main),
            Centre - QPoint(Main.width() / 2, Main.height() / 2 + TitleHeight));

  Main.hide();
  QApplication::setActiveWindow(nullptr);
  const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
  QCursor::setPos(Area.center()); // room on every side
  {
    CInputDialog Dialog;
    Dialog.SetShowAtCursor(true);
    QApplication::setActiveWindow(&Main);
    pAnswerer->Push(Answer);
    Dialog.GetText();
  }
  EXPECT_EQ(Pos, QCursor::pos() - QPoint(Size.width() / 2, Size.height() / 2 + TitleHeight));

  // At a corner of the screen the dialog stays whole on it, whichever corner.
  for (const QPoint& Corner : {Area.topLeft(), Area.bottomRight()}) {
    QCursor::setPos(Corner);
    if (QCursor::pos() != Corner) GTEST_SKIP() << "the platform does not move the cursor";
    CInputDialog Dialog;
    Dialog.SetShowAtCursor(true);
    pAnswerer->Push(Answer);
    Dialog.GetText();
    EXPECT_TRUE(Area.contains(QRect(Pos, Size))) << Pos.x() << "," << Pos.y();
  }
}

// A file and a colour dialog answered the same way.
TEST_F(InputDialogTest, AnswererServesFileAndColourDialogs) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = Dir.filePath("out.csv");
  pAnswerer->Push(PROMPT_File(Path));
  EXPECT_EQ(QFileDialog::getSaveFileName(nullptr, "Export", Dir.path(), QString(), nullptr,
                                         QFileDialog::DontUseNativeDialog),
            Path);
  pAnswerer->Push(PROMPT_Color(QColor(0x12, 0x34, 0x56)));
  EXPECT_EQ(QColorDialog::getColor(Qt::white, nullptr, "Colour", QColorDialog::DontUseNativeDialog),
            QColor(0x12, 0x34, 0x56));
}
