// The column filter dialog.
#include "gui/framework/CFilterHeaderDialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cfloat>

#include "gui/framework/CTableModel.h"
#include "gui/widgets/winhelpers.h"

namespace {

// Shows one column filter as a two-page form and turns the form back into a filter record.
// SetFilter has to come first: it stores the record, picks the page and fills the fields, and the
// stored column flags and number base then decide how bounds are written and read. Each edit of a
// bound parses both bounds again and switches OK on or off. GetFilter relies on that check when it
// reads the fields into a fresh record. An empty bound means an open side, held as -DBL_MAX or
// DBL_MAX.
const double _TWO_POW_63 = 9223372036854775808.0; // bounds beyond it count as open
enum { _PAGE_RANGE = 0, _PAGE_TEXT = 1 };

} // namespace

// Other than floats, a bound is cut to a whole number: 255 gives "ff" in base 16, without a
// prefix, and "255" in any other base.
QString FILTERDIALOG_BoundText(double Value, int ColumnFlags, int NumberBase) {
  // The shortest text that reads back to the same double, so OK on an unchanged dialog keeps
  // the bound exactly.
  if (ColumnFlags & COL_FLOAT) return QString::number(Value, 'g', QLocale::FloatingPointShortest);
  if (NumberBase == 16) {
    // A double of 2^63 or more does not fit I64, so 2^63 is taken off before the cast and the top
    // bit is added back: 2^63 + 4096 becomes 4096 and prints as 8000000000001000.
    const U64 Bits =
        Value >= _TWO_POW_63 ? (U64)(Value - _TWO_POW_63) + (1ULL << 63) : (U64)(I64)Value;
    return QString::number(Bits, 16);
  }
  return QString::number((I64)Value);
}

// Returns false when the text does not parse, and the value written then is no usable bound.
// Integers pass through a double, so those above 2^53 may be rounded.
bool FILTERDIALOG_ParseBound(const QString& Text, bool Minimum, int ColumnFlags, int NumberBase,
                             double* pValue) {
  const QString Trimmed = Text.trimmed();
  bool Ok = false;
  // An empty field is valid input and stands for no limit on that side. GetFilter compares with
  // exactly these two constants to find the open sides.
  if (Trimmed.isEmpty()) {
    *pValue = Minimum ? -DBL_MAX : DBL_MAX;
    return true;
  }
  // Base 16 is read unsigned, so values with the top bit set parse too. Other integers use base 0,
  // which follows the C prefixes: "0x10" reads as 16 and "010" as 8.
  if (ColumnFlags & COL_FLOAT) {
    *pValue = Trimmed.toDouble(&Ok);
  } else if (NumberBase == 16) {
    *pValue = (double)Trimmed.toULongLong(&Ok, 16);
  } else {
    *pValue = (double)Trimmed.toLongLong(&Ok, 0);
  }
  return Ok;
}

CFilterHeaderDialog::CFilterHeaderDialog(QWidget* pParent) : CDialog(pParent) {
  _BuildForm();
  InitDialogAppearance(this);
  // The substring field is not watched, since any text is valid there.
  connect(_pMin, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
  connect(_pMax, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
  QDialogButtonBox* pBox = GetButtonBox(this);
  connect(pBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CFilterHeaderDialog::OnButtonOkClicked);
  connect(pBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CFilterHeaderDialog::OnButtonCancelClicked);
}

void CFilterHeaderDialog::_BuildForm() {
  setObjectName("FilterHeaderDialog");
  resize(197, 102);
  setWindowTitle("Set Filter");
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName("gridLayout_2");
  int Left, Top, Right, Bottom;
  pGrid->getContentsMargins(&Left, &Top, &Right, &Bottom);
  pGrid->setContentsMargins(Left, Top, Right, 6);

  _pStack = new QStackedWidget(this);
  _pStack->setObjectName("stackedWidget");
  auto* pRangePage = new QWidget();
  pRangePage->setObjectName("pageMinMax");
  auto* pPageLayout = new QVBoxLayout(pRangePage);
  pPageLayout->setContentsMargins(0, 0, 0, 0);
  auto* pFrame = new QFrame(pRangePage);
  pFrame->setObjectName("frame");
  auto* pRangeGrid = new QGridLayout(pFrame);
  pRangeGrid->setObjectName("gridLayout");
  pRangeGrid->setContentsMargins(0, 0, 0, 0);
  pRangeGrid->setHorizontalSpacing(9);
  auto* pLabelMin = new QLabel("Min:", pFrame);
  pLabelMin->setObjectName("labelMin");
  auto* pLabelMax = new QLabel("Max:", pFrame);
  pLabelMax->setObjectName("labelMax");
  _pMin = new QLineEdit(pFrame);
  _pMin->setObjectName("lineEditMin");
  _pMax = new QLineEdit(pFrame);
  _pMax->setObjectName("lineEditMax");
  pRangeGrid->addWidget(pLabelMin, 0, 0);
  pRangeGrid->addWidget(pLabelMax, 0, 1);
  pRangeGrid->addWidget(_pMin, 1, 0);
  pRangeGrid->addWidget(_pMax, 1, 1);
  pPageLayout->addWidget(pFrame);
  // Pages are numbered in the order they are added, so this page has to come before the text page
  // to match _PAGE_RANGE and _PAGE_TEXT.
  _pStack->addWidget(pRangePage);

  auto* pTextPage = new QWidget();
  pTextPage->setObjectName("pageFilterText");
  auto* pTextLayout = new QVBoxLayout(pTextPage);
  pTextLayout->setContentsMargins(0, 0, 0, 0);
  auto* pLabelText = new QLabel("Filter substring (case-insensitive):", pTextPage);
  pLabelText->setObjectName("labelFilterText");
  _pText = new QLineEdit(pTextPage);
  _pText->setObjectName("lineEditFilterText");
  pTextLayout->addWidget(pLabelText);
  pTextLayout->addWidget(_pText);
  _pStack->addWidget(pTextPage);
  pGrid->addWidget(_pStack, 0, 0);
  // The fixed row keeps a small gap under the fields, and the expanding row below it takes up
  // spare height, so the buttons stay at the bottom.
  pGrid->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);
  pGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);

  auto* pButtonFrame = new QFrame(this);
  pButtonFrame->setObjectName("frameDialogButtons");
  auto* pButtonLayout = new QVBoxLayout(pButtonFrame);
  pButtonLayout->setContentsMargins(0, 0, 0, 0);
  auto* pBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pButtonFrame);
  pBox->setObjectName("buttonBox");
  pBox->setCenterButtons(true);
  pButtonLayout->addWidget(pBox);
  pGrid->addWidget(pButtonFrame, 3, 0);
  _pStack->setCurrentIndex(_PAGE_RANGE);
}

QString CFilterHeaderDialog::_BoundText(double Value) const {
  return FILTERDIALOG_BoundText(Value, _Filter.ColumnFlags, _Filter.NumberBase);
}

bool CFilterHeaderDialog::_ParseBound(const QString& Text, bool Minimum, double* pValue) const {
  return FILTERDIALOG_ParseBound(Text, Minimum, _Filter.ColumnFlags, _Filter.NumberBase, pValue);
}

void CFilterHeaderDialog::SetFilter(const COLUMN_FILTER& Filter) {
  // Stored before any field is filled, because _BoundText reads the flags and the number base from
  // _Filter.
  _Filter = Filter;
  if (Filter.IsRange != 1) {
    _pStack->setCurrentIndex(_PAGE_TEXT);
    _pText->setText(Filter.Text);
    return;
  }
  _pStack->setCurrentIndex(_PAGE_RANGE);
  // An inactive filter shows two empty fields. An active one with Min 10 and Max DBL_MAX shows
  // "10" and an empty maximum.
  const bool MinOpen = !Filter.Active || Filter.Min <= -_TWO_POW_63;
  const bool MaxOpen = !Filter.Active || Filter.Max >= _TWO_POW_63;
  _pMin->setText(MinOpen ? QString() : _BoundText(Filter.Min));
  _pMax->setText(MaxOpen ? QString() : _BoundText(Filter.Max));
}

bool CFilterHeaderDialog::IsInputValid() {
  if (_pStack->currentIndex() == _PAGE_TEXT) return true;
  double Value;
  return _ParseBound(_pMin->text(), true, &Value) && _ParseBound(_pMax->text(), false, &Value);
}

COLUMN_FILTER CFilterHeaderDialog::GetFilter() {
  COLUMN_FILTER Result = {};
  Result.IsRange = _Filter.IsRange;
  Result.NumberBase = _Filter.NumberBase;
  Result.ColumnFlags = _Filter.ColumnFlags;
  if (_pStack->currentIndex() == _PAGE_TEXT) {
    Result.Text = _pText->text();
    Result.Active = 1;
    return Result;
  }
  // The results can be ignored because OK is enabled only while both bounds parse.
  _ParseBound(_pMin->text(), true, &Result.Min);
  _ParseBound(_pMax->text(), false, &Result.Max);
  const bool MinOpen = Result.Min == -DBL_MAX, MaxOpen = Result.Max == DBL_MAX;
  const QString MinText = _pMin->text().trimmed(), MaxText = _pMax->text().trimmed();
  // Two open sides filter nothing, so the record goes back inactive and the caller drops the
  // column's entry.
  if (MinOpen && MaxOpen) {
    Result.Text.clear();
    Result.Active = 0;
    return Result;
  }
  // The text repeats what was typed, so hex stays hex. An empty minimum with "100" gives "<=100",
  // "10" with an empty maximum gives ">=10", and "10" with "20" gives "10-20".
  if (MinOpen) {
    Result.Text = "<=" + MaxText;
  } else if (MaxOpen) {
    Result.Text = ">=" + MinText;
  } else {
    Result.Text = MinText + "-" + MaxText;
  }
  Result.Active = 1;
  return Result;
}

void CFilterHeaderDialog::OnEditBoxTextChanged() {
  GetButtonBox(this)->button(QDialogButtonBox::Ok)->setEnabled(IsInputValid());
}

void CFilterHeaderDialog::OnButtonOkClicked() {
  accept();
}

void CFilterHeaderDialog::OnButtonCancelClicked() {
  reject();
}

void CFilterHeaderDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  // Sized before it is placed, so that the centre position is worked out for the final size.
  resize(minimumSizeHint());
  move(GetDialogCenterPos(this));
  // QLineEdit sends no textChanged when the new text equals the old, so SetFilter may not have
  // triggered the check; this sets the state of OK in any case.
  OnEditBoxTextChanged();
  if (_pStack->currentIndex() == _PAGE_TEXT) {
    _pText->setFocus();
    _pText->selectAll();
  } else {
    _pMin->setFocus();
  }
}
