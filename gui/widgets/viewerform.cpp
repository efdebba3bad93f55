// The console and terminal windows' form.
#include "gui/widgets/viewerform.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/icons.h"

VIEWER_FORM VIEWERFORM_Build(QWidget* pWindow, const char* sRowLayout, const char* sArrow) {
  VIEWER_FORM f = {};
  f.pCentralWidget = new QWidget(pWindow);
  f.pCentralWidget->setObjectName("centralwidget");
  QVBoxLayout* pVertical = new QVBoxLayout(f.pCentralWidget);
  pVertical->setObjectName("verticalLayout");
  pVertical->setSpacing(0);
  pVertical->setContentsMargins(0, 0, 0, 0);
  f.pTextViewer = new CTextViewer(f.pCentralWidget);
  f.pTextViewer->setObjectName("textViewer");
  f.pTextViewer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  pVertical->addWidget(f.pTextViewer);

  f.pFrameLineEdit = new QFrame(f.pCentralWidget);
  f.pFrameLineEdit->setObjectName("frameLineEdit");
  f.pFrameLineEdit->setFrameShape(QFrame::StyledPanel);
  f.pFrameLineEdit->setFrameShadow(QFrame::Sunken);
  QHBoxLayout* pRow = new QHBoxLayout(f.pFrameLineEdit);
  pRow->setObjectName(sRowLayout);
  pRow->setSpacing(0);
  pRow->setContentsMargins(0, 0, 0, 0);
  f.pArrow = new QLabel(f.pFrameLineEdit);
  f.pArrow->setObjectName(sArrow);
  f.pArrow->setMinimumSize(12, 12);
  f.pArrow->setPixmap(GetIcon("control-000-small.png").pixmap(16, 16));
  f.pArrow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pRow->addWidget(f.pArrow);
  f.pLineEdit = new QLineEdit(f.pFrameLineEdit);
  f.pLineEdit->setObjectName("lineEdit");
  f.pLineEdit->setFrame(false);
  pRow->addWidget(f.pLineEdit);
  pVertical->addWidget(f.pFrameLineEdit);
  return f;
}
