// YFile data-file loading, ELF branch: the loadable segments of an ELF file as memory blocks.
#include <elf.h>

#include <QFileInfo>

#include "core/log.h"
#include "elf/elfp.h"
#include "symbols/fileworker.h"
#include "symbols/fileworker_priv.h"

namespace YFile {
namespace {

PROGRAM_FILE_PATH_FUNC* _pfGetProgramFilePath = nullptr;

// A segment's addresses and sizes as they are loaded.
struct LOAD_SEGMENT {
  U64 VAddr;       // run address
  U64 PAddr;       // load address
  U64 FileSize;    // bytes from the file
  U64 MemSize;     // bytes in memory
  const U8* pData; // the file bytes; null when the segment has none
};

bool _FitsAddressSpace(U64 Addr, U64 Size) {
  return Addr != ~0ull && Size <= ~0ull - Addr;
}

// Distance from the segment start to its first allocated section: the lowest address of a
// non-empty SHF_ALLOC section that lies wholly within the segment's file bytes; 0 without one.
U64 _FirstSectionSkip(const ELF_FILE* pFile, U64 VAddr, U64 FileSize) {
  U64 Lowest = ~0ull;
  for (U32 i = 0; i < ELFP_GetNumSections(pFile); i++) {
    const U64 Addr = ELFP_GetSectionAddr(pFile, i);
    const U64 Size = ELFP_GetSectionSize(pFile, i);
    if ((ELFP_GetSectionFlags(pFile, i) & SHF_ALLOC) == 0 || Size == 0) continue;
    if (Addr >= VAddr && Addr - VAddr <= FileSize && Size <= FileSize - (Addr - VAddr)) {
      Lowest = qMin(Lowest, Addr);
    }
  }
  return Lowest == ~0ull ? 0 : Lowest - VAddr;
}

// Reads segment i; false, with a warning, when its addresses or bytes cannot be determined.
bool _GetLoadSegment(const ELF_FILE* pFile, U32 i, LOAD_SEGMENT* pSeg) {
  pSeg->VAddr = ELFP_GetSegmentVAddr(pFile, i);
  pSeg->PAddr = ELFP_GetSegmentPAddr(pFile, i);
  pSeg->FileSize = ELFP_GetSegmentFileSize(pFile, i);
  pSeg->MemSize = ELFP_GetSegmentMemSize(pFile, i);
  pSeg->pData = ELFP_GetSegmentData(pFile, i);
  const QString Index = QString::number(i);
  if (!_FitsAddressSpace(pSeg->VAddr, pSeg->MemSize) ||
      !_FitsAddressSpace(pSeg->PAddr, pSeg->MemSize) || pSeg->MemSize < pSeg->FileSize) {
    LOG_Warning(QStringLiteral("Skipping program segment with indeterminable address range at "
                               "segment index ") +
                Index);
    return false;
  }
  if (pSeg->FileSize != 0 && pSeg->pData == nullptr) {
    LOG_Warning(QStringLiteral("Skipping program segment whose bytes lie outside the file at "
                               "segment index ") +
                Index);
    return false;
  }
  return true;
}

// Leaves out the bytes before the segment's first allocated section.
void _SkipLeadGap(const ELF_FILE* pFile, LOAD_SEGMENT* pSeg) {
  const U64 Skip = _FirstSectionSkip(pFile, pSeg->VAddr, pSeg->FileSize);
  if (Skip == 0 || pSeg->FileSize < Skip) return;
  pSeg->VAddr += Skip;
  pSeg->PAddr += Skip;
  if (pSeg->pData) pSeg->pData += Skip;
  pSeg->FileSize -= Skip;
  pSeg->MemSize -= Skip;
}

CMemBlock _MakeBlock(const LOAD_SEGMENT& Seg) {
  CMemBlock Block;
  Block.LoadAddr = Seg.PAddr;
  Block.FileSize = Seg.FileSize;
  Block.Addr = Seg.VAddr;
  Block.Size = Seg.MemSize;
  if (Seg.pData && Seg.FileSize != 0) {
    Block.Data = QByteArray((const char*)Seg.pData, (qsizetype)Seg.FileSize);
  }
  return Block;
}

bool _IsProgramFilePath(const QString& Path) {
  return _pfGetProgramFilePath != nullptr && Path == _pfGetProgramFilePath();
}

} // namespace

QMemBlocks ReadElfSegments(const ELF_FILE* pFile) {
  return _ReadElfSegments(pFile, nullptr);
}

QMemBlocks _ReadElfSegments(const ELF_FILE* pFile, const FILE_PROGRESS* pProgress) {
  QMemBlocks Blocks;
  if (pFile == nullptr) return Blocks;
  qint64 ReadTo = 0; // the highest file offset read so far
  const U32 NumSegments = ELFP_GetSegmentCount(pFile);
  for (U32 i = 0; i < NumSegments; i++) {
    const Elf64_Phdr* pPhdr = ELFP_GetSegment(pFile, i);
    LOAD_SEGMENT Seg;
    if (pPhdr == nullptr || pPhdr->p_type != PT_LOAD || !_GetLoadSegment(pFile, i, &Seg)) continue;
    if (Seg.VAddr != Seg.PAddr) {
      LOG_FileOnly(QStringLiteral("Virtual segment address differs from physical address"));
    }
    _SkipLeadGap(pFile, &Seg);
    if (Seg.MemSize != 0) Blocks.append(_MakeBlock(Seg));
    if (pProgress != nullptr) {
      ReadTo = qMax(ReadTo, qint64(pPhdr->p_offset + pPhdr->p_filesz));
      _SetProgress(*pProgress, ReadTo);
    }
  }
  return Blocks;
}

PROGRAM_FILE_PATH_FUNC* SetProgramFilePathFunc(PROGRAM_FILE_PATH_FUNC* pfGetPath) {
  PROGRAM_FILE_PATH_FUNC* pfPrevious = _pfGetProgramFilePath;
  _pfGetProgramFilePath = pfGetPath;
  return pfPrevious;
}

// The progress runs over the file's bytes: opening reads the headers, each loadable segment
// moves it to the end of that segment's bytes.
QMemBlocks _LoadElfFile(const QString& Path) {
  ELF_FILE* pProgram = ELFP_GetProgramFile();
  const bool IsProgram = pProgram != nullptr && _IsProgramFilePath(Path);
  if (!IsProgram && ELFP_IsBusy()) return QMemBlocks();
  const FILE_PROGRESS Progress = _StartProgress(QFileInfo(Path).size());
  QMemBlocks Blocks;
  if (IsProgram) {
    Blocks = _ReadElfSegments(pProgram, &Progress);
  } else {
    ELF_FILE* pCurFile = ELFP_GetCurFile();
    ELF_FILE* pFile = ELFP_Open(Path.toUtf8().constData(), false);
    if (pFile != nullptr) {
      Blocks = _ReadElfSegments(pFile, &Progress);
      ELFP_Close(pFile);
    }
    ELFP_SetCurFile(pCurFile);
  }
  _EndProgress(Progress);
  return Blocks;
}

} // namespace YFile
