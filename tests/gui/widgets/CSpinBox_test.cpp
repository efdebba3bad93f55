// The spin box on its real widget: the value shown with each digit-group separator the
// preference offers, and texts typed with or without that separator read back as values.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <memory>

#include "core/strconv.h"
#include "gui/widgets/CSpinBox.h"
#include "tests/support/test_app.h"

namespace {

const QChar kHalfSpace(0x2008);

class SpinBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_widgets_spinbox_test");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    pBox = std::make_unique<CSpinBox>();
    pBox->setRange(0, 2147483646);
  }
  void TearDown() override { StrConv::SetDecBlockSeparator(1); }
  QLineEdit* Edit() { return pBox->findChild<QLineEdit*>(); }

  std::unique_ptr<CSpinBox> pBox;
};

struct SHOWN_ROW {
  int Pref;               // PREF_DEC_BLOCK_SEPARATOR choice: 0 none, 1 half space, 3 comma
  int Value;              // set
  const char16_t* sShown; // the line edit's text
};

const SHOWN_ROW _aShown[] = {
    {1, 1234567, u"1\u2008234\u2008567"},
    {0, 1234567, u"1234567"},
    {3, 1234567, u"1,234,567"},
    {1, 999, u"999"},
    {1, 1000, u"1\u2008000"},
    {0, 0, u"0"},
    {1, 2147483646, u"2\u2008147\u2008483\u2008646"},
};

TEST_F(SpinBoxTest, ValueIsShownWithTheConfiguredSeparator) {
  for (const SHOWN_ROW& r : _aShown) {
    SCOPED_TRACE(r.Value);
    StrConv::SetDecBlockSeparator(r.Pref);
    pBox->setValue(r.Value == 0 ? 1 : 0); // a change, so the text is made anew
    pBox->setValue(r.Value);
    EXPECT_EQ(Edit()->text(), QString::fromUtf16(r.sShown));
  }
}

struct TYPED_ROW {
  int Pref;               // separator choice while typing
  const char16_t* sTyped; // typed into the emptied line edit, then Return
  int Value;              // the value afterwards
};

const TYPED_ROW _aTyped[] = {
    {1, u"1234567", 1234567}, {1, u"1\u2008234\u2008567", 1234567},
    {0, u"1234567", 1234567}, {3, u"1,234,567", 1234567},
    {3, u"4567", 4567},       {1, u"999", 999},
};

TEST_F(SpinBoxTest, TypedTextWithOrWithoutTheSeparatorGivesTheValue) {
  pBox->show();
  for (const TYPED_ROW& r : _aTyped) {
    SCOPED_TRACE(r.Value);
    StrConv::SetDecBlockSeparator(r.Pref);
    pBox->setValue(7);
    Edit()->selectAll();
    QTest::keyClick(Edit(), Qt::Key_Delete);
    for (QChar c : QString::fromUtf16(r.sTyped)) // key events with the character's text
      QTest::sendKeyEvent(QTest::Click, Edit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(Edit(), Qt::Key_Return);
    EXPECT_EQ(pBox->value(), r.Value);
  }
}

// Letters are refused while typing; the separator alone is no number.
TEST_F(SpinBoxTest, ValidationSeesTheTextWithoutTheSeparator) {
  StrConv::SetDecBlockSeparator(1);
  struct ROW {
    const char16_t* sText;
    QValidator::State State;
  } aRow[] = {
      {u"12\u2008345", QValidator::Acceptable},
      {u"12345", QValidator::Acceptable},
      {u"12a", QValidator::Invalid},
  };
  for (const ROW& r : aRow) {
    QString Text = QString::fromUtf16(r.sText);
    const QString Before = Text;
    int Pos = Text.size();
    EXPECT_EQ(static_cast<QAbstractSpinBox&>(*pBox).validate(Text, Pos), r.State)
        << Before.toStdString();
    EXPECT_EQ(Text, Before); // the text itself is not changed
  }
}

} // namespace
