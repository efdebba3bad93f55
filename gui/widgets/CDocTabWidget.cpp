// The document switcher.
#include "gui/widgets/CDocTabWidget.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "core/yfile.h"
#include "gui/widgets/icons.h"

namespace {

// Building the layout on pOn also installs it there, which is what lets _NewLabel reach it through
// layout(). A negative Spacing keeps the style's default.
QVBoxLayout* _NewLayout(QWidget* pOn, const char* sName, int Spacing, int Margins) {
  QVBoxLayout* pLayout = new QVBoxLayout(pOn);
  pLayout->setObjectName(QLatin1String(sName));
  if (Spacing >= 0) pLayout->setSpacing(Spacing);
  pLayout->setContentsMargins(Margins, Margins, Margins, Margins);
  return pLayout;
}

QFrame* _NewFrame(QWidget* pParent, const char* sName, QFrame::Shape Shape, QFrame::Shadow Shadow) {
  QFrame* pFrame = new QFrame(pParent);
  pFrame->setObjectName(QLatin1String(sName));
  pFrame->setFrameShape(Shape);
  pFrame->setFrameShadow(Shadow);
  return pFrame;
}

// The parent must already have its layout, since the label is added to it without a null check.
QLabel* _NewLabel(QWidget* pParent, const char* sName) {
  QLabel* pLabel = new QLabel(pParent);
  pLabel->setObjectName(QLatin1String(sName));
  pParent->layout()->addWidget(pLabel);
  return pLabel;
}

} // namespace

CDocTabWidget::CDocTabWidget(QWidget* pParent) : CDockablePopup(pParent) {
  setObjectName(QStringLiteral("DocTabWidget"));
  resize(546, 349);
  _NewLayout(this, "verticalLayout", 0, 0);
  QFrame* pOuter = _NewFrame(this, "FrameOuter", QFrame::Box, QFrame::Plain);
  layout()->addWidget(pOuter);
  _NewLayout(pOuter, "verticalLayout_2", 0, 0);
  QFrame* pHeader = _NewFrame(pOuter, "FrameHeader", QFrame::NoFrame, QFrame::Raised);
  _NewLayout(pHeader, "verticalLayout_3", -1, 9);
  m_pFileName = _NewLabel(pHeader, "labelFileName");
  m_pList = new QListWidget(pOuter);
  m_pList->setObjectName(QStringLiteral("listWidget"));
  m_pList->setFrameShape(QFrame::NoFrame);
  m_pList->setUniformItemSizes(true);
  QFrame* pFooter = _NewFrame(pOuter, "frameFooter", QFrame::NoFrame, QFrame::Raised);
  _NewLayout(pFooter, "verticalLayout_4", -1, 9);
  m_pFileType = _NewLabel(pFooter, "labelFileType");
  m_pDirPath = _NewLabel(pFooter, "labelDirPath");
  pOuter->layout()->addWidget(pHeader);
  pOuter->layout()->addWidget(m_pList);
  pOuter->layout()->addWidget(pFooter);
  // Connected last, because the slot writes to all three labels and these must exist by then.
  connect(m_pList, &QListWidget::currentRowChanged, this, &CDocTabWidget::OnCurrentRowChanged);
}

CDocTabWidget::~CDocTabWidget() = default;

// Does not look for an entry with the same path; a caller that may add one twice has to remove the
// old one first, as OnActiveDocumentChanged does.
void CDocTabWidget::AddDocument(const QString& Path, bool AtFront) {
  QListWidgetItem* pItem =
      new QListWidgetItem(GetFileTypeIcon(YFile::GetExtension(Path)), YFile::GetFileName(Path));
  // The visible text is only the file name, which files in different directories can share, so the
  // full path is stored as the entry's identity.
  pItem->setData(ROLE_PATH, Path);
  m_pList->insertItem(AtFront ? 0 : m_pList->count(), pItem);
}

QString CDocTabWidget::GetCurrentPath() const {
  QListWidgetItem* pItem = m_pList->currentItem();
  return pItem != nullptr ? pItem->data(ROLE_PATH).toString() : QString();
}

void CDocTabWidget::OnDocumentOpened(QString FilePath) {
  AddDocument(FilePath, false);
}

// Linux file names differ by letter case: paths compare exactly.
void CDocTabWidget::OnDocumentClosed(QString FilePath) {
  for (int i = 0; i < m_pList->count(); ++i) {
    if (m_pList->item(i)->data(ROLE_PATH).toString() == FilePath) {
      // takeItem hands ownership to the caller, so the entry must be deleted here or it would
      // leak.
      delete m_pList->takeItem(i);
      return;
    }
  }
}

// Removing and adding again at row 0 keeps the list in order of last activation: with A, B, C
// listed, activating C gives C, A, B. A path not listed yet is simply added.
void CDocTabWidget::OnActiveDocumentChanged(QString FilePath) {
  OnDocumentClosed(FilePath);
  AddDocument(FilePath, true);
}

// Reads the current entry instead of the row argument; when the list has no current entry the path
// is empty.
void CDocTabWidget::OnCurrentRowChanged(int) {
  const QString Path = GetCurrentPath();
  const QFontMetrics Metrics(font());
  const int Width = m_pList->width() - 20;
  // Eliding on the left drops the start of a long path and keeps its last directories readable.
  m_pDirPath->setText(Metrics.elidedText(YFile::GetDirPath(Path) + "/", Qt::ElideLeft, Width));
  m_pFileType->setText(
      Metrics.elidedText(YFile::GetFileTypeName(YFile::GetExtension(Path)), Qt::ElideLeft, Width));
  m_pFileName->setText(Metrics.elidedText(YFile::GetFileName(Path), Qt::ElideLeft, Width));
}

bool CDocTabWidget::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // The base class installs this filter on the whole application, so events of other objects
  // arrive too; only the popup's own deactivation may close it.
  if (pWatched == this && pEvent->type() == QEvent::WindowDeactivate && isVisible()) close();
  return CDockablePopup::eventFilter(pWatched, pEvent);
}

void CDocTabWidget::keyPressEvent(QKeyEvent* pEvent) {
  const int Count = m_pList->count();
  const int Row = m_pList->currentRow();
  if (pEvent->key() == Qt::Key_Escape) {
    close();
  } else if (pEvent->key() == Qt::Key_Tab && (pEvent->modifiers() & Qt::ControlModifier)) {
    // Wraps past the end: with 3 entries, row 2 goes to row 0. Without a current entry the row is
    // -1, which also leads to row 0.
    if (Count > 0) m_pList->setCurrentRow(Row + 1 < Count ? Row + 1 : 0);
  } else if (pEvent->key() == Qt::Key_Backtab && (pEvent->modifiers() & Qt::ControlModifier)) {
    // Qt reports Shift+Tab as Key_Backtab. Row 0 and the missing row -1 both wrap to the last
    // entry.
    if (Count > 0) m_pList->setCurrentRow(Row >= 1 ? Row - 1 : Count - 1);
  } else {
    pEvent->ignore();
  }
}

void CDocTabWidget::keyReleaseEvent(QKeyEvent* pEvent) {
  if (pEvent->key() == Qt::Key_Control) {
    // Sent on every release of Ctrl, with an empty path when no entry is current, so receivers
    // must expect that.
    emit DocumentSelected(GetCurrentPath());
    close();
    return;
  }
  pEvent->ignore();
}

void CDocTabWidget::showEvent(QShowEvent* pEvent) {
  CDockablePopup::showEvent(pEvent);
  QWidget* pOwner = GetOwner();
  if (pOwner == nullptr) return;
  // The centre is computed in the owner's coordinates and mapped to the screen because a popup is
  // a top-level window. For a 1000 x 800 owner and a 546 x 349 popup it is (499, 399) - (273, 174)
  // = (226, 225).
  const QPoint Centre = pOwner->rect().center() - QPoint(width() / 2, height() / 2);
  move(pOwner->mapToGlobal(Centre));
}
