// ELF parser, reading the file: the open file stays open, and the bytes of each section, each
// program segment and the whole file are read on their first use and kept until the close.
// Not a mapping: another program that cuts the file on disk (a copy over it) would make the
// next access of a mapping fault. Each read first checks that the file on disk is still the
// one opened (size and modification time); a file changed since gets one error and no bytes.
// Any thread may ask for bytes; a read and its entry are made under a lock.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "core/util.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "elf/elfp_priv.h"

// The open file and what was read of it.
struct ELF_FILE_SOURCE {
  int Fd = -1;                                 // the file, open for reading
  std::string sPath;                           // as passed to the open, for messages
  U64 Size = 0;                                // st_size at the open
  timespec Mtime = {};                         // st_mtim at the open
  bool Changed = false;                        // a read found the file changed (reported once)
  std::atomic<U32> NumSlots{0};                // entries of paSlots; set after paSlots
  std::unique_ptr<std::atomic<U8*>[]> paSlots; // sections, then segments, then the whole file
  std::unique_ptr<bool[]> paShared;            // per slot: its bytes are another slot's
};

namespace {

const I64 MAX_FILE_SIZE = 0x7FFFFFFF; // files of 2 GiB or more are refused

std::mutex _Lock; // guards the reads and the entries they make
U8 _EmptySection; // the bytes of every empty section

// The file's size when it is a regular file of 1 byte to 2 GiB; else -1 after message 71,
// which says why.
I64 _CheckFile(int Fd, const char* sPath, struct stat* pSt) {
  const char* sWhy = nullptr;
  if (fstat(Fd, pSt) != 0 || !S_ISREG(pSt->st_mode)) {
    sWhy = "is not a regular file";
  } else if (pSt->st_size == 0) {
    sWhy = "is empty";
  } else if (pSt->st_size > MAX_FILE_SIZE) {
    sWhy = "is 2 GiB or larger";
  }
  if (sWhy == nullptr) return pSt->st_size;
  char acText[ELFP_MSG_BUF_SIZE];
  snprintf(acText, sizeof(acText), "%s: '%s' %s", ELFP_GetMsgText(ELFP_MSG_FILE_SIZE), sPath, sWhy);
  _ELFP_ReportErrorText(ELFP_MSG_FILE_SIZE, acText);
  return -1;
}

// True when all Size bytes at Offset were read.
bool _ReadAt(int Fd, U8* pBuf, U64 Offset, U64 Size) {
  U64 Done = 0;
  while (Done < Size) {
    ssize_t n = pread(Fd, pBuf + Done, (size_t)(Size - Done), (off_t)(Offset + Done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Done += (U64)n;
  }
  return true;
}

// False once the file on disk is no longer the one opened: another size or modification time.
bool _IsUnchanged(const ELF_FILE_SOURCE* pData) {
  struct stat St;
  if (fstat(pData->Fd, &St) != 0) return false;
  return (U64)St.st_size == pData->Size && St.st_mtim.tv_sec == pData->Mtime.tv_sec &&
         St.st_mtim.tv_nsec == pData->Mtime.tv_nsec;
}

// What a slot holds, for a message.
void _SlotText(const ELF_FILE* pFile, U32 Slot, char* acBuf, size_t Size) {
  U32 NumSegments = pFile->pEhdr != nullptr ? pFile->pEhdr->e_phnum : 0;
  if (Slot < pFile->NumSections) {
    snprintf(acBuf, Size, "section %u", Slot);
  } else if (Slot - pFile->NumSections < NumSegments) {
    snprintf(acBuf, Size, "program segment %u", Slot - pFile->NumSections);
  } else {
    snprintf(acBuf, Size, "the file's bytes");
  }
}

// Message 73 for bytes that could not be read after the open; once per file.
void _FailChanged(const ELF_FILE* pFile, U32 Slot) {
  ELF_FILE_SOURCE* pData = pFile->pSource;
  if (pData->Changed) return;
  pData->Changed = true;
  char acWhat[64];
  _SlotText(pFile, Slot, acWhat, sizeof(acWhat));
  char acText[ELFP_MSG_BUF_SIZE];
  snprintf(acText, sizeof(acText),
           "%s: '%s' has changed on disk since it was opened; %s and what was not read before "
           "cannot be read (open the file again)",
           ELFP_GetMsgText(ELFP_MSG_READ_FAILED), pData->sPath.c_str(), acWhat);
  _ELFP_ReportErrorText(ELFP_MSG_READ_FAILED, acText);
}

// The slot table, made on first use: sections, segments and the whole file are known by then.
bool _MakeSlots(const ELF_FILE* pFile, ELF_FILE_SOURCE* pData) {
  if (pData->paSlots) return true;
  U32 NumSegments = pFile->pEhdr != nullptr ? pFile->pEhdr->e_phnum : 0;
  const U32 NumSlots = pFile->NumSections + NumSegments + 1;
  pData->paSlots.reset(new (std::nothrow) std::atomic<U8*>[NumSlots]());
  pData->paShared.reset(new (std::nothrow) bool[NumSlots]());
  if (!pData->paSlots || !pData->paShared) {
    pData->paSlots.reset();
    pData->paShared.reset();
    return false;
  }
  // Readers without the lock look at paSlots only below the count they see.
  pData->NumSlots.store(NumSlots, std::memory_order_release);
  return true;
}

// The bytes at [Offset, Offset + Size) of the file inside a program segment or the whole file
// already read; null without one.
U8* _ReadBefore(const ELF_FILE* pFile, const ELF_FILE_SOURCE* pData, U64 Offset, U64 Size) {
  const U32 NumSegments = pData->NumSlots - pFile->NumSections - 1;
  for (U32 i = 0; i < NumSegments && i < ELFP_GetNumSegments(pFile); ++i) {
    U8* p = pData->paSlots[pFile->NumSections + i].load(std::memory_order_relaxed);
    const Elf64_Phdr& Seg = pFile->paPhdrs[i];
    if (p != nullptr && Offset >= Seg.p_offset && Offset - Seg.p_offset <= Seg.p_filesz &&
        Size <= Seg.p_filesz - (Offset - Seg.p_offset))
      return p + (Offset - Seg.p_offset);
  }
  U8* pWhole = pData->paSlots[pData->NumSlots - 1].load(std::memory_order_relaxed);
  return pWhole != nullptr ? pWhole + Offset : nullptr;
}

// Reads the bytes of a slot under the lock; null after its message. A section that lies in
// bytes read before (the code of a segment the program's image was made from) shares them:
// the bytes are the same and nobody writes them.
U8* _ReadSlot(const ELF_FILE* pFile, U32 Slot, U64 Offset, U64 Size) {
  std::lock_guard<std::mutex> Guard(_Lock);
  ELF_FILE_SOURCE* pData = pFile->pSource;
  if (!_MakeSlots(pFile, pData) || Slot >= pData->NumSlots) return nullptr;
  U8* p = pData->paSlots[Slot].load(std::memory_order_relaxed);
  if (p != nullptr) return p; // read by another thread meanwhile
  if (pData->Changed || !_IsUnchanged(pData)) {
    _FailChanged(pFile, Slot);
    return nullptr;
  }
  if (Slot < pFile->NumSections && (p = _ReadBefore(pFile, pData, Offset, Size)) != nullptr) {
    pData->paShared[Slot] = true;
    pData->paSlots[Slot].store(p, std::memory_order_release);
    return p;
  }
  p = (U8*)malloc(Size);
  if (p == nullptr) {
    _ELFP_ReportError(ELFP_MSG_OUT_OF_MEMORY);
    return nullptr;
  }
  OSUTIL_PopulateForWrite(p, Size); // the read fills every page: no fault per page in the copy
  if (!_ReadAt(pData->Fd, p, Offset, Size)) {
    free(p);
    _FailChanged(pFile, Slot);
    return nullptr;
  }
  pData->paSlots[Slot].store(p, std::memory_order_release);
  return p;
}

// The slot's bytes: kept ones at once, else read. Size is not 0 and [Offset, Offset + Size)
// lies in the file as it was opened.
U8* _LoadSlot(const ELF_FILE* pFile, U32 Slot, U64 Offset, U64 Size) {
  const ELF_FILE_SOURCE* pData = pFile->pSource;
  if (pData == nullptr) return nullptr;
  if (Slot < pData->NumSlots.load(std::memory_order_acquire)) {
    U8* p = pData->paSlots[Slot].load(std::memory_order_acquire);
    if (p != nullptr) return p;
  }
  return _ReadSlot(pFile, Slot, Offset, Size);
}

} // namespace

I32 _ELFP_AttachFile(ELF_FILE* pFile, const char* sPath) {
  int Fd = sPath ? OSUTIL_OpenFile(sPath, OSUTIL_FILE_READ) : OSUTIL_INVALID_FILE;
  if (Fd < 0) {
    _ELFP_ReportError(ELFP_MSG_OPEN_FAILED);
    return -1;
  }
  struct stat St;
  I64 Size = _CheckFile(Fd, sPath, &St);
  ELF_FILE_SOURCE* pData = Size < 0 ? nullptr : new (std::nothrow) ELF_FILE_SOURCE;
  if (pData == nullptr) {
    close(Fd);
    if (Size >= 0) _ELFP_ReportError(ELFP_MSG_OUT_OF_MEMORY);
    return -1;
  }
  pData->Fd = Fd;
  pData->sPath = sPath;
  pData->Size = (U64)Size;
  pData->Mtime = St.st_mtim;
  pFile->pSource = pData;
  pFile->FileSize = (U64)Size;
  return 0;
}

void _ELFP_DetachFile(ELF_FILE* pFile) {
  ELF_FILE_SOURCE* pData = pFile->pSource;
  if (pData == nullptr) return;
  for (U32 i = 0; i < pData->NumSlots; ++i) {
    if (!pData->paShared[i]) free(pData->paSlots[i].load());
  }
  close(pData->Fd);
  delete pData;
  pFile->pSource = nullptr;
}

bool _ELFP_InFile(const ELF_FILE* pFile, U64 Offset, U64 Size) {
  return pFile != nullptr && Offset <= pFile->FileSize && pFile->FileSize - Offset >= Size;
}

I32 _ELFP_ReadBytes(const ELF_FILE* pFile, U64 Offset, U64 Size, U8* pBuf) {
  if (!_ELFP_InFile(pFile, Offset, Size) || pFile->pSource == nullptr) return -1;
  if (_ReadAt(pFile->pSource->Fd, pBuf, Offset, Size)) return 0;
  char acText[ELFP_MSG_BUF_SIZE];
  snprintf(acText, sizeof(acText), "%s: '%s' (0x%llx bytes at 0x%llx)",
           ELFP_GetMsgText(ELFP_MSG_READ_FAILED), pFile->pSource->sPath.c_str(),
           (unsigned long long)Size, (unsigned long long)Offset);
  _ELFP_ReportErrorText(ELFP_MSG_READ_FAILED, acText);
  return -1;
}

U8* _ELFP_LoadSectionBytes(const ELF_FILE* pFile, U32 Index, U64 Offset, U64 Size) {
  if (!_ELFP_InFile(pFile, Offset, Size)) return nullptr;
  if (Size == 0) return &_EmptySection; // an empty section in the file still has its place
  return _LoadSlot(pFile, Index, Offset, Size);
}

U8* _ELFP_LoadSegmentBytes(const ELF_FILE* pFile, U32 Index, U64 Offset, U64 Size) {
  if (Size == 0 || !_ELFP_InFile(pFile, Offset, Size)) return nullptr;
  return _LoadSlot(pFile, pFile->NumSections + Index, Offset, Size);
}

U8* _ELFP_LoadFileBytes(const ELF_FILE* pFile) {
  if (pFile == nullptr || pFile->pEhdr == nullptr) return nullptr;
  U32 Slot = pFile->NumSections + pFile->pEhdr->e_phnum;
  return _LoadSlot(pFile, Slot, 0, pFile->FileSize);
}
