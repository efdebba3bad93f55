// The colour and font choosers.
#include "gui/widgets/CColorBox.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "core/strconv.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// Two group boxes let the user pick an entry, preview its colour or font, change it in a dialog or
// reset it. One shared constructor builds the widgets for both forms, and each class then connects
// its own slots. The Id of an entry travels as the user data of its combo item: SetColorIds or
// SetFontIds puts it there, and the slots get it back through GetCurrentId. A choice and a reset
// both end in ApplyColor or ApplyFont, which stores the value, refreshes the box and then executes
// an edit action.
const int ACTION_ID_EDIT_COLOR = ACTION_ID("Edit.Color");
const int ACTION_ID_EDIT_FONT = ACTION_ID("Edit.Font");

bool _IsColorId(I32 Id) {
  return Id >= 0 && Id < COLOR_COUNT;
}
bool _IsFontId(I32 Id) {
  return Id >= 0 && Id < FONT_COUNT;
}
// Compares the rgba values, because QColor's own equality also looks at the colour spec. An Id out
// of range counts as unchanged and is never looked up.
bool _IsColorChanged(I32 Id) {
  return _IsColorId(Id) &&
         GetAppColor(Id).rgba() != QColor::fromRgba(GetDefaultAppColor(Id)).rgba();
}

// The names each box gives its form's elements.
struct BOX_NAMES {
  const char* sCombo;
  const char* sChooser;
  const char* sEdit;
  const char* sSelect;
  const char* sReset;
  const char* sSelectIcon;
};
// Indexed by FontForm: row 0 names the colour form, row 1 the font form.
const BOX_NAMES _aNames[2] = {
    {"comboBoxColor", "frameColorChooser", "editBoxColor", "buttonSelectColor", "buttonResetColor",
     ":/Resources/Icons/paint-tube-13.png"},
    {"comboBoxFont", "frameFontChooser", "editBoxFont", "buttonSelectFont", "buttonResetFont",
     ":/Resources/Icons/pencil.png"},
};

QToolButton* _NewButton(QWidget* pParent, const char* sName, const char* sIcon, int IconSize,
                        const char* sText) {
  QToolButton* pButton = new QToolButton(pParent);
  pButton->setObjectName(QLatin1String(sName));
  pButton->setIcon(QIcon(QLatin1String(sIcon)));
  pButton->setIconSize(QSize(IconSize, IconSize));
  pButton->setText(QLatin1String(sText));
  return pButton;
}

} // namespace

// simplified() trims the ends and folds each run of whitespace into one space, so "Courier New,
// 9pt,   Bold" is quoted as "Courier New, 9pt, Bold".
QString COLORBOX_QuotedFontDescription(I32 Id) {
  return StrConv::AddQuotes(GetAppFontDescription(Id).simplified());
}

//
// CColorBox
//

CColorBox::CColorBox(QWidget* pParent) : CColorBox(pParent, false) {
  // Connected here and not in the shared constructor, so that a CFontBox never runs the colour
  // slots. The entries added during construction come before this and trigger nothing.
  connect(m_pSelect, &QToolButton::clicked, this, &CColorBox::OnButtonSelectColorClicked);
  connect(m_pReset, &QToolButton::clicked, this, &CColorBox::OnButtonResetColorClicked);
  connect(m_pCombo, &QComboBox::currentIndexChanged, this, &CColorBox::OnCurrentColorChanged);
}

CColorBox::CColorBox(QWidget* pParent, bool FontForm) : QGroupBox(pParent) {
  const BOX_NAMES& Names = _aNames[FontForm ? 1 : 0];
  setObjectName(FontForm ? "FontBox" : "ColorBox");
  resize(FontForm ? 496 : 391, 68);
  setFlat(true);
  setTitle(FontForm ? QStringLiteral("Fonts") : QStringLiteral("Colors"));
  setWindowTitle(FontForm ? QStringLiteral("Font Box") : QStringLiteral("Color Box"));
  if (FontForm) setAutoFillBackground(true);
  QVBoxLayout* pLayout = new QVBoxLayout(this);
  pLayout->setObjectName("verticalLayout");
  pLayout->setSpacing(7);
  pLayout->setContentsMargins(11, 11, 11, 11);
  m_pFrameOuter = new QFrame(this);
  m_pFrameOuter->setObjectName("frameOuter");
  m_pFrameOuter->setFrameShape(QFrame::NoFrame);
  m_pFrameOuter->setFrameShadow(QFrame::Raised);
  QHBoxLayout* pOuter = new QHBoxLayout(m_pFrameOuter);
  pOuter->setObjectName("horizontalLayout");
  pOuter->setSpacing(7);
  pOuter->setContentsMargins(0, 0, 0, 0);
  m_pCombo = new QComboBox(m_pFrameOuter);
  m_pCombo->setObjectName(QLatin1String(Names.sCombo));
  pOuter->addWidget(m_pCombo);
  m_pFrameChooser = new QFrame(m_pFrameOuter);
  m_pFrameChooser->setObjectName(QLatin1String(Names.sChooser));
  m_pFrameChooser->setAutoFillBackground(!FontForm);
  m_pFrameChooser->setFrameShape(QFrame::StyledPanel);
  m_pFrameChooser->setFrameShadow(QFrame::Sunken);
  m_pFrameChooser->setLineWidth(1);
  m_pFrameChooser->setMidLineWidth(0);
  QHBoxLayout* pChooser = new QHBoxLayout(m_pFrameChooser);
  pChooser->setObjectName("horizontalLayout_4");
  pChooser->setSpacing(0);
  pChooser->setContentsMargins(0, 0, 0, 0);
  m_pEdit = new QLineEdit(m_pFrameChooser);
  m_pEdit->setObjectName(QLatin1String(Names.sEdit));
  m_pEdit->setReadOnly(true);
  m_pEdit->setFocusPolicy(Qt::NoFocus);
  m_pEdit->setAutoFillBackground(true);
  m_pEdit->setFrame(false);
  m_pEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  pChooser->addWidget(m_pEdit);
  m_pSelect = _NewButton(m_pFrameChooser, Names.sSelect, Names.sSelectIcon, 16, "...");
  // Text only: the button shows "..." and its icon stays hidden, while the reset button keeps the
  // default style.
  m_pSelect->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_pSelect->setToolTip(QStringLiteral("Choose via Dialog"));
  pChooser->addWidget(m_pSelect);
  m_pReset = _NewButton(m_pFrameChooser, Names.sReset, ":/Resources/Icons/reset-11.png", 14,
                        FontForm ? "Reset" : "...");
  pChooser->addWidget(m_pReset);
  pOuter->addWidget(m_pFrameChooser);
  pLayout->addWidget(m_pFrameOuter);
  // These first entries carry no Id, so GetCurrentId gives -1 for them and the buttons do nothing
  // until real Ids are set.
  if (FontForm) {
    m_pCombo->addItem(QStringLiteral("Text"));
    m_pEdit->setText(QStringLiteral(" Courier New,  9pt,   Bold"));
  } else {
    for (const char* s :
         {"Change Level 1", "Change Level 2", "Change Level 3", "PC Line Background"})
      m_pCombo->addItem(QLatin1String(s));
  }
  ACTION_LinkWidgetActions(this);
  FixFrameHeight();
}

// Takes the larger of the font's need and the combo box's need. With a line height of 15 and a
// size hint of 26 that is max(25, 28) = 28 pixels.
void CColorBox::FixFrameHeight() {
  m_pFrameOuter->setFixedHeight(
      std::max(GetAppFontLineHeight(FONT_APP) + 10, m_pCombo->sizeHint().height() + 2));
}

void CColorBox::SetColorIds(const QList<I32>& aId) {
  // clear() and addItem() move the current index, which would run OnCurrentColorChanged on a
  // half-filled list. The signals stay blocked meanwhile, and the slot is called once by hand at
  // the end.
  QSignalBlocker Blocker(m_pCombo);
  m_pCombo->clear();
  QList<QPair<QString, I32>> aItem;
  for (I32 Id : aId) {
    // Entries are unique by display name: the first Id with a name wins and later ones are
    // dropped. Ids out of range share the empty name, so at most one blank entry remains.
    const QString Name = _IsColorId(Id) ? GetAppColorItem(Id).sDisplayName : QString();
    const bool Known =
        std::any_of(aItem.begin(), aItem.end(),
                    [&Name](const QPair<QString, I32>& p) { return p.first == Name; });
    if (!Known) aItem.append({Name, Id});
  }
  std::stable_sort(
      aItem.begin(), aItem.end(),
      [](const QPair<QString, I32>& a, const QPair<QString, I32>& b) { return a.first < b.first; });
  for (const QPair<QString, I32>& Item : aItem)
    m_pCombo->addItem(Item.first, Item.second);
  Blocker.unblock();
  OnCurrentColorChanged();
}

// Returns -1 both when nothing is selected and when the entry holds no integer, so callers need to
// test only for a negative Id.
int CColorBox::GetCurrentId() const {
  const int Index = m_pCombo->currentIndex();
  if (Index < 0) return -1;
  bool Ok = false;
  const int Id = m_pCombo->itemData(Index, Qt::UserRole).toInt(&Ok);
  return Ok ? Id : -1;
}

void CColorBox::UpdateItemFonts() {
  for (int i = 0; i < m_pCombo->count(); i++) {
    QFont Font = m_pCombo->font();
    Font.setBold(_IsColorChanged(m_pCombo->itemData(i, Qt::UserRole).toInt()));
    m_pCombo->setItemData(i, Font, Qt::FontRole);
  }
  m_pCombo->update();
}

// Also called directly after a refill or an edit, not just by the combo box. Without a valid Id it
// returns early and leaves the reset button and the tool tip as they were.
void CColorBox::OnCurrentColorChanged() {
  const bool HasItems = m_pCombo->count() > 0;
  m_pCombo->setEnabled(HasItems);
  m_pFrameChooser->setEnabled(HasItems);
  if (!HasItems) SetWidgetBackgroundRole(m_pEdit, QPalette::Window);
  UpdateItemFonts();
  const int Id = GetCurrentId();
  if (Id < 0) return;
  m_pReset->setEnabled(_IsColorChanged(Id));
  m_pCombo->setToolTip(_IsColorId(Id) ? GetAppColorItem(Id).sDescription : QString());
  SetWidgetBackgroundColor(m_pEdit, GetAppColor(Id));
}

void CColorBox::OnButtonSelectColorClicked() {
  const int Id = GetCurrentId();
  if (Id < 0) return;
  // The box is the dialog's parent, but the unique_ptr deletes the dialog on return, so dialogs
  // don't pile up until the box goes. The Id was read before exec(), so the choice goes to the
  // entry that was current when the dialog opened.
  std::unique_ptr<QColorDialog> pDialog = std::make_unique<QColorDialog>(GetAppColor(Id), this);
  pDialog->setWindowIcon(GetIcon(QStringLiteral("paint-can-medium.png")));
  if (pDialog->exec() == QDialog::Accepted) ApplyColor(Id, pDialog->selectedColor());
}

void CColorBox::OnButtonResetColorClicked() {
  const int Id = GetCurrentId();
  if (Id < 0) return;
  ResetAppColor(Id);
  // GetAppColor is read after the reset, so the restored colour takes the same path as a chosen
  // one.
  ApplyColor(Id, GetAppColor(Id));
}

void CColorBox::ApplyColor(I32 Id, const QColor& Color) {
  // Stored first, because the refresh reads the colour back for the preview, the bold mark and the
  // reset button. The action gets Color.name(), which is #rrggbb without alpha.
  SetAppColor(Id, Color, true);
  OnCurrentColorChanged();
  ACTION_Execute(ACTION_ID_EDIT_COLOR, _IsColorId(Id) ? GetAppColorItem(Id).sName : QString(),
                 Color.name());
}

//
// CFontBox
//

CFontBox::CFontBox(QWidget* pParent) : CColorBox(pParent, true) {
  SetWidgetBackgroundRole(m_pEdit, QPalette::Window);
  connect(m_pSelect, &QToolButton::clicked, this, &CFontBox::OnButtonSelectFontClicked);
  connect(m_pReset, &QToolButton::clicked, this, &CFontBox::OnButtonResetFontClicked);
  connect(m_pCombo, &QComboBox::currentIndexChanged, this, &CFontBox::OnCurrentFontChanged);
}

// Unlike SetColorIds, this keeps the caller's order and any duplicates. The frame height is set
// again because the new entries can change the combo box's size hint.
void CFontBox::SetFontIds(const QList<I32>& aId) {
  QSignalBlocker Blocker(m_pCombo);
  m_pCombo->clear();
  for (I32 Id : aId)
    m_pCombo->addItem(QStringLiteral(" ") + (_IsFontId(Id) ? GetFontItem(Id).sRoleText : QString()),
                      Id);
  Blocker.unblock();
  FixFrameHeight();
  OnCurrentFontChanged();
}

void CFontBox::UpdateItemFonts() {
  for (int i = 0; i < m_pCombo->count(); i++) {
    const I32 Id = m_pCombo->itemData(i, Qt::UserRole).toInt();
    const bool Changed = IsAppFontChanged(Id);
    QFont Font = m_pCombo->font();
    Font.setWeight((QFont::Weight)StyleScaleToWeight(Changed ? 80 : 50));
    m_pCombo->setItemData(i, Font, Qt::FontRole);
  }
  m_pCombo->update();
}

// The preview shows the font as a text description, so its background stays as the constructor set
// it.
void CFontBox::OnCurrentFontChanged() {
  const bool HasItems = m_pCombo->count() > 0;
  m_pCombo->setEnabled(HasItems);
  m_pFrameChooser->setEnabled(HasItems);
  UpdateItemFonts();
  const int Id = GetCurrentId();
  if (Id < 0) return;
  m_pEdit->setText(QStringLiteral(" ") + GetAppFontDescription(Id));
  m_pReset->setEnabled(IsAppFontChanged(Id));
  m_pCombo->setToolTip(_IsFontId(Id) ? GetFontItem(Id).sDescription : QString());
}

void CFontBox::OnButtonSelectFontClicked() {
  const int Id = GetCurrentId();
  if (Id < 0) return;
  std::unique_ptr<QFontDialog> pDialog = std::make_unique<QFontDialog>(GetAppFont(Id), this);
  // Half as tall again: a height of 400 becomes 600.
  pDialog->resize(pDialog->width(), pDialog->height() * 3 / 2);
  if (pDialog->exec() == QDialog::Accepted) ApplyFont(Id, pDialog->selectedFont());
}

// The override goes now; the saved one goes with ApplyFont's default font.
void CFontBox::OnButtonResetFontClicked() {
  const int Id = GetCurrentId();
  if (Id < 0) return;
  // Only a valid Id has its override removed, and the caches are cleared before GetAppFont reads
  // the font below.
  if (_IsFontId(Id)) {
    RemoveAppFontOverride(Id, false);
    ClearFontCaches();
  }
  ApplyFont(Id, GetAppFont(Id));
}

// A negative Id stores nothing, yet the refresh and the action still run. The action's description
// is read back by Id, so it has to come after SetAppFont.
void CFontBox::ApplyFont(I32 Id, const QFont& Font) {
  if (Id >= 0) SetAppFont(Id, Font, true);
  OnCurrentFontChanged();
  ACTION_Execute(ACTION_ID_EDIT_FONT, _IsFontId(Id) ? GetFontItem(Id).sName : QString(),
                 COLORBOX_QuotedFontDescription(Id));
}
