// Fuzz target: a register description file. The input is written as a file and given to the
// register model, which runs both readers on it (CPU register description and SVD); then
// every item of the tree is looked up again by its name and by its qualified name, which
// must find an item.

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

#include "core/log.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/registers/CRegistersDataModel_priv.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

// Lookups left in the pass over one tree. Each walks the items that share the name, so looking
// every item up is quadratic in the items: the first ones of a tree are looked up, every item's
// id and address are still taken.
int _LookUpsLeft = 0;

void _LookUp(const CRegistersDataModel& Model, const REG_ITEM* pItem) {
  for (const REG_ITEM* pChild : pItem->Children)
    _LookUp(Model, pChild);
  if (_LookUpsLeft > 0) {
    _LookUpsLeft--;
    Model.FindItem(pItem->sName, 0);
    Model.FindRegister(pItem->sName, 1);
    const QString Qualified = CRegistersDataModel::GetQualifiedName(pItem);
    if (Model.FindItem(Qualified, 1) == nullptr) abort(); // every item is found by its path
  }
  CRegistersDataModel::GetRegisterId(pItem);
  bool Ok = false;
  CRegistersDataModel::GetItemAddress(pItem, &Ok);
}

// The table model's base asks for the application font: a GUI application without a screen.
void _MakeApp() {
  static int Argc = 1;
  static char sName[] = "regfile_fuzz";
  static char* apArgv[] = {sName, nullptr};
  if (QCoreApplication::instance() != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication App(Argc, apArgv);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  _MakeApp();
  // Every item is looked up by its names, each lookup walking the items that share a name:
  // quadratic in the items. A few kilobytes of nested arrays reach the file's register limit,
  // so a smaller one keeps every input quick; the limit's own path is still taken.
  _RegFileRegLimit = 2000;
  const QString Path = QString::fromUtf8(FUZZ_WriteInput(pData, Size, "input.svd"));
  CRegistersDataModel Model;
  Model.Init({Path});
  _LookUpsLeft = 300;
  for (const REG_ITEM* pItem : Model.GetTree().TopLevel)
    _LookUp(Model, pItem);
  // Loaded again on top of itself under a second name: the extending load.
  const QString Second = QString::fromUtf8(FUZZ_WriteInput(pData, Size, "second.svd"));
  Model.Init({Path, Second});
  _LookUpsLeft = 300;
  for (const REG_ITEM* pItem : Model.GetTree().TopLevel)
    _LookUp(Model, pItem);
  return 0;
}
