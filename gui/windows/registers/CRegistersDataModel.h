// CRegistersDataModel: the register item tree built from CPU register description files and
// CMSIS-SVD files, its indexes and lookups, shown as a tree model.
//
// Every register the debugger can show is one REG_ITEM of a single tree: core registers below
// the "CPU" item, memory-mapped registers of peripherals below the "Peripherals" item. The
// model that read the files owns the items; a model made from another one shares its tree.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "core/types.h"
#include "device/CDeviceEventListener.h"
#include "gui/framework/CTableModel.h"

struct XMLDOC_ELEM;
struct REG_NAME_HASH;

// Kinds of tree items; the numbers are stored and compared.
enum REG_ITEM_KIND : U32 {
  REG_ITEM_DEVICE = 1,       // device defaults of an SVD file; only in the kind index
  REG_ITEM_CPU = 2,          // the top-level "CPU" item
  REG_ITEM_CPU_GROUP = 3,    // a group of a CPU register description file
  REG_ITEM_REG_GROUP = 4,    // a group made for a register's group name
  REG_ITEM_REGISTER = 6,     // a register
  REG_ITEM_FIELD = 7,        // a bit field of a register
  REG_ITEM_MEM_MAPPED = 8,   // the top-level "Peripherals" item
  REG_ITEM_PERIPH_GROUP = 9, // peripherals of one group name
  REG_ITEM_PERIPHERAL = 10,  // a peripheral
  REG_ITEM_NUM_KINDS = 11,   // bound of the kind numbers
};

enum REG_ACCESS : U32 { REG_ACCESS_RO = 0, REG_ACCESS_WO = 1, REG_ACCESS_RW = 2 };

// Side effects of reading a register or field.
enum REG_READ_ACTION : U32 {
  REG_READ_NONE = 0,
  REG_READ_SET = 1,
  REG_READ_CLEAR = 2,
  REG_READ_MODIFY = 3,
  REG_READ_MODIFY_EXTERNAL = 4,
};

// What a write does to the bits written.
enum REG_MODIFIED_WRITE : U32 {
  REG_MW_NONE = 0, // also "modify"
  REG_MW_ONE_TO_CLEAR = 1,
  REG_MW_ONE_TO_SET = 2,
  REG_MW_ONE_TO_TOGGLE = 3,
  REG_MW_ZERO_TO_CLEAR = 4,
  REG_MW_ZERO_TO_SET = 5,
  REG_MW_ZERO_TO_TOGGLE = 6,
  REG_MW_CLEAR = 7,
  REG_MW_SET = 8,
};

// Values a register or field may be written with.
struct REG_WRITE_CONSTRAINT {
  U8 WriteAsRead = 0;         // only the value read may be written back
  U8 UseEnumeratedValues = 0; // only enumerated values may be written
  U64 Minimum = 0;            // smallest value allowed
  U64 Maximum = ~0ULL;        // largest value allowed
};

// One enumerated value of a field.
struct REG_ENUM_VALUE {
  QString sName; // name of the value
  QString sDesc; // its description
};

// The enumerated values of one side of a field, by value, read with the lookups of a map.
// The table is immutable: the fields and copies that read the same values share one.
class REG_ENUMS {
public:
  struct ENTRY {
    U64 Value;
    REG_ENUM_VALUE Text;
  };
  using TABLE = std::vector<ENTRY>; // sorted by value, each value once

  class const_iterator {
  public:
    explicit const_iterator(const ENTRY* p = nullptr) : _p(p) {}
    U64 key() const { return _p->Value; }
    const REG_ENUM_VALUE& value() const { return _p->Text; }
    const REG_ENUM_VALUE& operator*() const { return _p->Text; }
    const REG_ENUM_VALUE* operator->() const { return &_p->Text; }
    const_iterator& operator++() {
      ++_p;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return _p == o._p; }
    bool operator!=(const const_iterator& o) const { return _p != o._p; }
    // For std::next.
    using iterator_category = std::forward_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = REG_ENUM_VALUE;
    using pointer = const REG_ENUM_VALUE*;
    using reference = const REG_ENUM_VALUE&;

  private:
    const ENTRY* _p;
  };

  REG_ENUMS() = default;
  explicit REG_ENUMS(std::shared_ptr<const TABLE> pTable) : _pTable(std::move(pTable)) {}

  int size() const { return _pTable ? (int)_pTable->size() : 0; }
  bool isEmpty() const { return size() == 0; }
  const_iterator constBegin() const { return const_iterator(_pTable ? _pTable->data() : nullptr); }
  const_iterator constEnd() const {
    return const_iterator(_pTable ? _pTable->data() + _pTable->size() : nullptr);
  }
  const_iterator begin() const { return constBegin(); }
  const_iterator end() const { return constEnd(); }
  const_iterator constFind(U64 Value) const;
  bool contains(U64 Value) const { return constFind(Value) != constEnd(); }
  // The value's names, empty ones when it has none.
  REG_ENUM_VALUE value(U64 Value) const;
  QList<U64> keys() const;
  const TABLE* GetTable() const { return _pTable.get(); }

private:
  std::shared_ptr<const TABLE> _pTable;
};

// The names few items have, kept apart from the item; copies share them until one changes.
struct REG_ITEM_NAMES : QSharedData {
  QString sGroupName;   // peripheral: group name; register: name of its register group
  QString sDisplayName; // register: shown instead of sName when not empty
  QString sAliasName;   // register: alias name
  QString sSysRegName;  // register: name of a system register, read through the core plug-in
};

// A node of the register item tree. Which parts are valid depends on Kind: the common part
// always; the group part for kinds 1, 2, 3, 4, 8, 9, registers and peripherals; the peripheral
// part for peripherals; the register part for registers; the field part for fields. The
// members are ordered by size, so that the many items take little room.
struct REG_ITEM {
  U32 Kind = 0;                          // REG_ITEM_KIND
  U32 Type = 10;                         // C base-type code of the value
  U32 Access = REG_ACCESS_RW;            // REG_ACCESS
  U32 Row = 0;                           // position among the parent's children (or the top level)
  U32 NumRegs = 0;                       // registers in the subtree; 1 for a register
  U32 NumIndices = 0;                    // register: probe register indices used, 0 to 8
  U32 ModifiedWriteValues = REG_MW_NONE; // register and field: REG_MODIFIED_WRITE
  U32 ReadAction = REG_READ_NONE;        // register and field: REG_READ_ACTION
  U8 IsCpuModeItem = 0;                  // group: the group shows the current CPU mode
  U8 AutoUpdate = 0;                     // register: "Auto" check state
  U8 Selected = 0;                       // register: check state in the selection dialogs
  U8 BitWidth = 0;                       // field: width in bits
  U8 BitOffset = 0;                      // field: position of the least significant bit
  QString sName;                         // name from the file (an array element's expanded name)
  QString sDesc;                         // description, white space simplified
  REG_ITEM* pParent = nullptr;           // parent, null at the top level
  QList<REG_ITEM*> Children;             // owned children in display order
  U64 ResetValue = 0;                    // group: reset value
  U64 Size = 0;                          // group: width in bits
  U64 BaseAddr = 0;                      // peripheral: base address
  U64 AddrOffset = 0;                    // register: offset from the peripheral's base address
  U64 Mask = 0;                          // field: the field's bits within the register value
  I32 aIndex[8] = {-1, -1, -1, -1,
                   -1, -1, -1, -1};     // register: probe register indices, low part first
  REG_WRITE_CONSTRAINT WriteConstraint; // register and field
  REG_ENUMS Enums;                      // field: what a value read means, by value
  REG_ENUMS WriteEnums;                 // field: values that may be written, by value
  QStringList EnumTexts;                // field: the value editor's drop-down list (write side)
  QSharedDataPointer<REG_ITEM_NAMES> pNames; // null while every one of the names is empty

  // The names kept apart; empty when not given.
  const QString& GroupName() const { return pNames ? pNames->sGroupName : _NoName(); }
  const QString& DisplayName() const { return pNames ? pNames->sDisplayName : _NoName(); }
  const QString& AliasName() const { return pNames ? pNames->sAliasName : _NoName(); }
  const QString& SysRegName() const { return pNames ? pNames->sSysRegName : _NoName(); }
  // Sets one of them; an empty text makes no names of their own.
  void SetName(QString REG_ITEM_NAMES::*pName, const QString& Text) {
    if (Text.isEmpty() && !pNames) return;
    if (!pNames) pNames = new REG_ITEM_NAMES;
    (*pNames).*pName = Text;
  }

private:
  static const QString& _NoName() {
    static const QString sNone;
    return sNone;
  }
};

// The address context of registers read inside clusters.
struct REG_CONTEXT {
  QString sPrefix; // cluster name prefix
  U64 Offset = 0;  // address offset added to the registers
  I32 Index = -1;  // element index in the innermost cluster array, -1 for none
  QString sSuffix; // "_" and the element index of every enclosing cluster array, outer first
  // Register properties of the enclosing clusters over the parent's, when a cluster gives one.
  bool HasDefaults = false;
  struct {
    U64 Size = 0;               // width in bits, 0 for the core's
    U64 ResetValue = 0;         // reset value
    U32 Access = REG_ACCESS_RW; // REG_ACCESS
  } Defaults;
};

// What the array elements of a register, field or cluster say.
struct REG_DIM {
  U64 Count = 0;      // elements
  U64 Step = 0;       // address step in bytes, or bit step of a field array
  QStringList aIndex; // index texts from dimIndex
};

// Items by the hash of each name they are found by: one array sorted by hash, the items of a
// hash in entry order.
struct REG_NAME_INDEX {
  struct ENTRY {
    U32 Key;
    REG_ITEM* pItem;
  };
  QVector<ENTRY> aEntry;

  // The entries of a key, in entry order: [first, second).
  std::pair<const ENTRY*, const ENTRY*> Find(U32 Key) const;
  bool Contains(U32 Key, const REG_ITEM* pItem) const;
};

// The tree and everything kept beside it; shared between models by copying (Qt containers).
struct REG_TREE {
  QList<REG_ITEM*> TopLevel;                                // "CPU" first, then "Peripherals"
  QMultiHash<QString, REG_ITEM*> aKind[REG_ITEM_NUM_KINDS]; // kind index: name -> item
  REG_NAME_INDEX NameHash;                                  // name hash -> items, in entry order
  QHash<U32, QVector<REG_ITEM*>> Ids; // register id -> registers, in entry order
  QStringList LoadedFiles;            // description files, in load order
};

class CRegistersDataModel : public CTableModel, public CDeviceEventListener {
  Q_OBJECT
public:
  // The register window's model: empty tree, selection mode 0.
  explicit CRegistersDataModel(QAbstractItemView* pView = nullptr);
  // A model sharing pSource's tree and indexes, with its two flags.
  CRegistersDataModel(QAbstractItemView* pView, CRegistersDataModel* pSource);
  ~CRegistersDataModel() override;

  // Inside a model reset of pTarget, pTarget takes over this model's tree and two flags.
  void ShareTree(CRegistersDataModel* pTarget);
  // Builds the tree from the files, or extends it when every file loaded before is listed.
  void Init(const QStringList& Files);
  // Deletes the tree (when this model owns it) and empties every index.
  void Clear() override;
  void LoadCpuRegisterFile(const QString& Path);
  void LoadSvdFile(const QString& Path);

  // Lookups. CaseSensitive 1 compares exactly, 0 without regard to case.
  REG_ITEM* FindItem(const QString& Name, int CaseSensitive) const;
  REG_ITEM* FindRegister(const QString& Name, int CaseSensitive) const;
  QModelIndex FindItemIndex(const QString& Name, int CaseSensitive) const;
  static QString GetQualifiedName(const REG_ITEM* pItem);
  static QString GetDisplayName(const REG_ITEM* pItem);
  static U32 GetRegisterId(const REG_ITEM* pItem);
  QStringList GetRegisterNames(U32 RegId) const;
  static U64 GetItemAddress(const REG_ITEM* pItem, bool* pOk);
  static bool IsProbeRegister(const REG_ITEM* pItem);
  static bool IsSysRegister(const REG_ITEM* pItem);

  const REG_TREE& GetTree() const { return _Tree; }
  const QStringList& GetLoadedFiles() const { return _Tree.LoadedFiles; }
  // The item of an index; null for the invisible root.
  REG_ITEM* GetItem(const QModelIndex& Index) const;

  U8 SelectionMode = 0;      // 1 in the models of the selection dialogs
  U8 ReadOnly = 0;           // set for the target exception dialog's model; never copied
  U8 FieldDisplayFormat = 2; // display format of fields (2 binary)

  // Tree model
  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override {
    return rowCount(Parent) > 0;
  }

  // Texts of the Value and Address columns; Display: grouped and without prefix.
  QString GetValueText(const QModelIndex& Index, bool Grouping) const;
  QString GetAddressText(const QModelIndex& Index, bool Display) const;
  // Role 53: the address of a peripheral, a memory-mapped register or its field.
  QVariant GetAddressValue(const QModelIndex& Index) const;
  // The letters of a register's one-bit fields, upper case for set bits.
  QString GetFlagLetters(const REG_ITEM* pReg) const;
  // Display format of a row (2, 8, 10 or 16) and its width in bits.
  int GetDisplayFormat(const QModelIndex& Index) const;

  // Values: where a register's value comes from and how a new one reaches the target.
  // 1 when a value was obtained; may access the target. A register whose read has a side
  // effect is never read.
  U8 ReadRegisterValue(const REG_ITEM* pItem, U64* pValue);
  // The value from the caches only; probe registers of the selected call frame or task.
  U64 ReadItemValue(const REG_ITEM* pItem, bool* pOk) const;
  // The value of the selected context: the cached value in the current context, else the
  // frame register set's entry of a probe register.
  U64 GetFrameValue(const REG_ITEM* pItem, bool* pOk) const;
  // 1 when a write was scheduled or done.
  U8 WriteRegisterValue(const REG_ITEM* pItem, U64 Value);
  static REG_WRITE_CONSTRAINT GetWriteConstraint(const REG_ITEM* pItem);
  // True when the value may be written; a refusal logs a warning naming the item.
  static bool CheckWriteConstraint(const REG_ITEM* pItem, U64 New, U64 Old);
  // Writes an edited register (mask all ones, shift 0) or field value (the field's mask and
  // offset; pField the field, checked against its own constraint first).
  bool WriteEditedValue(const QModelIndex& RegIndex, U64 New, U64 Mask, U32 Shift, U64 OldRegValue,
                        const REG_ITEM* pField = nullptr);

  // Refresh of the rows: role 45 is 0 to read, 2 pending, 1 up to date.
  void UpdateItem(const QModelIndex& Index) override;
  // Drops what a row's next refresh must read again (the user's refresh of one row); the
  // base's answer (the row's update state was dropped), 0 when nothing was done. A field row
  // whose preceding row is in view is refreshed with that row; another stands for its register.
  int InvalidateItem(const QModelIndex& Index);
  void RequestValue(const REG_ITEM* pReg);
  void ReadValueNow(const REG_ITEM* pReg);
  // With Set the row's role takes the value (a change, or state 1, notifies); with Recurse
  // the same for the expanded row's field and register children, not descending subgroups.
  void SetUpdateState(const QModelIndex& Index, int Role, U32 Value, bool Recurse, bool Set);

  // After a call frame's registers were evaluated: in the current context the CPU group rows
  // whose probe indices are exactly the first Cnt entries of the map (core register number ->
  // probe index) turn up to date with their expanded rows; in another context every row does.
  void MarkRegsUpdated(const QList<QModelIndex>& Rows, U32 Cnt, const QVector<I32>& aMap);

  void OnDeviceReadRegsDone(U32 Cnt, U32* paIdx, U64* paValues, U8* paStatus) override;
  void OnDeviceReadSysRegDone(const char* sReg, U64 Value) override;
  void OnDeviceReadSysRegFailed(const char* sReg) override;
  void OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                           U8* paStatus) override;

private:
  friend class CRegistersDataModelAccess; // white-box tests

  void _Load(const QString& Path);
  void _DeleteTree();
  void _Forget(const QList<REG_ITEM*>& Items);
  void _LinkAndIndex();
  void _IndexItem(REG_ITEM* pItem, const REG_NAME_HASH* pParentHash,
                  const std::vector<REG_NAME_INDEX::ENTRY>& Old,
                  std::vector<REG_NAME_INDEX::ENTRY>* pNew);
  QModelIndex _FindIndex(const REG_ITEM* pItem, const QModelIndex& Parent, int Depth) const;
  REG_ITEM* _Find(const QString& Name, int CaseSensitive, bool RegistersOnly) const;
  bool _Spend(U64 Count, const QString& Element);
  bool _LimitReached() const { return _RegLimitReported; }
  void _WarnFile(const QString& Text) const;

  // CPU register description files and the element readers both readers share
  void _ReadCpuRegisterDoc(const XMLDOC_ELEM* pRoot, const QString& Path);
  void _ReadSvdDoc(const XMLDOC_ELEM* pRoot, const QString& Path);
  REG_ITEM* _GetCpuItem();
  void _ReadCpuGroup(REG_ITEM* pParent, const XMLDOC_ELEM* pElem);
  void _ReadGroupProps(REG_ITEM* pItem, const XMLDOC_ELEM* pElem);
  void _ReadCommonProps(REG_ITEM* pItem, const XMLDOC_ELEM* pElem);
  void _ReadRegisters(REG_ITEM* pItem, const XMLDOC_ELEM* pElem);
  void _ReadRegisterList(REG_ITEM* pParent, const REG_CONTEXT& Context, const XMLDOC_ELEM* pElem);
  bool _ReadRegister(REG_ITEM* pReg, const XMLDOC_ELEM* pElem);
  bool _AddRegister(REG_ITEM* pReg, REG_ITEM* pParent);
  void _ReadFields(REG_ITEM* pReg, const XMLDOC_ELEM* pElem);
  bool _ReadField(REG_ITEM* pField, const XMLDOC_ELEM* pElem);
  static bool _ReadBitPosition(REG_ITEM* pField, const XMLDOC_ELEM* pElem);
  static void _ReadEnumeratedValues(REG_ITEM* pField, const XMLDOC_ELEM* pElem);
  static void _ReadWriteConstraint(REG_WRITE_CONSTRAINT* pTarget, const XMLDOC_ELEM* pElem,
                                   U64 Width);
  static bool _ReadText(QString* pTarget, const XMLDOC_ELEM* pElem, const char* sName);
  static bool _ReadNumber(U64* pTarget, const XMLDOC_ELEM* pElem, const char* sName);
  static bool _ReadU32(U32* pTarget, const XMLDOC_ELEM* pElem, const char* sName);
  static void _ReadAccess(U32* pTarget, const XMLDOC_ELEM* pElem);
  static void _ReadType(U32* pTarget, const XMLDOC_ELEM* pElem);
  static void _ReadReadAction(U32* pTarget, const XMLDOC_ELEM* pElem);
  static void _ReadModifiedWriteValues(U32* pTarget, const XMLDOC_ELEM* pElem);

  // SVD files, clusters and arrays
  void _ReadPeripherals(const XMLDOC_ELEM* pElem, REG_ITEM* pBranch, const REG_ITEM* pTemplate);
  bool _ReadPeripheral(REG_ITEM* pPeriph, const XMLDOC_ELEM* pElem);
  void _AddPeripheralToGroup(REG_ITEM* pPeriph, REG_ITEM* pBranch);
  void _RegroupPeripherals(REG_ITEM* pBranch);
  static QList<REG_ITEM*> _SortByName(const QList<REG_ITEM*>& List, QList<REG_ITEM*>* pDropped);
  void _ReadClusters(REG_ITEM* pParent, const REG_CONTEXT& Context, const XMLDOC_ELEM* pElem);
  void _ReadClusterArray(REG_ITEM* pParent, const REG_CONTEXT& Context, const XMLDOC_ELEM* pElem);
  bool _ExpandClusterDim(const XMLDOC_ELEM* pElem, const REG_CONTEXT& Context,
                         QVector<REG_CONTEXT>* pElements);
  bool _ExpandDim(const REG_ITEM* pItem, const XMLDOC_ELEM* pElem, QList<REG_ITEM*>* pCopies);
  bool _ReadDim(const XMLDOC_ELEM* pElem, const QString& Element, REG_DIM* pDim, bool IsField);
  static QStringList _ParseDimIndex(const QString& Text);
  static QStringList _ParseDimIndexChecked(const QString& Text, bool* pRefused);
  // derivedFrom of registers and clusters, and cycles of peripherals
  void _LinkDerivedElements(const XMLDOC_ELEM* pPeripherals);
  void _LinkScope(const XMLDOC_ELEM* pPeripherals, const XMLDOC_ELEM* pPeriph,
                  const XMLDOC_ELEM* pScope, int Depth, QList<const XMLDOC_ELEM*>* pDerived);
  void _LinkCycles(const QList<const XMLDOC_ELEM*>& Derived);
  QSet<const XMLDOC_ELEM*> _PeripheralCycles(const XMLDOC_ELEM* pPeripherals);

  // Presentation
  // Fills the shared rich tool tip for a register, field or peripheral (empty answer), or
  // gives the check box's text; nothing for other rows.
  QVariant _GetToolTip(const QModelIndex& Index) const;
  static QString ReadActionToStr(U32 ReadAction);
  bool _ParseValueText(const QModelIndex& Index, const QString& Text, U64* pValue) const;
  bool _HasCheckBox(const REG_ITEM* pItem) const;
  int _GetCheckState(const REG_ITEM* pItem) const;
  void _SetChecked(const QModelIndex& Index, bool Checked);
  int _GetValueState(const QModelIndex& Index) const;
  // The value of a register, or a field's bits of its register's value.
  U64 _GetRowValue(const REG_ITEM* pItem, bool* pOk) const;

  // Values and refresh
  static bool _IsCurrentContext();
  static U8 _ReadCachedValue(const REG_ITEM* pItem, U64* pValue);
  bool _IsListening() const;
  // Rows whose ancestors are all expanded, depth first.
  void _ForReachedRows(const QModelIndex& Parent,
                       const std::function<void(const QModelIndex&)>& Fn);
  void _MarkRows(const std::function<bool(const REG_ITEM*)>& Matches);
  static U32 _CollectGroupIndices(const REG_ITEM* pGroup, U32* paIdx, U32 Max);
  bool _CanRequestGroup(const REG_ITEM* pReg) const;
  bool _IsPrecedingRowInView(const QModelIndex& Index) const;

  REG_TREE _Tree;                 // the tree and its indexes
  bool _OwnsTree = true;          // this model read the files and deletes the items
  QString _LoadingFile;           // the file being read, for warnings
  U64 _NumFileRegs = 0;           // registers and copied items the file made so far
  bool _RegLimitReported = false; // the file's register limit was reported
  // Register and cluster elements of the file with a derivedFrom, linked to their bases, and
  // those of a derivation cycle (left out).
  QHash<const XMLDOC_ELEM*, const XMLDOC_ELEM*> _Bases;
  QSet<const XMLDOC_ELEM*> _Cyclic;
};
