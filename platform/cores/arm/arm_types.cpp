// ARMTYPE_: sizes and signedness of the C base types under the ARM procedure call standard
// as the bare-metal toolchain builds it: plain char unsigned, long 32-bit, long double as
// double, and short enumerations (an enumeration takes the smallest integer that holds its
// values, one byte for the usual small ones).
#include <cstring>

#include "platform/cores/arm/arm_priv.h"

namespace {

// DWARF base-type encodings (DW_ATE_*).
enum : U32 {
  ATE_ADDRESS = 0x1,
  ATE_BOOLEAN = 0x2,
  ATE_FLOAT = 0x4,
  ATE_SIGNED = 0x5,
  ATE_SIGNED_CHAR = 0x6,
  ATE_UNSIGNED = 0x7,
  ATE_UNSIGNED_CHAR = 0x8,
};

struct BASE_TYPE {
  U32 Size;     // bytes
  bool Signed;  // signed type
  U32 Encoding; // DW_ATE_*
};

// Indexed by CORE_BASE_TYPE; void (size 0) is no answer.
// clang-format off
constexpr BASE_TYPE _aType[] = {
  {0, false, 0},                 // void
  {1, false, ATE_UNSIGNED_CHAR}, // char
  {1, false, ATE_UNSIGNED_CHAR}, // unsigned char
  {2, true,  ATE_SIGNED},        // short
  {2, false, ATE_UNSIGNED},      // unsigned short
  {4, true,  ATE_SIGNED},        // int
  {4, false, ATE_UNSIGNED},      // unsigned int
  {4, true,  ATE_SIGNED},        // long
  {4, false, ATE_UNSIGNED},      // unsigned long
  {8, true,  ATE_SIGNED},        // long long
  {8, false, ATE_UNSIGNED},      // unsigned long long
  {4, true,  ATE_FLOAT},         // float
  {8, true,  ATE_FLOAT},         // double
  {8, true,  ATE_FLOAT},         // long double
  {1, false, ATE_BOOLEAN},       // bool
  {4, false, ATE_ADDRESS},       // pointer
  {1, false, ATE_UNSIGNED_CHAR}, // enumeration of small non-negative values
};
// clang-format on
static_assert(sizeof(_aType) / sizeof(_aType[0]) == CORE_BT_ENUM + 1, "one row per code");

} // namespace

// The context (an address, a file class or 0) does not change the answer on this core.
int ARMTYPE_DescribeBaseType(U32 /*Context*/, int BaseType, CORE_BASE_TYPE_DESC* pDesc) {
  if (pDesc == nullptr || BaseType <= CORE_BT_VOID || BaseType > CORE_BT_ENUM) {
    return -1;
  }
  const BASE_TYPE& t = _aType[BaseType];
  pDesc->Slot = BaseType == CORE_BT_ENUM ? (U32)CORE_BT_UCHAR : (U32)BaseType; // its storage
  pDesc->Size = t.Size;
  pDesc->Encoding = t.Encoding;
  pDesc->IsSigned = t.Signed ? 1u : 0u;
  return 0;
}
