// ELF parser, names: demangled symbol names (the GNU libiberty C++ demangler) and the search
// for a member of a structured type by its name.

#include <cstdlib>
#include <cstring>

// string.h declares basename itself; keep libiberty.h from declaring it again.
#define HAVE_DECL_BASENAME 1
#include <demangle.h>

#include "elf/dwarf/dwarf.h"
#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"

namespace {

const size_t MAX_MANGLED_LEN = 1024; // longer names are not demangled
const U32 MAX_MEMBER_LEVELS = 10;    // nesting levels of ELFP_FindMember

char _acDemangled[2048]; // the last demangled name

// The side record of a DIE handle; null.
ELF_DIE_INFO* _InfoOf(U64 Handle) {
  DWARF_DIE* pDie = ELFP_GetDie(Handle);
  ELF_FILE* pFile = _ELFP_FileOfDie(pDie);
  return pFile != nullptr ? ELFP_GetDieInfo(pFile, ELFP_GetDieKey(pDie)) : nullptr;
}

bool _IsAggregateTag(U32 Tag) {
  return Tag == DW_TAG_class_type || Tag == DW_TAG_structure_type || Tag == DW_TAG_union_type ||
         Tag == DW_TAG_enumeration_type;
}

void _SetPath(U32* paPath, U32 MaxPath, U32 Level, U32 Value) {
  if (paPath != nullptr && Level < MaxPath) paPath[Level] = Value;
}

U64 _MemberType(U64 Member) {
  return ELFP_GetRelatedSymIdx(ELFP_DieGetType, Member, 1);
}

} // namespace

const char* ELFP_GetSymDemangledName(U64 Handle) {
  const char* sRaw = ELFP_GetSymName(Handle);
  if (sRaw == nullptr || strlen(sRaw) > MAX_MANGLED_LEN) return sRaw;
  char* s = cplus_demangle(sRaw, DMGL_ANSI);
  if (s == nullptr) return sRaw;
  strncpy(_acDemangled, s, sizeof(_acDemangled) - 1);
  _acDemangled[sizeof(_acDemangled) - 1] = '\0';
  free(s);
  return _acDemangled;
}

U64 ELFP_FindMember(U64 TypeHandle, const char* sName, U32 MaxPath, U32* paPath, U32 Level) {
  if (sName == nullptr) return 0;
  DWARF_DIE* pType = ELFP_GetDie(TypeHandle);
  U32 NumMembers = pType != nullptr ? ELFP_GetDieNumMembers(pType, 0) : 0;
  for (U32 i = 0; i < NumMembers; ++i) {
    U64 Member = ELFP_GetRelatedSymIdx(ELFP_DieGetMember, TypeHandle, i);
    const char* s = Member != 0 ? ELFP_GetSymDemangledName(Member) : nullptr;
    if (s == nullptr || strcmp(s, sName) != 0) continue;
    _SetPath(paPath, MaxPath, Level, i);
    return Member;
  }
  ELF_DIE_INFO* pInfo = _InfoOf(TypeHandle);
  U32 NumBases = ELFP_DieListSize(pInfo, &ELF_DIE_EXTRA::pBaseClasses);
  for (U32 j = 0; j < NumBases && Level + 1 < MAX_MEMBER_LEVELS; ++j) {
    U64 Base = ELFP_GetRelatedSymIdx(ELFP_DieGetBaseClass, TypeHandle, j);
    U64 r = ELFP_FindMember(_MemberType(Base), sName, MaxPath, paPath, Level + 1);
    if (r == 0) continue;
    _SetPath(paPath, MaxPath, Level, NumMembers + j);
    return r;
  }
  for (U32 i = 0; i < NumMembers && Level + 1 < MAX_MEMBER_LEVELS; ++i) {
    U64 Member = ELFP_GetRelatedSymIdx(ELFP_DieGetMember, TypeHandle, i);
    U64 t = _MemberType(Member);
    if (t == 0 || !_IsAggregateTag(ELFP_GetSymKind(t)) || ELFP_GetSymName(Member) != nullptr) {
      continue;
    }
    U64 r = ELFP_FindMember(t, sName, MaxPath, paPath, Level + 1);
    if (r == 0) continue;
    _SetPath(paPath, MaxPath, Level, i);
    return r;
  }
  return 0;
}
