// A small tree model over the table model base: by default two columns (name, hexadecimal
// value), items addressed by an internal id the test may choose, roles a test sets per cell,
// and structural changes made through the proper begin/end calls.
#pragma once

#include <QHash>
#include <memory>
#include <vector>

#include "gui/framework/CTableModel.h"

class CTestTreeModel : public CTableModel {
public:
  struct CNode {
    QStringList asText;                           // one text per column
    QHash<QPair<int, int>, QVariant> Roles;       // (column, role) -> value set by the test
    quintptr Id = 0;                              // internal id of the node's indexes
    CNode* pParent = nullptr;                     // null for the root
    std::vector<std::unique_ptr<CNode>> Children; // in row order
    // The row found last is tried first: a search per call makes every check of a model tester
    // over a large tree quadratic.
    int Row() const {
      if (!pParent) return 0;
      const size_t Count = pParent->Children.size();
      if (_LastRow < Count && pParent->Children[_LastRow].get() == this) return (int)_LastRow;
      for (size_t i = 0; i < Count; ++i)
        if (pParent->Children[i].get() == this) return (int)(_LastRow = i);
      return 0;
    }
    mutable size_t _LastRow = 0; // row found last, checked before use
  };

  explicit CTestTreeModel(QAbstractItemView* pView = nullptr) : CTableModel(pView) {}

  // Adds an item under Parent (root when invalid) at Row; Id 0 takes the next free id.
  QModelIndex Insert(const QModelIndex& Parent, int Row, const QString& Name,
                     const QString& Value = QString(), quintptr Id = 0) {
    CNode* pParent = _Node(Parent);
    BeginInsertRows(Parent, Row, Row);
    auto pNode = std::make_unique<CNode>();
    pNode->asText = QStringList{Name, Value};
    while (pNode->asText.size() < columnCount())
      pNode->asText << QString();
    pNode->Id = Id ? Id : ++_LastId;
    pNode->pParent = pParent;
    _Nodes.insert(pNode->Id, pNode.get());
    pParent->Children.insert(pParent->Children.begin() + Row, std::move(pNode));
    EndInsertRows();
    return index(Row, 0, Parent);
  }
  // Appends one item per name under Parent in a single insertion.
  void AppendRows(const QModelIndex& Parent, const QStringList& Names, const QString& Value) {
    CNode* pParent = _Node(Parent);
    const int First = (int)pParent->Children.size();
    BeginInsertRows(Parent, First, First + (int)Names.size() - 1);
    for (const QString& Name : Names) {
      auto pNode = std::make_unique<CNode>();
      pNode->asText = QStringList{Name, Value};
      while (pNode->asText.size() < columnCount())
        pNode->asText << QString();
      pNode->Id = ++_LastId;
      pNode->pParent = pParent;
      _Nodes.insert(pNode->Id, pNode.get());
      pParent->Children.push_back(std::move(pNode));
    }
    EndInsertRows();
  }
  QModelIndex Append(const QModelIndex& Parent, const QString& Name,
                     const QString& Value = QString(), quintptr Id = 0) {
    return Insert(Parent, rowCount(Parent), Name, Value, Id);
  }
  void SetValue(const QModelIndex& Index, const QString& Value) {
    _Node(Index)->asText[1] = Value;
    NotifyDataChanged(Index, Index.sibling(Index.row(), 1));
  }
  // Sets the text of any column; announced like a value change.
  void SetText(const QModelIndex& Index, int Column, const QString& Text) {
    _Node(Index)->asText[Column] = Text;
    QModelIndex Cell = Index.sibling(Index.row(), Column);
    emit dataChanged(Cell, Cell);
  }
  // Gives the cell's row a role value that data() answers before the base.
  void SetRole(const QModelIndex& Index, int Column, int Role, const QVariant& Value) {
    _Node(Index)->Roles[qMakePair(Column, Role)] = Value;
    QModelIndex Cell = Index.sibling(Index.row(), Column);
    emit dataChanged(Cell, Cell, {Role});
  }
  void UpdateItem(const QModelIndex& Index) override { Updated << Index; }
  Qt::ItemFlags flags(const QModelIndex& Index) const override {
    Qt::ItemFlags Flags = CTableModel::flags(Index);
    if (Index.isValid() && Index.column() == CheckableColumn) Flags |= Qt::ItemIsUserCheckable;
    return Flags;
  }
  // Check states are kept like the roles a test sets.
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override {
    if (Role != Qt::CheckStateRole || !Index.isValid())
      return CTableModel::setData(Index, Value, Role);
    SetRole(Index, Index.column(), Role, Value);
    return true;
  }
  bool removeRows(int Row, int Count, const QModelIndex& Parent = QModelIndex()) override {
    CNode* pParent = _Node(Parent);
    if (Count <= 0 || Row < 0 || Row + Count > (int)pParent->Children.size()) return false;
    beginRemoveRows(Parent, Row, Row + Count - 1);
    for (int i = Row; i < Row + Count; ++i)
      _Forget(pParent->Children[i].get());
    pParent->Children.erase(pParent->Children.begin() + Row,
                            pParent->Children.begin() + Row + Count);
    endRemoveRows();
    return true;
  }
  // Moves a top-level row to before Dest.
  void MoveTopLevel(int Row, int Dest) {
    beginMoveRows(QModelIndex(), Row, Row, QModelIndex(), Dest);
    auto pNode = std::move(_Root.Children[Row]);
    _Root.Children.erase(_Root.Children.begin() + Row);
    _Root.Children.insert(_Root.Children.begin() + (Dest > Row ? Dest - 1 : Dest),
                          std::move(pNode));
    endMoveRows();
  }
  void Reset() {
    BeginResetModel();
    for (auto& p : _Root.Children)
      _Forget(p.get());
    _Root.Children.clear();
    EndResetModel();
  }

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override {
    if (!hasIndex(Row, Column, Parent)) return QModelIndex();
    return createIndex(Row, Column, _Node(Parent)->Children[Row]->Id);
  }
  QModelIndex parent(const QModelIndex& Index) const override {
    if (!Index.isValid()) return QModelIndex();
    CNode* pParent = _Node(Index)->pParent;
    if (!pParent || pParent == &_Root) return QModelIndex();
    return createIndex(pParent->Row(), 0, pParent->Id);
  }
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override {
    if (Parent.column() > 0) return 0;
    return (int)_Node(Parent)->Children.size();
  }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return (int)Headers.size(); }
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override {
    return rowCount(Parent) > 0;
  }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (!Index.isValid()) return QVariant();
    if (Role == ROLE_KEY) ++KeyReads;
    if (Role == Qt::DisplayRole) ++DisplayReads;
    const CNode* pNode = _Node(Index);
    auto It = pNode->Roles.constFind(qMakePair(Index.column(), Role));
    if (It != pNode->Roles.constEnd()) return It.value();
    if (Role == Qt::DisplayRole) return pNode->asText.value(Index.column());
    if (Role == ROLE_DROP_DOWN_LIST && DropDownColumn == Index.column()) return DropDownItems;
    if (Role == ROLE_TOOL_TIP_TITLE && ToolTipTitle >= 0) return ToolTipTitle;
    return CTableModel::data(Index, Role);
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    auto It = HeaderRoles.constFind(qMakePair(Section, Role));
    if (Orientation == Qt::Horizontal && It != HeaderRoles.constEnd()) return It.value();
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole) return Headers.value(Section);
    if (Orientation == Qt::Horizontal && Role == ROLE_COLUMN_FLAGS) return Flags.value(Section);
    return CTableModel::headerData(Section, Orientation, Role);
  }

  // Sets the columns; only while the model has no rows.
  void SetColumns(const QStringList& Names, const QList<int>& ColumnFlags) {
    Headers = Names;
    Flags = ColumnFlags;
  }

  int DropDownColumn = -1;                         // column of drop-down cells
  QStringList DropDownItems{"a"};                  // their item lists
  int CheckableColumn = -1;                        // column of user-checkable cells
  QHash<QPair<int, int>, QVariant> HeaderRoles;    // (section, role) -> header data set by a test
  int ToolTipTitle = -1;                           // tool-tip title column, -1 for none
  QStringList Headers{" Name ", "Value"};          // horizontal header texts
  QList<int> Flags{COL_TEXT, COL_VALUE | COL_HEX}; // column flags
  QList<QPersistentModelIndex> Updated;            // items UpdateItem was called for
  mutable int KeyReads = 0;                        // data() calls for ROLE_KEY
  mutable int DisplayReads = 0;                    // data() calls for Qt::DisplayRole

private:
  CNode* _Node(const QModelIndex& Index) const {
    Q_ASSERT(!Index.isValid() || Index.model() == this);
    if (!Index.isValid()) return const_cast<CNode*>(&_Root);
    return _Nodes.value(Index.internalId());
  }
  void _Forget(CNode* pNode) {
    for (auto& p : pNode->Children)
      _Forget(p.get());
    _Nodes.remove(pNode->Id);
  }

  CNode _Root;                    // invisible root
  QHash<quintptr, CNode*> _Nodes; // internal id -> node
  quintptr _LastId = 0;           // last id handed out
};
