// The target interface dialog on its real widgets: the TargetInterface element loaded into the
// form and printed back after OK, for every row of a table, compared with the probe settings
// text's own print of the same settings and checked by xmllint; the scan chain positions set
// through the position list; the locks while connected; and the ways out that change nothing.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/hostif.h"
#include "gui/widgets/CTargetInterfaceDialog.h"
#include "project/probesettings.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_tool.h"

namespace {

// As a namespace-scope object this is initialised before main runs any test, so the config home is
// already redirected when SetUp calls TEST_App and the first dialog is built.
std::string _ConfigHome = TEST_IsolateConfigHome("tifdialog_test");

// A stored element with its children as the texts given.
QString _Element(const char* sIf, const char* sDR, const char* sIR, const char* sMulti,
                 const char* sSpeed, const char* sAdaptive, const char* sMax) {
  // The arguments go in verbatim, so a row can store hex, decimal, an empty string or a word such
  // as "yes". The multi-argument arg() fills the seven places in a single pass, so an inserted
  // text is not itself scanned for place markers.
  return QStringLiteral("<TargetInterface>\n\t<TargetIF>%1</TargetIF>\n\t<DRPre>%2</DRPre>\n"
                        "\t<IRPre>%3</IRPre>\n\t<MultipleTargets>%4</MultipleTargets>\n"
                        "\t<Speed>%5</Speed>\n\t<UseAdaptive>%6</UseAdaptive>\n"
                        "\t<UseMaxSpeed>%7</UseMaxSpeed>\n</TargetInterface>\n")
      .arg(sIf, sDR, sIR, sMulti, sSpeed, sAdaptive, sMax);
}

// The probe settings text's print of the settings. It writes the speed word of the automatic
// and adaptive modes where the dialog always writes the fixed speed beside the mode flags (the
// one deliberate difference): that line is put back to the number.
QString _Expected(I32 TargetIF, U32 DRPre, U32 IRPre, bool Multi, I32 SpeedKHz, bool Adaptive,
                  bool Max) {
  // Value-initialised, so a member not assigned below is zero rather than indeterminate.
  PROBE_SETTINGS s = {};
  s.TargetIF = TargetIF;
  s.DRPre = DRPre;
  s.IRPre = IRPre;
  s.MultipleTargets = Multi;
  // The parameter is in kHz and the member takes 1000 times that: 12000 becomes 12000000. The
  // fastest listed speed, 50000, gives 50000000, which still fits a signed 32-bit value.
  s.Speed = SpeedKHz * 1000;
  s.UseAdaptive = Adaptive;
  s.UseMaxSpeed = Max;
  QString Text = CYelkinSettingsDialog::PrintTargetInterfaceSection(s);
  // With SpeedKHz 12000 and Max set, an "Automatic" speed line becomes <Speed>12000</Speed>. For a
  // fixed speed neither word is present and both replacements leave the text alone.
  const QString Number = QStringLiteral("<Speed>%1</Speed>").arg(SpeedKHz);
  Text.replace(QStringLiteral("<Speed>Adaptive</Speed>"), Number);
  Text.replace(QStringLiteral("<Speed>Automatic</Speed>"), Number);
  return Text;
}

// Gives each test its own dialog. The helpers look widgets up through pDialog at the time of the
// call, so a test may put a new dialog there and go on using them.
class TargetInterfaceDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Comes before the dialog is made, because Qt widgets need an existing application object.
    TEST_App("project_tifdialog_test");
    APP_SetGuiThread();
    pDialog = std::make_unique<CTargetInterfaceDialog>();
  }
  // Finds a widget by its object name and type, so renaming one in the form fails here with the
  // name printed. EXPECT is used because gtest's fatal assertions need a function returning void.
  // The pointer belongs to the dialog and dies with it.
  template <typename T> T* Child(const char* sName) {
    T* p = pDialog->findChild<T*>(QLatin1String(sName));
    EXPECT_NE(p, nullptr) << sName;
    return p;
  }
  QPushButton* Button(QDialogButtonBox::StandardButton Which) {
    return Child<QDialogButtonBox>("buttonBox")->button(Which);
  }
  // Returns the object name of the checked speed button. With none checked the result is a null
  // string, which matches no row's expected mode, so that state fails the comparison.
  QString Mode() {
    for (const char* sName :
         {"radioButtonSpeedAuto", "radioButtonSpeedAdaptive", "radioButtonSpeedManual"}) {
      if (Child<QRadioButton>(sName)->isChecked()) return QLatin1String(sName);
    }
    return QString();
  }
  // The dialog shown, OK clicked, and the element it prints.
  QString Confirm() {
    // Shown first so that the later isVisible() check means something: a dialog never shown would
    // pass it without OK having closed anything.
    pDialog->show();
    QTest::mouseClick(Button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(pDialog->Result, 1);
    EXPECT_FALSE(pDialog->isVisible());
    // The click closes the dialog but does not destroy it, since pDialog still owns it, so the
    // widgets can still be read by Save.
    return pDialog->Save();
  }

  // Replacing it inside a loop destroys the previous dialog, and widget pointers taken from that
  // one must not be used afterwards.
  std::unique_ptr<CTargetInterfaceDialog> pDialog;
};

TEST_F(TargetInterfaceDialogTest, FormOffersTheInterfacesSpeedsAndPositions) {
  EXPECT_EQ(pDialog->windowTitle(), QStringLiteral("Target Interface Settings"));
  QComboBox* pIf = Child<QComboBox>("comboBoxTargetIF");
  ASSERT_EQ(pIf->count(), 3);
  EXPECT_EQ(pIf->itemText(0), QStringLiteral("JTAG"));
  EXPECT_EQ(pIf->itemText(1), QStringLiteral("cJTAG"));
  EXPECT_EQ(pIf->itemText(2), QStringLiteral("SWD"));
  // Collected and joined so that one comparison covers the texts, their order and their number,
  // and a failure prints the whole list.
  QStringList Speeds;
  QComboBox* pSpeed = Child<QComboBox>("comboBoxSpeed");
  for (int i = 0; i < pSpeed->count(); i++)
    Speeds << pSpeed->itemText(i);
  EXPECT_EQ(Speeds.join(','),
            QStringLiteral("1 kHz,2 kHz,5 kHz,10 kHz,20 kHz,50 kHz,100 kHz,200 kHz,"
                           "500 kHz,1 MHz,2 MHz,3 MHz,4 MHz,5 MHz,8 MHz,10 MHz,"
                           "12 MHz,15 MHz,20 MHz,25 MHz,50 MHz"));
  QComboBox* pPos = Child<QComboBox>("comboBoxDRPre");
  ASSERT_EQ(pPos->count(), 32);
  EXPECT_EQ(pPos->itemText(31), QStringLiteral("31"));
  EXPECT_EQ(Child<QLabel>("labelDRPre")->width(), Child<QLabel>("labelIRPre")->width());
}

// A stored element, what the form shows of it, and what OK prints.
struct LOAD_ROW {
  const char* sName;
  QString Input;
  const char* sInterface; // comboBoxTargetIF
  const char* sMode;      // the checked speed radio button
  const char* sSpeed;     // comboBoxSpeed
  bool Group;             // groupBoxMultipleTargets checked
  const char* sPosition;  // comboBoxDRPre's text
  const char* sIRPre;     // lineEditIRPre
  QString Expected;       // Save after OK
};

// These are widget object names, compared with what Mode() returns.
const char* const kAuto = "radioButtonSpeedAuto";
const char* const kAdaptive = "radioButtonSpeedAdaptive";
const char* const kManual = "radioButtonSpeedManual";

// The rows also pin the fallbacks. 4100 kHz is not in the list and selects 1 MHz, as does
// 99999999999, while the unreadable "fast" or a missing element gives 4 MHz. Interfaces 3 and 9
// both end as JTAG. With both mode flags stored, adaptive wins and the saved UseMaxSpeed is off.
// Position 3 with a stored IRPre of 0 keeps that 0, so loading must not apply the fill that
// picking a position does. 0xA0 is shown as 160.
std::vector<LOAD_ROW> _LoadRows() {
  return {
      {"SWD with the automatic speed and 12 MHz stored",
       _Element("0x1", "0x0", "0x0", "0x0", "12000", "0x0", "0x1"), "SWD", kAuto, "12 MHz", false,
       "0", "0", _Expected(1, 0, 0, false, 12000, false, true)},
      {"JTAG with a stored speed the list lacks",
       _Element("0x0", "0x0", "0x0", "0x0", "4100", "0x0", "0x0"), "JTAG", kManual, "1 MHz", false,
       "0", "0", _Expected(0, 0, 0, false, 1000, false, false)},
      {"cJTAG adaptive", _Element("0x7", "0x0", "0x0", "0x0", "12000", "0x1", "0x1"), "cJTAG",
       kAdaptive, "12 MHz", false, "0", "0", _Expected(7, 0, 0, false, 12000, true, false)},
      {"the reserved interface 3 loads as JTAG",
       _Element("0x3", "0x0", "0x0", "0x0", "4000", "0x0", "0x0"), "JTAG", kManual, "4 MHz", false,
       "0", "0", _Expected(0, 0, 0, false, 4000, false, false)},
      {"an unknown interface", _Element("9", "0x0", "0x0", "0x0", "50000", "0x0", "0x0"), "JTAG",
       kManual, "50 MHz", false, "0", "0", _Expected(0, 0, 0, false, 50000, false, false)},
      {"a scan chain", _Element("0x0", "0x2", "0x8", "0x1", "1", "0x0", "0x0"), "JTAG", kManual,
       "1 kHz", true, "2", "8", _Expected(0, 2, 8, true, 1, false, false)},
      {"positions alone check the group", _Element("0x0", "3", "0", "0", "2000", "0", "0"), "JTAG",
       kManual, "2 MHz", true, "3", "0", _Expected(0, 3, 0, true, 2000, false, false)},
      {"a position beyond the list", _Element("0x0", "40", "0xA0", "1", "4000", "0", "0"), "JTAG",
       kManual, "4 MHz", true, "40", "160", _Expected(0, 40, 160, true, 4000, false, false)},
      {"the whole probe settings text",
       QStringLiteral("<YelkinSettings>\n\t<HostInterface>\n\t\t<ConnectMode>0x1</ConnectMode>\n"
                      "\t</HostInterface>\n") +
           _Element("0x1", "0x0", "0x0", "0x0", "15000", "0x0", "0x0") +
           QStringLiteral("</YelkinSettings>\n"),
       "SWD", kManual, "15 MHz", false, "0", "0", _Expected(1, 0, 0, false, 15000, false, false)},
      {"no element", QStringLiteral("<YelkinSettings><HostInterface/></YelkinSettings>"), "JTAG",
       kManual, "4 MHz", false, "0", "0", _Expected(0, 0, 0, false, 4000, false, false)},
      {"a text that does not parse", QStringLiteral("<TargetInterface><TargetIF>0x1"), "JTAG",
       kManual, "4 MHz", false, "0", "0", _Expected(0, 0, 0, false, 4000, false, false)},
      {"numbers that are none", _Element("x", "-1", "", "yes", "fast", "0x1", "0"), "JTAG",
       kAdaptive, "4 MHz", false, "0", "0", _Expected(0, 0, 0, false, 4000, true, false)},
      {"a speed too fast for the list", _Element("0x1", "0", "0", "0", "99999999999", "0", "0"),
       "SWD", kManual, "1 MHz", false, "0", "0", _Expected(1, 0, 0, false, 1000, false, false)},
  };
}

TEST_F(TargetInterfaceDialogTest, StoredElementLoadsAndOkPrintsItAsTheProbeSettingsText) {
  for (const LOAD_ROW& r : _LoadRows()) {
    SCOPED_TRACE(r.sName);
    // A new dialog per row, so a value that Load fails to set cannot pass by being left over from
    // the row before.
    pDialog = std::make_unique<CTargetInterfaceDialog>();
    pDialog->Load(r.Input);
    EXPECT_EQ(Child<QComboBox>("comboBoxTargetIF")->currentText(), QLatin1String(r.sInterface));
    EXPECT_EQ(Mode(), QLatin1String(r.sMode));
    EXPECT_EQ(Child<QComboBox>("comboBoxSpeed")->currentText(), QLatin1String(r.sSpeed));
    EXPECT_EQ(Child<QGroupBox>("groupBoxMultipleTargets")->isChecked(), r.Group);
    EXPECT_EQ(Child<QComboBox>("comboBoxDRPre")->currentText(), QLatin1String(r.sPosition));
    EXPECT_EQ(Child<QLineEdit>("lineEditIRPre")->text(), QLatin1String(r.sIRPre));
    const QString Saved = Confirm();
    // Compared as std::string so that gtest prints a mismatch as readable text.
    EXPECT_EQ(Saved.toStdString(), r.Expected.toStdString());
    EXPECT_EQ(TEST_Xmllint(Saved), QString());
    // What was printed loads back to the same element.
    CTargetInterfaceDialog Again;
    Again.Load(Saved);
    // This second dialog is neither shown nor confirmed, so the round trip depends on Load and
    // Save alone.
    EXPECT_EQ(Again.Save(), Saved);
  }
}

// Positions 0 to 3 picked from the list, with the group checked and unchecked.
TEST_F(TargetInterfaceDialogTest, PositionFillsIRPreAndAnUncheckedGroupSavesZeros) {
  for (bool Group : {true, false}) {
    for (int Position = 0; Position < 4; Position++) {
      SCOPED_TRACE(testing::Message() << "group " << Group << " position " << Position);
      pDialog = std::make_unique<CTargetInterfaceDialog>();
      // A null text leaves the defaults in the form: JTAG, a manual 4 MHz and zero positions,
      // which is what the expected elements below are built on.
      pDialog->Load(QString());
      Child<QGroupBox>("groupBoxMultipleTargets")->setChecked(Group);
      QComboBox* pPos = Child<QComboBox>("comboBoxDRPre");
      pPos->setCurrentIndex(Position);
      // Picking a position fills in four times its value, so 3 gives 12. This holds with the group
      // unchecked too, which makes the zeros expected from Save a matter of the group's state and
      // not of empty fields.
      EXPECT_EQ(Child<QLineEdit>("lineEditIRPre")->text(), QString::number(4 * Position));
      const QString Saved = Confirm();
      EXPECT_EQ(Saved, Group ? _Expected(0, Position, 4 * Position, true, 4000, false, false)
                             : _Expected(0, 0, 0, false, 4000, false, false));
      EXPECT_EQ(TEST_Xmllint(Saved), QString());
    }
  }
}

TEST_F(TargetInterfaceDialogTest, IRPreMustBeDecimalWhileTheGroupIsChecked) {
  pDialog->Load(_Element("0", "1", "4", "1", "4000", "0", "0"));
  pDialog->show();
  QLineEdit* pIRPre = Child<QLineEdit>("lineEditIRPre");
  QPushButton* pOk = Button(QDialogButtonBox::Ok);
  // 4294967295 is the largest unsigned 32-bit value, so the next number is refused. "0x4" is
  // refused when typed, although Load accepts hex in a stored element.
  struct ROW {
    const char* sTyped;
    bool Ok;
  } aRow[] = {{"12", true},         {"0x4", false},        {"", false},   {"-4", false},
              {"4294967295", true}, {"4294967296", false}, {"7a", false}, {"0", true}};
  for (const ROW& r : aRow) {
    SCOPED_TRACE(r.sTyped);
    // Clears the previous row's text by keystroke. For the empty row nothing is typed afterwards,
    // so the Delete alone has to disable OK.
    pIRPre->selectAll();
    QTest::keyClick(pIRPre, Qt::Key_Delete);
    QTest::keyClicks(pIRPre, QLatin1String(r.sTyped));
    EXPECT_EQ(pOk->isEnabled(), r.Ok);
  }
  // The last row left "0" in the field, so this makes it "0x" and OK is disabled before the group
  // is unchecked.
  QTest::keyClicks(pIRPre, QStringLiteral("x"));
  EXPECT_FALSE(pOk->isEnabled());
  Child<QGroupBox>("groupBoxMultipleTargets")->setChecked(false);
  // With the group unchecked the bad text no longer counts, as Save writes zeros then. The direct
  // call keeps the check independent of which signals setChecked sets off.
  pDialog->UpdateControls();
  EXPECT_TRUE(pOk->isEnabled());
}

TEST_F(TargetInterfaceDialogTest, WhileConnectedOnlyTheSpeedChangesAndIsSaved) {
  pDialog->IsConnected = true;
  // IsConnected is a plain member, so the locks are brought up to date by this call. Load comes
  // after it to show that locked widgets still receive the stored values.
  pDialog->UpdateControls();
  pDialog->Load(_Element("0x1", "0x1", "0x4", "0x1", "4000", "0x0", "0x0"));
  pDialog->show();
  EXPECT_FALSE(Child<QGroupBox>("groupBoxTargetIF")->isEnabled());
  EXPECT_FALSE(Child<QGroupBox>("groupBoxMultipleTargets")->isEnabled());
  EXPECT_TRUE(Child<QGroupBox>("groupBoxSpeed")->isEnabled());
  QComboBox* pSpeed = Child<QComboBox>("comboBoxSpeed");
  pSpeed->setCurrentIndex(pSpeed->findText(QStringLiteral("10 MHz")));
  QTest::mouseClick(Child<QRadioButton>("radioButtonSpeedAdaptive"), Qt::LeftButton);
  // The locked group is disabled but still checked, so its positions 1 and 4 are printed. Only an
  // unchecked group saves zeros.
  EXPECT_EQ(Confirm(), _Expected(1, 1, 4, true, 10000, true, false));
}

// The opener puts the printed element in place only after OK.
TEST_F(TargetInterfaceDialogTest, CancelEscapeAndCloseLeaveTheTextUnchanged) {
  const QString Whole = QStringLiteral("<YelkinSettings>\n") +
                        _Element("0x1", "0x0", "0x0", "0x0", "4000", "0x0", "0x0") +
                        QStringLiteral("</YelkinSettings>\n");
  // Index 0 is 1 kHz, unlike the stored 4000, so every way out starts from a form that differs
  // from the text.
  const auto Change = [](QDialog* p) {
    auto* pSpeed = p->findChild<QComboBox*>(QStringLiteral("comboBoxSpeed"));
    pSpeed->setCurrentIndex(0);
  };
  struct ROW {
    const char* sName;
    PROMPT_ANSWER Answer;
    int Result;
  };
  PROMPT_ANSWER Cancel = PROMPT_Click(QDialogButtonBox::Cancel);
  PROMPT_ANSWER Escape = PROMPT_Escape();
  PROMPT_ANSWER Close;
  // Closing needs no button, so the action makes the change and closes the dialog itself. Change
  // is captured by copy.
  Close.Action = [Change](QDialog* p) {
    Change(p);
    p->close();
  };
  Cancel.Action = Escape.Action = Change;
  PROMPT_ANSWER Ok = PROMPT_Click(QDialogButtonBox::Ok);
  Ok.Action = Change;
  const ROW aRow[] = {
      {"Cancel", Cancel, 0}, {"Escape", Escape, 0}, {"close", Close, 0}, {"OK", Ok, 1}};
  for (const ROW& r : aRow) {
    SCOPED_TRACE(r.sName);
    CPromptAnswerer Answerer;
    // Queued before exec(), which blocks in its own event loop until the dialog is closed.
    Answerer.Push(r.Answer);
    CTargetInterfaceDialog Dialog;
    Dialog.Load(Whole);
    Dialog.exec();
    EXPECT_EQ(Answerer.Unexpected(), 0);
    EXPECT_EQ(Dialog.Result, r.Result);
    QString Text = Whole;
    // Plays the opener's part: the section is replaced on Result 1 alone, so the other ways out
    // must leave Result at 0.
    if (Dialog.Result == 1) CYelkinSettingsDialog::ReplaceSection(&Text, Dialog.Save());
    if (r.Result == 0) {
      EXPECT_EQ(Text, Whole);
    } else {
      EXPECT_TRUE(Text.contains(QStringLiteral("<Speed>1</Speed>"))) << Text.toStdString();
      EXPECT_EQ(TEST_Xmllint(Text), QString());
    }
  }
}

} // namespace
