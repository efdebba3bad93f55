#include "gui/widgets/CWarningsDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CWarningsDialog::CWarningsDialog(QWidget* pParent, QDialogButtonBox::StandardButtons Buttons)
    : CDialog(pParent) {
  setObjectName("WarningsDialog");
  auto* pLayout = new QVBoxLayout(this);
  m_pHeader = new QLabel(this);
  m_pHeader->setObjectName("labelMessage");
  m_pHeader->setWordWrap(true);
  pLayout->addWidget(m_pHeader);
  m_pList = new QListWidget(this);
  m_pList->setObjectName("listWarnings");
  pLayout->addWidget(m_pList);
  m_pFixUp = new QWidget(this);
  m_pFixUp->setObjectName("widgetFixUp");
  pLayout->addWidget(m_pFixUp);
  m_pButtons = new QDialogButtonBox(Buttons, this);
  m_pButtons->setObjectName("buttonBox");
  // Of the standard buttons Open and Retry reject the dialog and the others accept it; an added
  // button rejects it by its reject role. The caller reads which button it was.
  connect(m_pButtons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* pButton) {
    m_Clicked = m_pButtons->standardButton(pButton);
    const bool Reject =
        m_Clicked == QDialogButtonBox::NoButton
            ? m_pButtons->buttonRole(pButton) == QDialogButtonBox::RejectRole
            : m_Clicked == QDialogButtonBox::Open || m_Clicked == QDialogButtonBox::Retry;
    done(Reject ? QDialog::Rejected : QDialog::Accepted);
  });
  pLayout->addWidget(m_pButtons);
}

void CWarningsDialog::AddWarning(const QString& Text) {
  m_pList->addItem(Text);
}

QStringList CWarningsDialog::GetWarnings() const {
  QStringList aTexts;
  for (int i = 0; i < m_pList->count(); i++)
    aTexts << m_pList->item(i)->text();
  return aTexts;
}

void CWarningsDialog::SetFixUpHidden(bool Hidden) {
  m_pFixUp->setHidden(Hidden);
}

bool CWarningsDialog::IsFixUpHidden() const {
  return m_pFixUp->isHidden();
}

QString CWarningsDialog::GetHeader() const {
  return m_pHeader->text();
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
    if (QPushButton* pButton = m_pButtons->button(Caption.Button))
      pButton->setText(QLatin1String(Caption.sText));
  }
}

int CWarningsDialog::Exec(const QString& Title, const QString& Header) {
  QString Clean = Title;
  Clean.remove(QStringLiteral("...")).remove(QChar(0x2026)).remove(QLatin1Char('&'));
  setWindowTitle(Clean.trimmed());
  m_pHeader->setText(Header);
  UpdateButtons();
  if (QPushButton* pIgnore = m_pButtons->button(QDialogButtonBox::Ignore)) pIgnore->setFocus();
  exec();
  return GetResult();
}
