// The warnings dialog on its real widgets: the form, the rows the catalogue gives, the run
// with its title, buttons and placement, and the fix-ups applied with clicks on their check
// boxes, with a recording settings writer and the commands echoed through the command registry.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/hostif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "gui/widgets/CWarningsDialog.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "script/cmdecho.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"

namespace {

std::string _ConfigHome = TEST_IsolateConfigHome("warningsdlg_test");

QStringList _aEcho; // console lines

void _OnLine(const QString& Line, I32) {
  _aEcho.append(Line);
}

QString _Text(MSG_ID Id) {
  char acBuf[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_Format(Id, acBuf, sizeof(acBuf), "x"));
}

// The real action table with Project.SetOSPlugin and Edit.Preference bound to actions that
// echo (and, for the preference, edit it), and a settings writer that records its calls.
class WarningsDialogTest : public ::testing::Test {
protected:
  struct WRITE {
    QStringList Lines;
    QStringList Keys;
  };

  void SetUp() override {
    TEST_App("gui_widgets_warningsdlg_test");
    APP_SetGuiThread();
    MSG_InitCatalogue();
    ACTION_InitTable();
    CMDECHO_SetLineSink(&_OnLine);
    pOwner = std::make_unique<QWidget>();
    for (const char* sName : {"actionProjSetOSPlugin", "actionEditPreference"}) {
      QAction* pAction = new QAction(pOwner.get());
      pAction->setObjectName(QLatin1String(sName));
      const bool Preference = QLatin1String(sName) == QLatin1String("actionEditPreference");
      QObject::connect(pAction, &QAction::triggered, [this, pAction, Preference] {
        if (Preference) {
          ACTION_EditPreference();
        } else {
          aPlugins.append(ACTION_GetArgs(ACTION_FindByObjectName(pAction->objectName())));
        }
        CMDECHO_OnActionTriggered(pAction);
        CMDECHO_OnActionPerformed(pAction);
      });
    }
    ACTION_LinkWidgetActions(pOwner.get());
    CWarningsDialog::SetSettingsWriter([this](const QStringList& Lines, const QStringList& Keys) {
      aWrites.push_back({Lines, Keys});
      return (I32)0;
    });
    _aEcho.clear();
    ShowDialog = SYSVAR_GetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG);
  }
  void TearDown() override {
    SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, ShowDialog);
    CWarningsDialog::SetSettingsWriter(nullptr);
    CMDECHO_SetLineSink(nullptr);
    pOwner.reset();
    ACTION_InstallTable(nullptr, 0);
  }

  std::unique_ptr<QWidget> pOwner; // holds the actions
  std::vector<WRITE> aWrites;      // the settings writer's calls
  QList<QStringList> aPlugins;     // Project.SetOSPlugin's arguments per run
  I64 ShowDialog = 1;              // the preference before the test
};

struct ROW {
  QString Text;
  int Id;
  Qt::ItemFlags Flags;
  int Check; // -1: no check state
};

QList<ROW> _Rows(const QListWidget* pList) {
  QList<ROW> aRows;
  for (int i = 0; i < pList->count(); i++) {
    const QListWidgetItem* pItem = pList->item(i);
    const QVariant Check = pItem->data(Qt::CheckStateRole);
    aRows.append({pItem->text(), pItem->data(Qt::UserRole + 1).toInt(), pItem->flags(),
                  Check.isValid() ? Check.toInt() : -1});
  }
  return aRows;
}

const Qt::ItemFlags _Checkable = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

// Clicks the check box of the list's row.
void _ClickCheckBox(QListWidget* pList, int Row) {
  const QRect Rect = pList->visualItemRect(pList->item(Row));
  QStyleOptionViewItem Option;
  Option.initFrom(pList->viewport());
  Option.rect = Rect;
  Option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  const QRect Box =
      pList->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, pList);
  QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, Box.center());
}

// The darkest pixel of a row's text in the list's grab.
QColor _DarkestTextPixel(QListWidget* pList, int Row) {
  const QImage Image = pList->viewport()->grab().toImage();
  const QRect Rect = pList->visualItemRect(pList->item(Row)).intersected(Image.rect());
  QColor Darkest(Qt::white);
  for (int y = Rect.top(); y <= Rect.bottom(); y++) {
    for (int x = Rect.left() + Rect.width() / 8; x <= Rect.right(); x++) {
      const QColor c = Image.pixelColor(x, y);
      if (c.lightness() < Darkest.lightness()) Darkest = c;
    }
  }
  return Darkest;
}

bool _Near(const QColor& a, const QColor& b) {
  return qAbs(a.red() - b.red()) <= 40 && qAbs(a.green() - b.green()) <= 40 &&
         qAbs(a.blue() - b.blue()) <= 40;
}

// The form of the dialog as built, before anything is added: the two lists under the splitter,
// their settings, the tab order, and the one "Do not show" row.
TEST_F(WarningsDialogTest, FormHoldsTheListsAndTheDoNotShowRow) {
  CWarningsDialog Dialog(nullptr);
  EXPECT_EQ(Dialog.objectName(), "WarningsDialog");
  EXPECT_EQ(Dialog.windowTitle(), "Project File Warnings");
  EXPECT_EQ(Dialog.size(), QSize(793, 486));
  EXPECT_FALSE(Dialog.windowIcon().isNull());
  EXPECT_TRUE(Dialog.isModal());
  auto* pSplitter = Dialog.findChild<QSplitter*>("splitter");
  ASSERT_NE(pSplitter, nullptr);
  EXPECT_EQ(pSplitter->orientation(), Qt::Vertical);
  auto* pWarnings = Dialog.findChild<QListWidget*>("listBoxWarnings");
  auto* pActions = Dialog.findChild<QListWidget*>("listBoxActions");
  auto* pFrame = Dialog.findChild<QFrame*>("frameSuggestedActions");
  auto* pApply = Dialog.findChild<QPushButton*>("buttonApplyFixups");
  ASSERT_TRUE(pWarnings && pActions && pFrame && pApply);
  EXPECT_TRUE(pSplitter->isAncestorOf(pWarnings) && pSplitter->isAncestorOf(pFrame));
  EXPECT_TRUE(pFrame->isAncestorOf(pActions) && pFrame->isAncestorOf(pApply));
  EXPECT_EQ(pApply->text(), " Apply selected fix-ups ");
  EXPECT_EQ(Dialog.findChild<QLabel*>("labelSuggestedActions")->text(), "Suggested fix-ups:");
  EXPECT_EQ(Dialog.GetHeader(), "Project Load Diagnostics:");
  for (QListWidget* pList : {pWarnings, pActions}) {
    EXPECT_FALSE(pList->hasAutoScroll());
    EXPECT_EQ(pList->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(pList->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(pList->spacing(), 6);
  }
  EXPECT_FALSE(pWarnings->wordWrap());
  EXPECT_EQ(pWarnings->count(), 0);
  ASSERT_EQ(_Rows(pActions).size(), 1);
  const ROW Hide = _Rows(pActions)[0];
  EXPECT_EQ(Hide.Text, "Do not show these diagnostics again.");
  EXPECT_EQ(Hide.Id, 0x7FFFFFFE);
  EXPECT_EQ(Hide.Flags, _Checkable);
  EXPECT_EQ(Hide.Check, Qt::Unchecked);
}

// Each warning text gets its row with the id of the best-matching catalogue entry; an entry
// with a remedy adds its fix-up before the "Do not show" row, checked when the program can carry
// it out.
TEST_F(WarningsDialogTest, WarningsBringTheCatalogueFixups) {
  const Qt::ItemFlags Warning = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
  const Qt::ItemFlags Plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  const struct {
    QString Text;
    int Id;
    QString Fixup; // empty: none
    bool Checked;
  } aCases[] = {
      {_Text(MSG_ZINTRA_AWARENESS_OFF), 134,
       "Add command 'Project.SetOSPlugin(ZintraPlugin)' to the project file.", true},
      {_Text(MSG_FREERTOS_AWARENESS_OFF), 135,
       "Add command 'Project.SetOSPlugin(FreeRTOSPlugin_<port>) to the project file.", true},
      {_Text(MSG_PROJECT_SETTINGS_WRITTEN), 226, "", false},
      {"#### no entry begins so", -1, "", false},
  };
  CWarningsDialog Dialog(nullptr);
  QList<ROW> aExpected;
  for (const auto& Case : aCases) {
    SCOPED_TRACE(Case.Text.toStdString());
    Dialog.AddWarning(Case.Text);
    const ROW Row = _Rows(Dialog.findChild<QListWidget*>("listBoxWarnings")).last();
    EXPECT_EQ(Row.Text, Case.Text);
    EXPECT_EQ(Row.Id, Case.Id);
    EXPECT_EQ(Row.Flags, Warning);
    EXPECT_EQ(Row.Check, -1);
    if (!Case.Fixup.isEmpty())
      aExpected.append({Case.Fixup, Case.Id, Case.Checked ? _Checkable : Plain,
                        Case.Checked ? (int)Qt::Checked : -1});
  }
  // An entry with a remedy and no action of the program: a plain row.
  const MSG_ENTRY* pPlain = nullptr;
  for (I32 Id = 0; Id < MSG_NUM_ENTRIES && pPlain == nullptr; Id++) {
    const MSG_ENTRY* pEntry = MSG_GetEntry((MSG_ID)Id);
    if (pEntry && pEntry->sRemedy[0] && Id != 134 && Id != 135 &&
        MSG_FindBestMatch(pEntry->acText) == Id)
      pPlain = pEntry;
  }
  ASSERT_NE(pPlain, nullptr);
  Dialog.AddWarning(QString::fromUtf8(pPlain->acText));
  QString Remedy = QString::fromUtf8(pPlain->sRemedy);
  if (!Remedy.endsWith('.')) Remedy += '.';
  aExpected.append({Remedy, pPlain->Id, Plain, -1});
  aExpected.append({"Do not show these diagnostics again.", 0x7FFFFFFE, _Checkable, 0});
  const QList<ROW> aRows = _Rows(Dialog.findChild<QListWidget*>("listBoxActions"));
  ASSERT_EQ(aRows.size(), aExpected.size());
  for (int i = 0; i < aRows.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(aRows[i].Text, aExpected[i].Text);
    EXPECT_EQ(aRows[i].Id, aExpected[i].Id);
    EXPECT_EQ(aRows[i].Flags, aExpected[i].Flags);
    EXPECT_EQ(aRows[i].Check, aExpected[i].Check);
  }
}

// The run: the title without "..." and "&", the label, the captions, Ignore with the focus, the
// fix-up frame unless hidden, the dialog centred on the active window and raised by the title
// bar height, and the result and button of each way out.
TEST_F(WarningsDialogTest, ExecShowsTheCleanTitleAndReportsTheButton) {
  QWidget Active;
  Active.setGeometry(100, 120, 900, 700);
  Active.show();
  const struct {
    const char* sTitle;
    const char* sShown;
    bool Hidden;
    PROMPT_ANSWER Answer;
    int Result;
    QDialogButtonBox::StandardButton Clicked;
  } aCases[] = {
      {"&Load Snapshot...", "Load Snapshot", false, PROMPT_Click(QDialogButtonBox::Ignore), 1,
       QDialogButtonBox::Ignore},
      {"Project Load Diagnostics", "Project Load Diagnostics", true,
       PROMPT_Click(QDialogButtonBox::Retry), 0, QDialogButtonBox::Retry},
      {"Sa&ve... As...", "Save As", false, PROMPT_Click(QDialogButtonBox::Open), 0,
       QDialogButtonBox::Open},
      {"x", "x", false, PROMPT_Click(QDialogButtonBox::Cancel), 1, QDialogButtonBox::Cancel},
      {"x", "x", false, PROMPT_Escape(), 2, QDialogButtonBox::NoButton},
  };
  CPromptAnswerer Answers;
  for (const auto& Case : aCases) {
    SCOPED_TRACE(Case.sTitle);
    Active.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Active));
    CWarningsDialog Dialog(&Active, QDialogButtonBox::Open | QDialogButtonBox::Retry |
                                        QDialogButtonBox::Ignore | QDialogButtonBox::Cancel);
    Dialog.SetFixUpHidden(Case.Hidden);
    QString Focus;
    bool FrameShown = false;
    QPoint Center;
    PROMPT_ANSWER Answer = Case.Answer;
    Answer.Action = [&](QDialog* pDialog) {
      Focus =
          pDialog->focusWidget() ? pDialog->focusWidget()->property("text").toString() : QString();
      FrameShown = pDialog->findChild<QFrame*>("frameSuggestedActions")->isVisible();
      Center = pDialog->pos() + QPoint(pDialog->width() / 2, pDialog->height() / 2);
    };
    Answers.Push(Answer);
    EXPECT_EQ(CWarningsDialog::Exec(&Dialog, Case.sTitle, "Label text"), Case.Result);
    EXPECT_EQ(Dialog.GetClickedButton(), Case.Clicked);
    const PROMPT_SEEN Seen = Answers.Last();
    EXPECT_EQ(Seen.Title, Case.sShown);
    EXPECT_EQ(Seen.Text, "Label text");
    EXPECT_EQ(Seen.ButtonTexts,
              QStringList({" Edit Project File ", " Reload Project ", " Continue ", "Cancel"}));
    EXPECT_EQ(Focus, " Continue ");
    EXPECT_EQ(FrameShown, !Case.Hidden);
    const int TitleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QPoint Expected = Active.mapToGlobal(Active.rect().center()) - QPoint(0, TitleBar);
    EXPECT_LE((Center - Expected).manhattanLength(), 2)
        << Center.x() << "," << Center.y() << " vs " << Expected.x() << "," << Expected.y();
  }
  EXPECT_EQ(Answers.Unexpected(), 0);
}

// Fix-ups applied by clicks: the unchecked RTOS fix-up stays enabled and is not run; the checked
// one writes its line through the writer (its command name as key), runs its command (echoed)
// and is drawn disabled; a second press changes nothing; the "Do not show" row sets the
// preference to 0, also under a snapshot title; the apply button goes off only when no row is
// enabled.
TEST_F(WarningsDialogTest, AppliedFixupsRunOnceAndAreDrawnDisabled) {
  CPromptAnswerer Answers;
  PROMPT_ANSWER Answer = PROMPT_Click(QDialogButtonBox::Ignore);
  QList<ROW> aAfterFirst, aAfterSecond, aAfterHide;
  QColor Disabled, Enabled;
  bool ApplyEnabled = false;
  size_t WritesAfterFirst = 0;
  Answer.Action = [&](QDialog* pDialog) {
    auto* pActions = pDialog->findChild<QListWidget*>("listBoxActions");
    auto* pApply = pDialog->findChild<QPushButton*>("buttonApplyFixups");
    ASSERT_EQ(pActions->count(), 3);
    _ClickCheckBox(pActions, 1); // FreeRTOS: unchecked
    QTest::mouseClick(pApply, Qt::LeftButton);
    aAfterFirst = _Rows(pActions);
    WritesAfterFirst = aWrites.size();
    Disabled = _DarkestTextPixel(pActions, 0);
    Enabled = _DarkestTextPixel(pActions, 1);
    TEST_SaveScreenshot(pDialog->grab().toImage(), "WarningsDialogApplied");
    QTest::mouseClick(pApply, Qt::LeftButton);
    aAfterSecond = _Rows(pActions);
    _ClickCheckBox(pActions, 2); // "Do not show"
    _ClickCheckBox(pActions, 1); // FreeRTOS again
    QTest::mouseClick(pApply, Qt::LeftButton);
    aAfterHide = _Rows(pActions);
    ApplyEnabled = pApply->isEnabled();
  };
  Answers.Push(Answer);
  SYSVAR_SetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG, 1);
  CWarningsDialog Dialog(nullptr, QDialogButtonBox::Ignore);
  Dialog.AddWarning(_Text(MSG_ZINTRA_AWARENESS_OFF));
  Dialog.AddWarning(_Text(MSG_FREERTOS_AWARENESS_OFF));
  EXPECT_EQ(CWarningsDialog::Exec(&Dialog, "&Load Snapshot...", "Snapshot warnings:"), 1);
  EXPECT_EQ(Answers.Unexpected(), 0);
  ASSERT_EQ(aAfterFirst.size(), 3);
  EXPECT_EQ(aAfterFirst[0].Flags, Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  EXPECT_EQ(aAfterFirst[1].Flags, _Checkable);
  EXPECT_EQ(aAfterFirst[1].Check, Qt::Unchecked);
  EXPECT_EQ(aAfterFirst[2].Flags, _Checkable);
  ASSERT_EQ(WritesAfterFirst, 1u);
  EXPECT_EQ(aWrites[0].Lines, QStringList({"Project.SetOSPlugin (\"ZintraPlugin\");"}));
  EXPECT_EQ(aWrites[0].Keys, QStringList({"Project.SetOSPlugin"}));
  // The second press: nothing more.
  EXPECT_EQ(aAfterSecond.size(), 3);
  for (int i = 0; i < 3 && i < aAfterSecond.size(); i++)
    EXPECT_EQ(aAfterSecond[i].Flags, aAfterFirst[i].Flags) << i;
  // The disabled row's text in the disabled text colour, the enabled row's in the text colour.
  QListWidget* pActions = Dialog.findChild<QListWidget*>("listBoxActions");
  const QPalette Palette = pActions->palette();
  EXPECT_TRUE(_Near(Disabled, Palette.color(QPalette::Disabled, QPalette::Text)))
      << Disabled.name().toStdString();
  EXPECT_TRUE(_Near(Enabled, Palette.color(QPalette::Active, QPalette::Text)))
      << Enabled.name().toStdString();
  EXPECT_FALSE(_Near(Disabled, Enabled));
  // Then FreeRTOS and "Do not show": every row is disabled, the button with them.
  for (const ROW& Row : aAfterHide)
    EXPECT_EQ(Row.Flags & Qt::ItemIsEnabled, 0) << Row.Text.toStdString();
  EXPECT_FALSE(ApplyEnabled);
  EXPECT_EQ(SYSVAR_GetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG), 0);
  ASSERT_EQ(aWrites.size(), 2u);
  EXPECT_EQ(aWrites[1].Lines, QStringList({"Project.SetOSPlugin (\"FreeRTOSPlugin\");"}));
  EXPECT_EQ(aPlugins, QList<QStringList>({{"ZintraPlugin"}, {"FreeRTOSPlugin"}}));
  EXPECT_EQ(_aEcho.filter("Project.SetOSPlugin").size(), 2) << _aEcho.join("\n").toStdString();
  EXPECT_EQ(_aEcho.filter("Edit.Preference").size(), 1) << _aEcho.join("\n").toStdString();
}

// A row without an action of the program is never checkable, so it stays enabled and keeps
// the apply button enabled.
TEST_F(WarningsDialogTest, PlainFixupKeepsTheApplyButtonEnabled) {
  const MSG_ENTRY* pPlain = nullptr;
  for (I32 Id = 0; Id < MSG_NUM_ENTRIES && pPlain == nullptr; Id++) {
    const MSG_ENTRY* pEntry = MSG_GetEntry((MSG_ID)Id);
    if (pEntry && pEntry->sRemedy[0] && Id != 134 && Id != 135 &&
        MSG_FindBestMatch(pEntry->acText) == Id)
      pPlain = pEntry;
  }
  ASSERT_NE(pPlain, nullptr);
  CWarningsDialog Dialog(nullptr, QDialogButtonBox::Ignore);
  Dialog.AddWarning(QString::fromUtf8(pPlain->acText));
  auto* pActions = Dialog.findChild<QListWidget*>("listBoxActions");
  pActions->item(1)->setCheckState(Qt::Checked); // "Do not show"
  QTest::mouseClick(Dialog.findChild<QPushButton*>("buttonApplyFixups"), Qt::LeftButton);
  EXPECT_NE(pActions->item(0)->flags() & Qt::ItemIsEnabled, 0);
  EXPECT_EQ(pActions->item(1)->flags() & Qt::ItemIsEnabled, 0);
  EXPECT_TRUE(Dialog.findChild<QPushButton*>("buttonApplyFixups")->isEnabled());
  EXPECT_EQ(SYSVAR_GetInt(PREF_SHOW_PROJECT_WARNINGS_DIALOG), 0);
  EXPECT_TRUE(aWrites.empty());
}

} // namespace
