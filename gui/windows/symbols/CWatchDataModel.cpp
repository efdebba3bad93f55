// The watch model: expressions as top-level rows, the add-entry row, ids from serials.
#include "gui/windows/symbols/CWatchDataModel.h"

#include <QColor>
#include <QPointer>

#include "core/qutil.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/icons.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

const int _ACTION_WINDOW_ADD = ACTION_ID("Window.Add");
const int _MAX_HASH_LEVELS = 100; // path levels an item id covers

} // namespace

CWatchDataModel::CWatchDataModel(QObject* pParentView) : CSymbolsDataModel(pParentView) {}

CWatchDataModel::~CWatchDataModel() = default;

// The add-entry row sits one past the last root: with three roots it is row 3. A child is never
// taken for it, because the parent must be invalid.
bool CWatchDataModel::IsAddRow(const QModelIndex& Index) const {
  return AddRowEnabled && Index.isValid() && !Index.parent().isValid() &&
         Index.row() == GetNumRoots();
}

QModelIndex CWatchDataModel::index(int Row, int Col, const QModelIndex& Parent) const {
  // The add-entry row has no root behind it, so its index carries a null internal pointer. Code
  // that follows an index to its symbol must test IsAddRow first.
  if (!Parent.isValid() && AddRowEnabled && Row == GetNumRoots() && Col >= 0 && Col < SYMCOL_COUNT)
    return createIndex(Row, Col, nullptr);
  return CSymbolsDataModel::index(Row, Col, Parent);
}

int CWatchDataModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return GetNumRoots() + (AddRowEnabled ? 1 : 0);
  if (IsAddRow(Parent)) return 0;
  return CSymbolsDataModel::rowCount(Parent);
}

QVariant CWatchDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Section == SYMCOL_NAME && Role == Qt::DisplayRole)
    return QString("Expression");
  return CSymbolsDataModel::headerData(Section, Orientation, Role);
}

// Calls the base data() by name: this class's own data() would come back here through
// GetDisplayText for the type column and recurse without end.
QString CWatchDataModel::GetTypeText(const QModelIndex& Index) const {
  if (!Index.isValid() || IsAddRow(Index)) return QString();
  QString Text = CSymbolsDataModel::data(Index, Qt::DisplayRole).toString();
  const QString Zone = Index.data(ROLE_MEMORY_ZONE).toString();
  if (!Zone.isEmpty()) Text += " via " + Zone;
  return Text;
}

QString CWatchDataModel::GetDisplayText(const QModelIndex& Index) const {
  if (Index.column() == SYMCOL_TYPE) return GetTypeText(Index);
  if (Index.column() == SYMCOL_REFRESH && !IsAddRow(Index)) {
    // The rate is read from column 0, where the window's SetRefreshRate callers store it. A rate
    // of 5 shows "5 Hz", 0 shows "Off".
    const int Rate = Index.sibling(Index.row(), 0).data(ROLE_REFRESH_RATE).toInt();
    return Rate > 0 ? QString("%1 Hz").arg(Rate) : QString("Off");
  }
  return CSymbolsDataModel::data(Index, Qt::DisplayRole).toString();
}

QVariant CWatchDataModel::GetDecoration(const QModelIndex& Index) const {
  if (Index.column() != 0) return QVariant();
  if (IsAddRow(Index)) {
    const QColor Bg = Index.data(Qt::BackgroundRole).value<QColor>();
    // Without a valid background colour the background counts as light and takes the normal icon.
    return GetIcon(!Bg.isValid() || Bg.lightnessF() > 0.5 ? "control-000-small.png"
                                                          : "control-000-small-bright.png");
  }
  return CSymbolsDataModel::data(Index, Qt::DecorationRole);
}

QVariant CWatchDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return QVariant();
  if (Role == Qt::DisplayRole) return GetDisplayText(Index);
  if (Role == Qt::DecorationRole) return GetDecoration(Index);
  return CSymbolsDataModel::data(Index, Role);
}

Qt::ItemFlags CWatchDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags Flags = CSymbolsDataModel::flags(Index);
  // Only a top-level name is an expression the user can retype; a member's name comes from its
  // symbol, so it stays read-only even when the column is editable.
  if (Index.column() == SYMCOL_NAME && Index.parent().isValid()) Flags &= ~Qt::ItemIsEditable;
  return Flags;
}

// Adding and renaming change the rows: they run once the view has closed the editor whose
// text they take. Run inside the commit, they would change the current row under the open
// editor, and the view would then close an editor it no longer holds.
bool CWatchDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::EditRole) return CTableModel::setData(Index, Value, Role);
  QPointer<CWindow> pOwner = CWindow::FindWindow(GetView());
  const QString Text = Value.toString();
  if (IsAddRow(Index) && (flags(Index) & Qt::ItemIsEditable)) {
    // True ends the edit as accepted, although an empty text adds nothing.
    if (Text.isEmpty() || pOwner == nullptr) return true;
    QMetaObject::invokeMethod(
        this,
        [pOwner, Text] {
          // The window may be destroyed between the commit and this queued call, so the guarded
          // pointer is tested a second time.
          if (pOwner == nullptr) return;
          ACTION_SetArgVariants(_ACTION_WINDOW_ADD, pOwner->GetName(), Text);
          ACTION_Trigger(_ACTION_WINDOW_ADD);
        },
        Qt::QueuedConnection);
    return true;
  }
  QPointer<CWatchWindow> pWatch = qobject_cast<CWatchWindow*>(pOwner.data());
  if (Index.column() == SYMCOL_NAME && pWatch != nullptr) {
    // A persistent index follows its row if others are inserted or removed before the queued call,
    // and turns invalid if the row goes.
    const QPersistentModelIndex Row(Index);
    QMetaObject::invokeMethod(
        this,
        [pWatch, Row, Text] {
          if (pWatch != nullptr && Row.isValid()) pWatch->RenameItem(Row, Text);
        },
        Qt::QueuedConnection);
    return true;
  }
  return CSymbolsDataModel::setData(Index, Value, Role);
}

// Errors are keyed by serial, not by row, so a message stays with its expression when rows move.
void CWatchDataModel::SetError(const CExpression& Expr, const QString& Text) {
  if (Text.isEmpty()) {
    _Errors.remove(Expr.GetSerial());
  } else {
    _Errors.insert(Expr.GetSerial(), Text);
  }
}

QString CWatchDataModel::_RootError(int Row) const {
  if (Row < 0 || Row >= Expressions.size()) return QString();
  return _Errors.value(Expressions[Row].GetSerial());
}

// BackupExpressions is left alone: the window's RestoreState clears first and then rebuilds its
// rows from that list.
void CWatchDataModel::Clear() {
  _Errors.clear();
  Expressions.clear();
  CSymbolsDataModel::Clear();
}

U32 CWatchDataModel::GetItemHash(const QModelIndex& Index) const {
  if (!Index.isValid()) return 0;
  // The serial of the expression of a top-level row; the add-entry row has none of its own.
  auto TopSerial = [this](int Row) -> U32 {
    return (U32)(Row >= 0 && Row < Expressions.size() ? Expressions[Row].GetSerial()
                                                      : CExpression().GetSerial());
  };
  if (!Index.parent().isValid()) return TopSerial(Index.row());
  // A member's id folds the names from the item up to its root, then the root's serial. For a
  // direct member with name hash N under serial 7 it is (23 * 31 + N) * 31 + 7, wrapping at 32
  // bits. Ending on the serial lets two rows with the same expression text keep separate member
  // settings.
  U32 h = 23;
  // Column 0 is used so that every cell of a row gives the same id.
  QModelIndex Level = Index.sibling(Index.row(), 0);
  for (int n = 0; n < _MAX_HASH_LEVELS && Level.isValid(); ++n) {
    const QModelIndex Up = Level.parent();
    h = h * 31u + (Up.isValid() ? (U32)Util::HashStr(Level.data(Qt::DisplayRole).toString())
                                : TopSerial(Level.row()));
    Level = Up;
  }
  return h;
}

// To is the row's final position: moving 0 to 2 turns A, B, C into B, C, A. The reset makes views
// drop their state, so a caller that wants expansion and selection kept must back them up before
// and restore them after.
void CWatchDataModel::MoveRow(int From, int To) {
  if (From == To) return;
  BeginResetModel();
  auto Move = [From, To](auto& List) {
    // Each list is checked against its own size, since the backup may be shorter than the live
    // lists. A move onto the add-entry row is out of range and changes no order.
    if (From >= 0 && From < List.size() && To >= 0 && To < List.size()) List.move(From, To);
  };
  Move(Expressions);
  Move(BackupExpressions);
  Move(_aRoots);
  _Renumber(0);
  EndResetModel();
}
