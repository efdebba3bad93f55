// Core: what the foundation layers see of the target core support plug-in.
//
// The device layer loads the plug-in and publishes its state here (the loaded flag, the
// static core information, the plug-in's function table); the lower layers only read it.
// The records are exchanged with the plug-in, so their layout is fixed.
#pragma once

#include <atomic>

#include "core/types.h"

// Static core information of the loaded plug-in (88 bytes).
struct CORE_INFO {
  U32 DefaultAddrSize; // bytes of an address where no memory region says otherwise; 0 before setup
  U32 CodeAddrSize;    // bytes of a code address; twice this is the hex width of addresses
  U32 NumRegs;         // number of core registers
  U32 RegSize;         // bytes of a core register
  U32 PCRegSize;       // bytes of the PC register
  U32 SPRegSize;       // bytes of the SP register
  U8 abReserved[32];   // not read
  U32 InstAlignment;   // instruction alignment in bytes
  U32 MinInstLen;      // shortest instruction in bytes
  U32 MaxInstLen;      // longest instruction in bytes
  U32 MaxMnemonicLen;  // longest mnemonic in characters
  U32 MaxProbeRegIdx;  // highest probe register index
  U32 MaxUnwindRegIdx; // highest register index the unwinder handles
  U32 SPRegIdx;        // register index of SP
  U32 PCRegIdx;        // register index of PC
};
static_assert(sizeof(CORE_INFO) == 88, "layout shared with the plug-in");

// C base-type codes of the type descriptors and the plug-in's base-type description.
enum CORE_BASE_TYPE : I32 {
  CORE_BT_VOID = 0,
  CORE_BT_CHAR = 1,
  CORE_BT_UCHAR = 2,
  CORE_BT_SHORT = 3,
  CORE_BT_USHORT = 4,
  CORE_BT_INT = 5,
  CORE_BT_UINT = 6,
  CORE_BT_LONG = 7,
  CORE_BT_ULONG = 8,
  CORE_BT_LONGLONG = 9,
  CORE_BT_ULONGLONG = 10,
  CORE_BT_FLOAT = 11,
  CORE_BT_DOUBLE = 12,
  CORE_BT_LONGDOUBLE = 13,
  CORE_BT_BOOL = 14,
  CORE_BT_POINTER = 15,
  CORE_BT_ENUM = 16,
};

// Answer of the base-type description entry (16 bytes); the caller zeroes it.
struct CORE_BASE_TYPE_DESC {
  U32 Slot;     // the plug-in's own slot for the type
  U32 Size;     // byte size on the target
  U32 Reserved; // not read
  U32 IsSigned; // non-zero for signed types
};
static_assert(sizeof(CORE_BASE_TYPE_DESC) == 16, "layout shared with the plug-in");

// Base-type description: context (an address or 0, passed through), base-type code, record
// to fill. Returns 0 when the plug-in knows the type.
typedef int CORE_DESCRIBE_BASE_TYPE_FUNC(U32 Context, int BaseType, CORE_BASE_TYPE_DESC* pDesc);

// An entry whose signature the foundation layers do not need.
typedef void CORE_ANY_FUNC();

// Function table of the loaded plug-in (44 entries, 352 bytes); a null entry is an
// operation the plug-in does not offer.
struct CORE_PLUGIN_API {
  CORE_ANY_FUNC* apfEntries0To31[32];               // typed by the device layer
  CORE_DESCRIBE_BASE_TYPE_FUNC* pfDescribeBaseType; // entry 32
  CORE_ANY_FUNC* apfEntries33To43[11];              // typed by the device layer
};
static_assert(sizeof(CORE_PLUGIN_API) == 352, "layout shared with the plug-in");

namespace Core {

// True while a plug-in is loaded and its core information passed the checks.
extern std::atomic<bool> PluginLoaded;

// Instruction alignment of the current core in bytes; 1 at start and never 0.
extern std::atomic<U32> InstAlignment;

// Static information of the loaded core; zero without one, except the instruction alignment
// (2) and the instruction lengths (1).
extern CORE_INFO Info;

// The loaded plug-in's table, or null. The device layer installs it while it holds the
// device lock; null removes it.
void SetPluginAPI(const CORE_PLUGIN_API* pAPI);
const CORE_PLUGIN_API* GetPluginAPI();

// Zeroes the record and asks the plug-in to describe a base type. Returns 0 when it did,
// -1 when no plug-in or entry is there or the plug-in does not know the type.
I32 DescribeBaseType(U32 Context, I32 BaseType, CORE_BASE_TYPE_DESC* pDesc);

} // namespace Core
