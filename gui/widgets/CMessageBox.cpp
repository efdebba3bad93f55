// The message box, its store of remembered answers and the prompts.
#include "gui/widgets/CMessageBox.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextDocument>
#include <QVBoxLayout>
#include <type_traits>
#include <utility>

#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/qutil.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/CMessageBox_priv.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"

// Shows message boxes and prompts, and skips a box whose question already has a stored answer. A
// prompt function picks a row of the prompt table, fills its placeholders and passes the text to
// ShowMessageBox or ShowMessageBoxEx, which build a box, run Exec and delete it. Exec looks in the
// settings store first and opens the dialog only when no valid entry exists; OnButtonClicked
// writes new entries. Entries are keyed by a hash of the final message text, so the exact wording,
// inserted names included, ties an answer to its question.
const QStringList MSGBOX_TIMEOUTS_GROUP = {QStringLiteral("AppData"),
                                           QStringLiteral("MessageTimeouts")};

namespace {

MSGBOX_CLOCK_FUNC* g_pfClock = nullptr; // installed clock; null: the system clock
bool g_BoxOpen = false;                 // a ShowMessageBox box is running

// The values must stay in the member order of MSGBOX_PROMPT, because each row is a plain aggregate
// initializer. StandardButtons(...) accepts both a single button such as MSGBOX_OK and an or-ed
// set.
#define MSGBOX_PROMPT_ROW(Id, Title, Message, Icon, Buttons, Mode, Ext, Yes, No)                   \
  {Id, Title, Message, Icon, QDialogButtonBox::StandardButtons(Buttons), Mode, Ext, Yes, No},
// The enum MSGBOX_PROMPT_ID is generated from the same list, so a row's index equals its Id.
// Adding or moving a row in the list changes both together.
const MSGBOX_PROMPT _aPrompt[] = {MSGBOX_PROMPT_LIST(MSGBOX_PROMPT_ROW)};
#undef MSGBOX_PROMPT_ROW
static_assert(sizeof(_aPrompt) / sizeof(_aPrompt[0]) == MSGBOX_PROMPT_COUNT, "prompt table");

const QString _TEXT_YES_ALWAYS = QStringLiteral("    Yes and do not show again    ");

// Stores the value as a 64-bit variant, since both a for-ever No and a time-limited entry can need
// more than 32 bits. An existing entry for the same text is replaced.
void _SetEntry(const QString& Text, U64 Value) {
  AppSettings::SetValue(MSGBOX_TIMEOUTS_GROUP, MSGBOX_GetKey(Text), QVariant::fromValue(Value));
}

// Looks at the low 32 bits only, so the No flag in bit 32 does not matter: 0xFFFFFFFE (Yes) and
// 0x1FFFFFFFE (No) both count as for ever. Exec tells the two apart afterwards.
bool _IsForever(U64 Value) {
  const U64 Low = Value & 0xFFFFFFFFull;
  return Low == MSGBOX_ENTRY_FOREVER_1 || Low == MSGBOX_ENTRY_FOREVER_2;
}

} // namespace

//
// Store and clock
//

void MSGBOX_SetClock(MSGBOX_CLOCK_FUNC* pfClock) {
  g_pfClock = pfClock;
}

// Both the writing of an expiry in OnButtonClicked and its check in Exec read the time here, so an
// installed clock governs the two consistently.
I64 MSGBOX_Now() {
  return g_pfClock != nullptr ? g_pfClock() : QDateTime::currentMSecsSinceEpoch();
}

// For example, expiry 1000 packs to 4000 for Yes and 4001 for No; Exec gets the time back as 4001
// >> 2 = 1000 and the No flag as 4001 & 1 = 1.
U64 MSGBOX_PackTimed(I64 ExpiryMs, bool No) {
  return ((U64)ExpiryMs << 2) | (No ? 1u : 0u);
}

// Only the message text enters the key, not title, buttons or mode. Boxes with the same text share
// one answer, and a reworded message starts without one.
QString MSGBOX_GetKey(const QString& Text) {
  return QString::number((U32)Util::HashStr(Text));
}

// Returning 0 for an unreadable value makes Exec treat it as no entry and show the box.
U64 MSGBOX_GetEntry(const QString& Text) {
  const QVariant Value = AppSettings::Value(MSGBOX_TIMEOUTS_GROUP, MSGBOX_GetKey(Text));
  bool Ok = false;
  const U64 Entry = Value.toULongLong(&Ok);
  return Ok ? Entry : 0;
}

// Indexes the table without a range check; Id must be one of the prompts, not MSGBOX_PROMPT_COUNT.
const MSGBOX_PROMPT& MSGBOX_GetPrompt(MSGBOX_PROMPT_ID Id) {
  return _aPrompt[Id];
}

// Names and Values run in parallel; a missing value is inserted as empty text. Each name must be
// non-empty, because the scan advances by the length of the name it matched.
QString MSGBOX_FillMessage(const QString& Template, const QStringList& Names,
                           const QStringList& Values, Qt::TextFormat* pFormat) {
  // The placeholders look like tags themselves, so they are taken out before Qt judges the
  // wording. "<filename> is modified" is thus plain, while a message with "<br>" is rich. The
  // values play no part in the decision, so a file name cannot switch the format.
  QString Wording = Template;
  for (const QString& Name : Names)
    Wording.remove(Name);
  const bool Rich = Qt::mightBeRichText(Wording);
  if (pFormat != nullptr) *pFormat = Rich ? Qt::RichText : Qt::PlainText;
  QString Text;
  int Pos = 0;
  // Copies the template character by character and swaps in a value wherever a name starts.
  // Inserted text is never scanned again, so a value that happens to contain "<filename>" stays as
  // it is.
  while (Pos < Template.size()) {
    int Index = -1;
    for (int i = 0; i < Names.size(); i++) {
      if (Template.mid(Pos, Names[i].size()) == Names[i]) Index = i;
    }
    if (Index < 0) {
      Text += Template[Pos++];
      continue;
    }
    const QString Value = Values.value(Index);
    // In a rich message a value such as "a<b" must be escaped to be shown literally; in a plain
    // one escaping would make the entities visible.
    Text += Rich ? Value.toHtmlEscaped() : Value;
    Pos += Names[Index].size();
  }
  return Text;
}

//
// CMessageBox
//

CMessageBox::CMessageBox(QWidget* pParent, Qt::WindowFlags Flags) : CDialog(pParent, Flags) {
  // SetButtons and SetDoNotShowAgainHours use the widgets that _BuildForm creates, so the form has
  // to be built before them.
  _ResultOverride = 0; // a box closed without a button answers No
  _BuildForm();
  ACTION_LinkWidgetActions(this);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
  SetButtons(QDialogButtonBox::Ok);
  SetDoNotShowAgainHours(0);
  resize(200, 0);
  connect(_pButtonBox, &QDialogButtonBox::clicked, this, &CMessageBox::OnButtonClicked);
}

// The form "MessageBox".
void CMessageBox::_BuildForm() {
  setObjectName(QStringLiteral("MessageBox"));
  setWindowTitle(QStringLiteral("Message"));
  resize(182, 126);
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setObjectName(QStringLiteral("verticalLayout"));
  QMargins Margins = pLayout->contentsMargins();
  Margins.setBottom(6);
  pLayout->setContentsMargins(Margins);

  auto* pFrameMessage = new QFrame(this);
  pFrameMessage->setObjectName(QStringLiteral("frameMessage"));
  pFrameMessage->setFrameShape(QFrame::NoFrame);
  pFrameMessage->setFrameShadow(QFrame::Raised);
  auto* pMessageLayout = new QHBoxLayout(pFrameMessage);
  pMessageLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
  pMessageLayout->setSpacing(12);
  pMessageLayout->setContentsMargins(0, 0, 0, 0);
  pMessageLayout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  auto* pFrame2 = new QFrame(pFrameMessage);
  pFrame2->setObjectName(QStringLiteral("frame_2"));
  pFrame2->setFrameShape(QFrame::NoFrame);
  auto* pIconLayout = new QHBoxLayout(pFrame2);
  pIconLayout->setObjectName(QStringLiteral("horizontalLayout_4"));
  pIconLayout->setSpacing(9);
  pIconLayout->setContentsMargins(0, 0, 0, 0);
  _pLabelIcon = new QLabel(pFrame2);
  // The object names are more than labels: CreateMessageBox finds "labelMessage" and
  // ShowMessageBoxEx finds "buttonBox" by name, so renaming either breaks those lookups.
  _pLabelIcon->setObjectName(QStringLiteral("labelIcon"));
  _pLabelIcon->setPixmap(QPixmap(QStringLiteral(":/Resources/Icons/broom.png")));
  pIconLayout->addWidget(_pLabelIcon);
  _pLabelMessage = new QLabel(pFrame2);
  _pLabelMessage->setObjectName(QStringLiteral("labelMessage"));
  _pLabelMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _pLabelMessage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // This text and the icon above are only initial content; CreateMessageBox replaces both.
  _pLabelMessage->setText(QStringLiteral("Clear all Breakpoints?"));
  pIconLayout->addWidget(_pLabelMessage);
  pMessageLayout->addWidget(pFrame2);
  pMessageLayout->addItem(new QSpacerItem(500, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  pLayout->addWidget(pFrameMessage);

  auto* pFrame = new QFrame(this);
  pFrame->setObjectName(QStringLiteral("frame"));
  pFrame->setFrameShape(QFrame::NoFrame);
  auto* pFrameLayout = new QHBoxLayout(pFrame);
  pFrameLayout->setObjectName(QStringLiteral("horizontalLayout"));
  pFrameLayout->setSpacing(0);
  pFrameLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->addWidget(pFrame);

  auto* pLineTop = new QFrame(this);
  pLineTop->setObjectName(QStringLiteral("lineTop"));
  pLineTop->setFrameShape(QFrame::HLine);
  pLineTop->setFrameShadow(QFrame::Sunken);
  pLayout->addWidget(pLineTop);

  auto* pFrameButtons = new QFrame(this);
  pFrameButtons->setObjectName(QStringLiteral("frameButtons"));
  pFrameButtons->setFrameShape(QFrame::NoFrame);
  auto* pGrid = new QGridLayout(pFrameButtons);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setContentsMargins(0, 3, 0, 3);
  _pButtonBox = new QDialogButtonBox(pFrameButtons);
  _pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  _pButtonBox->setStandardButtons(QDialogButtonBox::Ok);
  _pButtonBox->setCenterButtons(true);
  pGrid->addWidget(_pButtonBox, 1, 1);
  _pLineBottom = new QFrame(pFrameButtons);
  _pLineBottom->setObjectName(QStringLiteral("lineBottom"));
  _pLineBottom->setFrameShape(QFrame::HLine);
  _pLineBottom->setFrameShadow(QFrame::Sunken);
  pGrid->addWidget(_pLineBottom, 2, 1);
  _pCheckBox = new QCheckBox(QStringLiteral("Do not show again"), pFrameButtons);
  _pCheckBox->setObjectName(QStringLiteral("checkBoxDoNotShowAgain"));
  // The check box takes focus by Tab but not by a click, so ticking it with the mouse leaves the
  // focus on the default button.
  _pCheckBox->setFocusPolicy(Qt::TabFocus);
  _pCheckBox->setLayoutDirection(Qt::LeftToRight);
  pGrid->addWidget(_pCheckBox, 3, 1);
  pLayout->addWidget(pFrameButtons);
  setTabOrder(_pButtonBox, _pCheckBox);
}

void CMessageBox::SetTitle(const QString& Text) {
  // Removing "&" allows a menu action's text to serve as title: "Clear &All" becomes "   Clear
  // All".
  setWindowTitle(QStringLiteral("   ") + Text.trimmed().remove(QLatin1Char('&')));
}

void CMessageBox::SetIcon(const QString& sFileName) {
  const QPixmap Pixmap = sFileName.isEmpty() ? QPixmap() : GetPixmap(sFileName);
  _pLabelIcon->setPixmap(Pixmap);
  _pLabelIcon->setVisible(!Pixmap.isNull());
}

// Setting the standard buttons recreates them, so widths, shortcuts and the default button are set
// again on each call. Texts changed by a caller must therefore be set after it.
void CMessageBox::SetButtons(QDialogButtonBox::StandardButtons Buttons) {
  _pButtonBox->setStandardButtons(Buttons);
  const QList<QAbstractButton*> apButtons = _pButtonBox->buttons();
  // All buttons get the width of the widest, at least 25: size hints of 40 and 75 give both a
  // minimum of 75.
  int Width = 25;
  for (QAbstractButton* pButton : apButtons)
    Width = qMax(Width, pButton->sizeHint().width());
  for (QAbstractButton* pButton : apButtons)
    pButton->setMinimumWidth(Width);
  if (apButtons.size() < 3) _pButtonBox->setCenterButtons(true);
  if (QPushButton* pYes = _pButtonBox->button(QDialogButtonBox::Yes)) {
    // A bare Y or N, without Alt, answers the box.
    pYes->setShortcut(QKeySequence(Qt::Key_Y));
  }
  if (QPushButton* pNo = _pButtonBox->button(QDialogButtonBox::No)) {
    pNo->setShortcut(QKeySequence(Qt::Key_N));
  }
  // OK is preferred as default, then Yes; a box with neither gets no explicit default here.
  QPushButton* pDefault = _pButtonBox->button(QDialogButtonBox::Ok);
  if (pDefault == nullptr) pDefault = _pButtonBox->button(QDialogButtonBox::Yes);
  if (pDefault != nullptr) {
    pDefault->setDefault(true);
    pDefault->setFocus();
  }
}

void CMessageBox::SetDoNotShowAgainHours(int Mode) {
  _Mode = Mode;
  // The preference hides the check box only. Exec does not consult it, so answers remembered
  // earlier still apply.
  const bool Shown = Mode != 0 && SYSVAR_GetInt(PREF_DIALOG_SHOW_DNSA) != 0;
  _pCheckBox->setVisible(Shown);
  _pLineBottom->setVisible(Shown);
  if (Mode == -1 || Mode == -2) {
    _pCheckBox->setText(QStringLiteral("Do not show again"));
  } else if (Mode == 24) {
    // Only the wording is special for 24; the expiry is computed as for other hour counts, 24
    // hours after the click.
    _pCheckBox->setText(QStringLiteral("Do not show again today"));
  } else {
    _pCheckBox->setText(QStringLiteral("Do not show again for %1 hours").arg(Mode));
  }
}

int CMessageBox::Exec() {
  // The lookup ignores _Mode. The prompts with a RestoreDefaults button rely on this: their mode
  // is 0, yet the Yes stored by ShowMessageBoxEx must be found here.
  const U64 Entry = MSGBOX_GetEntry(_pLabelMessage->text());
  bool Remembered = false;
  bool Yes = false;
  if (_IsForever(Entry)) {
    Remembered = true;
    // A for-ever No has 0x100000000 added, so 0xFFFFFFFF is Yes and 0x1FFFFFFFF is No.
    Yes = Entry < MSGBOX_ENTRY_NO;
  } else if (Entry != 0 && (I64)(Entry >> 2) > MSGBOX_Now()) {
    Remembered = true;
    Yes = (Entry & 1) == 0;
  }
  if (Remembered) {
    // The result is set as if a button had been clicked, because ShowMessageBox reads GetResult
    // and not the return value. A remembered OK notice also comes back as Yes, with result 1.
    _ResultOverride = Yes ? 1 : 0;
    setResult(_ResultOverride);
    return Yes ? QDialogButtonBox::Yes : QDialogButtonBox::No;
  }
  // Cleared first so that closing the window without a button returns NoButton and not the button
  // of an earlier run.
  _ClickedButton = QDialogButtonBox::NoButton;
  exec();
  return _ClickedButton;
}

void CMessageBox::OnButtonClicked(QAbstractButton* pButton) {
  if (pButton == nullptr) return;
  _ClickedButton = _pButtonBox->standardButton(pButton);
  // Works by role, so OK, Yes and Apply all give 1. Cancel and RestoreDefaults fall to the default
  // and give 2; ShowMessageBoxEx tells RestoreDefaults apart by the button Exec returns.
  switch (_pButtonBox->buttonRole(pButton)) {
  case QDialogButtonBox::AcceptRole:
  case QDialogButtonBox::YesRole:
  case QDialogButtonBox::ApplyRole:
    _ResultOverride = 1;
    break;
  case QDialogButtonBox::NoRole:
    _ResultOverride = 0;
    break;
  default:
    _ResultOverride = 2;
    break;
  }
  const QString Text = _pLabelMessage->text();
  // A result of 2 is never remembered, even with the box ticked, since an entry can express only
  // Yes or No.
  if (_ResultOverride != 2 && _pCheckBox->isChecked() && !Text.isEmpty() && _Mode != 0) {
    const bool No = _ResultOverride == 0;
    if (_Mode == -1 || _Mode == -2) {
      const U64 Forever = _Mode == -1 ? MSGBOX_ENTRY_FOREVER_1 : MSGBOX_ENTRY_FOREVER_2;
      _SetEntry(Text, Forever + (No ? MSGBOX_ENTRY_NO : 0));
    } else {
      // The cast makes the product 64 bits wide; in 32 bits it would overflow from 597 hours on.
      // For mode 24 it adds 86,400,000 ms to the current time.
      _SetEntry(Text, MSGBOX_PackTimed(MSGBOX_Now() + (I64)_Mode * 3600000, No));
    }
  }
  close();
}

// Deletes the group's entries one by one, including expired ones that Exec merely skips.
void CMessageBox::ClearTimeouts() {
  for (const QString& Name : AppSettings::ChildKeys(MSGBOX_TIMEOUTS_GROUP)) {
    AppSettings::Remove(AppSettings::MakeKey(MSGBOX_TIMEOUTS_GROUP, Name));
  }
}

//
// Free functions
//

CMessageBox* CreateMessageBox(const QString& Title, const QString& Text, int Mode,
                              const QString& Icon, QDialogButtonBox::StandardButtons Buttons,
                              Qt::TextFormat Format) {
  // The main window is the parent, but the callers here delete the box themselves after use;
  // otherwise it would live as long as its parent.
  auto* pBox = new CMessageBox(GetMainWindowWidget());
  pBox->SetTitle(Title);
  // The label is private to CMessageBox, hence the search by object name.
  auto* pLabel = pBox->findChild<QLabel*>(QStringLiteral("labelMessage"));
  // AutoText is resolved here, so the label always has an explicit format. An explicit PlainText
  // is never second-guessed, which matters for prompts whose inserted text contains tags.
  const bool Rich = Format == Qt::RichText || (Format == Qt::AutoText && Qt::mightBeRichText(Text));
  pLabel->setTextFormat(Rich ? Qt::RichText : Qt::PlainText);
  if (Rich) {
    pLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    pLabel->setOpenExternalLinks(true);
  }
  // The text is set unchanged because Exec derives the store key from the label, while the free
  // functions derive it from their Text argument; both must give the same key.
  pLabel->setText(Text);
  pBox->SetIcon(Icon);
  pBox->SetButtons(Buttons);
  pBox->SetDoNotShowAgainHours(Mode);
  return pBox;
}

// On the early return for a nested box *pPermanent is not written, so the caller should initialize
// it.
int ShowMessageBox(const QString& Title, const QString& Text, int Mode, const QString& Icon,
                   QDialogButtonBox::StandardButtons Buttons, bool* pPermanent,
                   Qt::TextFormat Format) {
  // A second box would nest inside the first; Cancel where offered, so no save prompt reads
  // the refusal as "discard".
  if (g_BoxOpen) return (Buttons & QDialogButtonBox::Cancel) ? 2 : 0;
  CMessageBox* pBox = CreateMessageBox(Title, Text, Mode, Icon, Buttons, Format);
  if (pBox == nullptr) return 2;
  g_BoxOpen = true;
  pBox->Exec();
  g_BoxOpen = false;
  // Read before the box is deleted. The entry is looked up after Exec, so an answer stored by this
  // very click is seen as well.
  const int Result = pBox->GetResult();
  // A for-ever No counts as well: the caller keeps the refusal as it keeps the consent.
  if (pPermanent != nullptr) *pPermanent = _IsForever(MSGBOX_GetEntry(Text));
  delete pBox;
  return Result;
}

// Uses the button returned by Exec instead of GetResult. Closing the box without a button
// therefore gives 2.
int ShowMessageBoxEx(const QString& Title, const QString& Text, int Mode, const QString& Icon,
                     QDialogButtonBox::StandardButtons Buttons, const QString& YesText,
                     const QString& NoText, Qt::TextFormat Format) {
  CMessageBox* pBox = CreateMessageBox(Title, Text, Mode, Icon, Buttons, Format);
  if (pBox == nullptr) return 0;
  auto* pButtonBox = pBox->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  // Setting a text also replaces the button's shortcut with the mnemonic in that text, so a
  // renamed Yes or No no longer answers to the bare Y or N from SetButtons.
  if (!YesText.isEmpty() && pButtonBox->button(QDialogButtonBox::Yes)) {
    pButtonBox->button(QDialogButtonBox::Yes)->setText(YesText);
  }
  if (!NoText.isEmpty() && pButtonBox->button(QDialogButtonBox::No)) {
    pButtonBox->button(QDialogButtonBox::No)->setText(NoText);
  }
  if (QPushButton* pAlways = pButtonBox->button(QDialogButtonBox::RestoreDefaults)) {
    pAlways->setText(_TEXT_YES_ALWAYS);
  }
  pButtonBox->setCenterButtons(true);
  int Result = 2;
  switch (pBox->Exec()) {
  case QDialogButtonBox::Yes:
    Result = 1;
    break;
  case QDialogButtonBox::No:
    Result = 0;
    break;
  case QDialogButtonBox::RestoreDefaults:
    pBox->SetDoNotShowAgainHours(-2);
    // This button needs no tick in the check box, so OnButtonClicked stores nothing for it and the
    // entry is written here. Without the No flag it reads as Yes, and the next Exec with this text
    // returns Yes at once.
    _SetEntry(Text, MSGBOX_ENTRY_FOREVER_2);
    Result = 1;
    break;
  default:
    break;
  }
  delete pBox;
  return Result;
}

int ShowMessage(const QString& Title, const QString& Text) {
  return ShowMessageBox(Title, Text, 0, QString(), QDialogButtonBox::Ok);
}

//
// Prompts
//

namespace {

// Runs the prompt of the row with its placeholders filled.
int _Prompt(MSGBOX_PROMPT_ID Id, const QStringList& Names = {}, const QStringList& Values = {},
            bool* pPermanent = nullptr) {
  const MSGBOX_PROMPT& Row = MSGBOX_GetPrompt(Id);
  Qt::TextFormat Format = Qt::PlainText;
  const QString Text = MSGBOX_FillMessage(QString::fromUtf8(Row.sMessage), Names, Values, &Format);
  QString Title = Row.sTitle ? QString::fromUtf8(Row.sTitle) : APP_GetTitle(APP_TITLE_SLOGAN);
  // A title is replaced only when it consists entirely of one placeholder, as "<Setting>" and
  // "<action>" do; placeholders inside a longer title would stay.
  for (int i = 0; i < Names.size(); i++) {
    if (Title == Names[i]) Title = Values.value(i);
  }
  // The extended path does not take pPermanent and leaves it unwritten. The prompts that pass it
  // use rows that are not extended.
  if (Row.Extended) {
    return ShowMessageBoxEx(Title, Text, Row.Mode, QString::fromUtf8(Row.sIcon), Row.Buttons,
                            QString::fromUtf8(Row.sYesText), QString::fromUtf8(Row.sNoText),
                            Format);
  }
  return ShowMessageBox(Title, Text, Row.Mode, QString::fromUtf8(Row.sIcon), Row.Buttons,
                        pPermanent, Format);
}

// Whether the debug window class declares the clear postfix yet.
template <typename W, typename = void> struct _HasClearAllPostfix : std::false_type {};
// Chosen only when GetClearAllPostfix() can be called on a W; otherwise the substitution fails
// silently and the primary template's false applies.
template <typename W>
struct _HasClearAllPostfix<W, std::void_t<decltype(std::declval<W&>().GetClearAllPostfix())>>
    : std::true_type {};

// The window's clear postfix: an invokable of that name when the window's class declares one,
// else its virtual when the window base has one, else empty.
template <typename W> QString _GetClearAllPostfix(W* pWindow) {
  QString Postfix;
  // The meta-object is that of the actual window class, so an invokable declared in a subclass is
  // found through a base pointer. The direct connection runs it at once, so Postfix is filled on
  // return.
  if (pWindow->metaObject()->indexOfMethod("GetClearAllPostfix()") >= 0) {
    QMetaObject::invokeMethod(pWindow, "GetClearAllPostfix", Qt::DirectConnection,
                              Q_RETURN_ARG(QString, Postfix));
    return Postfix;
  }
  // Being a discarded branch of a template, the call need not compile for a window class without
  // that method.
  if constexpr (_HasClearAllPostfix<W>::value) Postfix = pWindow->GetClearAllPostfix();
  return Postfix;
}

} // namespace

int AskResetCodeProfile() {
  return _Prompt(PROMPT_RESET_CODE_PROFILE);
}
int AskClearSamplingData() {
  return _Prompt(PROMPT_CLEAR_SAMPLING_DATA);
}
int AskResetAllData() {
  return _Prompt(PROMPT_RESET_ALL_DATA);
}
int WarnInstCacheNotInitialized() {
  return _Prompt(PROMPT_INST_CACHE_NOT_INITIALIZED);
}
// The setting's name appears only in the title; the message is the same for every setting.
int ShowSettingLockedWhileDebugging(const QString& SettingName) {
  return _Prompt(PROMPT_SETTING_LOCKED, {QStringLiteral("<Setting>")}, {SettingName});
}
int AskReloadProgramFile() {
  return _Prompt(PROMPT_RELOAD_PROGRAM_FILE);
}
int AskStopDebugging() {
  return _Prompt(PROMPT_STOP_DEBUGGING);
}
int ShowSourceFileChanged() {
  return _Prompt(PROMPT_SOURCE_FILE_CHANGED);
}
int AskDownloadProgram() {
  return _Prompt(PROMPT_DOWNLOAD_PROGRAM);
}
int AskStartWithModifiedSources() {
  return _Prompt(PROMPT_START_WITH_MODIFIED_SOURCES);
}
int AskEditDocument() {
  return _Prompt(PROMPT_EDIT_DOCUMENT);
}
int AskAbortOnConnectionLost() {
  return _Prompt(PROMPT_ABORT_ON_CONNECTION_LOST);
}
int AskSaveProjectChanges() {
  return _Prompt(PROMPT_SAVE_PROJECT_CHANGES);
}
int AskReloadProject() {
  return _Prompt(PROMPT_RELOAD_PROJECT);
}
int AskSaveDocument(const QString& FileName) {
  return _Prompt(PROMPT_SAVE_DOCUMENT, {QStringLiteral("<filename>")}, {FileName});
}
// The wording has no tags, so the box is plain text and each newline puts a name on its own line.
int AskSaveModifiedDocuments(const QStringList& Names) {
  return _Prompt(PROMPT_SAVE_MODIFIED_DOCUMENTS, {QStringLiteral("<names>")},
                 {Names.join(QLatin1Char('\n'))});
}
int AskConfirmOverwrite(const QString& FileName) {
  return _Prompt(PROMPT_CONFIRM_OVERWRITE, {QStringLiteral("<filename>")}, {FileName});
}
int AskReloadDocument(const QString& FileName, bool AlsoChangedOutside) {
  return _Prompt(AlsoChangedOutside ? PROMPT_RELOAD_DOCUMENT_BOTH : PROMPT_RELOAD_DOCUMENT,
                 {QStringLiteral("<filename>")}, {FileName});
}
// A Kind other than 1 or 2 shows just the text with OK.
int ShowUtilError(const QString& Text, int Kind) {
  const MSGBOX_PROMPT_ID Id = Kind == 1   ? PROMPT_UTIL_ERROR_ASK_STOP
                              : Kind == 2 ? PROMPT_UTIL_ERROR_STOPPED
                                          : PROMPT_UTIL_ERROR;
  return _Prompt(Id, {QStringLiteral("<text>")}, {Text});
}
int ShowProjectSaveError(const QString& Reason) {
  return _Prompt(PROMPT_PROJECT_SAVE_ERROR, {QStringLiteral("<reason>")}, {Reason});
}
// The name is part of the message, so "do not show again" is stored for that symbol's message, not
// for the notice in general.
int ShowUnknownBreakSymbol() {
  const QString Name = SYSVAR_GetValueTextById(VAR_BREAK_AT_THIS_SYMBOL);
  return _Prompt(PROMPT_UNKNOWN_BREAK_SYMBOL, {QStringLiteral("<name>")}, {Name});
}
int AskOpenFileAs(const QString& Path) {
  return _Prompt(PROMPT_OPEN_FILE_AS, {QStringLiteral("<filename>")}, {YFile::GetFileName(Path)});
}
// With "Clear &All" and "Breakpoints" the question is "Clear all Breakpoints? "; without a postfix
// it is "Clear All?". The result is also the key of the remembered answer, down to the trailing
// blank.
int AskClear(const QString& ActionText, const QString& Postfix) {
  QString Text;
  if (!Postfix.isEmpty()) {
    Text = ActionText + QLatin1Char(' ') + Postfix;
    Text.replace(QLatin1String("All"), QLatin1String("all")).remove(QLatin1Char('&'));
    Text += QLatin1String("? ");
  } else {
    Text = QString(ActionText).remove(QLatin1Char('&')) + QLatin1Char('?');
  }
  return _Prompt(PROMPT_CLEAR, {QStringLiteral("<action>"), QStringLiteral("<text>")},
                 {ActionText, Text});
}
int AskDisableSemihosting(const QString& Message) {
  return _Prompt(PROMPT_DISABLE_SEMIHOSTING, {QStringLiteral("<message>")}, {Message});
}
// The filled message holds the operation and file names, so a remembered answer is stored under
// that combination. In the two-file form SourceFileName is the "From" entry and FileName the "To"
// entry.
int AskAllowSemihostingFileOp(const QString& FileName, const QString& SourceFileName,
                              const QString& Operation, bool* pPermanent) {
  if (SourceFileName.isEmpty()) {
    return _Prompt(PROMPT_SEMIHOST_FILE_OP,
                   {QStringLiteral("<fileop>"), QStringLiteral("<filename>")},
                   {Operation, FileName}, pPermanent);
  }
  return _Prompt(PROMPT_SEMIHOST_FILE_OP_FROM_TO,
                 {QStringLiteral("<fileop>"), QStringLiteral("<from_filename>"),
                  QStringLiteral("<to_filename>")},
                 {Operation, SourceFileName, FileName}, pPermanent);
}

int AskClearForAction(QAction* pAction) {
  if (pAction == nullptr) return AskClear(QStringLiteral("Clear"), QString());
  QString Postfix;
  // Climbs from the action's parent to the nearest CWindow. A parent that is missing or no widget
  // ends the loop at once and leaves the postfix empty.
  for (QWidget* p = qobject_cast<QWidget*>(pAction->parent()); p != nullptr;
       p = p->parentWidget()) {
    if (CWindow* pWindow = qobject_cast<CWindow*>(p)) {
      Postfix = _GetClearAllPostfix(pWindow);
      break;
    }
    // Tested after the cast, so a CWindow that is itself a top-level window still supplies its
    // postfix, while the search does not go on into the window that owns a dialog or menu.
    if (p->isWindow()) break;
  }
  return AskClear(pAction->text(), Postfix);
}
