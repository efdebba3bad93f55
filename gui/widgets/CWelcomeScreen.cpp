/*
 * Builds a column of four flat buttons, the last with a drop-down menu beside it, and records
 * which way to begin the user picks. The constructor lays out the form, applies the shared dialog
 * appearance and only then adjusts fonts, heights and icons, since those steps read what the
 * earlier ones left. The choice slots all end in _Choose, which stores the choice and path and
 * closes the dialog, while Escape closes it and stores nothing. SetRecentProjects fills the menu,
 * whose first entry also serves the button for the recent project.
 */
#include "gui/widgets/CWelcomeScreen.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"

namespace {

enum : int {
  ICON_SIZE = 16,       // the buttons' icons before their padding
  BUTTON_LINES = 3,     // the buttons' least height in lines of their font
  DROP_DOWN_WIDTH = 12, // the drop-down indicator's icon
  DROP_DOWN_HEIGHT = 24,
};

// The line belongs to pParent, but the caller still has to add it to a layout.
QFrame* _NewLine(QWidget* pParent, const char* sName) {
  auto* pLine = new QFrame(pParent);
  pLine->setObjectName(QLatin1String(sName));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  return pLine;
}

// A menu text shows "&" only doubled; the path itself is kept as the entry's data.
QString _MenuText(const QString& Path) {
  return QString(Path).replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

CWelcomeScreen::CWelcomeScreen(QWidget* pParent) : CDialog(pParent) {
  _BuildForm();
  setObjectName(QStringLiteral("WelcomeScreen"));
  // Runs after _BuildForm so that the widgets exist, and before the bold face and the heights
  // below, which would otherwise be based on fonts that are about to be replaced.
  InitDialogAppearance(this);
  // The application font replaced the heading's; its bold face is part of the form.
  QFont Bold = m_pLabelTitle->font();
  Bold.setBold(true);
  m_pLabelTitle->setFont(Bold);
  // Measured with the button's final font: a font height of 16 pixels gives buttons at least 48
  // pixels high.
  const int MinHeight = BUTTON_LINES * QFontMetrics(m_pButtonCreateNew->font()).height();
  QPushButton* const apButtons[] = {m_pButtonStartEmpty, m_pButtonCreateNew, m_pButtonLoadExisting,
                                    m_pButtonLoadRecent};
  for (QPushButton* pButton : apButtons)
    pButton->setMinimumHeight(MinHeight);
  // The colour goes into the Window role, which is painted only because automatic background
  // filling is switched on below.
  QPalette Palette = m_pFrameButtons->palette();
  Palette.setColor(QPalette::Window, GetWindowColor());
  m_pFrameButtons->setPalette(Palette);
  m_pFrameButtons->setAutoFillBackground(true);
  m_pButtonDropDown->setPalette(m_pButtonLoadRecent->palette());
  m_pMenuRecent = new QMenu(this);
  m_pMenuRecent->setObjectName(QStringLiteral("menuRecentProjects"));
  // The icons stand 10 pixels in from the panel's left edge.
  for (QPushButton* pButton : apButtons) {
    // The padding becomes part of the image, so the icon size must grow with it; with the old size
    // the wider image would be scaled down to fit.
    QImage Image = pButton->icon().pixmap(ICON_SIZE, ICON_SIZE).toImage();
    PadImageLeft(Image, Qt::transparent);
    pButton->setIcon(QIcon(QPixmap::fromImage(Image)));
    pButton->setIconSize(Image.size());
  }
  adjustSize();
  // Multiplies before dividing to keep the integer result exact to the pixel: a width of 300
  // becomes 330. The height is the least that the layout accepts.
  resize(width() * 11 / 10, minimumSizeHint().height());
  // Stays disabled until SetRecentProjects brings at least one path.
  m_pButtonDropDown->setEnabled(false);
  SetWidgetBackgroundRole(m_pButtonDropDown, QPalette::Button);
  // Focus given to the screen itself, as showEvent does, lands on this button.
  setFocusProxy(m_pButtonLoadRecent);
  connect(m_pButtonStartEmpty, &QPushButton::clicked, this,
          &CWelcomeScreen::OnButtonStartEmptyClicked);
  connect(m_pButtonCreateNew, &QPushButton::clicked, this,
          &CWelcomeScreen::OnButtonCreateNewClicked);
  connect(m_pButtonLoadExisting, &QPushButton::clicked, this,
          &CWelcomeScreen::OnButtonLoadExistingClicked);
  connect(m_pButtonLoadRecent, &QPushButton::clicked, this,
          &CWelcomeScreen::OnButtonLoadRecentClicked);
  connect(m_pButtonDropDown, &QToolButton::clicked, this,
          &CWelcomeScreen::OnButtonLoadRecentDropDownIndicatorClicked);
}

// The menu is also a child of the screen; deleting it here first removes it from the child list,
// so the base class does not delete it again.
CWelcomeScreen::~CWelcomeScreen() {
  delete m_pMenuRecent;
}

// Creates the widgets and layouts and sets the button members, which the constructor uses right
// afterwards. It connects no signals and leaves the recent menu to the constructor.
void CWelcomeScreen::_BuildForm() {
  setWindowTitle(QStringLiteral("Tavio - The Yelkin Debugger"));
  setModal(true);
  setAutoFillBackground(true);
  resize(277, 272);
  auto* pLayout = new QVBoxLayout(this);
  pLayout->addWidget(_NewLine(this, "lineTop"));
  m_pLabelTitle = new QLabel(QStringLiteral("Welcome to Tavio - The Yelkin Debugger"), this);
  m_pLabelTitle->setObjectName(QStringLiteral("labelTitle"));
  m_pLabelTitle->setAlignment(Qt::AlignCenter);
  m_pLabelTitle->setIndent(10);
  pLayout->addWidget(m_pLabelTitle);
  auto* pSubTitle = new QLabel(QStringLiteral("What do you want to do?"), this);
  pSubTitle->setObjectName(QStringLiteral("labelSubTitle"));
  pSubTitle->setAlignment(Qt::AlignCenter);
  pSubTitle->setMargin(1);
  pSubTitle->setIndent(30);
  pLayout->addWidget(pSubTitle);
  pLayout->addWidget(_NewLine(this, "lineBottom"));
  m_pFrameButtons = new QFrame(this);
  m_pFrameButtons->setObjectName(QStringLiteral("frameButtons"));
  auto* pButtons = new QVBoxLayout(m_pFrameButtons);
  pButtons->setContentsMargins(0, 0, 0, 0);
  pLayout->addWidget(m_pFrameButtons);
  // One row per button; ppButton points at the member that receives the created button, so a
  // single loop can fill all four.
  struct CHOICE {
    QPushButton** ppButton;
    const char* sName;
    const char* sText;
    const char* sKey;
    const char* sIcon;
  };
  // The row order is the order on the screen from top to bottom.
  const CHOICE aChoices[] = {
      {&m_pButtonStartEmpty, "buttonStartEmpty", "  Start with &Empty Project ", "E",
       "document.png"},
      {&m_pButtonCreateNew, "buttonCreateNew", "  Create &New Project ", "N", "wand.png"},
      {&m_pButtonLoadExisting, "buttonLoadExisting", "  &Open Existing Project ", "O",
       "folder-open-document-text.png"},
      {&m_pButtonLoadRecent, "buttonLoadRecent", "  Open &Recent Project ", "R",
       "clock-select.png"},
  };
  for (const CHOICE& Choice : aChoices) {
    auto* pPanel = new QFrame(m_pFrameButtons);
    pPanel->setObjectName(QStringLiteral("frame_") + QLatin1String(Choice.sName));
    pPanel->setFrameShape(QFrame::StyledPanel);
    pPanel->setFrameShadow(QFrame::Plain);
    pButtons->addWidget(pPanel);
    *Choice.ppButton = _AddChoice(pPanel, Choice.sName, Choice.sText, Choice.sKey, Choice.sIcon);
  }
  // Placed in the same panel as the recent button, to its right. It can be made only after the
  // loop, because the loop creates that button and the panel's row layout.
  m_pButtonDropDown = new QToolButton(m_pButtonLoadRecent->parentWidget());
  m_pButtonDropDown->setObjectName(QStringLiteral("buttonDropDown"));
  m_pButtonDropDown->setIcon(GetIcon(QStringLiteral(":/Resources/Icons/menu-indicator-small.png")));
  m_pButtonDropDown->setIconSize(QSize(DROP_DOWN_WIDTH, DROP_DOWN_HEIGHT));
  m_pButtonDropDown->setAutoRaise(true);
  m_pButtonLoadRecent->parentWidget()->layout()->addWidget(m_pButtonDropDown);
  // The chain follows the visual order, each call linking one pair, so the calls must run from top
  // to bottom.
  setTabOrder(m_pButtonStartEmpty, m_pButtonCreateNew);
  setTabOrder(m_pButtonCreateNew, m_pButtonLoadExisting);
  setTabOrder(m_pButtonLoadExisting, m_pButtonLoadRecent);
}

// Fills one panel with a row holding a single expanding button and returns it. The panel owns the
// button and the layout, so the caller must not delete either.
QPushButton* CWelcomeScreen::_AddChoice(QFrame* pPanel, const char* sName, const char* sText,
                                        const char* sKey, const char* sIcon) {
  auto* pRow = new QHBoxLayout(pPanel);
  pRow->setContentsMargins(0, 0, 0, 0);
  pRow->setSpacing(0);
  // Setting a text with "&" also sets the button's shortcut, so the plain letter has to be
  // assigned after the text or it would be overwritten.
  auto* pButton = new QPushButton(QLatin1String(sText), pPanel);
  pButton->setObjectName(QLatin1String(sName));
  pButton->setIcon(GetIcon(QStringLiteral(":/Resources/Icons/") + QLatin1String(sIcon)));
  pButton->setFlat(true);
  // With default and auto-default off, no button takes Return or Enter on its own account;
  // keyPressEvent decides which one is clicked.
  pButton->setDefault(false);
  pButton->setAutoDefault(false);
  pButton->setFocusPolicy(Qt::StrongFocus);
  pButton->setStyleSheet(QStringLiteral("text-align:left;"));
  pButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The plain letter, besides the underlined one of the text.
  pButton->setShortcut(QKeySequence(QLatin1String(sKey)));
  pRow->addWidget(pButton);
  return pButton;
}

// Entries are appended, not replaced, and the signal is connected on each call, so a second call
// would lengthen the menu and run the slot twice for one click.
void CWelcomeScreen::SetRecentProjects(const QStringList& Paths) {
  if (m_pMenuRecent == nullptr) return;
  for (const QString& Path : Paths) {
    QAction* pAction = m_pMenuRecent->addAction(_MenuText(Path));
    pAction->setData(Path);
  }
  connect(m_pMenuRecent, &QMenu::triggered, this, &CWelcomeScreen::OnMenuItemRecentProjectClicked);
  m_pButtonDropDown->setEnabled(!Paths.isEmpty());
}

// A null dialog counts as rejected. The search covers children at every depth but not the dialog
// itself, whose own font stays as it was.
int CWelcomeScreen::ExecWithAppFont(QDialog* pDialog) {
  if (pDialog == nullptr) return QDialog::Rejected;
  const QFont Font = GetAppFont(FONT_APP);
  for (QWidget* pWidget : pDialog->findChildren<QWidget*>()) {
    QFont Own = Font;
    // Read before the new font is set, since setFont would replace the widget's bold setting; this
    // keeps the heading bold.
    Own.setBold(pWidget->font().bold());
    pWidget->setFont(Own);
  }
  return pDialog->exec();
}

// The choice and path are stored before close() so that they are in place when exec returns.
// Escape also goes through close(), so the caller must read GetChoice rather than the exec result
// to tell the cases apart.
void CWelcomeScreen::_Choose(int Choice, const QString& Path) {
  m_Choice = Choice;
  m_ProjectPath = Path;
  close();
}

void CWelcomeScreen::OnButtonLoadRecentDropDownIndicatorClicked() {
  const int h = m_pButtonLoadRecent->height();
  // The menu opens 50 pixels in and three quarters down the recent button, overlapping it
  // slightly: for a height of 48 the offset is 48 - 12 = 36.
  m_pMenuRecent->exec(m_pButtonLoadRecent->mapToGlobal(QPoint(50, h - h / 4)));
}

// Takes the path from the entry's data, because its text has every "&" doubled.
void CWelcomeScreen::OnMenuItemRecentProjectClicked(QAction* pAction) {
  if (pAction != nullptr) _Choose(WELCOME_OPEN_RECENT, pAction->data().toString());
}

void CWelcomeScreen::OnButtonStartEmptyClicked() {
  _Choose(WELCOME_START_EMPTY);
}

void CWelcomeScreen::OnButtonCreateNewClicked() {
  _Choose(WELCOME_CREATE_NEW);
}

void CWelcomeScreen::OnButtonLoadExistingClicked() {
  _Choose(WELCOME_OPEN_EXISTING);
}

// The first menu entry stands for the most recent project, so the caller has to pass the paths to
// SetRecentProjects with the newest first.
void CWelcomeScreen::OnButtonLoadRecentClicked() {
  const QList<QAction*> Entries = m_pMenuRecent->actions();
  if (Entries.isEmpty()) {
    // Without recent projects the button acts like the one for an empty project, and the path
    // stays empty.
    _Choose(WELCOME_START_EMPTY);
  } else {
    _Choose(WELCOME_OPEN_RECENT, Entries.first()->data().toString());
  }
}

void CWelcomeScreen::keyPressEvent(QKeyEvent* pEvent) {
  const int Key = pEvent->key();
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
    // The click is animated and goes through the button's clicked signal, so the normal slot runs.
    // If the focus is on something that is not a button, nothing happens.
    if (auto* pButton = qobject_cast<QAbstractButton*>(focusWidget())) pButton->animateClick();
  } else if (Key == Qt::Key_Escape) {
    close();
    return;
  }
  // Key events arrive already accepted, so the base class sees only those that were marked ignored
  // beforehand. This keeps QDialog from applying its own handling of Return as well.
  if (!pEvent->isAccepted()) QDialog::keyPressEvent(pEvent);
}

// Centring happens on each show, after the base class has handled the event.
void CWelcomeScreen::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  CenterOnParent(this);
  // Passed on by the focus proxy to the recent button, so Return right after opening picks the
  // recent project.
  setFocus();
}
