// The System Variables dialog: its form, the listed variables and its two buttons.
#include "project/CSysVarsDialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>

#include "core/sysvar.h"
#include "gui/widgets/CSysVarsEditor.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers.h"
#include "project/CProject.h"
#include "script/action.h"

namespace {

// The highest id the dialog offers; the ids above are not project settings.
const I32 _MaxListedId = 117;
// The form's first size, before the table's width is known, and the height in text lines.
const int _FormWidth = 659, _FormHeight = 347, _HeightInLines = 22;

// The form "SysVarsDialog": the table, a line and the button box, one per row.
void _SetupTable(CSysVarsEditor* pTable) {
  pTable->setObjectName(QStringLiteral("tableWidget"));
  pTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  pTable->setFocusPolicy(Qt::StrongFocus);
  pTable->setContextMenuPolicy(Qt::CustomContextMenu);
  pTable->setFrameShape(QFrame::Box);
  pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  pTable->setSelectionBehavior(QAbstractItemView::SelectItems);
  pTable->setTextElideMode(Qt::ElideNone);
  pTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  pTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  pTable->setSortingEnabled(true);
  QHeaderView* pHeader = pTable->horizontalHeader();
  pHeader->setDefaultSectionSize(120);
  pHeader->setMinimumSectionSize(32);
  pHeader->setStretchLastSection(true);
  pTable->verticalHeader()->setVisible(false);
}

} // namespace

CSysVarsDialog::CSysVarsDialog(QWidget* pParent) : CDialog(pParent) {
  setObjectName(QStringLiteral("SysVarsDialog"));
  setWindowTitle(QStringLiteral("System Variables"));
  resize(_FormWidth, _FormHeight);
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setContentsMargins(8, 8, 8, 8);
  pGrid->setHorizontalSpacing(8);
  _pTable = new CSysVarsEditor(this);
  _SetupTable(_pTable);
  pGrid->addWidget(_pTable, 0, 0);
  auto* pLine = new QFrame(this);
  pLine->setObjectName(QStringLiteral("line"));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  pGrid->addWidget(pLine, 1, 0);
  _pButtons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, this);
  _pButtons->setObjectName(QStringLiteral("buttonBox"));
  pGrid->addWidget(_pButtons, 2, 0);

  InitDialogAppearance(this);
  ACTION_LinkWidgetActions(this);
  _pTable->SetSysVars(GetListedSysVars());
  const int LineHeight = QFontMetrics(GetAppFont(FONT_APP)).lineSpacing();
  resize(_pTable->horizontalHeader()->length(), _HeightInLines * LineHeight);
  CenterOnParent(this);
  _pButtons->button(QDialogButtonBox::Save)->setText(QStringLiteral("  Save to Project  "));
  connect(_pButtons, &QDialogButtonBox::clicked, this, &CSysVarsDialog::OnButtonClicked);
}

const QList<I32>& CSysVarsDialog::GetListedSysVars() {
  static const QList<I32> _aListed = [] {
    QList<I32> aId;
    for (I32 Id : SYSVAR_GetListedIds()) {
      if (Id >= 0 && Id <= _MaxListedId) aId.append(Id);
    }
    return aId;
  }();
  return _aListed;
}

void CSysVarsDialog::OnButtonClicked(QAbstractButton* pButton) {
  const QDialogButtonBox::StandardButton Which = _pButtons->standardButton(pButton);
  if (Which == QDialogButtonBox::Save) {
    // Clearing the current index commits the value of an open cell editor.
    _pTable->setCurrentIndex(QModelIndex());
    CProject::GetInstance()->SaveSystemSettings();
    close();
  } else if (Which == QDialogButtonBox::Close) {
    close();
  }
}
