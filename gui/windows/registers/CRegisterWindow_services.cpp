// The register services other windows and subsystems ask of the register window.

#include <QCursor>
#include <QFile>
#include <QFileInfo>

#include "core/appinfo.h"
#include "core/coreif.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "gui/framework/CToolTip.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/registers/CRegistersDataModel_priv.h"
#include "gui/windows/source/CFileFinder.h"

namespace {

const int _DISPLAY_NAME_BYTES = 1000; // bytes of a description file searched for its name
const U32 _REG_FILE_NAME_SIZE = 2048; // bytes of the plug-in's file name with its zero

// The registers at or below an item, in tree order, sub-groups descended.
void _CollectRegisters(const REG_ITEM* pItem, QList<const REG_ITEM*>* pList) {
  // A register ends the descent, so its fields are never visited; a field passed in directly adds
  // nothing. Items of other kinds are not listed themselves, only searched through their children.
  if (pItem->Kind == REG_ITEM_REGISTER) {
    pList->append(pItem);
    return;
  }
  if (pItem->Kind == REG_ITEM_FIELD) return;
  for (const REG_ITEM* pChild : pItem->Children)
    _CollectRegisters(pChild, pList);
}

// The first register of that id, or null.
REG_ITEM* _FindById(const CRegistersDataModel* pModel, U32 RegId) {
  // Several items can share one id; the first in the stored order stands for all of them. An
  // unknown id yields an empty vector and so null.
  const QVector<REG_ITEM*> Items = pModel->GetTree().Ids.value(RegId);
  return Items.isEmpty() ? nullptr : Items.first();
}

} // namespace

bool CRegisterWindow::ShowRegisterToolTip(const QString& Name, int DelayMs) {
  // The lookup takes a lone candidate in any case; the tool tip wants the name as written.
  const REG_ITEM* pReg = _pModel->FindRegister(Name, 1);
  if (pReg == nullptr || !_RegItemNames(pReg).contains(Name, Qt::CaseSensitive)) return false;
  // The register pointer is turned into a model index by a second lookup under its qualified name,
  // because data() works on indexes. The tool tip object is shared, so it is cleared before data()
  // fills it and shown only afterwards.
  const QModelIndex Index = _pModel->FindItemIndex(CRegistersDataModel::GetQualifiedName(pReg), 1);
  CToolTip::GetInstance()->Clear();
  _pModel->data(Index, Qt::ToolTipRole); // fills the shared tool tip
  CToolTip::GetInstance()->ShowAt(QCursor::pos(), DelayMs);
  return true;
}

QStringList CRegisterWindow::GetRegisterNames(int RegId) const {
  return _pModel->GetRegisterNames((U32)RegId);
}

QAddrRanges CRegisterWindow::GetRegisterMemRanges(const QString& Name) const {
  QAddrRanges Ranges;
  // The name may be that of an item of any kind: a peripheral gives one range per register below
  // it, a register at most one, a field none.
  const REG_ITEM* pItem = _pModel->FindItem(Name, 0);
  if (pItem == nullptr) return Ranges;
  QList<const REG_ITEM*> Regs;
  _CollectRegisters(pItem, &Regs);
  for (const REG_ITEM* pReg : Regs) {
    // Only a register directly under a peripheral has an address here; CPU registers are passed
    // over.
    if (pReg->pParent == nullptr || pReg->pParent->Kind != REG_ITEM_PERIPHERAL) continue;
    bool Known = false;
    // AddrOffset counts from the peripheral's address and Size is in bits. With a peripheral at
    // 0x40000000, offset 0x14 and Size 32, the range starts at 0x40000014 and is 4 bytes long. A
    // register narrower than 8 bits, or one whose end wraps, still gets an entry, with size 0.
    const U64 Start = CRegistersDataModel::GetItemAddress(pReg->pParent, &Known) + pReg->AddrOffset;
    U64 Size = pReg->Size < 8 ? 0 : pReg->Size / 8;
    if (Start + Size < Start) Size = 0; // would pass the end of the address space
    CAddrRange Range;
    Range.Start = Start;
    Range.Size = Size;
    Ranges.append(Range);
  }
  return Ranges;
}

ELF_SYM_LOC CRegisterWindow::GetRegisterDataLocation(const QString& Name) const {
  // Zero pieces is the answer for a name that has neither a probe register nor a memory range.
  ELF_SYM_LOC Loc = {};
  const REG_ITEM* pReg = _pModel->FindRegister(Name, 0);
  // A probe register with a usable first index takes precedence over memory. Its piece is as wide
  // as the core's registers, whatever size the item itself states.
  if (pReg != nullptr && CRegistersDataModel::IsProbeRegister(pReg) && pReg->NumIndices > 0 &&
      pReg->aIndex[0] != -1) {
    Loc.NumPieces = 1;
    Loc.aPieces[0].Kind = LOC_REG;
    Loc.aPieces[0].Reg = CRegistersDataModel::GetRegisterId(pReg);
    Loc.aPieces[0].Size = Core::Info.RegSize;
    return Loc;
  }
  QAddrRanges Ranges = GetRegisterMemRanges(Name);
  if (Ranges.isEmpty()) return Loc;
  // Merging changes the list in place, and only its first block is returned; registers in later
  // blocks lie outside the location.
  Util::MergeRanges(Ranges, 0);
  Loc.NumPieces = 1;
  Loc.aPieces[0].Kind = LOC_ADDR;
  Loc.aPieces[0].Addr = Ranges.first().Start;
  Loc.aPieces[0].Size = Ranges.first().Size;
  return Loc;
}

bool CRegisterWindow::ReadRegisterValue(U32 RegId, U64* pValue) {
  const REG_ITEM* pReg = _FindById(_pModel, RegId);
  return pReg != nullptr && _pModel->ReadRegisterValue(pReg, pValue) != 0;
}

bool CRegisterWindow::WriteRegisterValue(U32 RegId, U64 Value) {
  const REG_ITEM* pReg = _FindById(_pModel, RegId);
  if (pReg == nullptr) return false;
  bool Ok = false;
  // The constraint check takes the old value as well as the new one, so the read has to come
  // first. A refused value returns false before anything is written.
  const U64 Old = _pModel->ReadItemValue(pReg, &Ok);
  if (!CRegistersDataModel::CheckWriteConstraint(pReg, Value, Old)) return false;
  return _pModel->WriteRegisterValue(pReg, Value) != 0;
}

bool CRegisterWindow::HasCpuRegisters() const {
  return !_pModel->GetTree().aKind[REG_ITEM_CPU_GROUP].isEmpty();
}

QString CRegisterWindow::GetDescriptionFileDisplayName(const QString& Path) {
  const QString Ext = QFileInfo(Path).suffix().toLower();
  if (Ext != QLatin1String("svd") && Ext != QLatin1String("xml")) return QString();
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return QString();
  const QString Text = QString::fromUtf8(File.read(_DISPLAY_NAME_BYTES));
  const int Groups = (int)Text.indexOf(QStringLiteral("<groups>"), 0, Qt::CaseInsensitive);
  const int Name = (int)Text.indexOf(QStringLiteral("<displayName>"), 0, Qt::CaseInsensitive);
  // Both tags must lie within the bytes read, with the name ahead of the groups; a display name
  // that first appears after the groups is not taken.
  if (Name < 0 || Groups < 0 || Groups < Name) return QString();
  // With the tag at position 40, Open is 52; for the text "CPU A" Close is 58, and the 5
  // characters from 53 are returned. An empty element has Close at Open + 1 and gives an empty
  // string.
  const int Open = (int)Text.indexOf(QLatin1Char('>'), Name);
  const int Close = (int)Text.indexOf(QLatin1Char('<'), Open + 1);
  if (Open < 0 || Close < 0 || Close <= Open + 1) return QString();
  return Text.mid(Open + 1, Close - Open - 1);
}

QString CRegisterWindow::GetCpuRegisterFile(U32 CoreId) {
  const CORE_PLUGIN_API* pAPI = Core::PluginLoaded ? Core::GetPluginAPI() : nullptr;
  if (pAPI == nullptr || pAPI->pfRegFileName == nullptr) return QString();
  char acName[_REG_FILE_NAME_SIZE] = {};
  if (pAPI->pfRegFileName(CoreId, acName, sizeof(acName)) != 0) return QString();
  // Keeps the conversion below inside the buffer even if the plug-in filled it without a closing
  // zero.
  acName[sizeof(acName) - 1] = 0;
  const QString Name = QString::fromUtf8(acName);
  if (Name.isEmpty()) return QString();
  // Looking for the file is no resolution the user asked for: nothing is reported.
  // The installation's CPU folder first, then the finder, then beside the plug-in.
  const QString InCpuDir = APP_GetCPUDir() + Name;
  if (QFileInfo(Name).isRelative() && QFileInfo(InCpuDir).isFile()) return InCpuDir;
  CFileFinder* pFinder = CFileFinder::GetInstance();
  // The finder is a shared instance, so its report setting is saved here and put back after the
  // last lookup. A return added in between would leave reporting switched off for its other users.
  const bool Report = pFinder->IsReportResults();
  pFinder->SetReportResults(false);
  QString Path = pFinder->FindFile(Name, false);
  if (!YFile::FileExists(Path)) {
    const QString PluginDir = YFile::GetDirPath(QString::fromUtf8(Core::GetLoadedPluginPath()));
    Path = pFinder->FindFile(PluginDir + QLatin1Char('/') + Name, false);
  }
  pFinder->SetReportResults(Report);
  return Path;
}

QString CRegisterWindow::GetCurrentCpuRegisterFile() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice != nullptr ? GetCpuRegisterFile((U32)pDevice->GetCoreId()) : QString();
}

bool CRegisterWindow::ReplaceCpuRegisterFile(int OldCoreId, int NewCoreId, QStringList& Files) {
  // Files is purely an output: whatever the caller passed in is overwritten, even when the result
  // is false.
  Files = GetRegisterFiles();
  const QString New = GetCpuRegisterFile((U32)NewCoreId);
  const QString Old = GetCpuRegisterFile((U32)OldCoreId);
  // The old file is found by exact text, so the project's entry must be spelled just as
  // GetCpuRegisterFile resolves it. The new file takes the same position, which keeps the order of
  // the list.
  const int Pos = (int)Files.indexOf(Old);
  if (New == Old || Pos < 0) return false;
  Files[Pos] = New;
  return true;
}
