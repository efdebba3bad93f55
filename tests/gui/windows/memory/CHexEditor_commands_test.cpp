// The hex editor's Go To and Periodic Refresh commands (from their dialogs or an argument),
// the address box history and the memory zone submenu, through the real widgets offscreen
// with the prompt answerer standing in for the user.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <cstring>
#include <memory>

#include "core/hostif.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"
#include "tests/gui/windows/memory/hexedit_test_util.h"
#include "tests/support/test_prompt.h"

namespace {

const U64 BASE = 0x20000000;

// Reply of the zone callback. It lives at file scope because the callback is a plain function that
// receives only a buffer and a size, so a test can steer it only through these two variables.
const char* _sZones = "Default,AHB,APB";
// Held apart from the names so that a case can make the two disagree, such as a count of 2 with
// the single name "AHB".
int _NumZones = 3;
int _ZoneNames(char* pBuffer, int Size) {
  snprintf(pBuffer, (size_t)Size, "%s", _sZones);
  return _NumZones;
}

// The table is static, so the returned pointer stays valid, but each call rewrites that same
// table. A null pfGetMemZoneNames stands for a host without memory zones.
const HEX_EDITOR_CALLBACKS* _Host(bool Zones) {
  static HEX_EDITOR_CALLBACKS s_Host;
  s_Host = *HEXTEST_Callbacks();
  s_Host.pfParseAddress = &HEXTEST_ParseAddress;
  s_Host.pfGetMemZoneNames = Zones ? &_ZoneNames : nullptr;
  return &s_Host;
}

// Gives a shown editor whose view starts at BASE. Exposure is checked with EXPECT because an
// ASSERT cannot return from a function that yields a value, so a failure is recorded and the case
// goes on.
std::unique_ptr<CHexEditor> _Editor(bool Zones = false) {
  auto p =
      std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), QStringLiteral("Cmd"), _Host(Zones));
  p->resize(1600, 260); // wide enough for the whole tool bar
  p->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(p.get()));
  p->MoveView(BASE, false);
  // Cleared after MoveView so that a later check of History sees only the moves made by the test
  // itself.
  p->History.clear();
  p->LastInputText = QStringLiteral("0"); // not the one persisted by the previous case
  return p;
}

QAction* _Act(CHexEditor& e, HEXEDIT_ACTION Id) {
  return e.Form.apAction[Id];
}

// An answer that reads the input dialog's proposal, then types Text and presses Return, or
// presses Escape for a null Text.
PROMPT_ANSWER _Answer(QString* pProposal, const char* sText) {
  // The string behind pProposal must outlive the prompt, as the action writes through the captured
  // pointer only when the dialog is answered.
  PROMPT_ANSWER a;
  a.Action = [pProposal](QDialog* d) {
    auto* pLine = d->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    auto* pCombo = d->findChild<QComboBox*>(QStringLiteral("comboBox"));
    // findChild also returns hidden widgets, so visibility decides whether the line edit or the
    // combo box supplies the proposal.
    if (pLine != nullptr && pLine->isVisible()) *pProposal = pLine->text();
    if (pCombo != nullptr && pCombo->isVisible()) *pProposal = pCombo->currentText();
  };
  if (sText == nullptr) {
    a.Escape = true;
  } else {
    // Replaces the read-only action above. The proposal is copied before the widget is changed,
    // otherwise the test would read back its own answer. Text is captured by value because the
    // lambda runs after this function has returned.
    a.Action = [pProposal, Text = QString::fromLatin1(sText)](QDialog* d) {
      auto* pLine = d->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
      auto* pCombo = d->findChild<QComboBox*>(QStringLiteral("comboBox"));
      if (pLine != nullptr && pLine->isVisible()) {
        *pProposal = pLine->text();
        pLine->setText(Text);
      }
      if (pCombo != nullptr && pCombo->isVisible()) {
        *pProposal = pCombo->currentText();
        // findText matches the whole entry by default and gives -1 for no match, which would
        // deselect everything. The text must therefore include the leading blank that the list
        // entries carry, as in " 500 ms".
        pCombo->setCurrentIndex(pCombo->findText(Text));
      }
    };
    a.Button = QDialogButtonBox::Ok;
  }
  return a;
}

class HexCommandsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    HEXTEST_App();
    APP_SetGuiThread();
  }
  void SetUp() override {
    pHost = &HEXTEST_Reset();
    // MemoryZoneSubmenu changes both variables, and an ASSERT may leave it early, so they are
    // restored before a test and not after one.
    _sZones = "Default,AHB,APB";
    _NumZones = 3;
  }
  HEXTEST_HOST* pHost = nullptr;
};

TEST_F(HexCommandsTest, GoToEdgeCases) {
  // Bytes 80 00 00 20 at BASE + 0x40: the 4-byte item there is the address 0x20000080.
  pHost->Memory.replace(0x40, 4, QByteArray::fromHex("80000020"));
  // With 4-byte items and the cursor at BASE + 0x42, the proposal is the whole item from BASE +
  // 0x40, not the bytes from the cursor on. "buf" resolves to an address with a size, so 8 bytes
  // get selected. "none" moves nothing yet is remembered as the last input, while an address
  // passed as an argument leaves that text at "0".
  const struct {
    const char* sName;
    int Item;
    U64 Cursor;
    const char* sArgs;  // action data: null none, else texts separated by "|"
    const char* sTyped; // the dialog's answer; null cancels
    const char* sProposal;
    U64 Top;             // the view afterwards
    U64 SelFrom, SelLen; // the selection afterwards
    const char* sLastInput;
  } aCases[] = {
      {"cancelled", 1, BASE + 3, nullptr, nullptr, "0x00000016", BASE, 0, 0, "0"},
      {"proposal from a 4-byte item", 4, BASE + 0x42, nullptr, "20000100", "0x20000080",
       BASE + 0x100, 0, 0, "20000100"},
      {"sized", 1, BASE, nullptr, "buf", "0x00000001", BASE + 0x20, BASE + 0x20, 8, "buf"},
      {"no address", 1, BASE, nullptr, "none", "0x00000001", BASE, 0, 0, "none"},
      {"argument", 1, BASE, "20000200", nullptr, nullptr, BASE + 0x200, 0, 0, "0"},
      {"two arguments do nothing", 1, BASE, "20000200|1", nullptr, nullptr, BASE, 0, 0, "0"},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sName);
    // The reset discards the bytes planted earlier, so they are written again for every case.
    // Replacing 4 bytes by 4 keeps the memory's size.
    HEXTEST_Reset().Memory.replace(0x40, 4, QByteArray::fromHex("80000020"));
    auto p = _Editor();
    p->SetBytesPerItem(c.Item);
    p->SetCursor(c.Cursor, 0);
    p->ClearSelection();
    CPromptAnswerer Answerer;
    QString Proposal;
    if (c.sArgs) {
      // The action data is a list of texts: "20000200|1" becomes two entries, which the command
      // ignores.
      _Act(*p, HEXEDIT_ACT_GOTO)->setData(QString::fromLatin1(c.sArgs).split(QLatin1Char('|')));
    } else {
      // Queued before the trigger, since the trigger is what raises the dialog.
      Answerer.Push(_Answer(&Proposal, c.sTyped));
    }
    _Act(*p, HEXEDIT_ACT_GOTO)->trigger();
    // Nothing pending proves that the queued dialog appeared. Nothing unexpected proves that the
    // argument cases opened none.
    EXPECT_EQ(0, Answerer.Pending());
    EXPECT_EQ(0, Answerer.Unexpected());
    if (!c.sArgs) {
      EXPECT_EQ(QStringLiteral("Go To"), Answerer.Last().Title.trimmed());
      EXPECT_EQ(QString::fromLatin1(c.sProposal), Proposal);
    }
    EXPECT_EQ(c.Top, p->Cache.Address);
    EXPECT_EQ(c.SelLen, p->Selection.Length);
    if (c.SelLen != 0) {
      // Anchor and End may lie in either order, so the lower one is the start of the selection.
      EXPECT_EQ(c.SelFrom, std::min(p->Selection.Anchor, p->Selection.End));
    }
    EXPECT_EQ(QString::fromLatin1(c.sLastInput), p->LastInputText);
    // A moved view can go back.
    EXPECT_EQ(c.Top != BASE, !p->History.empty());
  }
}

TEST_F(HexCommandsTest, AddressBoxKeepsTenNewestFirst) {
  auto p = _Editor();
  p->SetAddrBoxItems({});
  // Adds 20000000 to 200000A0 in steps of 0x10, eleven in total, so the first one falls out. The
  // texts are built with lower-case digits, and the box is expected to show them in upper case.
  for (int i = 0; i < 11; ++i)
    p->AddAddrBoxItem(QStringLiteral("%1").arg(BASE + (U64)i * 0x10, 0, 16));
  QStringList Items = p->GetAddrBoxItems();
  ASSERT_EQ(10, Items.size());
  EXPECT_EQ(QStringLiteral("200000A0"), Items.first());
  EXPECT_EQ(QStringLiteral("20000010"), Items.last()); // the oldest dropped
  p->AddAddrBoxItem(QStringLiteral("20000050"));       // known: moves first
  Items = p->GetAddrBoxItems();
  EXPECT_EQ(10, Items.size());
  EXPECT_EQ(QStringLiteral("20000050"), Items.first());
  EXPECT_EQ(1, Items.count(QStringLiteral("20000050")));
  // The digits turn upper case but the "0x" prefix stays as typed, and a symbol name is left
  // alone.
  p->AddAddrBoxItem(QStringLiteral("0xab"));
  p->AddAddrBoxItem(QStringLiteral("main"));
  EXPECT_EQ(QStringList({QStringLiteral("main"), QStringLiteral("0xAB")}),
            p->GetAddrBoxItems().mid(0, 2));
  // Return in the box moves the view.
  p->Form.pAddrBox->lineEdit()->setText(QStringLiteral("20000300"));
  // Setting the text alone does not commit it; the key press does. The digits are read as
  // hexadecimal without a prefix.
  QTest::keyClick(p->Form.pAddrBox->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(BASE + 0x300, p->Cache.Address);
  EXPECT_EQ(QStringLiteral("20000300"), p->GetAddrBoxItems().first());
}

TEST_F(HexCommandsTest, PeriodicRefreshEdgeCases) {
  // A running interval that is not on offer proposes the next longer choice, 150 giving " 200 ms",
  // and 9000, beyond the choices, proposes " off". The cancelled and the two-argument cases expect
  // 0 although 150 and 1000 were set before: the box does not follow SetRefreshInterval.
  const struct {
    const char* sName;
    int Running;         // the running interval before
    const char* sArgs;   // action data: null none
    const char* sChosen; // the dialog's choice; null cancels
    const char* sProposal;
    int Ms; // the refresh box's item afterwards
  } aCases[] = {
      {"off proposes off", 0, nullptr, " 500 ms", " off", 500},
      {"150 ms proposes 200 ms", 150, nullptr, nullptr, " 200 ms", 0},
      {"2 s proposes 2 s", 2000, nullptr, " 1 s", " 2 s", 1000},
      {"9 s proposes off", 9000, nullptr, " off", " off", 0},
      {"argument without the blank", 0, "500 ms", nullptr, nullptr, 500},
      {"unknown argument is off", 1000, "7 s", nullptr, nullptr, 0},
      {"two arguments do nothing", 1000, "500 ms|1 s", nullptr, nullptr, 0},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sName);
    auto p = _Editor();
    p->SetRefreshInterval(c.Running);
    CPromptAnswerer Answerer;
    QString Proposal;
    if (c.sArgs) {
      _Act(*p, HEXEDIT_ACT_AUTO_REFRESH)
          ->setData(QString::fromLatin1(c.sArgs).split(QLatin1Char('|')));
    } else {
      Answerer.Push(_Answer(&Proposal, c.sChosen));
    }
    _Act(*p, HEXEDIT_ACT_AUTO_REFRESH)->trigger();
    EXPECT_EQ(0, Answerer.Unexpected());
    if (!c.sArgs) {
      EXPECT_EQ(QStringLiteral("Periodic Refresh"), Answerer.Last().Title.trimmed());
      EXPECT_EQ(QString::fromLatin1(c.sProposal), Proposal);
    }
    EXPECT_EQ(c.Ms, p->Form.pRefreshBox->currentData().toInt());
    EXPECT_FALSE(p->AutoUpdateTimer.isActive()); // halted: never started
  }
  // Hidden refresh controls: the box changes nothing; access width 3 is automatic.
  auto p = _Editor();
  p->SetRefreshControlsVisible(false);
  p->Form.pRefreshBox->setCurrentIndex(0);
  EXPECT_EQ(0, p->AutoUpdateTimer.interval());
  p->SetAccessWidth(3);
  EXPECT_EQ(0, p->AccessWidth);
  EXPECT_TRUE(_Act(*p, HEXEDIT_ACT_ACCESS_AUTO)->isChecked());
}

TEST_F(HexCommandsTest, MemoryZoneSubmenu) {
  // A zone without a name still gets an entry, whose text is just the leading blank. A count of 0
  // and a missing callback both give no submenu, even when a name is set.
  const struct {
    const char* sName;
    bool Callback;
    const char* sZones;
    int n;
    const char* sItems; // the submenu's texts, "|" between; null: no submenu
  } aCases[] = {
      {"three zones", true, "Default,AHB,APB", 3, " Default| AHB| APB"},
      {"fewer names than zones", true, "AHB", 2, " AHB| "},
      {"no zones", true, "", 0, nullptr},
      {"no callback", false, "AHB", 1, nullptr},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sName);
    // Set before the editor is created, so that no query can see the previous case's zones.
    _sZones = c.sZones;
    _NumZones = c.n;
    auto p = _Editor(c.Callback);
    QMenu Menu;
    p->_AddMemZoneMenu(&Menu);
    auto* pZones = Menu.findChild<QMenu*>(QStringLiteral("MemZoneMenu"));
    ASSERT_EQ(c.sItems != nullptr, pZones != nullptr);
    if (pZones == nullptr) continue;
    EXPECT_EQ(QStringLiteral("Memory &Zone"), pZones->title());
    QStringList Texts;
    for (QAction* a : pZones->actions())
      Texts << a->text();
    EXPECT_EQ(QString::fromLatin1(c.sItems).split(QLatin1Char('|')), Texts);
    EXPECT_TRUE(pZones->actions()[0]->isChecked()); // the first stands for the default
  }
  // Choosing a zone and back; "default" in any case clears it.
  _sZones = "Default,AHB,APB";
  _NumZones = 3;
  auto p = _Editor(true);
  // Each default follows a named zone, so clearing it is a real change, and the two spellings
  // differ in case.
  for (const char* sChoice : {" AHB", " default", " APB", " DEFAULT"}) {
    SCOPED_TRACE(sChoice);
    QMenu Menu;
    p->_AddMemZoneMenu(&Menu);
    auto* pZones = Menu.findChild<QMenu*>(QStringLiteral("MemZoneMenu"));
    ASSERT_NE(nullptr, pZones);
    // A free-standing action with nothing but a text, so the handler has to find the zone by that
    // text, without its leading blank.
    QAction Choice(QString::fromLatin1(sChoice));
    const int Reads = pHost->NumReads;
    p->OnMemZoneMenuActionTriggered(&Choice);
    const QString Zone = QString::fromLatin1(sChoice).trimmed();
    const bool Default = Zone.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0;
    EXPECT_EQ(Default ? QString() : Zone, QString::fromLatin1(p->acMemZone));
    EXPECT_GT(pHost->NumReads, Reads); // read again in the new zone
    // The check marks are set when a menu is built, so the new choice is looked up in a fresh one.
    QMenu After;
    p->_AddMemZoneMenu(&After);
    pZones = After.findChild<QMenu*>(QStringLiteral("MemZoneMenu"));
    for (QAction* a : pZones->actions()) {
      // After a default choice only the first entry may be checked; otherwise only the entry whose
      // trimmed text is the zone, such as "AHB".
      const bool Checked = Default ? a == pZones->actions()[0] : a->text().trimmed() == Zone;
      EXPECT_EQ(Checked, a->isChecked()) << a->text().toStdString();
    }
  }
}

} // namespace
