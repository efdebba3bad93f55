// The frame that holds a tree view's header above its rows.
#include "gui/framework/CFilterHeaderView.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/framework/CTableHeader.h"
#include "gui/framework/CWindow.h"

namespace {

const int _MIN_HEADER_HEIGHT = 20; // of the header's frame

QFrame* _AddFrame(QWidget* pParent, QGridLayout* pGrid, const char* sName, int Row) {
  auto* pFrame = new QFrame(pParent);
  pFrame->setObjectName(sName);
  auto* pLayout = new QVBoxLayout(pFrame);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->setSpacing(0);
  pGrid->addWidget(pFrame, Row, 0);
  return pFrame;
}

} // namespace

CFilterHeaderView::CFilterHeaderView(QWidget* pParent, const QList<QAction*>& ExtraActions)
    : QWidget(pParent), _ExtraActions(ExtraActions) {
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName("gridLayout");
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  _pHeaderFrame = _AddFrame(this, pGrid, "frameTableHeader", 0);
  _pHeaderFrame->setMinimumHeight(_MIN_HEADER_HEIGHT);
  _pViewFrame = _AddFrame(this, pGrid, "frameTableView", 2);
  pGrid->setRowStretch(2, 1);
}

void CFilterHeaderView::SetView(QTreeView* pView) {
  _pView = pView;
  if (!pView) return;
  _pViewFrame->layout()->addWidget(pView);
  _pHeaderFrame->layout()->addWidget(pView->header());
  UpdateFonts();
  pView->updateGeometry();
}

void CFilterHeaderView::UpdateFonts() {
  if (!_pView) return;
  QHeaderView* pHeader = _pView->header();
  CTableHeader::SetHeaderFont(pHeader);
  _pHeaderFrame->setFixedHeight(pHeader->height());
}

CModelViewWindowFilterHeaderView::CModelViewWindowFilterHeaderView(
    CWindow* pWindow, const QList<QAction*>& ExtraActions)
    : CFilterHeaderView(pWindow, ExtraActions), _pWindow(pWindow) {}
