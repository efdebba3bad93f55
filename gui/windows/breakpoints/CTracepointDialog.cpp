// The tracepoint dialog: its form and the record it reads back.
#include "gui/windows/breakpoints/CTracepointDialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/widgets/icons.h"
#include "gui/windows/breakpoints/tprec.h"

// Builds the whole form in code while the dialog is being constructed, so the public widget
// pointers are set before a caller can use them. The radio buttons and the location field hold the
// only state: nothing is copied out while the user edits, and GetTracepoint reads the widgets at
// the moment it is called. OnButtonClicked only ends the dialog with a result and leaves the
// inputs as they are.
CTracepointDialog::CTracepointDialog(QWidget* pParent) : QDialog(pParent) {
  _SetupForm();
}

void CTracepointDialog::_SetupForm() {
  setObjectName(QStringLiteral("TracepointDialog"));
  setWindowTitle(QStringLiteral("Set Tracepoint"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/tracepoint-16-plus.png")));
  resize(237, 210);
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);

  auto* pFrameTop = new QFrame(this);
  pFrameTop->setObjectName(QStringLiteral("frame_2"));
  pFrameTop->setFrameShape(QFrame::NoFrame);
  auto* pTopLayout = new QVBoxLayout(pFrameTop);
  pTopLayout->setObjectName(QStringLiteral("verticalLayout_4"));
  pTopLayout->setContentsMargins(6, 6, 6, 0);

  auto* pType = new QGroupBox(QStringLiteral("Type"), pFrameTop);
  pType->setObjectName(QStringLiteral("groupBox"));
  auto* pTypeLayout = new QHBoxLayout(pType);
  pTypeLayout->setObjectName(QStringLiteral("horizontalLayout"));
  // Read before the margins are replaced, so the layout keeps its default bottom margin while the
  // other three sides become 6.
  const int Bottom = pTypeLayout->contentsMargins().bottom();
  pTypeLayout->setContentsMargins(6, 6, 6, Bottom);
  pRadioButtonStart = new QRadioButton(QStringLiteral("Trace Start"), pType);
  pRadioButtonStart->setObjectName(QStringLiteral("radioButtonStart"));
  // Radio buttons with the same parent exclude each other, so with Start checked here one of the
  // two is always chosen. GetTracepoint relies on this and tests Start alone.
  pRadioButtonStart->setChecked(true);
  pRadioButtonStop = new QRadioButton(QStringLiteral("Trace Stop"), pType);
  pRadioButtonStop->setObjectName(QStringLiteral("radioButtonStop"));
  pTypeLayout->addWidget(pRadioButtonStart);
  pTypeLayout->addWidget(pRadioButtonStop);
  pTopLayout->addWidget(pType);

  auto* pLocation = new QGroupBox(QStringLiteral("Location"), pFrameTop);
  pLocation->setObjectName(QStringLiteral("groupBox_2"));
  auto* pLocLayout = new QGridLayout(pLocation);
  pLocLayout->setObjectName(QStringLiteral("gridLayout_2"));
  pLocLayout->setContentsMargins(6, 6, 6, pLocLayout->contentsMargins().bottom());
  pLineEditLocation = new QLineEdit(pLocation);
  pLineEditLocation->setObjectName(QStringLiteral("lineEditLocation"));
  pLocLayout->addWidget(pLineEditLocation, 0, 0, 1, 2);
  // The two labels form a table by their line breaks: line n here belongs to line n of the
  // examples, so "Source Line" sits beside "main.c:20". A new kind needs a line in both, and
  // wrapping would shift the pairs.
  auto* pKinds = new QLabel(QStringLiteral("Address\nSource Line\nSymbol Name"), pLocation);
  pKinds->setObjectName(QStringLiteral("label"));
  pKinds->setMargin(2);
  pKinds->setWordWrap(false);
  auto* pExamples =
      new QLabel(QStringLiteral("e.g. 0x80000000\ne.g. main.c:20\ne.g. main"), pLocation);
  pExamples->setObjectName(QStringLiteral("label_2"));
  pLocLayout->addWidget(pKinds, 2, 0);
  pLocLayout->addWidget(pExamples, 2, 1);
  pTopLayout->addWidget(pLocation);
  pGrid->addWidget(pFrameTop, 0, 0);
  // The expanding spacer in row 1 takes up extra height, which keeps the inputs at the top and the
  // buttons at the bottom when the dialog grows.
  pGrid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);

  auto* pFrameButtons = new QFrame(this);
  pFrameButtons->setObjectName(QStringLiteral("frame"));
  pFrameButtons->setFrameShape(QFrame::NoFrame);
  auto* pButtonLayout = new QVBoxLayout(pFrameButtons);
  pButtonLayout->setObjectName(QStringLiteral("verticalLayout"));
  pButtonLayout->setSpacing(7);
  pButtonLayout->setContentsMargins(10, 11, 11, 11);
  pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pFrameButtons);
  pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pButtonLayout->addWidget(pButtonBox);
  pGrid->addWidget(pFrameButtons, 2, 0);
  pLineEditLocation->setFocus();
}

void CTracepointDialog::OnButtonClicked(QAbstractButton* pButton) {
  // The button is recognised by its pointer, not its text, so a changed caption does not matter.
  if (pButton == pButtonBox->button(QDialogButtonBox::Ok)) return accept();
  reject();
}

TP CTracepointDialog::GetTracepoint() const {
  const U8 Op = pRadioButtonStart->isChecked() ? TP_OP_START_TRACE : TP_OP_STOP_TRACE;
  // The text is handed over as typed, without a check here, so an empty field reaches the parser
  // too.
  TP t = TP_FromText(Op, pLineEditLocation->text());
  // Set after the conversion so that it replaces whatever state the parsed record carries.
  t.State = BP_STATE_OFF;
  return t;
}
