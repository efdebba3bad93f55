// The hex editor's state, construction and destruction, view settings and item formats.
#include "gui/windows/memory/CHexEditor.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolBar>
#include <cstring>

#include "core/appsettings.h"
#include "core/memcache.h"
#include "core/util.h"
#include "gui/widgets/colors.h"
#include "gui/windows/memory/CEditOverlay.h"
#include "gui/windows/memory/CHexEditor_priv.h"

// The constructor copies this into InstanceNo at its start and advances it modulo 100 as its last
// step, so after number 99 comes 0 again. A number can therefore repeat while an older editor
// still exists.
int CHexEditor::InstanceCounter = 0;

// The block is allocated on the first call and not deleted, so the reference stays valid even for
// an editor destroyed late at program exit. All editors work on this one copy: page buffers, mark
// table, line text and address width are scratch or common state, not the property of one editor.
HEXEDIT_SHARED& _HexShared() {
  static HEXEDIT_SHARED* s_pShared = [] {
    auto* p = new HEXEDIT_SHARED;
    memset(p->abPageData, 0, sizeof(p->abPageData));
    // Status 0 means valid, so a zero fill would make the empty buffer look like data that was
    // read.
    memset(p->abPageStatus, MEMCACHE_NOT_CACHED, sizeof(p->abPageStatus));
    memset(p->acLineText, 0, sizeof(p->acLineText));
    memset(p->aMarkTable, 0, sizeof(p->aMarkTable));
    memset(p->acTitleText, 0, sizeof(p->acTitleText));
    return p;
  }();
  return *s_pShared;
}

namespace {

// The persisted view settings, in key order; the keys come from one literal.
enum HEXEDIT_SETTING : int {
  // These values index both the split SETTING_KEYS and the value list. A new setting must take the
  // same position here, in SETTING_KEYS and in the list SaveViewSettings builds, or values end up
  // under the wrong key.
  SET_BASE_ADDRESS,
  SET_BYTES_PER_ITEM,
  SET_ACCESS_WIDTH,
  SET_SHOW_TOOLBAR,
  SET_ADDR_BOX_ITEMS,
  SET_LAST_INPUT_TEXT,
  NUM_SETTINGS
};
// The comma is the separator, so no key may contain one; the spaces are part of the keys.
const char* const SETTING_KEYS =
    "Base Address,Bytes Per Item,Access Width,Show Toolbar,Address Box Items,Last Input Text";
const char* const SETTINGS_ROOT = "AppData";

QStringList _SettingKeys() {
  return QString::fromLatin1(SETTING_KEYS).split(QLatin1Char(','));
}

// Conversions of settings values; a value of the wrong type gives the default.
U64 _ToU64(const QVariant& v, U64 Default) {
  bool Ok = false;
  const U64 r = v.toULongLong(&Ok);
  return Ok ? r : Default;
}
int _ToInt(const QVariant& v, int Default) {
  bool Ok = false;
  const int r = v.toInt(&Ok);
  return Ok ? r : Default;
}
bool _ToBool(const QVariant& v, bool Default) {
  // Anything that is not a bool is compared as text, so the number 1 and the text " TRUE " both
  // give true, while "yes" or 2 gives the default.
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  const QString t = v.toString().trimmed().toLower();
  if (t == QLatin1String("true") || t == QLatin1String("1")) return true;
  if (t == QLatin1String("false") || t == QLatin1String("0")) return false;
  return Default;
}
QStringList _ToList(const QVariant& v) {
  if (v.typeId() == QMetaType::QStringList) return v.toStringList();
  if (v.typeId() == QMetaType::QVariantList) {
    QStringList r;
    // One element that is not a string discards the whole list rather than just that element.
    for (const QVariant& e : v.toList()) {
      if (e.typeId() != QMetaType::QString) return {};
      r << e.toString();
    }
    return r;
  }
  // A single non-empty string counts as a list of one entry.
  if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) return {v.toString()};
  return {};
}
QString _ToText(const QVariant& v, const QString& Default) {
  if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
    return v.toString();
  }
  // Numbers and other simple values become their text. Lists are excluded by type because Qt
  // reports a string list as convertible to a string.
  if (v.canConvert<QString>() && v.typeId() != QMetaType::QStringList &&
      v.typeId() != QMetaType::QVariantList && v.isValid()) {
    return v.toString();
  }
  return Default;
}

// Width 4 gives (1 << 32) - 1 = 0xFFFFFFFF. Width 8 is handled apart because shifting a 64-bit
// value by 64 bits is undefined.
U64 _MaxAddrOf(U32 Width) {
  return Width >= 8 ? ~0ull : (1ull << (8 * Width)) - 1;
}

} // namespace

//
// Construction and destruction
//

CHexEditor::CHexEditor(QWidget* pParent, Qt::WindowFlags Flags, const QString& Name,
                       const HEX_EDITOR_CALLBACKS* pCallbacks)
    : QMainWindow(pParent, Flags) {
  // 2: fields, instance number and records; the shared scratch state.
  memset(&Callbacks, 0, sizeof(Callbacks));
  InstanceNo = InstanceCounter;
  AutoUpdateTimer.setInterval(0);
  EditUpdateTimer.setInterval(HEXEDIT_EDIT_DELAY_MS);
  EditUpdateTimer.setSingleShot(true);
  AutoScrollTimer.setInterval(HEXEDIT_AUTOSCROLL_MS);
  ResizeTimer.setInterval(HEXEDIT_RESIZE_DELAY_MS);
  ResizeTimer.setSingleShot(true);
  HEXEDIT_SHARED& S = _HexShared();
  memset(S.abPageData, 0, sizeof(S.abPageData));
  memset(S.abPageStatus, MEMCACHE_NOT_CACHED, sizeof(S.abPageStatus));
  // 3: the host's services and the name.
  if (pCallbacks != nullptr) Callbacks = *pCallbacks;
  // LoadViewSettings and SaveViewSettings use this name as their settings group, so it must be set
  // before the settings are loaded below. Two editors with the same name share one set of
  // settings.
  setObjectName(Name);
  // 4: widgets, timers, actions, tool bar, the edit box, signals and event filters.
  _BuildForm();
  // 5
  SetFont(GetAppFont(FONT_APP_MONO));
  // 6: automatic access width.
  for (HEXEDIT_ACTION a :
       {HEXEDIT_ACT_ACCESS1, HEXEDIT_ACT_ACCESS2, HEXEDIT_ACT_ACCESS4, HEXEDIT_ACT_ACCESS8}) {
    _Action(a)->setChecked(false);
  }
  _Action(HEXEDIT_ACT_ACCESS_AUTO)->setChecked(true);
  // 7: the editor is not shown yet, so nothing is read.
  BypassCache = 1;
  Relayout();
  BypassCache = 0;
  // 8
  ClearSelection();
  ClearChangeMarks();
  // This needs the finished form: it moves the view, checks actions and fills the address box.
  LoadViewSettings();
  UpdateTitle();
  // 9
  InstanceCounter = (InstanceCounter + 1) % HEXEDIT_NUM_INSTANCES;
}

CHexEditor::~CHexEditor() {
  // Edits typed within the last moments are written now rather than dropped; WriteMem logs
  // every range the target does not take.
  if (!PendingEdits.isEmpty()) OnEditUpdateTimerTimeout();
  EditUpdateTimer.stop();
  // The child widgets are deleted only after this body, by the base class, so the tool bar action
  // and the address box can still be read here.
  SaveViewSettings();
}

// Builds everything the other methods reach through Form and _Action, so it must run before any of
// them. Widgets are owned by their Qt parents.
void CHexEditor::_BuildForm() {
  resize(555, 396);
  setWindowTitle(QStringLiteral("Form"));
  auto* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("pCentralWidget"));
  Form.pHLayout = new QHBoxLayout(pCentral);
  Form.pHLayout->setObjectName(QStringLiteral("pHLayout"));
  Form.pHLayout->setContentsMargins(0, 0, 0, 0);
  Form.pHLayout->setSpacing(0);
  QPlainTextEdit* pText = new QPlainTextEdit(pCentral);
  Form.pTextEditor = pText;
  pText->setObjectName(QStringLiteral("pTextEditor"));
  // Its font is the metrics font SetFont gives it next: a font set here first would only be
  // looked up and laid out once for nothing.
  pText->viewport()->setCursor(Qt::IBeamCursor);
  pText->setFocusPolicy(Qt::StrongFocus);
  pText->setContextMenuPolicy(Qt::CustomContextMenu);
  pText->setFrameShape(QFrame::Box);
  pText->setFrameShadow(QFrame::Sunken);
  pText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pText->setReadOnly(true);
  // This has to follow setReadOnly, which sets the interaction flags itself and would make text
  // selectable again.
  pText->setTextInteractionFlags(Qt::NoTextInteraction);
  pText->setMinimumWidth(25);
  pText->setAcceptDrops(true);
  pText->viewport()->setAcceptDrops(true);
  // Qt no longer erases the background before a paint event, so the painting code must fill every
  // pixel of the region it is given or old content stays visible.
  pText->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  pText->document()->setDocumentMargin(Margin);
  QPalette Pal = pText->palette();
  // A disabled editor keeps the background colour of the active one instead of turning grey.
  Pal.setColor(QPalette::Disabled, QPalette::Base, Pal.color(QPalette::Active, QPalette::Base));
  pText->setPalette(Pal);
  setFocusProxy(pText);
  pText->installEventFilter(this);
  // Key events arrive at the text area, mouse and paint events at its viewport, so the filter is
  // needed on both.
  pText->viewport()->installEventFilter(this);
  Form.pScrollBar = new QScrollBar(Qt::Vertical, pCentral);
  Form.pScrollBar->setObjectName(QStringLiteral("pScrollBar"));
  Form.pScrollBar->setRange(0, 100);
  connect(Form.pScrollBar, &QScrollBar::actionTriggered, this,
          &CHexEditor::OnScrollbarActionTriggered);
  connect(Form.pScrollBar, &QScrollBar::sliderReleased, this, &CHexEditor::OnScrollbarReleased);
  Form.pHLayout->addWidget(pText, 1);
  Form.pHLayout->addWidget(Form.pScrollBar);
  setCentralWidget(pCentral);
  pEditOverlay = new CEditOverlay(pText->viewport());
  pEditOverlay->setObjectName(QStringLiteral("pEditOverlay"));
  connect(pEditOverlay, &CEditOverlay::Closed, this, &CHexEditor::OnItemEditingFinished);
  HEXEDIT_SHARED& S = _HexShared();
  // The helper is shared by all editors and has no parent; owned by one editor, it would be
  // deleted with it and leave the others a dangling pointer.
  if (S.pWheelHelper == nullptr) {
    S.pWheelHelper = new QScrollBar(Qt::Vertical); // lives for the run, never shown
    S.pWheelHelper->hide();
  }
  _CreateActions();
  _CreateToolBar();
  connect(&AutoUpdateTimer, &QTimer::timeout, this, &CHexEditor::OnAutoUpdateTimerTimeout);
  connect(&EditUpdateTimer, &QTimer::timeout, this, &CHexEditor::OnEditUpdateTimerTimeout);
  connect(&ResizeTimer, &QTimer::timeout, this, &CHexEditor::OnResizeTimerTimeout);
  connect(&AutoScrollTimer, &QTimer::timeout, this, &CHexEditor::OnAutoScrollSelectionTimerTimeout);
}

void CHexEditor::showEvent(QShowEvent* pEvent) {
  QMainWindow::showEvent(pEvent);
  // The layout made in the constructor ran on a hidden editor and read nothing, so the view gets
  // its data from here.
  Relayout();
}

void CHexEditor::OnResizeTimerTimeout() {
  // A resize that leaves the number of visible bytes unchanged needs no new read.
  if (GetVisibleBytes() != Cache.Size) Relayout();
}

//
// Formats and state
//

void CHexEditor::SetAddressWidth(U8 Bytes) {
  const U32 Width = (Bytes == 1 || Bytes == 2 || Bytes == 4 || Bytes == 8) ? Bytes : 4;
  HEXEDIT_SHARED& S = _HexShared();
  // The width and the last address are common to all editors, while the action visibility and
  // layout below are updated for this editor only.
  S.AddrWidth = Width;
  S.MaxAddr = _MaxAddrOf(Width);
  static const struct {
    HEXEDIT_ACTION View, Access;
    U32 Size;
  } s_aBySize[] = {{HEXEDIT_ACT_VIEW1, HEXEDIT_ACT_ACCESS1, 1},
                   {HEXEDIT_ACT_VIEW2, HEXEDIT_ACT_ACCESS2, 2},
                   {HEXEDIT_ACT_VIEW4, HEXEDIT_ACT_ACCESS4, 4},
                   {HEXEDIT_ACT_VIEW8, HEXEDIT_ACT_ACCESS8, 8}};
  for (const auto& e : s_aBySize) {
    // Items wider than an address are not offered: with width 4, the 1-, 2- and 4-byte entries
    // show and the 8-byte ones are hidden. BytesPerItem itself is not changed.
    _Action(e.View)->setVisible(Width >= e.Size);
    _Action(e.Access)->setVisible(Width >= e.Size);
  }
  _Action(HEXEDIT_ACT_ACCESS_AUTO)->setVisible(true);
  Relayout();
}

void CHexEditor::SetBytesPerItem(int n) {
  // Any unsupported count becomes 1, including the 0 that _ApplyViewSettings passes when the host
  // has no stored value.
  if (n != 1 && n != 2 && n != 4 && n != 8) n = 1;
  BytesPerItem = (U8)n;
  _Action(HEXEDIT_ACT_VIEW1)->setChecked(n == 1);
  _Action(HEXEDIT_ACT_VIEW2)->setChecked(n == 2);
  _Action(HEXEDIT_ACT_VIEW4)->setChecked(n == 4);
  _Action(HEXEDIT_ACT_VIEW8)->setChecked(n == 8);
  GroupSize = n == 8 ? 16 : 8;
  // The item format changed: every line is painted anew.
  RepaintAll();
}

int CHexEditor::GetCheckedBytesPerItem() const {
  if (_Action(HEXEDIT_ACT_VIEW1)->isChecked()) return 1;
  if (_Action(HEXEDIT_ACT_VIEW2)->isChecked()) return 2;
  if (_Action(HEXEDIT_ACT_VIEW4)->isChecked()) return 4;
  if (_Action(HEXEDIT_ACT_VIEW8)->isChecked()) return 8;
  return 1;
}

void CHexEditor::SetToolbarVisible(bool Visible) {
  _Action(HEXEDIT_ACT_SHOW_TOOLBAR)->setChecked(Visible);
  Form.pToolBar->setVisible(Visible);
  // The tool bar takes height from the text area, so the number of visible lines changes with it.
  Relayout();
}

void CHexEditor::SetEnabled(bool Enabled) {
  Form.pTextEditor->setEnabled(Enabled);
  Form.pToolBar->setEnabled(Enabled);
  Form.pScrollBar->setEnabled(Enabled);
}

bool CHexEditor::IsEditorEnabled() const {
  // Qt passes a disabled state down to children, so this is also false while a parent widget is
  // disabled.
  return Form.pScrollBar->isEnabled();
}

U64 CHexEditor::_ClampAddr(U64 Addr) const {
  const U64 Max = _HexShared().MaxAddr;
  return Addr > Max ? Max : Addr;
}

// The order matters: the edit box closes before the bytes under it change, and the old top address
// goes into the history before it is overwritten. The cached block is then reset because its bytes
// belong to the old address.
void CHexEditor::MoveView(U64 Addr, bool KeepHistory) {
  const U64 Max = _HexShared().MaxAddr;
  if (Addr > Max) Addr = Max + 1; // wraps to 0 only for the 64-bit space, which has no beyond
  HideEditOverlay();
  SetCursor(Addr, 0);
  // A move to the view's own top leaves nothing to go back to (Return in the address box
  // also activates its item, so the same move comes twice).
  if (KeepHistory && Addr != Cache.Address) PushHistory(Cache.Address);
  Cache.Address = Addr;
  _ResetBlock(&Cache);
  Relayout();
  UpdateTitle();
}

void CHexEditor::PushHistory(U64 Addr) {
  // Only a repeat of the newest entry is dropped; going from A to B and back to A keeps all three.
  if (History.empty() || History.back() != Addr) History.push_back(Addr);
  UpdateActionStates();
}

U64 CHexEditor::_CursorItemAddress() const {
  // Rounds down to a multiple of the item size counted from address 0: cursor 0x1007 with 4-byte
  // items gives 0x1004. BytesPerItem must not be 0, which SetBytesPerItem ensures.
  return Cursor.Address - Cursor.Address % BytesPerItem;
}

void CHexEditor::UpdateActionStates() {
  bool Valid = false;
  const U64 Value = GetItemValue(_CursorItemAddress(), BytesPerItem, &Valid);
  _Action(HEXEDIT_ACT_COPY)->setEnabled(Valid);
  _Action(HEXEDIT_ACT_GO_BACK)->setEnabled(!History.empty());
  _Action(HEXEDIT_ACT_SHOW_DATA)->setVisible(Valid);
  _Action(HEXEDIT_ACT_SHOW_DASM)->setVisible(Valid);
  // The host is asked about the value of the item under the cursor, taken as an address, not about
  // the cursor's own address. The order of the tests keeps the callback from being called when it
  // is null or the item was not read.
  _Action(HEXEDIT_ACT_SHOW_SRC)
      ->setVisible(Valid && Callbacks.pfHasSourceInfo != nullptr &&
                   Callbacks.pfHasSourceInfo(Value));
}

U64 CHexEditor::GetItemValue(U64 Addr, int Width, bool* pValid) const {
  *pValid = false;
  if (Width <= 0 || Cache.Size == 0 || (U64)Cache.Data.size() < Cache.Size ||
      (U64)Cache.Status.size() < Cache.Size || Addr < Cache.Address ||
      Addr > _HexShared().MaxAddr) {
    return 0;
  }
  const U64 ItemEnd = _ClampAddr(Addr + (U64)Width - 1);
  const U64 CacheEnd = _ClampAddr(Cache.Address + Cache.Size - 1);
  // The first test catches a wrap at the end of the 64-bit space: address ~0 - 1 with width 4 adds
  // up to 1, which is below the address.
  if (Addr + (U64)Width - 1 < Addr || ItemEnd > CacheEnd) return 0;
  const U64 Offset = Addr - Cache.Address;
  // With 32-bit addresses and 16 cached bytes from 0xFFFFFFF0, a 4-byte item at 0xFFFFFFFE has
  // offset 14, and 14 + 4 exceeds 16.
  if (Offset + (U64)Width > Cache.Size) return 0; // the end was clamped: bytes beyond the space
  // An item holds a value only when every byte of it was read.
  for (int i = 0; i < Width; ++i) {
    if ((U8)Cache.Status[(qsizetype)(Offset + i)] != MEMCACHE_VALID) return 0;
  }
  const U8* p = (const U8*)Cache.Data.constData() + Offset;
  *pValid = true;
  switch (Width) {
  case 1:
    return p[0];
  case 2:
    // The bytes 12 34 give 0x1234 in big-endian order and 0x3412 otherwise.
    return BigEndian ? ((U64)p[0] << 8 | p[1]) : ((U64)p[1] << 8 | p[0]);
  case 4:
    return UTIL_LoadU32(p, BigEndian != 0);
  case 8:
    return UTIL_LoadU64(p, BigEndian != 0);
  default:
    return 0;
  }
}

// A selection comes first, from its lower end since it may have been dragged upwards. Otherwise
// the range runs from a visible cursor to the end of the view: top 0x1000, 0x100 visible bytes and
// cursor 0x1010 give 0x1010 and 0xF0. With the cursor out of view it is the whole view.
void CHexEditor::GetSelectionOrView(U64* pAddr, U64* pSize) const {
  if (Selection.Length != 0) {
    *pAddr = std::min(Selection.Anchor, Selection.End);
    *pSize = Selection.Length;
    return;
  }
  const U64 Visible = GetVisibleBytes();
  if (Cursor.Address >= Cache.Address && Cursor.Address - Cache.Address < Visible) {
    *pAddr = Cursor.Address;
    *pSize = Visible - (Cursor.Address - Cache.Address);
    return;
  }
  *pAddr = Cache.Address;
  *pSize = Visible;
}

void CHexEditor::LogInfo(const QString& Text) {
  if (Callbacks.pfLogMessage) Callbacks.pfLogMessage(Text, HEXEDIT_LOG_INFO);
}

void CHexEditor::LogWarning(const QString& Text) {
  if (Callbacks.pfLogMessage) Callbacks.pfLogMessage(Text, HEXEDIT_LOG_WARNING);
}

bool CHexEditor::_OpenFileForWrite(QFile& File) {
  // Only the folders on the chosen path are made, never one named after the file.
  const QString Folder = QFileInfo(File.fileName()).absolutePath();
  if (!QDir(Folder).exists() && !QDir().mkpath(Folder)) return false;
  // Success means an existing file's old contents are already gone, so any question to the user
  // has to come before this call.
  return File.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

int CHexEditor::_ParseAddress(const QString& Text, U64* pAddr, U32* pSize) const {
  // Any non-zero result of the host's parser is reported as -1.
  if (Callbacks.pfParseAddress) return Callbacks.pfParseAddress(Text, pAddr, pSize) == 0 ? 0 : -1;
  QString Digits = Text.trimmed();
  if (Digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) Digits = Digits.mid(2);
  bool Ok = false;
  // With more than 16 digits the conversion is skipped and Ok stays false; empty text fails in the
  // conversion. Both end in -1 with the outputs untouched.
  const U64 Addr = Digits.size() <= 16 ? Digits.toULongLong(&Ok, 16) : 0;
  if (!Ok) return -1;
  *pAddr = Addr;
  *pSize = 0;
  return 0;
}

//
// View settings
//

void CHexEditor::LoadViewSettings() {
  const QStringList Keys = _SettingKeys();
  QVariantList Values;
  if (Callbacks.pfLoadSettings) {
    // The host may return fewer values than keys; _ApplyViewSettings treats those beyond the end
    // as missing.
    Callbacks.pfLoadSettings(objectName(), Keys, &Values);
    _ApplyViewSettings(Values, true);
    return;
  }
  const QStringList Group = {QString::fromLatin1(SETTINGS_ROOT), objectName()};
  for (const QString& Key : Keys)
    Values << AppSettings::Value(Group, Key);
  _ApplyViewSettings(Values, false);
}

void CHexEditor::_ApplyViewSettings(const QVariantList& Values, bool FromHost) {
  // From the host a missing value converts to 0, false or empty; from the settings file a
  // missing value takes the table's default.
  auto At = [&Values](int i) { return i < Values.size() ? Values[i] : QVariant(); };
  // The restored address is no move by the user, so it leaves no entry for Go Back.
  MoveView(_ToU64(At(SET_BASE_ADDRESS), 0), false);
  SetBytesPerItem(_ToInt(At(SET_BYTES_PER_ITEM), FromHost ? 0 : 1));
  SetAccessWidth((U8)_ToInt(At(SET_ACCESS_WIDTH), 0));
  // With no stored value the tool bar is hidden for a host's settings and shown for the settings
  // file.
  SetToolbarVisible(_ToBool(At(SET_SHOW_TOOLBAR), !FromHost));
  SetAddrBoxItems(_ToList(At(SET_ADDR_BOX_ITEMS)));
  LastInputText = _ToText(At(SET_LAST_INPUT_TEXT), FromHost ? QString() : QStringLiteral("0"));
}

void CHexEditor::SaveViewSettings() {
  QVariantList Values;
  // The order must follow HEXEDIT_SETTING. The address box texts are wrapped in a QVariant so that
  // the list becomes one entry.
  Values << QVariant((qulonglong)Cache.Address) << QVariant((int)BytesPerItem)
         << QVariant((int)AccessWidth) << QVariant(_Action(HEXEDIT_ACT_SHOW_TOOLBAR)->isChecked())
         << QVariant(GetAddrBoxItems()) << QVariant(LastInputText);
  const QStringList Keys = _SettingKeys();
  if (Callbacks.pfSaveSettings) {
    Callbacks.pfSaveSettings(objectName(), Keys, Values);
    return;
  }
  const QStringList Group = {QString::fromLatin1(SETTINGS_ROOT), objectName()};
  for (int i = 0; i < NUM_SETTINGS; ++i)
    AppSettings::SetValue(Group, Keys[i], Values[i]);
}

//
// The address box
//

QStringList CHexEditor::GetAddrBoxItems() const {
  QStringList Items;
  for (int i = 0; i < Form.pAddrBox->count(); ++i)
    Items << Form.pAddrBox->itemText(i);
  return Items;
}

namespace {

// A hexadecimal text upper-cased, a leading "0x" kept in front; any other text unchanged.
QString _NormalizeAddrText(const QString& Text) {
  // The whole text must match and the prefix is lower case only: "0x1f" becomes "0x1F" and "1f"
  // becomes "1F", while "0X1f" and "main" stay as they are.
  static const QRegularExpression s_Hex(QStringLiteral("\\A(0x)?[0-9A-Fa-f]+\\z"));
  if (!s_Hex.match(Text).hasMatch()) return Text;
  if (!Text.startsWith(QLatin1String("0x"))) return Text.toUpper();
  return QStringLiteral("0x") + QString(Text).remove(QStringLiteral("0x")).toUpper();
}

} // namespace

void CHexEditor::SetAddrBoxItems(const QStringList& Items) {
  // While the flag is 0, OnAddrBoxEditingFinished returns at once, so refilling the box cannot
  // start a move.
  AddrBoxReady = 0;
  Form.pAddrBox->clear();
  for (const QString& Item : Items)
    Form.pAddrBox->addItem(_NormalizeAddrText(Item));
  AddrBoxReady = 1;
}

void CHexEditor::AddAddrBoxItem(const QString& Text) {
  const QString Item = _NormalizeAddrText(Text);
  QStringList Items = GetAddrBoxItems();
  if (Items.contains(Item)) {
    Items.removeAll(Item);
  } else {
    // Trims to nine so that the new text makes ten. A text already in the list is moved to the
    // front instead, compared after normalizing: "1f" finds "1F", but "0x1F" is a separate entry.
    while (Items.size() > HEXEDIT_ADDR_BOX_ITEMS - 1)
      Items.removeLast();
  }
  Items.prepend(Item);
  SetAddrBoxItems(Items);
  Form.pAddrBox->setEditText(Item);
}

bool CHexEditor::_GoToAddressText(const QString& Text) {
  U64 Addr = 0;
  U32 Size = 0;
  // Text that does not parse leaves the view, the history and the selection as they were.
  if (_ParseAddress(Text, &Addr, &Size) != 0) return false;
  MoveView(Addr, true);
  if (Size != 0) SelectRange(Addr, Size);
  RepaintAll();
  return true;
}

void CHexEditor::OnAddrBoxEditingFinished() {
  if (!AddrBoxReady || !IsEditorEnabled()) return;
  // While the drop-down list is open the user is still choosing, so the text is not final.
  if (Form.pAddrBox->view() != nullptr && Form.pAddrBox->view()->isVisible()) return;
  Form.pTextEditor->setFocus();
  const QString Text = Form.pAddrBox->currentText();
  // The text is remembered before it is parsed, so an entry that turns out to be no address also
  // stays in the list.
  AddAddrBoxItem(Text);
  _GoToAddressText(Text);
}
