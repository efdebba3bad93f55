/*
 * Lists project load warnings in a modal dialog, with a suggested remedy for those whose message
 * catalogue entry has one, and carries out the checked remedies that have a handler. AddWarning
 * matches a text to a catalogue id and keeps it in the list items; on Apply that id leads to the
 * handler in the fix-up table. The OS plug-in fix-ups write the project file through a writer
 * shared by all dialogs, which must be installed beforehand, and then run the same command in the
 * session. Exec refreshes captions and visibility, blocks until the dialog closes and returns its
 * result.
 */
#include "gui/widgets/CWarningsDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/msg.h"
#include "core/sysvar.h"
#include "gui/widgets/icons.h"
#include "script/action.h"
#include "script/action_sysvar.h"

namespace {

CWarningsDialog::WRITE_SETTINGS_FUNC _pfWriteSettings; // installed by the project layer

const char _sHideText[] = "Do not show these diagnostics again.";
const char _sSetOSPlugin[] = "Project.SetOSPlugin";

// The fix-ups the program carries out, by catalogue id.
struct FIXUP {
  // Either a catalogue id or the dialog's own FIXUP_HIDE_DIAGNOSTICS, so the two ranges must not
  // overlap.
  I32 Id;
  void (*pfRun)();
};
// An id listed here gets a check box in AddWarning and is run on Apply; a remedy without an entry
// is shown as plain advice.
const FIXUP _aFixups[] = {
    {MSG_ZINTRA_AWARENESS_OFF, &CWarningsDialog::FixupSetZintraPlugin},
    {MSG_FREERTOS_AWARENESS_OFF, &CWarningsDialog::FixupSetFreeRTOSPlugin},
    {CWarningsDialog::FIXUP_HIDE_DIAGNOSTICS, &CWarningsDialog::FixupHideDiagnostics},
};

const FIXUP* _FindFixup(I32 Id) {
  for (const FIXUP& Fixup : _aFixups) {
    if (Fixup.Id == Id) return &Fixup;
  }
  return nullptr;
}

QListWidget* _NewList(QWidget* pParent, const char* sName) {
  auto* pList = new QListWidget(pParent);
  pList->setObjectName(QLatin1String(sName));
  pList->setAutoScroll(false);
  // Warning items carry the editable flag, but without triggers the user cannot open an editor on
  // them.
  pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  pList->setSpacing(6);
  return pList;
}

QLabel* _NewLabel(QWidget* pParent, const char* sName, const char* sText) {
  auto* pLabel = new QLabel(QLatin1String(sText), pParent);
  pLabel->setObjectName(QLatin1String(sName));
  return pLabel;
}

// The project file gets the plug-in's line at the front of its section, then the running
// session applies it at once.
void _SetOSPlugin(const char* sPlugin) {
  const int Id = ACTION_FindByCommandName(QLatin1String(_sSetOSPlugin));
  // An unknown command ends the fix-up before the file or the session is touched.
  if (Id < 0) return;
  // The argument is set on the action only so that ACTION_FormatCall can make the line for the
  // project file. It is cleared right after, and the run at the end passes its argument
  // explicitly.
  ACTION_SetArgVariants(Id, QLatin1String(sPlugin));
  const QString Line = ACTION_FormatCall(Id);
  ACTION_SetArgs(Id, QStringList());
  // A failed write has been reported by the editor; the command runs all the same.
  if (_pfWriteSettings) _pfWriteSettings({Line}, {QLatin1String(_sSetOSPlugin)});
  ACTION_TriggerWithArgs(Id, {QLatin1String(sPlugin)});
}

} // namespace

// Replaces the writer for all dialogs. An empty function is allowed: fix-ups then skip the file
// and only run the command.
void CWarningsDialog::SetSettingsWriter(WRITE_SETTINGS_FUNC pfWrite) {
  _pfWriteSettings = std::move(pfWrite);
}

CWarningsDialog::CWarningsDialog(QWidget* pParent, QDialogButtonBox::StandardButtons Buttons)
    : CDialog(pParent) {
  // Must come first, as it creates the button box and the lists used below.
  _BuildForm();
  m_pButtonBox->setStandardButtons(Buttons);
  ACTION_LinkWidgetActions(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  setModal(true);
  // Added before any warning and left unchecked, so hiding the diagnostics is the user's own
  // choice. AddWarning counts on this row being the last.
  auto* pHide = new QListWidgetItem(QLatin1String(_sHideText));
  pHide->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  pHide->setCheckState(Qt::Unchecked);
  pHide->setData(ROLE_MSG_ID, (int)FIXUP_HIDE_DIAGNOSTICS);
  m_pListActions->addItem(pHide);
  connect(m_pButtonBox, &QDialogButtonBox::clicked, this, &CWarningsDialog::OnButtonClicked);
  // Connected to pressed, so the fix-ups run when the mouse button goes down, not on its release.
  connect(m_pButtonApply, &QPushButton::pressed, this,
          &CWarningsDialog::OnButtonApplyFixupsPressed);
}

void CWarningsDialog::_BuildForm() {
  setObjectName(QStringLiteral("WarningsDialog"));
  setWindowTitle(QStringLiteral("Project File Warnings"));
  setWindowIcon(GetIcon(QStringLiteral(":/Resources/Icons/document--exclamation.png")));
  resize(793, 486);
  auto* pLayout = new QVBoxLayout(this);
  m_pSplitter = new QSplitter(Qt::Vertical, this);
  m_pSplitter->setObjectName(QStringLiteral("splitter"));
  // Neither pane can be dragged down to nothing.
  m_pSplitter->setChildrenCollapsible(false);
  pLayout->addWidget(m_pSplitter);

  auto* pFrameWarnings = new QFrame(m_pSplitter);
  pFrameWarnings->setObjectName(QStringLiteral("frameWarnings"));
  auto* pWarnings = new QVBoxLayout(pFrameWarnings);
  pWarnings->setContentsMargins(0, 0, 0, 0);
  m_pLabelWarnings = _NewLabel(pFrameWarnings, "labelWarnings", "Project Load Diagnostics:");
  m_pListWarnings = _NewList(pFrameWarnings, "listBoxWarnings");
  m_pListWarnings->setWordWrap(false);
  pWarnings->addWidget(m_pLabelWarnings);
  pWarnings->addWidget(m_pListWarnings);

  // Label, list and button share this frame, so hiding it removes the whole fix-up part at once.
  m_pFrameActions = new QFrame(m_pSplitter);
  m_pFrameActions->setObjectName(QStringLiteral("frameSuggestedActions"));
  auto* pActions = new QVBoxLayout(m_pFrameActions);
  pActions->setContentsMargins(0, 6, 0, 0);
  pActions->addWidget(_NewLabel(m_pFrameActions, "labelSuggestedActions", "Suggested fix-ups:"));
  m_pListActions = _NewList(m_pFrameActions, "listBoxActions");
  pActions->addWidget(m_pListActions);
  auto* pFrameButton = new QWidget(m_pFrameActions);
  pFrameButton->setObjectName(QStringLiteral("frameButtonFixup"));
  auto* pButtonRow = new QHBoxLayout(pFrameButton);
  pButtonRow->setContentsMargins(0, 0, 0, 0);
  pButtonRow->setSpacing(20);
  m_pButtonApply = new QPushButton(QStringLiteral(" Apply selected fix-ups "), pFrameButton);
  m_pButtonApply->setObjectName(QStringLiteral("buttonApplyFixups"));
  // Keeps Enter elsewhere in the dialog from applying the fix-ups.
  m_pButtonApply->setAutoDefault(false);
  pButtonRow->addWidget(m_pButtonApply);
  pButtonRow->addStretch(1);
  pActions->addWidget(pFrameButton);

  auto* pLine = new QFrame(this);
  pLine->setObjectName(QStringLiteral("line"));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  pLayout->addWidget(pLine);
  m_pButtonBox = new QDialogButtonBox(Qt::Horizontal, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pLayout->addWidget(m_pButtonBox);
  setTabOrder(m_pButtonBox, m_pListWarnings);
  setTabOrder(m_pListWarnings, m_pListActions);
}

// Each call adds a warning row, even for a repeated text, and a second row below if there is a
// remedy. Remedies go in before the last row: with only the "Do not show" row the first lands at
// 0, the next at 1, which keeps the order of the warnings.
void CWarningsDialog::AddWarning(const QString& Text) {
  const I32 Id = MSG_FindBestMatch(Text.toUtf8().constData());
  auto* pWarning = new QListWidgetItem(GetIcon(QStringLiteral("exclamation-button.png")), Text);
  pWarning->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
  pWarning->setData(ROLE_MSG_ID, (int)Id);
  m_pListWarnings->addItem(pWarning);
  // A negative id means that no message matched; the warning is still listed, just without a
  // remedy.
  const MSG_ENTRY* pEntry = Id >= 0 ? MSG_GetEntry((MSG_ID)Id) : nullptr;
  if (pEntry == nullptr || pEntry->sRemedy == nullptr || pEntry->sRemedy[0] == 0) return;
  QString Remedy = QString::fromUtf8(pEntry->sRemedy);
  if (!Remedy.endsWith(QLatin1Char('.'))) Remedy += QLatin1Char('.');
  auto* pFixup = new QListWidgetItem(Remedy);
  pFixup->setData(ROLE_MSG_ID, (int)Id);
  if (_FindFixup(Id) != nullptr) {
    pFixup->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // Remedies the program can carry out start checked, so Apply runs them all unless the user
    // unchecks some.
    pFixup->setCheckState(Qt::Checked);
  } else {
    pFixup->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  }
  // Before the "Do not show" row, which stays last.
  m_pListActions->insertItem(qMax(0, m_pListActions->count() - 1), pFixup);
}

QStringList CWarningsDialog::GetWarnings() const {
  QStringList aTexts;
  for (int i = 0; i < m_pListWarnings->count(); i++)
    aTexts << m_pListWarnings->item(i)->text();
  return aTexts;
}

// Takes the "Do not show" row away too, and the empty list then hides the fix-up frame.
void CWarningsDialog::ClearWarnings() {
  m_pListWarnings->clear();
  m_pListActions->clear();
  _UpdateFixupFrame();
}

// The flag is kept, so a later Exec or ClearWarnings does not bring the frame back.
void CWarningsDialog::SetFixUpHidden(bool Hidden) {
  m_FixUpHidden = Hidden;
  _UpdateFixupFrame();
}

QString CWarningsDialog::GetHeader() const {
  return m_pLabelWarnings->text();
}

void CWarningsDialog::UpdateButtons() {
  struct CAPTION {
    QDialogButtonBox::StandardButton Button;
    const char* sText;
  };
  static const CAPTION aCaptions[] = {{QDialogButtonBox::Ignore, " Continue "},
                                      {QDialogButtonBox::Open, " Edit Project File "},
                                      {QDialogButtonBox::Retry, " Reload Project "}};
  for (const CAPTION& Caption : aCaptions) {
    // button() gives null for a button that the constructor was not asked for.
    if (QPushButton* pButton = m_pButtonBox->button(Caption.Button))
      pButton->setText(QLatin1String(Caption.sText));
  }
  // One enabled row is enough, checked or not. Rows are disabled as they are applied, so the
  // button greys out once none is left.
  bool AnyEnabled = false;
  for (int i = 0; i < m_pListActions->count() && !AnyEnabled; i++)
    AnyEnabled = (m_pListActions->item(i)->flags() & Qt::ItemIsEnabled) != 0;
  m_pButtonApply->setEnabled(AnyEnabled);
}

void CWarningsDialog::_UpdateFixupFrame() {
  m_pFrameActions->setVisible(!m_FixUpHidden && m_pListActions->count() > 0);
}

// Returns 0 without a dialog. The dialog is not deleted here and can be read afterwards, for
// example with GetWarnings().
int CWarningsDialog::Exec(CWarningsDialog* pDialog, const QString& Title, const QString& Label) {
  if (pDialog == nullptr) return 0;
  QString Clean = Title;
  // Lets a menu text serve as title: "&Open..." becomes "Open".
  Clean.remove(QStringLiteral("...")).remove(QLatin1Char('&'));
  pDialog->setWindowTitle(Clean);
  pDialog->m_pLabelWarnings->setText(Label);
  pDialog->UpdateButtons();
  pDialog->_UpdateFixupFrame();
  // With the focus on Continue, the keyboard's first action does not edit or reload the project.
  if (QPushButton* pIgnore = pDialog->m_pButtonBox->button(QDialogButtonBox::Ignore))
    pIgnore->setFocus();
  pDialog->move(GetDialogCenterPos(pDialog));
  pDialog->exec();
  return pDialog->GetResult();
}

void CWarningsDialog::OnButtonClicked(QAbstractButton* pButton) {
  // Several buttons share accept() or reject(), so the clicked one is kept to tell, say, Open from
  // Retry. A button not listed below leaves the dialog open.
  m_Clicked = m_pButtonBox->standardButton(pButton);
  switch (m_Clicked) {
  case QDialogButtonBox::Cancel:
  case QDialogButtonBox::Close:
  case QDialogButtonBox::Ok:
  case QDialogButtonBox::Ignore:
    accept();
    break;
  case QDialogButtonBox::Open:
  case QDialogButtonBox::Retry:
    reject();
    break;
  default:
    break;
  }
}

void CWarningsDialog::OnButtonApplyFixupsPressed() {
  for (int i = 0; i < m_pListActions->count(); i++) {
    QListWidgetItem* pItem = m_pListActions->item(i);
    // An advice row has no check state and reads as unchecked, so it is skipped and stays enabled.
    if ((pItem->flags() & Qt::ItemIsEnabled) == 0 || pItem->checkState() != Qt::Checked) continue;
    if (const FIXUP* pFixup = _FindFixup(pItem->data(ROLE_MSG_ID).toInt())) pFixup->pfRun();
    // Shown disabled, so that it cannot run again.
    pItem->setFlags(pItem->flags() & ~Qt::ItemIsEnabled);
  }
  UpdateButtons();
  _UpdateFixupFrame();
  m_pListActions->viewport()->update();
}

void CWarningsDialog::FixupSetZintraPlugin() {
  _SetOSPlugin("ZintraPlugin");
}

void CWarningsDialog::FixupSetFreeRTOSPlugin() {
  _SetOSPlugin("FreeRTOSPlugin");
}

// Runs from the table like the other fix-ups: ticking the box changes nothing until Apply is
// pressed.
void CWarningsDialog::FixupHideDiagnostics() {
  ACTION_ExecEditPreference(PREF_SHOW_PROJECT_WARNINGS_DIALOG, 0, false, true);
}
