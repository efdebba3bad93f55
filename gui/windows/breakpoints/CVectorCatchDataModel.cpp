// The vector catch table: rows from the core support plug-in, states from the kept mask.
#include "gui/windows/breakpoints/CVectorCatchDataModel.h"

#include <QApplication>
#include <QPalette>
#include <QSize>

#include "core/coreif.h"
#include "core/coreplugin.h"
#include "device/CDevice.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "script/action.h"

namespace {

// The columns: header text and width hint.
struct VC_COLUMN {
  const char* sHeader; // header text
  int Width;           // size hint width
};
const VC_COLUMN _aColumns[] = {{"", 50}, {"Vector Catch", 500}, {"Description", 1000}};
const int _OTHER_WIDTH = 27; // width hint of any other column
const int _MASK_BITS = 32;   // rows with a bit of their own
const int _ROW_PADDING = 4;  // added to the name font's line height

int _Width(int Column) {
  return Column >= 0 && Column < CVectorCatchDataModel::NUM_COLUMNS ? _aColumns[Column].Width
                                                                    : _OTHER_WIDTH;
}

// The plug-in's count of vector catches; 0 without one.
int _PluginCount() {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI == nullptr || pAPI->pfGetVectorCatch == nullptr) return 0;
  return qMax(0, pAPI->pfGetVectorCatch(-1, nullptr));
}

QString _PluginName(int Row) {
  CORE_VECTOR_CATCH Catch = {};
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI == nullptr || pAPI->pfGetVectorCatch == nullptr) return QString();
  if (pAPI->pfGetVectorCatch(Row, &Catch) < 0) return QString();
  Catch.acName[sizeof(Catch.acName) - 1] = 0;
  return QString::fromUtf8(Catch.acName);
}

} // namespace

CVectorCatchDataModel::CVectorCatchDataModel(U32* pMask, QAbstractItemView* pView)
    : CTableModel(pView), m_pMask(pMask) {}

void CVectorCatchDataModel::Update() {
  const int n = _PluginCount();
  if (n != m_nRows) {
    BeginResetModel();
    m_nRows = n;
    EndResetModel();
    return;
  }
  if (n > 0) NotifyDataChanged(index(0, 0), index(n - 1, NUM_COLUMNS - 1));
}

void CVectorCatchDataModel::WriteVectorCatchAsync(U32 IndexMask) {
  *m_pMask = IndexMask;
  // Without a target the mask is only kept (a per-user file's mask at project load): the reset
  // that follows the connection writes it.
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr && pDevice->IsConnected()) {
    DEVICE_JOB Job = {};
    Job.JobType = JT_WRITE_VECTOR_CATCH;
    Job.Para0 = IndexMask;
    pDevice->ScheduleJob(&Job, CDevice::PRIO_DEFAULT);
  }
  Update();
}

bool CVectorCatchDataModel::_IsSet(int Row) const {
  return Row >= 0 && Row < _MASK_BITS && ((*m_pMask >> Row) & 1u) != 0;
}

QModelIndex CVectorCatchDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Parent.isValid() || Row < 0 || Row >= m_nRows || Column < 0 || Column >= NUM_COLUMNS) {
    return QModelIndex();
  }
  return createIndex(Row, Column, (quintptr)Row);
}

QModelIndex CVectorCatchDataModel::parent(const QModelIndex&) const {
  return QModelIndex();
}

int CVectorCatchDataModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : m_nRows;
}

int CVectorCatchDataModel::columnCount(const QModelIndex&) const {
  return NUM_COLUMNS;
}

bool CVectorCatchDataModel::hasChildren(const QModelIndex& Parent) const {
  return !Parent.isValid();
}

// The view's current row is painted like a selection, in its focus or no-focus colours.
QVariant CVectorCatchDataModel::_GetCellColor(int Row, int Role) const {
  const bool Background = Role == Qt::BackgroundRole;
  QAbstractItemView* pView = GetView();
  if (pView != nullptr && pView->currentIndex().isValid() && pView->currentIndex().row() == Row) {
    const bool Focus = pView->hasFocus();
    return Background ? GetHighlightColor(Focus) : GetHighlightedTextColor(Focus);
  }
  const QPalette Palette = pView != nullptr ? pView->palette() : QApplication::palette();
  return Palette.color(Background ? QPalette::Base : QPalette::Text);
}

QVariant CVectorCatchDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= m_nRows) return QVariant();
  const int Row = Index.row(), Column = Index.column();
  switch (Role) {
  case Qt::DisplayRole:
    return Column == COL_NAME ? _PluginName(Row) : QString();
  case Qt::DecorationRole:
    if (Column != COL_NAME) return QVariant();
    return GetIcon(
        QString::fromLatin1(_IsSet(Row) ? "breakpoint-small.png" : "breakpoint-small-clear.png"));
  case Qt::BackgroundRole:
  case Qt::ForegroundRole:
    return _GetCellColor(Row, Role);
  case Qt::CheckStateRole:
    if (Column != COL_CHECK || Row >= _MASK_BITS) return QVariant();
    return _IsSet(Row) ? Qt::Checked : Qt::Unchecked;
  case Qt::SizeHintRole:
    return QSize(_Width(Column), GetAppFontLineHeight(FONT_ITEM_NAME) + _ROW_PADDING);
  case ROLE_RAW_VALUE:
  case ROLE_ITEM_ID:
    return Row;
  default:
    return CTableModel::data(Index, Role);
  }
}

// The requested state is taken from the value, so that a second click before the first write
// is performed still changes only its own bit.
bool CVectorCatchDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if ((Role != Qt::EditRole && Role != Qt::CheckStateRole) || Index.column() != COL_CHECK) {
    return CTableModel::setData(Index, Value, Role);
  }
  const int Row = Index.row();
  if (!Index.isValid() || Row >= m_nRows || Row >= _MASK_BITS) return false;
  U32 Mask = *m_pMask;
  if (Value.toInt() == Qt::Checked) {
    Mask |= 1u << Row;
  } else {
    Mask &= ~(1u << Row);
  }
  ACTION_Execute(ACTION_FindByCommandName(QStringLiteral("Break.SetVectorCatch")),
                 QString::number(Mask));
  return true;
}

QVariant CVectorCatchDataModel::headerData(int Section, Qt::Orientation Orientation,
                                           int Role) const {
  if (Role == ROLE_COLUMN_FLAGS) return (int)COL_TEXT;
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 &&
      Section < NUM_COLUMNS) {
    return QString::fromLatin1(_aColumns[Section].sHeader);
  }
  if (Orientation == Qt::Horizontal && Role == Qt::SizeHintRole) return QSize(_Width(Section), 0);
  return CTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags CVectorCatchDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = QAbstractItemModel::flags(Index);
  if (Index.isValid() && Index.column() == COL_CHECK && Index.row() < _MASK_BITS) {
    f |= Qt::ItemIsUserCheckable;
  }
  return f;
}
