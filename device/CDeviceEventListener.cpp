// The listener list and the dispatch of job completions to the typed operations.
#include "device/CDeviceEventListener.h"

#include <cstdlib>

#include "core/sysvar.h"
#include "device/devsession.h"

namespace {

// Kinds of a table row: the done or failed call, for the text variant of a type too.
enum : I32 { KIND_DONE = 0, KIND_FAILED = 1, KIND_DONE_STR = 2, KIND_FAILED_STR = 3 };

// Keeps the listeners in a singly linked list sorted by rank and turns a finished job into calls
// on one listener. The constructor, the destructor and SetRank change the list through _Insert and
// _Remove; the head node is static and the others come from calloc. OnDeviceJobProcessed takes a
// job through three steps in a fixed order: the write notice, the typed operation that _Dispatch
// picks with the header's table, and the follow-up in _NotifyAfter. The pointer below is called by
// the destructor while the listener is still in the list.
CDeviceEventListener::LISTENER_GONE_FUNC* _pfListenerGone;

const char* _Text(const DEVICE_JOB* pJob, U32 Index) {
  return (const char*)pJob->apDynPara[Index];
}

template <typename T> T* _Data(const DEVICE_JOB* pJob, U32 Index) {
  return (T*)pJob->apDynPara[Index];
}

constexpr I32 _Key(I32 JobType, I32 Kind) {
  // Four kinds per type keep the keys apart: type 5 gets 20 to 23. Two table rows with the same
  // type and kind would be duplicate case labels and not compile.
  return JobType * 4 + Kind;
}

bool _IsWriteJob(I32 Type) {
  switch (Type) {
  case JT_WRITE_VECTOR_CATCH:
  case JT_WRITE_REGS:
  case JT_WRITE_SYS_REG:
  case JT_WRITE_MEM:
  case JT_WRITE_MEM_MULTIPLE:
  case JT_WRITE_BYTE:
  case JT_ERASE_CHIP:
    return true;
  default:
    return false;
  }
}

bool _IsInitialProgramOpComplete() {
  return SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE) != 0;
}

} // namespace

// Constant initialization sets this before any constructor runs, so listeners that are static
// objects can register from any source file.
CDeviceEventListener::NODE CDeviceEventListener::_First = {nullptr, nullptr};

void CDeviceEventListener::SetListenerGoneFunc(LISTENER_GONE_FUNC* pfGone) {
  _pfListenerGone = pfGone;
}

CDeviceEventListener::CDeviceEventListener() {
  _Insert();
}

CDeviceEventListener::~CDeviceEventListener() {
  if (_pfListenerGone != nullptr) _pfListenerGone(this);
  _Remove();
}

// Behind the last listener of the same or a lower rank; the head node is static, so a
// listener that goes first takes it and its former holder moves to a new node behind it.
void CDeviceEventListener::_Insert() {
  NODE* pAfter = nullptr;
  for (NODE* p = &_First; p != nullptr; p = p->pNext) {
    // There is no break: the list is sorted, so the last match is the end of the own rank's group.
    // An empty head is passed over.
    if (p->pListener != nullptr && p->pListener->_Rank <= _Rank) pAfter = p;
  }
  if (pAfter == nullptr && _First.pListener == nullptr) {
    _First.pListener = this;
    return;
  }
  NODE* pNew = (NODE*)calloc(1, sizeof(NODE));
  if (pNew == nullptr) return; // no memory left: not registered
  // With A and B of rank 2 in the list and C of rank 0 coming in, A moves to the new node and C
  // takes the head: C, A, B.
  if (pAfter == nullptr) {
    *pNew = _First;
    _First.pListener = this;
    _First.pNext = pNew;
    return;
  }
  pNew->pListener = this;
  pNew->pNext = pAfter->pNext;
  pAfter->pNext = pNew;
}

void CDeviceEventListener::_Remove() {
  if (_First.pListener == this) {
    // The head cannot be freed. Its pNext stays, as the rest of the list hangs on it.
    _First.pListener = nullptr;
    return;
  }
  for (NODE* pPrev = &_First; pPrev->pNext != nullptr; pPrev = pPrev->pNext) {
    NODE* p = pPrev->pNext;
    if (p->pListener != this) continue;
    pPrev->pNext = p->pNext;
    free(p);
    return;
  }
}

void CDeviceEventListener::SetRank(I32 Rank) {
  if (Rank == _Rank) return;
  const bool Registered = IsRegistered(this);
  _Rank = Rank;
  // A listener that got no node for lack of memory just has its new rank stored.
  if (!Registered) return;
  _Remove();
  _Insert();
}

bool CDeviceEventListener::IsRegistered(const CDeviceEventListener* pListener) {
  for (const NODE* p = &_First; p != nullptr; p = p->pNext) {
    // An emptied head would match a null argument, which must still give false.
    if (p->pListener == pListener) return pListener != nullptr;
  }
  return false;
}

void CDeviceEventListener::OnDeviceJobProcessed(DEVICE_JOB* pJob) {
  if (pJob == nullptr) return;
  const I32 Type = pJob->JobType;
  // The status is not looked at, so a failed write is announced as well.
  if (_IsWriteJob(Type) && _IsInitialProgramOpComplete() && HearsWriteAccess()) {
    OnDeviceWriteAccess(Type == JT_WRITE_REGS || Type == JT_WRITE_SYS_REG);
  }
  _Dispatch(pJob);
  _NotifyAfter(pJob);
}

// The done or failed operation of the type, by the status alone.
void CDeviceEventListener::_Dispatch(DEVICE_JOB* pJob) {
  I32 Kind = pJob->Status == DEVJOB_STATUS_DONE ? KIND_DONE : KIND_FAILED;
  // Adding 2 turns KIND_DONE into KIND_DONE_STR and KIND_FAILED into KIND_FAILED_STR; a text in
  // the first slot is what marks the text variant.
  if (pJob->JobType == JT_SET_CONFIG_PARAM && pJob->apDynPara[0] != nullptr) Kind += 2;
  switch (_Key(pJob->JobType, Kind)) {
#define DEVLISTENER_CASE_ROW(Name, Key, Args)                                                      \
  case Key:                                                                                        \
    Name Args;                                                                                     \
    break;
#define DEVLISTENER_CASE_DONE(Name, T, Args) DEVLISTENER_CASE_ROW(Name, _Key(T, KIND_DONE), Args)
#define DEVLISTENER_CASE_FAILED(Name, T, Args)                                                     \
  DEVLISTENER_CASE_ROW(Name, _Key(T, KIND_FAILED), Args)
#define DEVLISTENER_CASE_DONE_STR(Name, T, Args)                                                   \
  DEVLISTENER_CASE_ROW(Name, _Key(T, KIND_DONE_STR), Args)
#define DEVLISTENER_CASE_FAILED_STR(Name, T, Args)                                                 \
  DEVLISTENER_CASE_ROW(Name, _Key(T, KIND_FAILED_STR), Args)
#define DEVLISTENER_CASE_NONE(Name, JobType, Args)
// The Kind column is pasted into the macro name: a DONE row picks DEVLISTENER_CASE_DONE, and a
// NONE row expands to nothing.
#define DEVLISTENER_CASE(Name, Params, JobType, Kind, Args)                                        \
  DEVLISTENER_CASE_##Kind(Name, JobType, Args)
    DEVLISTENER_OP_LIST(DEVLISTENER_CASE)
#undef DEVLISTENER_CASE
#undef DEVLISTENER_CASE_NONE
#undef DEVLISTENER_CASE_FAILED_STR
#undef DEVLISTENER_CASE_DONE_STR
#undef DEVLISTENER_CASE_FAILED
#undef DEVLISTENER_CASE_DONE
#undef DEVLISTENER_CASE_ROW
  default:
    break; // types without a pair get no typed call
  }
}

// Follow-up notices, whatever the status.
void CDeviceEventListener::_NotifyAfter(DEVICE_JOB* pJob) {
  const I32 Type = pJob->JobType;
  // Job types are compared as ranges below, so the order of the JT_ values matters to these
  // notices.
  if (DEVJOB_IsStepType(Type)) {
    OnDeviceStepped(pJob->Result);
  } else if (Type >= JT_SET_BP && Type <= JT_CLEAR_ALL_BPS && Type != JT_RESET_BPS) {
    OnDeviceBPStateChanged();
  } else if (Type >= JT_SET_WPS && Type <= JT_CLEAR_ALL_WPS) {
    OnDeviceWPStateChanged();
  } else if (Type >= JT_SET_TPS && Type <= JT_CLEAR_ALL_TPS) {
    OnDeviceTPStateChanged();
  } else if (Type == JT_WRITE_REGS && pJob->apDynPara[0] != nullptr &&
             pJob->apDynPara[1] != nullptr) {
    const I32 PCIndex = DEVSESSION_GetPCRegIndex();
    // Just the first register of the batch is compared: a PC written in second place gives no halt
    // notice.
    const U32 FirstIndex = *(const U32*)pJob->apDynPara[0];
    if (PCIndex >= 0 && FirstIndex == (U32)PCIndex && _IsInitialProgramOpComplete()) {
      OnDeviceHaltDone(*(const U64*)pJob->apDynPara[1], 10);
    }
  }
}
