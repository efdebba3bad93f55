// The console and terminal windows' form.
#include "gui/widgets/viewerform.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QVBoxLayout>

#include "gui/framework/sharedstyle.h"

#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/icons.h"

namespace {

// The frameless input line at the height of its text and margins: the style's room for a frame
// is left out, as the style-sheet engine left it out of a line with a background of its own.
class CInputLineStyle : public QProxyStyle {
public:
  // QProxyStyle takes ownership of the style it is given, so it has to get a style object of its
  // own and not one that other widgets still use.
  CInputLineStyle() : QProxyStyle(NewApplicationStyle()) {}
  QSize sizeFromContents(ContentsType Type, const QStyleOption* pOption, const QSize& Size,
                         const QWidget* pWidget) const override {
    // Only the line edit skips the base style's enlargement; the other contents types keep their
    // normal size.
    if (Type == CT_LineEdit) return Size;
    return QProxyStyle::sizeFromContents(Type, pOption, Size, pWidget);
  }
};

} // namespace

// The struct returned holds plain pointers. The widgets belong to pWindow through the central
// widget and go with it.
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
  // The viewer expands in both directions, so spare height goes to it and the input row stays as
  // low as its contents.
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
  // The explicit minimum lets the label shrink below the 16x16 pixmap, whose size would otherwise
  // be its limit.
  f.pArrow->setMinimumSize(12, 12);
  f.pArrow->setPixmap(GetIcon("control-000-small.png").pixmap(16, 16));
  f.pArrow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pRow->addWidget(f.pArrow);
  f.pLineEdit = new QLineEdit(f.pFrameLineEdit);
  f.pLineEdit->setObjectName("lineEdit");
  f.pLineEdit->setFrame(false);
  // QWidget::setStyle takes no ownership, so the style must outlive the line edit.
  f.pLineEdit->setStyle(GetSharedStyle<CInputLineStyle>());
  pRow->addWidget(f.pLineEdit);
  pVertical->addWidget(f.pFrameLineEdit);
  return f;
}

// Works on a copy of the widget's palette, so the other colour roles stay as they are. Frames and
// labels paint their background with Window, line edits with Base; setting both lets one function
// serve all three.
void VIEWERFORM_SetInputColor(QWidget* pWidget, const QColor& Color) {
  QPalette Palette = pWidget->palette();
  Palette.setColor(QPalette::Window, Color);
  Palette.setColor(QPalette::Base, Color);
  pWidget->setPalette(Palette);
  // Without this a child widget such as the label would let its parent's background show through.
  pWidget->setAutoFillBackground(true);
}
