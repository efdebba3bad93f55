// A tree model over the target's RAM for the model-view window tests on the simulated target:
// blocks of eight words as top-level rows, the words as their children, each read through the
// device data manager when the window's refresh cycle asks.
#pragma once

#include <QHash>
#include <QProcess>

#include "device/CDeviceDataManager.h"
#include "gui/framework/CTableModel.h"

const int RAMMODEL_WORDS = 8;       // words of a block
const int RAMMODEL_BLOCK_SIZE = 32; // bytes of a block

// Blocks of RAM words: a top-level row per block (its address, its first word), a child row
// per word (address, value). Values are read when the window asks and kept by item.
class CRamModel : public CTableModel {
public:
  QModelIndex index(int Row, int Column, const QModelIndex& Parent) const override {
    if (!hasIndex(Row, Column, Parent)) return QModelIndex();
    if (!Parent.isValid()) return createIndex(Row, Column, (quintptr)aBlockId[Row] << 8);
    return createIndex(Row, Column, (Parent.internalId() & ~0xFFu) | (quintptr)(Row + 1));
  }
  QModelIndex parent(const QModelIndex& Index) const override {
    if (!Index.isValid() || (Index.internalId() & 0xFF) == 0) return QModelIndex();
    const quintptr Block = Index.internalId() & ~(quintptr)0xFF;
    return createIndex((int)aBlockId.indexOf((int)(Block >> 8)), 0, Block);
  }
  int rowCount(const QModelIndex& Parent) const override {
    if (!Parent.isValid()) return (int)aBlockId.size();
    if (Parent.column() > 0 || (Parent.internalId() & 0xFF) != 0) return 0;
    return RAMMODEL_WORDS;
  }
  int columnCount(const QModelIndex&) const override { return 2; }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (!Index.isValid()) return QVariant();
    const U64 Addr = Address(Index);
    auto It = Values.constFind(Index.internalId());
    if (Role == Qt::DisplayRole) {
      if (Index.column() == 0) return QString("0x%1").arg(Addr, 8, 16, QChar('0'));
      return It == Values.constEnd() ? QString("?") : QString("0x%1").arg(*It, 8, 16, QChar('0'));
    }
    if (Role == ROLE_RAW_VALUE) return It == Values.constEnd() ? QVariant() : QVariant(*It);
    return CTableModel::data(Index, Role);
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole)
      return Section == 0 ? "Address" : "Value";
    if (Orientation == Qt::Horizontal && Role == ROLE_COLUMN_FLAGS)
      return Section == 0 ? (int)COL_TEXT : (int)(COL_VALUE | COL_HEX);
    return CTableModel::headerData(Section, Orientation, Role);
  }
  // Reads the item's word from the target now.
  void UpdateItem(const QModelIndex& Index) override {
    U32 Word = 0;
    U8 aStatus[4] = {1, 1, 1, 1};
    const I32 r = CDeviceDataManager::GetInstance()->ReadMem(Address(Index), nullptr, 4, 0, 0,
                                                             MAF_FROM_TARGET, (U8*)&Word, aStatus);
    NumReads++;
    if (r >= 0 && (aStatus[0] | aStatus[1] | aStatus[2] | aStatus[3]) == 0)
      Values[Index.internalId()] = Word;
    setData(Index, 1, ROLE_UPDATE_STATE);
    NotifyDataChanged(Index, Index);
  }

  U64 Address(const QModelIndex& Index) const {
    const quintptr Id = Index.internalId();
    const U64 Base = BlockAddr.value((int)(Id >> 8));
    const int Word = (int)(Id & 0xFF);
    return Base + 4 * (Word > 0 ? Word - 1 : 0);
  }
  void InsertBlock(int Row, U64 Addr) {
    BeginInsertRows(QModelIndex(), Row, Row);
    aBlockId.insert(Row, ++LastId);
    BlockAddr[LastId] = Addr;
    EndInsertRows();
  }
  void RemoveBlock(int Row) {
    beginRemoveRows(QModelIndex(), Row, Row);
    aBlockId.removeAt(Row);
    endRemoveRows();
  }
  void ResetTo(const QList<U64>& Blocks) {
    BeginResetModel();
    aBlockId.clear();
    Values.clear();
    for (U64 Addr : Blocks) {
      aBlockId << ++LastId;
      BlockAddr[LastId] = Addr;
    }
    EndResetModel();
  }

  QList<int> aBlockId;         // block ids in row order
  QHash<int, U64> BlockAddr;   // block id -> address
  QHash<quintptr, U32> Values; // internal id -> word read
  int LastId = 0;              // last block id handed out
  int NumReads = 0;            // UpdateItem calls
};

// The RAM of the fixture: the lowest data or bss object's address, as arm-none-eabi-nm lists it.
inline U64 RAMMODEL_FirstRamObject(const QString& Elf) {
  QProcess Nm;
  Nm.start("arm-none-eabi-nm", {"-n", Elf});
  if (!Nm.waitForFinished(30000)) return 0;
  for (const QString& Line : QString::fromLatin1(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList Parts = Line.split(' ', Qt::SkipEmptyParts);
    if (Parts.size() == 3 && QString("DdBb").contains(Parts[1]))
      return Parts[0].toULongLong(nullptr, 16);
  }
  return 0;
}
