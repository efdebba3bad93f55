/*
 * Builds the single dialog that explains a target exception. GetInstance creates it on demand and
 * returns the same object until Qt destroys it. ShowException decodes the fixed-size text fields
 * of a raw record into the window title and the read-only text. The check box state lives in its
 * widget alone: callers read and set it through the accessors, and nothing here acts on it.
 */
#include "gui/widgets/CTargetExceptionDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "gui/widgets/winhelpers.h"

namespace {

CTargetExceptionDialog* _pInstance = nullptr;

// A text field of the record, read up to its own size without relying on a terminator.
QString _Field(const U8* pRecord, int Offset, int Size) {
  const char* s = (const char*)pRecord + Offset;
  // A UTF-8 character cut off by the end of the field comes out as a replacement character.
  return QString::fromUtf8(s, (qsizetype)qstrnlen(s, (size_t)Size));
}

} // namespace

CTargetExceptionDialog* CTargetExceptionDialog::GetInstance() {
  if (_pInstance == nullptr) {
    _pInstance = new CTargetExceptionDialog(GetMainWindowWidget());
    // A parent may delete the dialog. Clearing the pointer then makes the next GetInstance build a
    // new one instead of returning a dangling pointer.
    QObject::connect(_pInstance, &QObject::destroyed, [] { _pInstance = nullptr; });
  }
  return _pInstance;
}

CTargetExceptionDialog::CTargetExceptionDialog(QWidget* pParent) : QDialog(pParent) {
  setObjectName("TargetExceptionDialog");
  setWindowTitle("Select Registers");
  resize(800, 600);
  auto* pLayout = new QVBoxLayout(this);
  m_pText = new QPlainTextEdit(this);
  m_pText->setObjectName("textEdit");
  m_pText->setReadOnly(true);
  m_pText->setUndoRedoEnabled(false);
  m_pText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  pLayout->addWidget(m_pText);
  auto* pRow = new QWidget(this);
  pRow->setObjectName("widget");
  auto* pRowLayout = new QHBoxLayout(pRow);
  pRowLayout->setContentsMargins(0, 0, 0, 0);
  pRowLayout->setSpacing(0);
  m_pDoNotShowAgain = new QCheckBox("Do not show again for this session", pRow);
  m_pDoNotShowAgain->setObjectName("checkBoxDoNotShowAgain");
  pRowLayout->addWidget(m_pDoNotShowAgain);
  pRowLayout->addStretch();
  pLayout->addWidget(pRow);
  auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  pButtons->setObjectName("buttonBox");
  connect(pButtons, &QDialogButtonBox::accepted, this, &CTargetExceptionDialog::OnButtonOkClicked);
  pLayout->addWidget(pButtons);
}

// Only fills the dialog; making it visible is left to the caller. A null record changes nothing,
// so the earlier title and text stay.
void CTargetExceptionDialog::ShowException(const U8* pRecord) {
  if (pRecord == nullptr) return;
  const QString Title = _Field(pRecord, TEXCEPT_OFF_TITLE, TEXCEPT_TITLE_SIZE);
  setWindowTitle(Title.isEmpty() ? QStringLiteral("Target Exception") : Title);
  m_pText->setPlainText(_Field(pRecord, TEXCEPT_OFF_TEXT, TEXCEPT_TEXT_SIZE));
}

bool CTargetExceptionDialog::IsDoNotShowAgainChecked() const {
  return m_pDoNotShowAgain->isChecked();
}

void CTargetExceptionDialog::SetDoNotShowAgain(bool Checked) {
  m_pDoNotShowAgain->setChecked(Checked);
}

QString CTargetExceptionDialog::GetText() const {
  return m_pText->toPlainText();
}

void CTargetExceptionDialog::OnButtonOkClicked() {
  accept();
}
