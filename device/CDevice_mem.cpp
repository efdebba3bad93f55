// Target memory and register access: the memory-access flag words, the access checks, the
// simple, item-wise, chunk-wise and multi-range transfers, registers through the core
// plug-in, the download bracket, and the asynchronous forms with their job executors.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/coreif.h"
#include "core/cursor.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/devexec.h"
#include "device/probeif.h"
#include "device/targettogui.h"

namespace {

constexpr U32 _GO_ALL = 0xFFFFFFFFu; // GoEx: no instruction limit
constexpr U32 _GO_FLAGS = 1;
// The two message formatters below take no size and write up to this many bytes, so each buffer
// handed to them must be declared with this constant.
constexpr U32 _CHECK_MSG_SIZE = 256;
// _PCProbeIndex() also answers this when there is no core plug-in. The checked register reads
// refuse the index beforehand, so it can never be mistaken for the PC there.
constexpr U32 _INVALID_REG = 0xFFFFFFFFu;
// WriteMemSimple() checks with these flags instead of its caller's, so the startup test passes
// there. WriteMem() has already made that test with the caller's own flags.
constexpr U32 _WRITE_CHECK_FLAGS = MAF_BEFORE_STARTUP | MAF_HALT_AROUND;
// 0x1FFFFFFF * 8 is 0xFFFFFFF8; one register more would wrap the U32 byte count to 0.
constexpr U64 _MAX_REGS = 0x1FFFFFFF; // register counts whose value bytes fit a U32

// The core's address size in bytes (0 before a core is known).
U32 _AddrSize() {
  return Core::Info.DefaultAddrSize;
}

// Whether the probe's 64-bit address forms serve the core.
bool _Is64() {
  return _AddrSize() > 4;
}

// The largest address of the core's address space.
U64 _MaxAddr() {
  switch (_AddrSize()) {
  case 1:
    return 0xFFull;
  case 2:
    return 0xFFFFull;
  case 4:
    return 0xFFFFFFFFull;
  // Size 8 ends here, and so does 0: before a core is known no address is refused for its size.
  default:
    return ~0ull;
  }
}

// Whether the last byte of an access lies outside the core's address space.
bool _IsInvalidAddr(U64 Addr, U32 NumBytes) {
  // All ones stands for "no address". It must be refused before the masking below, which on a
  // 32-bit core would turn it into 0xFFFFFFFF, a valid address for one byte.
  if (Addr == ~0ull) return true;
  const U64 Max = _MaxAddr();
  // The distance from the first to the last byte. Four bytes on a 32-bit core give 3, so
  // 0xFFFFFFFC is the last start address accepted and 0xFFFFFFFD is refused.
  const U64 Span = NumBytes == 0 ? 0 : (U64)NumBytes - 1;
  // Comparing against Max - Span avoids the overflow that Addr + Span could have, and testing Span
  // > Max first keeps that subtraction from wrapping. Address bits above the core's size are
  // masked off, not refused.
  return Span > Max || (Addr & Max) > Max - Span;
}

void _FormatInvalidAddr(char* acMsg, U64 Addr, U32 NumBytes) {
  const U32 Size = _AddrSize();
  char acAddr[32];
  // Known sizes are padded to two digits per address byte: with size 4, address 0x1000 prints as
  // 00001000.
  if (Size >= 1 && Size <= 8) {
    snprintf(acAddr, sizeof(acAddr), "%0*llX", (int)(Size * 2), (unsigned long long)Addr);
  } else {
    snprintf(acAddr, sizeof(acAddr), "%llX", (unsigned long long)Addr);
  }
  snprintf(acMsg, _CHECK_MSG_SIZE, "attempting to access %u bytes at invalid address %s", NumBytes,
           acAddr);
}

void _FormatNotAllowed(char* acMsg, U64 Addr, U32 NumBytes) {
  snprintf(acMsg, _CHECK_MSG_SIZE,
           "cannot access memory %llX, %X before startup completion or while target is running",
           (unsigned long long)Addr, NumBytes);
}

U32 _ProbeWidth(I8 AccessWidth) {
  // A width of -1 cast directly would reach the probe as 0xFFFFFFFF; zero and negative widths are
  // passed as 0 instead.
  return AccessWidth > 0 ? (U32)AccessWidth : 0;
}

// The byte-stream probe functions of one direction: 32-bit and 64-bit addresses, unzoned and
// zoned; P is the data pointer type.
template <typename P> struct STREAM_FUNCS {
  // These are pointers to members of the PROBE_API table, not function addresses. The tables below
  // can therefore be constants, and the entry itself is fetched at call time from the table
  // PROBE_GetAPI() returns.
  int (*PROBE_API::*pf)(U32, U32, P, U32);
  int (*PROBE_API::*pf64)(U64, U32, P, U32);
  int (*PROBE_API::*pfZoned)(U32, U32, P, U32, const char*);
  int (*PROBE_API::*pfZoned64)(U64, U32, P, U32, const char*);
};
const STREAM_FUNCS<void*> _ReadStreamFuncs = {
    &PROBE_API::YELKINARM_ReadMemEx, &PROBE_API::YELKIN_ReadMemEx_64,
    &PROBE_API::YELKIN_ReadMemZonedEx, &PROBE_API::YELKIN_ReadMemZonedEx_64};
const STREAM_FUNCS<const void*> _WriteStreamFuncs = {
    &PROBE_API::YELKINARM_WriteMemEx, &PROBE_API::YELKIN_WriteMemEx_64,
    &PROBE_API::YELKIN_WriteMemZonedEx, &PROBE_API::YELKIN_WriteMemZonedEx_64};

// One byte-stream transfer of a range; the bytes moved, 0 on failure.
template <typename P>
I32 _Stream(const STREAM_FUNCS<P>& f, U64 Addr, U32 n, I8 AW, const char* sZone, P pData) {
  const PROBE_API* p = PROBE_GetAPI();
  const U32 W = _ProbeWidth(AW);
  I32 r;
  // Only a null zone selects the unzoned entries. The 32-bit forms get the truncated address,
  // which suffices because _Is64() is true for cores with addresses wider than 4 bytes.
  if (sZone != nullptr) {
    r = _Is64() ? PROBE_CallEntry(p->*f.pfZoned64, Addr, n, pData, W, sZone)
                : PROBE_CallEntry(p->*f.pfZoned, (U32)Addr, n, pData, W, sZone);
  } else {
    r = _Is64() ? PROBE_CallEntry(p->*f.pf64, Addr, n, pData, W)
                : PROBE_CallEntry(p->*f.pf, (U32)Addr, n, pData, W);
  }
  // Callers use the count as an offset and as a length for memset, so a probe error must not get
  // through as a negative number, nor a count above n. For n = 16, -1 becomes 0 and 20 becomes 16.
  return std::min(std::max(r, 0), (I32)n);
}

I32 _ReadStream(U64 Addr, U32 n, I8 AW, const char* sZone, U8* pData) {
  // The template argument has to be spelled out: the function table would deduce void* and the
  // data pointer U8*, and deduction fails on the conflict.
  return _Stream<void*>(_ReadStreamFuncs, Addr, n, AW, sZone, pData);
}

I32 _WriteStream(U64 Addr, U32 n, I8 AW, const char* sZone, const U8* pData) {
  return _Stream<const void*>(_WriteStreamFuncs, Addr, n, AW, sZone, pData);
}

// The typed probe functions of one item type: 32-bit and 64-bit addresses, unzoned and zoned.
template <typename T> struct TYPED_FUNCS {
  int (*PROBE_API::*pfRead)(U32, U32, T*, U8*);
  int (*PROBE_API::*pfRead64)(U64, U32, T*, U8*);
  int (*PROBE_API::*pfReadZoned)(U32, U32, T*, U8*, const char*);
  int (*PROBE_API::*pfReadZoned64)(U64, U32, T*, U8*, const char*);
  // Writes take the value itself and answer 0 on success, while the reads above answer a count of
  // items. _ReadItem() and _WriteItem() turn both into a byte count.
  int (*PROBE_API::*pfWrite)(U32, T);
  int (*PROBE_API::*pfWrite64)(U64, T);
  int (*PROBE_API::*pfWriteZoned)(U32, T, const char*);
  int (*PROBE_API::*pfWriteZoned64)(U64, T, const char*);
};

// clang-format off
#define MEM_TYPED_FUNCS(N, W) {                                                    \
    &PROBE_API::YELKINARM_ReadMem##N,   &PROBE_API::YELKIN_ReadMem##N##_64,          \
    &PROBE_API::YELKIN_ReadMemZoned##N, &PROBE_API::YELKIN_ReadMemZoned##N##_64,     \
    &PROBE_API::YELKINARM_Write##N,     &PROBE_API::W,                               \
    &PROBE_API::YELKIN_WriteZoned##N,   &PROBE_API::YELKIN_WriteZoned##N##_64}
// The 64-bit write entry is a macro argument of its own because the one for single bytes has no
// _64 suffix and cannot be formed from the type name.
const TYPED_FUNCS<U8> _U8 = MEM_TYPED_FUNCS(U8, YELKIN_WriteU8);
const TYPED_FUNCS<U16> _U16 = MEM_TYPED_FUNCS(U16, YELKIN_WriteU16_64);
const TYPED_FUNCS<U32> _U32 = MEM_TYPED_FUNCS(U32, YELKIN_WriteU32_64);
const TYPED_FUNCS<U64> _U64 = MEM_TYPED_FUNCS(U64, YELKIN_WriteU64_64);
#undef MEM_TYPED_FUNCS
// clang-format on

// One typed item; its size when read (the item in host order), else 0. A zoned read counts
// as done with any positive result, an unzoned one with exactly one item.
template <typename T>
I32 _ReadItem(const TYPED_FUNCS<T>& f, U64 Addr, const char* sZone, U8* pData) {
  const PROBE_API* p = PROBE_GetAPI();
  // The item is copied out even when the read fails, so it starts at 0 to keep stack contents out
  // of the caller's buffer.
  T v = 0;
  U8 St = 1;
  I32 r;
  if (sZone != nullptr) {
    r = _Is64() ? PROBE_CallEntry(p->*f.pfReadZoned64, Addr, 1u, &v, &St, sZone)
                : PROBE_CallEntry(p->*f.pfReadZoned, (U32)Addr, 1u, &v, &St, sZone);
  } else {
    r = _Is64() ? PROBE_CallEntry(p->*f.pfRead64, Addr, 1u, &v, &St)
                : PROBE_CallEntry(p->*f.pfRead, (U32)Addr, 1u, &v, &St);
  }
  // Copied bytewise because pData may point anywhere into a larger buffer and need not be aligned
  // for T.
  memcpy(pData, &v, sizeof(T));
  const bool Ok = sZone != nullptr ? r >= 1 : r == 1;
  return Ok ? (I32)sizeof(T) : 0;
}

// One typed write; its size when the probe answered 0, else 0. A single byte goes to both
// forms with the low 32 bits of the address.
template <typename T> I32 _WriteItem(const TYPED_FUNCS<T>& f, U64 Addr, const char* sZone, T v) {
  const PROBE_API* p = PROBE_GetAPI();
  const U64 Addr64 = sizeof(T) == 1 ? (U32)Addr : Addr;
  I32 r;
  if (sZone != nullptr) {
    r = _Is64() ? PROBE_CallEntry(p->*f.pfWriteZoned64, Addr64, v, sZone)
                : PROBE_CallEntry(p->*f.pfWriteZoned, (U32)Addr, v, sZone);
  } else {
    r = _Is64() ? PROBE_CallEntry(p->*f.pfWrite64, Addr64, v)
                : PROBE_CallEntry(p->*f.pfWrite, (U32)Addr, v);
  }
  return r == 0 ? (I32)sizeof(T) : 0;
}

// One typed item of n bytes (1, 2, 4 or 8).
I32 _ReadTyped(U64 Addr, U32 n, const char* sZone, U8* pData) {
  switch (n) {
  case 1:
    return _ReadItem(_U8, Addr, sZone, pData);
  case 2:
    return _ReadItem(_U16, Addr, sZone, pData);
  case 4:
    return _ReadItem(_U32, Addr, sZone, pData);
  // Only 8 is left here, since _UseTyped() lets no sizes but 1, 2, 4 and 8 through.
  default:
    return _ReadItem(_U64, Addr, sZone, pData);
  }
}

// Whether a simple transfer of n bytes goes through the typed probe functions.
bool _UseTyped(U64 Addr, U32 n, U32 Flags, const char* sZone) {
  // The caller can force the byte stream, whatever the size and alignment.
  if (Flags & MAF_BYTE_STREAM) return false;
  if (n == 1) return sZone == nullptr; // a zoned byte goes through the byte stream
  if (n != 2 && n != 4 && n != 8) return false;
  // Typed items must be naturally aligned. Four bytes at 0x20000004 go typed; at 0x20000002 the
  // remainder is 2 and they go through the byte stream.
  if (Addr % n != 0) return false;
  // Zoned 8-byte items take the byte stream, so the zoned entries of the U64 table are not reached
  // from here.
  return n != 8 || sZone == nullptr;
}

// One typed write of the little-endian number in Value; n bytes or 0.
I32 _WriteTyped(U64 Addr, U32 n, const char* sZone, U64 Value) {
  switch (n) {
  case 1:
    // The casts keep the low n bytes of Value, which is where _WriteProbe() puts the item.
    return _WriteItem(_U8, Addr, sZone, (U8)Value);
  case 2:
    return _WriteItem(_U16, Addr, sZone, (U16)Value);
  case 4:
    return _WriteItem(_U32, Addr, sZone, (U32)Value);
  default:
    return _WriteItem(_U64, Addr, sZone, Value);
  }
}

// Status bytes after a transfer of n bytes of which Done were moved.
void _SetStatus(U8* paStatus, U32 n, U32 Done) {
  // 0 marks a byte as moved and 1 as not moved: n = 8 with Done = 3 gives three zeros and five
  // ones. Done must not exceed n, or n - Done wraps to a huge length.
  memset(paStatus, 0, Done);
  memset(paStatus + Done, 1, n - Done);
}

// The item size of the item-wise forms.
U32 _ItemSize(I8 AW) {
  // Without an explicit width the retry goes byte by byte, so one unreadable byte costs no
  // neighbours.
  return AW > 0 ? (U32)AW : 1;
}

// Progress of a chunk-wise transfer.
struct CHUNKS {
  U32 Size;  // bytes per chunk
  U32 Count; // chunks
  bool Show; // progress events are posted
};

// nBytes must not be 0, since the chunk size would become 0 and be divided by; both callers return
// early in that case. 10000 bytes in chunks of 4096 give Count = 3, the last chunk holding 1808
// bytes. A chunk size of 0, or one above nBytes, means a single chunk.
CHUNKS _Chunks(U32 nBytes, U32 ChunkSize, MSG_ID MsgId) {
  CHUNKS c;
  c.Size = (ChunkSize == 0 || ChunkSize > nBytes) ? nBytes : ChunkSize;
  c.Count = nBytes / c.Size + (nBytes % c.Size ? 1 : 0);
  c.Show = nBytes > CDevice::PROGRESS_MIN_BYTES;
  if (c.Show) {
    char acMsg[MSG_TEXT_SIZE];
    TargetToGUI_PostProgressMsg(MSG_FormatPlain(MsgId, acMsg, sizeof(acMsg)));
    // The range ends at Count - 1 because the transfer loops post the zero-based chunk index as
    // the progress value.
    if (c.Count > 1) TargetToGUI_PostStartProgress(0, (I32)c.Count - 1);
  }
  return c;
}

void _PostProgressMsg(MSG_ID MsgId) {
  char acMsg[MSG_TEXT_SIZE];
  TargetToGUI_PostProgressMsg(MSG_FormatPlain(MsgId, acMsg, sizeof(acMsg)));
}

// The probe index of the PC: the plug-in's map, else the core register number itself; all ones
// without a core plug-in.
U32 _PCProbeIndex() {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI == nullptr) return _INVALID_REG;
  const U32 CoreReg = Core::Info.PCRegIdx;
  // Register reads are addressed by probe index while Core::Info holds the core's own number, so
  // the number is mapped before _RoundPC() compares it.
  return pAPI->pfProbeRegIndex ? (U32)CDevice::GetProbeRegIndex(CoreReg) : CoreReg;
}

// The value read from a register, rounded down to the instruction alignment for the PC.
U64 _RoundPC(U32 PCIndex, U32 Index, U64 Value) {
  // All ones marks a register that could not be read and must stay recognisable, so it is not
  // rounded.
  if (Index != PCIndex || Value == ~0ull) return Value;
  // At least 1, so that the modulo below never divides by zero. With an alignment of 2, a PC of
  // 0x08000101 becomes 0x08000100.
  const U64 Align = std::max<U32>(Core::InstAlignment.load(), 1);
  return Value - Value % Align;
}

CORE_READ_REGS_FUNC* _ReadRegsEntry() {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  // Null stands both for no plug-in and for a plug-in without the function, so callers need a
  // single test.
  return pAPI ? pAPI->pfReadRegs : nullptr;
}

// The halt-around bit for a probe's background access capability: none when the probe reads
// memory while the target runs (capability 1).
U32 _HaltBit(I32 Capability) {
  // Capability 2 is background access by emulation and needs the halt, just like 0.
  return Capability == 1 ? 0u : (U32)MAF_HALT_AROUND;
}

} // namespace

//
// Flag words
//

U32 CDevice::GetDefaultMemAccFlags() {
  // The defaults may be used before startup has completed and ask for the download bracket.
  // GetDefaultMemAccFlagsAt() takes the bracket away again for addresses outside the program's
  // code.
  return MAF_BEFORE_STARTUP | MAF_FROM_TARGET | MAF_DOWNLOAD | _HaltBit(BMACapability.load());
}

U32 CDevice::GetDefaultMemAccFlagsAt(U64 Addr) {
  const U32 Flags = GetDefaultMemAccFlags();
  return IsInProgCode(Addr) ? Flags : Flags & ~(U32)MAF_DOWNLOAD;
}

U32 CDevice::GetDeferredMemAccFlags(bool ItemRetry) {
  // Looks the device up without creating it. With no device the capability counts as 0, which
  // selects halting around the access.
  const CDevice* pDevice = GetIfCreated();
  // Unlike the defaults, the deferred flags lack MAF_BEFORE_STARTUP, so IsMemAccessAllowed()
  // refuses such an access until the initial program operation is complete.
  const U32 Flags = _HaltBit(pDevice != nullptr ? pDevice->GetBMACapability() : 0);
  return ItemRetry ? Flags | MAF_ITEM_RETRY : Flags;
}

U32 CDevice::GetDeferredMemAccFlagsAt(U64 Addr) {
  // A write: the download bracket only for the program's code.
  const U32 Flags = _HaltBit(BMACapability.load());
  return IsInProgCode(Addr) ? Flags | MAF_DOWNLOAD : Flags;
}

void CDevice::SetProgCodeRanges(const std::vector<DEVCONFIG_RANGE>& aRange) {
  // The ranges have a mutex of their own, held just for this copy and for the scan in
  // IsInProgCode(), so a lookup never sees a half-replaced list.
  std::lock_guard<std::mutex> Lock(_CodeRangeMutex);
  _aProgCodeRange = aRange;
}

bool CDevice::IsInProgCode(U64 Addr) {
  std::lock_guard<std::mutex> Lock(_CodeRangeMutex);
  for (const DEVCONFIG_RANGE& r : _aProgCodeRange) {
    // Subtracting instead of computing Start + Size cannot overflow for a range that ends at the
    // top of the address space. For Start 0x08000000 and Size 0x1000, 0x08000FFF is inside and
    // 0x08001000 is not; a range of size 0 contains nothing.
    if (Addr >= r.Start && Addr - r.Start < r.Size) return true;
  }
  return false;
}

//
// Checks
//

I32 CDevice::ValidateMemoryAccessParams(bool IsRead, U64 Addr, U32 NumBytes, I8, U32 Flags,
                                        U8* paData, U8* paStatus) {
  char acMsg[_CHECK_MSG_SIZE]; // per call: checks run on several threads
  acMsg[0] = 0;
  // The first test that fails supplies the text, and nothing is sent to the probe for the
  // transfer. The byte count is tested before the address because a range of 0 bytes has no last
  // byte to check.
  if (!IsConnected()) {
    snprintf(acMsg, sizeof(acMsg), "not connected to target");
  } else if (paData == nullptr) {
    snprintf(acMsg, sizeof(acMsg), "invalid data buffer");
  } else if (IsRead && paStatus == nullptr) {
    snprintf(acMsg, sizeof(acMsg), "invalid status buffer");
  } else if (NumBytes == 0) {
    snprintf(acMsg, sizeof(acMsg), "byte count is 0");
  } else if (_IsInvalidAddr(Addr, NumBytes)) {
    _FormatInvalidAddr(acMsg, Addr, NumBytes);
  } else if (!IsMemAccessAllowed(Flags)) {
    _FormatNotAllowed(acMsg, Addr, NumBytes);
  } else {
    return 0;
  }
  // Each refusal is logged here, so callers pass the -1 on, or turn it into 0, without a message
  // of their own.
  LogWarnMsg("%s%s", IsRead ? "ReadMem: " : "WriteMem: ", acMsg);
  return -1;
}

// Halted, as the calling thread can tell.
static bool _IsHaltedForThread(CDevice* p) {
  if (p->IsHalted()) return true;
  // CDevice is itself the QThread, so this comparison tells whether the caller runs on the device
  // thread. That thread may go by IsTargetHalted(); others go by the halt that has been reported.
  if (QThread::currentThread() == p) return p->IsTargetHalted();
  return p->IsHaltReported();
}

bool CDevice::IsMemAccessAllowed(U32 Flags) {
  if (!IsConnected()) return false;
  // Before startup has completed even a halted target is off limits, unless the caller passes
  // MAF_BEFORE_STARTUP.
  if (SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 0 && !(Flags & MAF_BEFORE_STARTUP)) {
    return false;
  }
  if (_IsHaltedForThread(this)) return true;
  // MAF_HALT_AROUND does not count here. An access to a running target needs background access to
  // be available, even if it would halt the target first.
  return IsBMAAvailable();
}

bool CDevice::IsBMAAvailable() {
  const I32 Cap = BMACapability.load();
  if (Cap == 1) return true;
  // Capability 2 disturbs the running program, so it counts only while the system variable allows
  // it; other values mean no background access.
  return Cap == 2 && SYSVAR_GetInt(VAR_ALLOW_BMA_EMULATION) != 0;
}

void CDevice::SwapIfDataBigEndian(U8* pData, U32 NumBytes) {
  // Reverses the whole range, so it must be called for one item at a time. On a little-endian host
  // the item 0x12345678 lies as 78 56 34 12 and becomes 12 34 56 78, the order in a big-endian
  // target's memory.
  if (DataEndian.load() == 1) std::reverse(pData, pData + NumBytes);
}

//
// Reads
//

// Flag 0x08: a target that is not halted is halted for the access, and 0x08 goes from the
// flags passed on; true when the caller resumes it afterwards.
static bool _HaltAround(CDevice* p, U32* pFlags) {
  // A target that was halted already has to stay halted, so the answer is false and the caller
  // does not resume it.
  if (!(*pFlags & MAF_HALT_AROUND) || p->IsTargetHalted()) return false;
  *pFlags &= ~(U32)MAF_HALT_AROUND;
  // With the flag cleared above, calls made with the remaining flags do not halt and resume again.
  // WriteMemMultiple() relies on this to keep one halt around all its ranges.
  p->HaltBeforeMemoryIO();
  return true;
}

I32 CDevice::ReadMemSimple(U64 Addr, U32 nBytes, I8 AccessWidth, U32 Flags, const char* sZone,
                           U8* paData, U8* paStatus) {
  // Null buffers give 0 without a log line, while a refused check gives -1 and leaves both buffers
  // as they were.
  if (paData == nullptr || paStatus == nullptr) return 0;
  if (ValidateMemoryAccessParams(true, Addr, nBytes, AccessWidth, Flags, paData, paStatus) < 0) {
    return -1;
  }
  // Bytes the probe does not deliver then read as 0 instead of keeping old contents; the status
  // bytes tell the two apart.
  memset(paData, 0, nBytes);
  I32 Done;
  if (_UseTyped(Addr, nBytes, Flags, sZone)) {
    Done = _ReadTyped(Addr, nBytes, sZone, paData);
    // A typed item arrives in host order, but callers expect the bytes as they lie in target
    // memory. The byte stream delivers that order itself and needs no swap.
    if (nBytes > 1) SwapIfDataBigEndian(paData, nBytes);
  } else {
    Done = _ReadStream(Addr, nBytes, AccessWidth, sZone, paData);
  }
  _SetStatus(paStatus, nBytes, (U32)Done);
  return Done;
}

I32 CDevice::ReadMemItemWise(U64 Addr, U32 nBytes, I8 AW, U32 Flags, const char* sZone, U8* pData,
                             U8* paStatus) {
  if (pData == nullptr || paStatus == nullptr) return 0;
  const U32 Item = _ItemSize(AW);
  I32 Sum = 0;
  // A failed item does not end the loop, so the sum is a count of bytes and not the length of a
  // good prefix. If the second of four one-byte items fails, the result is 3 and the status bytes
  // are 0 1 0 0.
  for (U32 Off = 0; Off < nBytes; Off += Item) {
    const U32 n = std::min(Item, nBytes - Off); // the last item stays inside the buffers
    Sum += std::max(0, ReadMemSimple(Addr + Off, n, AW, Flags, sZone, pData + Off, paStatus + Off));
  }
  return Sum;
}

I32 CDevice::ReadMemChunkWise(U64 Addr, U32 nBytes, U32 ChunkSize, I8 AW, U32 Flags,
                              const char* sZone, U8* pData, U8* paStatus) {
  if (pData == nullptr || paStatus == nullptr || nBytes == 0) return 0;
  const CHUNKS c = _Chunks(nBytes, ChunkSize, MSG_READING_MEMORY);
  I32 Sum = 0;
  for (U32 i = 0; i < c.Count; i++) {
    const U32 Off = i * c.Size;
    const U32 n = std::min(c.Size, nBytes - Off);
    I32 Got = 0;
    // A single chunk spanning the whole range is not tried, as it would mostly repeat the transfer
    // ReadMem() has just seen fall short. It goes straight to the item-wise retry, and without
    // MAF_ITEM_RETRY nothing is moved.
    if (c.Size != nBytes) {
      Got =
          std::max(0, ReadMemSimple(Addr + Off, n, AW, Flags, sZone, pData + Off, paStatus + Off));
    }
    // The retry begins at the first byte the chunk did not deliver: with 100 of 256 bytes read, it
    // covers the remaining 156 from Off + 100.
    if ((Flags & MAF_ITEM_RETRY) && (U32)Got < n) {
      Got += ReadMemItemWise(Addr + Off + Got, n - Got, AW, Flags, sZone, pData + Off + Got,
                             paStatus + Off + Got);
    }
    if (c.Count > 1 && c.Show) TargetToGUI_PostProgressValue((I32)i);
    Sum += Got;
  }
  if (IsTargetHalted()) TargetToGUI_PostEndProgress();
  return Sum;
}

I32 CDevice::ReadMem(U64 Addr, U32 nBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone,
                     U8* paData, U8* paStatus) {
  if (paData == nullptr || paStatus == nullptr) return 0;
  // A refused read is reported as 0 bytes, unlike in WriteMem(), which answers -1.
  if (ValidateMemoryAccessParams(true, Addr, nBytes, AW, Flags, paData, paStatus) < 0) return 0;
  // From here to the resume there must be no early return, or a target halted for this access
  // would stay stopped.
  const bool Resume = _HaltAround(this, &Flags);
  // The whole range is tried in one transfer first. A result of -1 is raised to 0 because Done is
  // used as an offset below.
  I32 Done = std::max(0, ReadMemSimple(Addr, nBytes, AW, Flags, sZone, paData, paStatus));
  // A chunk size of 0 switches the fallback off. If 300 of 1000 bytes arrived and ChunkSize is
  // 256, the other 700 follow from Addr + 300 in chunks of 256, 256 and 188.
  if ((U32)Done < nBytes && ChunkSize != 0) {
    Done += ReadMemChunkWise(Addr + Done, nBytes - Done, ChunkSize, AW, Flags, sZone, paData + Done,
                             paStatus + Done);
  }
  if (Resume) ResumeAfterMemoryIO();
  return Done;
}

I32 CDevice::ReadMemDirect(U64 Addr, const char* sZone, U32 NumBytes, U32 ChunkSize, I8 AW,
                           U32 Flags, U8* paData, U8* paStatus) {
  if (paData == nullptr || NumBytes == 0) return -1;
  // Held across the whole read including its fallback, so another thread that takes this lock
  // cannot come between the parts. It is recursive, so a caller already holding it may enter.
  std::lock_guard<std::recursive_mutex> Lock(GetLock());
  if (paStatus != nullptr)
    return ReadMem(Addr, NumBytes, ChunkSize, AW, Flags, sZone, paData, paStatus);
  if (NumBytes <= DIRECT_SCRATCH) {
    U8 abScratch[DIRECT_SCRATCH]; // per call: the GUI and the device thread may read at once
    return ReadMem(Addr, NumBytes, ChunkSize, AW, Flags, sZone, paData, abScratch);
  }
  // ReadMem() insists on a status buffer, so a large read without one gets it from the heap
  // instead of the stack.
  std::vector<U8> aStatus(NumBytes);
  return ReadMem(Addr, NumBytes, ChunkSize, AW, Flags, sZone, paData, aStatus.data());
}

//
// Writes
//

// The probe calls of one simple write, after its check.
static I32 _WriteProbe(CDevice* p, U64 Addr, U32 nBytes, I8 AW, U32 Flags, const char* sZone,
                       const U8* paData) {
  if (!_UseTyped(Addr, nBytes, Flags, sZone)) {
    // The stream takes the bytes in target memory order, so nothing is swapped on this path.
    return _WriteStream(Addr, nBytes, AW, sZone, paData);
  }
  U8 abItem[8]; // a local copy: the caller's bytes are never reordered
  // Fits because _UseTyped() has admitted at most 8 bytes.
  memcpy(abItem, paData, nBytes);
  // For a big-endian target the caller's bytes 12 34 56 78 turn into 78 56 34 12, which loads
  // below as the number 0x12345678, the value the typed write needs.
  if (nBytes > 1) p->SwapIfDataBigEndian(abItem, nBytes);
  return _WriteTyped(Addr, nBytes, sZone, CURSOR_Load(abItem, nBytes, false));
}

I32 CDevice::WriteMemSimple(U64 Addr, U32 nBytes, I8 AW, U32 Flags, const char* sZone, U8* paData) {
  if (paData == nullptr) return 0;
  // The caller's Flags only choose the transfer path further down; they have no part in this
  // check.
  if (ValidateMemoryAccessParams(false, Addr, nBytes, AW, _WRITE_CHECK_FLAGS, paData, nullptr) <
      0) {
    return -1;
  }
  return _WriteProbe(this, Addr, nBytes, AW, Flags, sZone, paData);
}

I32 CDevice::WriteMemItemWise(U64 Addr, U32 nBytes, I8 AW, U32 Flags, const char* sZone,
                              U8* pData) {
  if (pData == nullptr) return 0;
  const U32 Item = _ItemSize(AW);
  I32 Sum = 0;
  // Each item is checked by itself, without the startup test. A refused item is logged and
  // skipped, and the loop goes on, so a lost connection yields one warning per remaining item.
  for (U32 Off = 0; Off < nBytes; Off += Item) {
    const U32 n = std::min(Item, nBytes - Off);
    char acMsg[_CHECK_MSG_SIZE] = "";
    if (!IsConnected()) {
      snprintf(acMsg, sizeof(acMsg), "not connected to target");
    } else if (_IsInvalidAddr(Addr + Off, n)) {
      _FormatInvalidAddr(acMsg, Addr + Off, n);
    } else if (!_IsHaltedForThread(this) && !IsBMAAvailable()) {
      _FormatNotAllowed(acMsg, Addr + Off, n);
    }
    if (acMsg[0] != 0) {
      LogWarnMsg("WriteMem: %s", acMsg);
      continue;
    }
    // Needs no clamping: _WriteProbe() answers a byte count or 0, never a negative number.
    Sum += _WriteProbe(this, Addr + Off, n, AW, Flags, sZone, pData + Off);
  }
  return Sum;
}

I32 CDevice::WriteMemChunkWise(U64 Addr, U32 nBytes, U32 ChunkSize, I8 AW, U32 Flags,
                               const char* sZone, U8* paData) {
  if (paData == nullptr || nBytes == 0) return 0;
  const CHUNKS c = _Chunks(nBytes, ChunkSize, MSG_WRITING_MEMORY);
  I32 Sum = 0;
  for (U32 i = 0; i < c.Count; i++) {
    const U32 Off = i * c.Size;
    const U32 n = std::min(c.Size, nBytes - Off);
    I32 Got = 0;
    // As in the chunk-wise read, one chunk equal to the whole range is left to the item-wise
    // retry.
    if (c.Size != nBytes)
      Got = std::max(0, WriteMemSimple(Addr + Off, n, AW, Flags, sZone, paData + Off));
    if ((Flags & MAF_ITEM_RETRY) && (U32)Got < n) {
      Got += WriteMemItemWise(Addr + Off + Got, n - Got, AW, Flags, sZone, paData + Off + Got);
    }
    if (c.Count > 1 && c.Show) TargetToGUI_PostProgressValue((I32)i);
    Sum += Got;
  }
  TargetToGUI_PostEndProgress();
  return Sum;
}

bool CDevice::_OpenDownload(U32 Flags) {
  // With a download already open the write joins it, and whoever opened it ends it.
  if (DownloadOpen || !(Flags & (MAF_DOWNLOAD | MAF_DOWNLOAD_SESSION))) return false;
  BeginDownload();
  // True tells the caller to close the bracket itself. A session stays open for further writes
  // until EndDownload(), also when both flags are set.
  return !(Flags & MAF_DOWNLOAD_SESSION);
}

// A short write into a joined session marks it, so that its end fails; a bracket of its own
// whose end the probe refuses wrote nothing that stays.
I32 CDevice::_CloseDownload(U32 Flags, bool Bracket, I32 Done, U32 nBytes) {
  // DownloadShort is only ever set here and stays set over later complete writes, until the
  // session ends or a new one begins.
  if ((Flags & MAF_DOWNLOAD_SESSION) && DownloadOpen && (U32)Done < nBytes) DownloadShort = true;
  if (Bracket && EndDownload(false) < 0) return 0;
  return Done;
}

I32 CDevice::WriteMem(U64 Addr, U32 nBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone,
                      U8* paData) {
  if (paData == nullptr) return 0;
  if (ValidateMemoryAccessParams(false, Addr, nBytes, AW, Flags, paData, nullptr) < 0) {
    // A refused write counts as a short one, so an open session that it belonged to fails at its
    // end.
    _CloseDownload(Flags, false, 0, nBytes);
    return -1;
  }
  const bool Resume = _HaltAround(this, &Flags);
  // The target is halted before the download opens, and below the download is closed before the
  // target resumes, so the probe finishes it on a halted target.
  const bool Bracket = _OpenDownload(Flags);
  I32 Done = std::max(0, WriteMemSimple(Addr, nBytes, AW, Flags, sZone, paData));
  if ((U32)Done < nBytes && ChunkSize != 0) {
    Done +=
        WriteMemChunkWise(Addr + Done, nBytes - Done, ChunkSize, AW, Flags, sZone, paData + Done);
  }
  // May turn a full count into 0, when the probe refuses the end of this call's own bracket.
  Done = _CloseDownload(Flags, Bracket, Done, nBytes);
  if (Resume) ResumeAfterMemoryIO();
  return Done;
}

I32 CDevice::WriteMemMultiple(U32 Cnt, U64* paAddrRanges, U32 NumBytes, U8* paData, U32 ChunkSize,
                              I8 AW, U32 Flags, const char* sZone) {
  if (Cnt == 0 || paAddrRanges == nullptr || paData == nullptr) return 0;
  const bool Resume = _HaltAround(this, &Flags);
  const bool Bracket = _OpenDownload(Flags);
  I32 Sum = 0;
  U64 Pos = 0;
  // paAddrRanges holds Cnt pairs of start and exclusive end, and paData their bytes back to back.
  // Ranges 0x100 to 0x110 and 0x200 to 0x208 take 16 bytes from offset 0 and 8 bytes from offset
  // 16.
  for (U32 i = 0; i < Cnt; i++) {
    const U64 Start = paAddrRanges[2 * i];
    const U64 End = paAddrRanges[2 * i + 1];
    // Pos never exceeds NumBytes, so the subtraction cannot wrap. A bad range ends the loop, while
    // the ranges before it remain written and counted.
    if (End < Start || End - Start > NumBytes - Pos) break; // never past the data
    const U32 Size = (U32)(End - Start);
    if (Size == 0) continue;
    // The bracket opened above covers all ranges, so a single range must not open one of its own.
    // The session flag stays, which lets a short range mark the session.
    const U32 RangeFlags = Flags & ~(U32)MAF_DOWNLOAD;
    Sum += std::max(0, WriteMem(Start, Size, ChunkSize, AW, RangeFlags, sZone, paData + Pos));
    // Advances by the full size even if the range was written only in part, so that each later
    // range still gets its own data.
    Pos += Size;
  }
  Sum = _CloseDownload(Flags, Bracket, Sum, NumBytes);
  if (Resume) ResumeAfterMemoryIO();
  return Sum;
}

void CDevice::HaltBeforeMemoryIO() {
  // Speaks to the probe only: the device's running and halted flags are not changed here, as the
  // stop is not one to report.
  if (IsConnected()) YELKIN_CALL(YELKINARM_Halt);
}

void CDevice::ResumeAfterMemoryIO() {
  // Counterpart of HaltBeforeMemoryIO(), to be called only when _HaltAround() answered true;
  // otherwise it would start a target that was stopped before.
  if (IsConnected()) YELKIN_CALL(YELKINARM_GoEx, _GO_ALL, _GO_FLAGS);
}

//
// Registers
//

// Whether registers can be accessed now (connected and halted); else logs the text that
// says why, as a debug line.
static bool _CheckRegAccess(CDevice* p, const char* sNotConnected, const char* sNotHalted) {
  if (!p->_RequireConnected(sNotConnected)) return false;
  if (!p->IsTargetHalted()) {
    p->LogDebugMsg("%s", sNotHalted);
    return false;
  }
  return true;
}

I32 CDevice::ReadRegs(U32 Cnt, U32* paIdx, U64* paVal, U8* paStatus) {
  if (Cnt == 0 || paIdx == nullptr || paVal == nullptr || Cnt > _MAX_REGS) return -1;
  std::lock_guard<std::recursive_mutex> Lock(GetLock());
  if (!_RequireConnected("ReadRegs: not connected")) return -1;
  // One invalid index fails the whole request before the plug-in is asked.
  if (std::find(paIdx, paIdx + Cnt, _INVALID_REG) != paIdx + Cnt) {
    LogWarnMsg("ReadRegs: Invalid register index");
    return -1;
  }
  // The probe is asked directly because its answer has three cases: negative for an error, 1 for
  // halted, and others for not halted.
  const I32 Halted = YELKIN_CALL(YELKINARM_IsHalted);
  if (Halted < 0) {
    LogWarnMsg("ReadRegs: invalid halt status");
    return -1;
  }
  if (Halted != 1) {
    LogDebugMsg("ReadRegs: not halted");
    return -1;
  }
  // Starting from 0xFF, a register for which the plug-in sets no status counts as failed.
  std::vector<U8> aStatus(Cnt, 0xFF); // per call, also when the caller wants none
  std::fill(paVal, paVal + Cnt, 0);
  CORE_READ_REGS_FUNC* pf = _ReadRegsEntry();
  if (pf == nullptr || pf(Cnt, paIdx, Cnt * 8, paVal, aStatus.data()) != 0) {
    return LogApiCallFailed("ReadRegs");
  }
  const U32 PCIndex = _PCProbeIndex();
  for (U32 i = 0; i < Cnt; i++) {
    // Any nonzero status is normalised to 1 and the value to all ones, so a failed register shows
    // even to a caller that passed no status array.
    if (aStatus[i] != 0) {
      aStatus[i] = 1;
      paVal[i] = ~0ull;
    } else {
      paVal[i] = _RoundPC(PCIndex, paIdx[i], paVal[i]);
    }
  }
  // Reached only when the plug-in call succeeded; on a return of -1 the caller's status array is
  // left untouched. The 0 below does not mean that every register was read, which only the status
  // bytes show.
  if (paStatus != nullptr) memcpy(paStatus, aStatus.data(), Cnt);
  return 0;
}

I32 CDevice::ReadReg(U32 Idx, U64* pOut) {
  if (pOut == nullptr) return -1;
  *pOut = 0;
  std::lock_guard<std::recursive_mutex> Lock(GetLock());
  if (!_CheckRegAccess(this, "ReadReg: not connected", "ReadReg: not halted")) return -1;
  if (Idx == _INVALID_REG) {
    LogDebugMsg("ReadReg: invalid register index: -1");
    return -1;
  }
  CORE_READ_REGS_FUNC* pf = _ReadRegsEntry();
  U64 Value = 0;
  // No status is requested for a single register, so the result of the call decides alone.
  if (pf == nullptr || pf(1, &Idx, 8, &Value, nullptr) != 0) return LogApiCallFailed("ReadReg");
  *pOut = _RoundPC(_PCProbeIndex(), Idx, Value);
  return 0;
}

I32 CDevice::ReadRegPair(U32 IdxA, U32 IdxB, U64* pOutA, U64* pOutB) {
  // Held over both registers, also in the fallback, so that no other holder of the lock acts
  // between the two reads.
  std::lock_guard<std::recursive_mutex> Lock(GetLock());
  CORE_READ_REGS_FUNC* pf = _ReadRegsEntry();
  const U32 aIdx[2] = {IdxA, IdxB};
  U64 aValue[2] = {0, 0};
  // When the joint read is impossible or fails, both registers are read singly, so that each logs
  // its own reason and a bad one does not spoil the other. The joint path writes through both
  // output pointers without testing them, so they must not be null.
  if (IdxA == _INVALID_REG || IdxB == _INVALID_REG || pf == nullptr || !IsConnected() ||
      !IsTargetHalted() || pf(2, aIdx, sizeof(aValue), aValue, nullptr) != 0) {
    const I32 ra = ReadReg(IdxA, pOutA);
    const I32 rb = ReadReg(IdxB, pOutB);
    return ra < 0 || rb < 0 ? -1 : 0;
  }
  const U32 PCIndex = _PCProbeIndex();
  *pOutA = _RoundPC(PCIndex, IdxA, aValue[0]);
  *pOutB = _RoundPC(PCIndex, IdxB, aValue[1]);
  return 0;
}

I32 CDevice::ReadRegSimple(U32 Idx, U64* pOut) {
  if (Idx == _INVALID_REG) {
    LOG_Warning(QStringLiteral("Attemping to read invalid Yelkin register index 0xFFFFFFFF"));
    return -1;
  }
  CORE_READ_REGS_FUNC* pf = _ReadRegsEntry();
  if (pf == nullptr || pOut == nullptr) return -1;
  // The bare plug-in read: no lock, no test for a connected or halted target, and no rounding of
  // the PC. The caller has to see to these and gets the plug-in's result unchanged.
  return pf(1, &Idx, 8, pOut, nullptr);
}

I32 CDevice::WriteRegs(U32 Cnt, U32* paIdx, U64* paValue) {
  if (Cnt == 0 || paIdx == nullptr || paValue == nullptr || Cnt > _MAX_REGS) return -1;
  if (!_CheckRegAccess(this, "WriteRegs: Not connected", "WriteRegs: Not halted")) return -1;
  // As in ReadRegs(), one invalid index stops the request before any register is written.
  if (std::find(paIdx, paIdx + Cnt, _INVALID_REG) != paIdx + Cnt) {
    LogWarnMsg("WriteRegs: Invalid register index");
    return -1;
  }
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI == nullptr || pAPI->pfWriteRegs == nullptr ||
      pAPI->pfWriteRegs(Cnt, paIdx, Cnt * 8, paValue, nullptr) != 0) {
    return LogApiCallFailed("WriteRegs");
  }
  return 0;
}

I32 CDevice::ReadSysReg(const char* sReg, U64* pOut) {
  if (pOut == nullptr) return -1;
  *pOut = 0;
  if (sReg == nullptr) {
    LogWarnMsg("ReadSysReg: invalid register identifier");
    return -1;
  }
  std::lock_guard<std::recursive_mutex> Lock(GetLock());
  if (!_CheckRegAccess(this, "ReadSysReg: not connected", "ReadSysReg: not halted")) return -1;
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  // A core without system register access answers success with the value 0, set above.
  if (pAPI == nullptr || pAPI->pfReadSysReg == nullptr) return 0;
  U64 Value = 0;
  // A failed plug-in read leaves all ones in the output, while a request refused earlier leaves 0.
  if (pAPI->pfReadSysReg(sReg, 8, &Value) != 0) {
    *pOut = ~0ull;
    return LogApiCallFailed("ReadSysReg");
  }
  *pOut = Value;
  return 0;
}

I32 CDevice::WriteSysReg(const char* SCPR, U64 Value) {
  if (SCPR == nullptr) return -1;
  if (!_CheckRegAccess(this, "WriteSysReg: not connected", "WriteSysReg: not halted")) return -1;
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  // Without the plug-in function nothing is written, and the call still answers 0.
  if (pAPI == nullptr || pAPI->pfWriteSysReg == nullptr) return 0;
  if (pAPI->pfWriteSysReg(SCPR, 8, &Value) != 0) return LogApiCallFailed("WriteSysReg");
  return 0;
}

//
// Download bracket
//

I32 CDevice::BeginDownload() {
  if (!_RequireConnected("BeginDL: not connected")) return -1;
  if (DownloadOpen) return 0; // the writes join the open session
  // Breakpoints are taken out before the probe opens the download; EndDownload() puts them back
  // once the probe has closed it.
  ClearBreakpointsBeforeFlashDL();
  YELKIN_CALL(YELKINARM_BeginDownload, 0u);
  DownloadOpen = true;
  DownloadShort = false;
  return 0;
}

I32 CDevice::EndDownload(bool DoHalt) {
  // The session state is saved and reset before the connection test, so a lost connection does not
  // leave a session open that later writes would join.
  const bool Short = DownloadShort;
  DownloadOpen = false;
  DownloadShort = false;
  if (!_RequireConnected("EndDL: not connected")) return -1;
  if (DoHalt) {
    if (IsTargetHalted()) {
      // From here on DoHalt means that this call has halted the target and must let it run again.
      DoHalt = false;
    } else {
      YELKIN_CALL(YELKINARM_Halt);
    }
  }
  _PostProgressMsg(MSG_WRITING_MEMORY);
  TargetToGUI_PostStartProgress(0, 0);
  I32 r = YELKIN_CALL(YELKINARM_EndDownload);
  // An error code from the probe takes precedence; the mark for short writes only turns a success
  // into -1.
  if (Short && r >= 0) {
    LogWarnMsg("EndDL: not all bytes of the download were written");
    r = -1;
  }
  TargetToGUI_PostEndProgress();
  // Must follow the probe's end of the download and come before the resume, so that the program
  // does not run on without its breakpoints.
  RestoreBreakpointsAfterFlashDL();
  if (DoHalt && IsRunning()) YELKIN_CALL(YELKINARM_GoEx, _GO_ALL, _GO_FLAGS);
  if (IsConnected()) TestConnectionLost();
  if (r < 0) {
    LastDownloadResult.store(r);
    LogWarnMsg("YELKINARM_EndDownload: Yelkin API call returned error code %d", r);
  } else {
    // Any result that is not negative is stored as 0, while the caller gets the probe's own
    // number.
    LastDownloadResult.store(0);
  }
  return r;
}

//
// Asynchronous forms
//

namespace {

I8 _ResolveWidth(I8 AW) {
  // -1 asks for the system variable. It is read when the job is built, so a later change does not
  // affect a job already queued.
  return AW == -1 ? (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH) : AW;
}

// Attaches a text as dynamic parameter Index when one is given.
I32 _SetText(CDevice* p, DEVICE_JOB* pJob, U32 Index, const char* sText) {
  // Not an error: the parameter stays empty, and _Text() gives the executor a null pointer again.
  if (sText == nullptr) return 0;
  // The length leaves out the terminating zero; the extra byte of the parameter's allocation has
  // room for it, and _Text() hands the buffer out as a C string.
  return p->SetJobDynParam(pJob, Index, strlen(sText), sText);
}

// Schedules a built record, or frees what it holds when building failed.
I32 _Schedule(CDevice* p, DEVICE_JOB* pJob, I32 BuildResult, I32 Ring) {
  if (BuildResult < 0) {
    // Building stops at the first failure, so the record may hold some of its parameters; they are
    // released here because the job never reaches the queue.
    CDeviceQueue::ReleaseDynParams(pJob);
    return -1;
  }
  return p->ScheduleJob(pJob, Ring);
}

} // namespace

I32 CDevice::ReadMemAsync(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags,
                          const char* sZone, I32 Ring) {
  if (NumBytes == 0) return -1;
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_MEM;
  // The order of the Para fields and dynamic parameters is a contract with DEVEXEC_ReadMem(): data
  // in 0, status in 1, zone in 2. Change both together.
  Job.Para0 = Addr, Job.Para1 = NumBytes, Job.Para2 = ChunkSize;
  // Widened through I64 so that a negative width keeps its sign when the executor casts it back to
  // I8.
  Job.Para3 = (U64)(I64)_ResolveWidth(AW), Job.Para4 = Flags;
  I32 r = AllocJobDynParam(&Job, 0, NumBytes);
  if (r == 0) r = AllocJobDynParam(&Job, 1, NumBytes);
  // All bytes start as not read, so the status is right even when ReadMem() refuses the access and
  // never touches it.
  if (r == 0) memset(Job.apDynPara[1], 1, NumBytes);
  if (r == 0) r = _SetText(this, &Job, 2, sZone);
  return _Schedule(this, &Job, r, Ring);
}

I32 CDevice::WriteMemAsync(U64 Addr, U32 NumBytes, U8* paData, U32 ChunkSize, I8 AW, U32 Flags,
                           const char* sZone) {
  if (paData == nullptr || NumBytes == 0) return -1;
  DEVICE_JOB Job = {};
  Job.JobType = JT_WRITE_MEM;
  Job.Para0 = Addr, Job.Para1 = NumBytes, Job.Para2 = ChunkSize;
  Job.Para3 = (U64)(I64)_ResolveWidth(AW), Job.Para4 = Flags;
  I32 r = SetJobDynParam(&Job, 0, NumBytes, paData);
  // The zone is parameter 1 here, not 2 as in a read, because a write has no status buffer.
  if (r == 0) r = _SetText(this, &Job, 1, sZone);
  return _Schedule(this, &Job, r, PRIO_DEFAULT);
}

I32 CDevice::WriteMemMultipleAsync(U32 Cnt, U64* paAddrRanges, U32 NumBytes, U8* paData,
                                   U32 ChunkSize, U32 Flags, const char* sZone) {
  if (Cnt == 0 || paAddrRanges == nullptr || paData == nullptr) return -1;
  DEVICE_JOB Job = {};
  Job.JobType = JT_WRITE_MEM_MULTIPLE;
  // The width is fixed at 0, so the probe gets width 0 and an item-wise retry goes byte by byte.
  Job.Para0 = Cnt, Job.Para1 = NumBytes, Job.Para2 = ChunkSize, Job.Para3 = 0, Job.Para4 = Flags;
  // Two U64 addresses per range make 16 bytes. The product is formed in 64 bits, as 0x10000000
  // ranges would wrap to 0 in a U32.
  I32 r = SetJobDynParam(&Job, 0, (U64)Cnt * 16, paAddrRanges);
  if (r == 0) r = SetJobDynParam(&Job, 1, NumBytes, paData);
  if (r == 0) r = _SetText(this, &Job, 2, sZone);
  return _Schedule(this, &Job, r, PRIO_DEFAULT);
}

I32 CDevice::ReadRegsAsync(U32 Cnt, const U32* paIdx) {
  if (Cnt == 0 || paIdx == nullptr) return -1;
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_REGS;
  Job.Para0 = Cnt;
  // Parameter 0 holds the indices at 4 bytes each, 1 the values at 8 and 2 the status at 1;
  // DEVEXEC_ReadRegs() checks the same sizes.
  I32 r = SetJobDynParam(&Job, 0, (U64)Cnt * 4, paIdx);
  if (r == 0) r = AllocJobDynParam(&Job, 1, (U64)Cnt * 8);
  if (r == 0) r = AllocJobDynParam(&Job, 2, Cnt);
  if (r == 0) memset(Job.apDynPara[2], 1, Cnt);
  return _Schedule(this, &Job, r, PRIO_DEFAULT);
}

I32 CDevice::WriteRegsAsync(U32 Cnt, U32* paIdx, U64* paValues) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_WRITE_REGS;
  Job.Para0 = Cnt;
  I32 r = SetJobDynParam(&Job, 0, (U64)Cnt * 4, paIdx);
  if (r == 0) r = SetJobDynParam(&Job, 1, (U64)Cnt * 8, paValues);
  return _Schedule(this, &Job, r, PRIO_DEFAULT);
}

I32 CDevice::ReadSysRegAsync(const char* sReg) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_READ_SYS_REG;
  // A null name is still scheduled; ReadSysReg() refuses it when the job runs.
  return _Schedule(this, &Job, _SetText(this, &Job, 0, sReg), PRIO_DEFAULT);
}

I32 CDevice::WriteSysRegAsync(const char* sReg, U64 Value) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_WRITE_SYS_REG;
  Job.Para0 = Value;
  return _Schedule(this, &Job, _SetText(this, &Job, 0, sReg), PRIO_DEFAULT);
}

I32 CDevice::EndDownloadAsync(const char* sText, I32 Mode) {
  DEVICE_JOB Job = {};
  Job.JobType = JT_END_DOWNLOAD;
  // DEVEXEC_EndDownload() takes Para1 as its DoHalt argument, so a download ended this way does
  // not halt the target.
  Job.Para0 = (U64)(I64)Mode, Job.Para1 = 0;
  return _Schedule(this, &Job, _SetText(this, &Job, 0, sText), PRIO_DEFAULT);
}

//
// Job executors
//

namespace {

// Whether dynamic parameter Index holds at least Length bytes (its allocation has one more).
bool _HasBytes(const DEVICE_JOB* pJob, U32 Index, U64 Length) {
  // A 16-byte parameter has a recorded size of 17, so the strict comparison passes it and rejects
  // one that is a byte short.
  return pJob->apDynPara[Index] != nullptr && pJob->aDynParaSize[Index] > Length;
}

const char* _Text(const DEVICE_JOB* pJob, U32 Index) {
  return pJob->aDynParaSize[Index] != 0 ? (const char*)pJob->apDynPara[Index] : nullptr;
}

// A write job: no byte written fails, a short write is done with its count in Result.
I32 _WriteResult(DEVICE_JOB* pJob, I32 Written) {
  if (Written <= 0) return -1;
  pJob->Result = (U64)Written;
  return 0;
}

} // namespace

I32 DEVEXEC_ReadMem(CDevice* p, DEVICE_JOB* pJob) {
  const U32 n = (U32)pJob->Para1;
  // Both buffers are measured against the count in the record before the transfer, because
  // ReadMem() gets pointers without their sizes.
  if (!_HasBytes(pJob, 0, n) || !_HasBytes(pJob, 1, n)) return -1;
  const I32 r = p->ReadMem(pJob->Para0, n, (U32)pJob->Para2, (I8)pJob->Para3, (U32)pJob->Para4,
                           _Text(pJob, 2), (U8*)pJob->apDynPara[0], (U8*)pJob->apDynPara[1]);
  pJob->Result = (U64)(I64)r;
  // A partial read counts as done; Result has the number of bytes and the status bytes show which
  // ones.
  return r > 0 ? 0 : -1;
}

I32 DEVEXEC_WriteMem(CDevice* p, DEVICE_JOB* pJob) {
  const U32 n = (U32)pJob->Para1;
  if (!_HasBytes(pJob, 0, n)) return -1;
  return _WriteResult(pJob, p->WriteMem(pJob->Para0, n, (U32)pJob->Para2, (I8)pJob->Para3,
                                        (U32)pJob->Para4, _Text(pJob, 1), (U8*)pJob->apDynPara[0]));
}

I32 DEVEXEC_WriteMemMultiple(CDevice* p, DEVICE_JOB* pJob) {
  const U32 Cnt = (U32)pJob->Para0;
  const U32 n = (U32)pJob->Para1;
  if (!_HasBytes(pJob, 0, (U64)Cnt * 16) || !_HasBytes(pJob, 1, n)) return -1;
  return _WriteResult(pJob, p->WriteMemMultiple(Cnt, (U64*)pJob->apDynPara[0], n,
                                                (U8*)pJob->apDynPara[1], (U32)pJob->Para2,
                                                (I8)pJob->Para3, (U32)pJob->Para4, _Text(pJob, 2)));
}

I32 DEVEXEC_ReadRegs(CDevice* p, DEVICE_JOB* pJob) {
  const U32 Cnt = (U32)pJob->Para0;
  // The same 64-bit products as when the job was built, so a large count cannot wrap and pass the
  // test.
  if (!_HasBytes(pJob, 0, (U64)Cnt * 4) || !_HasBytes(pJob, 1, (U64)Cnt * 8) ||
      !_HasBytes(pJob, 2, Cnt)) {
    return -1;
  }
  return p->ReadRegs(Cnt, (U32*)pJob->apDynPara[0], (U64*)pJob->apDynPara[1],
                     (U8*)pJob->apDynPara[2]);
}

I32 DEVEXEC_WriteRegs(CDevice* p, DEVICE_JOB* pJob) {
  const U32 Cnt = (U32)pJob->Para0;
  if (!_HasBytes(pJob, 0, (U64)Cnt * 4) || !_HasBytes(pJob, 1, (U64)Cnt * 8)) {
    return -1;
  }
  return p->WriteRegs(Cnt, (U32*)pJob->apDynPara[0], (U64*)pJob->apDynPara[1]);
}

I32 DEVEXEC_ReadSysReg(CDevice* p, DEVICE_JOB* pJob) {
  // The value goes directly into the job's Result, which is all ones after a failed plug-in read.
  return p->ReadSysReg(_Text(pJob, 0), &pJob->Result);
}

I32 DEVEXEC_WriteSysReg(CDevice* p, DEVICE_JOB* pJob) {
  return p->WriteSysReg(_Text(pJob, 0), pJob->Para0);
}

I32 DEVEXEC_EndDownload(CDevice* p, DEVICE_JOB* pJob) {
  const I32 r = p->EndDownload(pJob->Para1 != 0);
  // Sign-extended, so a negative error code can be recovered from the unsigned Result.
  pJob->Result = (U64)(I64)r;
  return r < 0 ? -1 : 0;
}

// The whole flash erased by the probe library; refused without a connection.
I32 DEVEXEC_EraseChip(CDevice* p, DEVICE_JOB* pJob) {
  const I32 r = p->IsConnected() ? YELKIN_CALL(YELKIN_EraseChip) : -1;
  // Result keeps the probe's raw answer, or -1 without a connection, while the return value is
  // what DEVEXEC_JobResult() makes of it.
  pJob->Result = (U64)(I64)r;
  return DEVEXEC_JobResult(r);
}
