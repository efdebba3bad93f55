/*
 * Fills a register set with the registers of a task, asked of the RTOS plug-in, or with those of
 * the CPU, taken from the register cache. Both ways clear the set first, so a register that nobody
 * answers for keeps its cleared state. The name list for the plug-in is built separately and
 * handed in by the caller.
 */
#include "plugins/rtostask.h"

#include <cstring>

#include "core/coreif.h"
#include "core/regcache.h"
#include "device/coremod.h"
#include "plugins/osplugin.h"

QByteArray RTOSTASK_JoinRegNames(const QList<QStringList>& Names, U32 NumRegs) {
  QStringList Joined;
  // The position in the list is the register number, so a register without a name keeps its empty
  // place: R0, none, R2 with NumRegs 4 becomes "R0,,R2,".
  for (U32 i = 0; i < NumRegs; i++)
    Joined << ((int)i < Names.size() && !Names[(int)i].isEmpty() ? Names[(int)i].first()
                                                                 : QString());
  return Joined.join(',').toUtf8();
}

I32 RTOSTASK_GetTaskRegsFromPlugin(U32 TaskId, const QByteArray& RegNames, FRAME_REG_SET* pSet) {
  if (pSet == nullptr || pSet->paValue == nullptr || pSet->paStatus == nullptr) return -1;
  if (Core::ClearFrameRegSet(pSet) != 0) return -1;
  // The description block's layout is the core support plug-in's and the RTOS plug-in's; the
  // entry that would fill it has no fixed form, so it passes zeroed.
  std::memset(OSPLUGIN_GetRegDescBlock(), 0, OSPLUGIN_REG_DESC_SIZE);
  const QByteArray Names = RegNames; // zero-terminated by QByteArray
  const int NumRegs = (int)pSet->NumRegs;
  // Any answer but 0 leads to the second entry, including the -1 for an entry the plug-in does not
  // provide.
  if (OSPLUGIN_GetTaskRegsV2(TaskId, pSet->paValue, pSet->paStatus, Names.constData(), NumRegs) ==
      0)
    return 0;
  Core::ClearFrameRegSet(pSet); // what the first entry left half-written goes
  return OSPLUGIN_GetTaskRegs(TaskId, pSet->paValue, pSet->paStatus, Names.constData(), NumRegs) ==
                 0
             ? 0
             : -1;
}

I32 RTOSTASK_LoadCpuRegsFromCache(FRAME_REG_SET* pSet) {
  if (pSet == nullptr || pSet->paValue == nullptr || pSet->paStatus == nullptr) return -1;
  if (Core::ClearFrameRegSet(pSet) != 0) return -1;
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  CORE_REG_INDEX_FUNC* pfIndex = pAPI != nullptr ? pAPI->pfProbeRegIndex : nullptr;
  const U32 Last = Core::Info.MaxUnwindRegIdx;
  // Last is included, but the set's size also limits the loop: with Last 15 and 17 registers, 0 to
  // 15 are visited and 16 stays as cleared.
  for (U32 i = 0; i <= Last && i < pSet->NumRegs; i++) {
    const int Index = pfIndex != nullptr ? pfIndex(i) : -1;
    U64 Value = 0;
    const I32 State = Index >= 0 ? REGCACHE_GetReg((U32)Index, &Value) : MEMCACHE_NOT_CACHED;
    if (State != 0) {
      // The value stays 0 from the clearing. A register without a probe index ends here too, so
      // without the core plug-in's entry each visited register gets status 1 and the call still
      // returns 0.
      pSet->paStatus[i] = 1;
      continue;
    }
    pSet->paValue[i] = Value;
    pSet->paStatus[i] = 0;
  }
  return 0;
}
