// The symbol database's lifecycle: the mutex, ELF_Open with its twelve build steps and their
// timing lines, ELF_Close, the DWARF list copies and the file-level queries.
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

#include "core/codeimg.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "symbols/code.h"
#include "symbols/fileworker.h"
#include "symbols/symdb_priv.h"

// Keeps the symbols of one program file in the single record g_SymDb and rebuilds it at each open.
// ELF_Open closes the previous file, gives the new one to the parser and the core, then runs the
// build steps, which leave their tables in g_SymDb and need its file pointer set beforehand.
// ELF_Close swaps in a nearly empty record. Queries read the record under g_ElfLock, which has to
// nest because these functions call one another while holding it. Calls to the call stack's frame
// services are made with the lock given up.
SYMDB g_SymDb;

namespace {

ELF_CALLSTACK_SERVICES _CallStack = {}; // installed by the call stack; null entries: none

ELF_LOCK& _Mutex() {
  return g_ElfLock;
}

// Gives up the calling thread's holds while it calls out of the database: the frame services
// read registers and memory under the device lock, and the device thread takes this lock while
// it holds that one.
class CCallOut {
public:
  // The lock may be held several times over by nested calls, so a single release would not free
  // it. The number of holds is kept and the destructor takes the same number back.
  CCallOut() : _Holds(_Mutex().ReleaseAll()) {}
  ~CCallOut() { _Mutex().Reacquire(_Holds); }
  CCallOut(const CCallOut&) = delete;
  CCallOut& operator=(const CCallOut&) = delete;

private:
  int _Holds;
};

ELF_FILE* _GetProgramFile() {
  return g_SymDb.pFile;
}

QString _GetProgramPath() {
  QMutexLocker Lock(&_Mutex());
  return g_SymDb.ProgramPath;
}

//
// Build step 1
//

CODEIMG_SEGMENT _SegmentOf(const CMemBlock& Block, U32 Machine, U32 Class) {
  CODEIMG_SEGMENT Seg = {};
  Seg.LoadAddr = Block.LoadAddr;
  Seg.FileSize = Block.FileSize;
  Seg.Addr = Block.Addr;
  Seg.Size = Block.Size;
  // Borrows the block's bytes instead of copying them, so the block must outlive the segment's
  // handover. A block with no bytes in the file, only a size in memory, gets null.
  Seg.pData = Block.FileSize != 0 ? (U8*)Block.Data.constData() : nullptr;
  Seg.Machine = Machine;
  Seg.Class = Class;
  return Seg;
}

// The program's loadable segments, read from the file the open holds.
void _ELF_InitDataSegments(const QString& Path) {
  // Comes before the early return, so that a file without loadable segments does not leave the
  // previous program's image in place.
  CODEIMG_Clear();
  const QMemBlocks Blocks = YFile::ReadElfSegments(g_SymDb.pFile);
  if (Blocks.isEmpty()) return;
  std::vector<CODEIMG_SEGMENT> aSegs;
  const U32 Machine = ELFP_GetMachine();
  const U32 Class = ELFP_GetFileClass(g_SymDb.pFile);
  for (const CMemBlock& Block : Blocks)
    aSegs.push_back(_SegmentOf(Block, Machine, Class));
  CODEIMG_SetSegments((U32)aSegs.size(), aSegs.data());
  // The cut is counted in UTF-8 bytes, not characters, and leaves one byte for the terminating
  // zero.
  QByteArray Utf8 = Path.toUtf8().left(CODEIMG_PATH_SIZE - 1);
  CODEIMG_SetPath(Utf8.constData());
}

//
// Build step 5
//

void _ELF_InitDwarfSymLists() {
  _ELF_CopySymList(g_SymDb.InlineFuncs, ELFP_GetNumInlineFuncs, ELFP_GetInlineFunc);
  _ELF_CopySymList(g_SymDb.DwarfFuncs, ELFP_GetNumFuncs, ELFP_GetFunc);
  _ELF_CopySymList(g_SymDb.GlobalVars, ELFP_GetNumGlobalVars, ELFP_GetGlobalVar);
  _ELF_CopySymList(g_SymDb.Namespaces, ELFP_GetNumNamespaces, ELFP_GetNamespace);
  _ELF_CopySymList(g_SymDb.CompileUnits, ELFP_GetNumCompileUnits, ELFP_GetCompileUnit);
  _ELF_CopySymList(g_SymDb.Types, ELFP_GetNumTypes, ELFP_GetType);
}

//
// ELF_Open
//

// "12.345 ms": whole milliseconds and the thousandths of a millisecond.
const char* _TimeText(char* acBuf, qint64 Ns) {
  // 12345678 ns gives 12 whole milliseconds and 12345 % 1000 = 345 thousandths. The buffer must
  // hold 16 bytes, enough for eight digits of whole milliseconds; snprintf cuts longer texts.
  snprintf(acBuf, 16, "%d.%03d ms", (int)(Ns / 1000000), (int)((Ns / 1000) % 1000));
  return acBuf;
}

void _TimingLine(const char* sLabel, const QElapsedTimer& Timer) {
  char acTime[16];
  qDebug() << sLabel << _TimeText(acTime, Timer.nsecsElapsed());
}

// The build steps that take no argument, in their order after step 1, with their labels.
struct BUILD_STEP {
  void (*pfRun)();
  const char* sLabel; // null: the line-mapping step writes its own line
};
// clang-format off
const BUILD_STEP _aBuildSteps[] = {
  {_ELF_InitSrcFilesFromLineTable, "Initialized source file paths found in DWARF line number table: "},
  {_ELF_InitSrcFilesFromDebugInfo, "Initialized source file paths found in DWARF debug information: "},
  {_ELF_InitElfSymList,            "Initialized ELF debug symbol list: "},
  {_ELF_InitDwarfSymLists,         "Initialized DWARF debug symbol lists: "},
  {_ELF_InitSrcLineMapping,        nullptr},
  {_ELF_InitInlineExpansions,      "Initialized function inline expansions: "},
  {_ELF_InitFuncList,              "Initialized functions list: "},
  {_ELF_InitFuncIntervalTree,      "Initialized function interval tree: "},
  {_ELF_InitFileFuncMapping,       "Initialized file function mapping: "},
  {_ELF_InitFileAddrRanges,        "Initialized file address ranges: "},
  {_ELF_InitCallFrameInfo,         "Initialized call frame information: "},
};
// clang-format on
static_assert(sizeof(_aBuildSteps) / sizeof(_aBuildSteps[0]) == 11, "steps 2 to 12");

void _RunBuildSteps(const QString& Path) {
  QElapsedTimer Timer;
  // Never restarted, so each timing line shows the time since step 1 began: 10.000 ms followed by
  // 15.000 ms means that the later step took 5 ms.
  Timer.start();
  _ELF_InitDataSegments(Path);
  _TimingLine("Initialized program data segments: ", Timer);
  for (const BUILD_STEP& Step : _aBuildSteps) {
    Step.pfRun();
    if (Step.sLabel != nullptr) {
      _TimingLine(Step.sLabel, Timer);
      continue;
    }
    // Reached only by the step with a null label. Its line includes the number of mapped
    // addresses, known only once the step has run, which a fixed label cannot hold.
    char acTime[16];
    qDebug() << "Initialized source line mapping information ("
             << QString::number(g_SymDb.LineAddrs.size())
             << " items): " << _TimeText(acTime, Timer.nsecsElapsed());
  }
  char acTime[16];
  qDebug() << "ELF-API wrapper initialized in"
           << " " << _TimeText(acTime, Timer.nsecsElapsed());
  qDebug() << "Function count: " << g_SymDb.Funcs.size();
  qDebug() << "Global variable count: " << g_SymDb.GlobalVars.size();
}

// Whether a parser message says only that a location is more than the location record holds:
// such values are evaluated from their operations, so the file is not damaged.
bool _IsLocRecordLimit(I32 Code) {
  return Code == ELFP_MSG_LOC_TOO_MANY_PARTS || Code == ELFP_MSG_LOC_UNALIGNED_PIECE ||
         Code == ELFP_MSG_LOC_PARSE_FAILED;
}

// Logs a parser message and keeps its text, as the log words it, when it is an error or a
// warning about damage.
void _OnParserMsg(const ELF_MSG* pMsg) {
  _LogParserMsg(pMsg);
  // Tested after the logging, so a location limit still appears in the log but is not kept as
  // damage.
  if (pMsg == nullptr || _IsLocRecordLimit(pMsg->Code)) return;
  MSG_ENTRY Entry;
  // A message that cannot be translated falls back to the parser's own flags and text. The
  // translated text lives in the local Entry, so it has to be copied before the return.
  const bool Translated = MSG_FromParserMsg(pMsg, &Entry) == 0;
  const U32 Flags = Translated ? Entry.Flags : pMsg->Flags;
  const char* sText = Translated ? Entry.acText : pMsg->sText;
  if (!(Flags & (MSG_ERROR | MSG_WARNING)) || sText == nullptr) return;
  QMutexLocker Lock(&_Mutex());
  // Once the list is full the earliest messages stay and later ones are only logged.
  if (g_SymDb.DamageMsgs.size() < ELF_MAX_DAMAGE_MSGS)
    g_SymDb.DamageMsgs.append(QString::fromUtf8(sText));
}

// The database's hooks into the parser and the file loader, set once before main runs.
bool _InstallHooks() {
  ELFP_SetMsgCallback(_OnParserMsg);
  ELFP_SetProgramFileFunc(_GetProgramFile);
  YFile::SetProgramFilePathFunc(_GetProgramPath);
  return true;
}
// Initialising this constant is what runs _InstallHooks; the value itself is not read.
[[maybe_unused]] const bool _bHooksInstalled = _InstallHooks();

} // namespace

namespace {

// One above the highest load count, 0xFFFF, so the stamp of an open file never equals the stamp
// for no file.
const U32 NO_FILE_STAMP = 0x10000;
U32 s_LoadCount = 0; // successful opens, modulo NO_FILE_STAMP

} // namespace

// Constant-initialised (its constructor is constexpr), so whole before any constructor runs.
ELF_LOCK g_ElfLock;

int ELF_Open(const QString& Path) {
  QMutexLocker Lock(&_Mutex());
  // Also empties the damage messages, so those raised by ELFP_Open below belong to the new file
  // and can still be read when that call fails.
  ELF_Close();
  CODE_ResetCaches();
  QByteArray Utf8 = Path.toUtf8();
  ELF_FILE* pFile = ELFP_Open(Utf8.constData(), true);
  if (pFile == nullptr) return -1;
  // Stored before the core sees the file: if the core refuses it, ELF_Close finds the pointer here
  // and closes the file.
  g_SymDb.pFile = pFile;
  if (Core::PluginLoaded && Core::SetProgramFile(pFile) != 0) {
    ELF_Close();
    return -1;
  }
  g_SymDb.ProgramPath = Path;
  // The language is taken only when the parser's slot leads back to this same file; otherwise it
  // is 0.
  g_SymDb.SrcLang = ELFP_GetSlotFile(ELFP_GetFileSlot(pFile)) == pFile ? pFile->SrcLang : 0;
  _RunBuildSteps(Path);
  // Has to follow the build steps, since they fill the four lists joined here.
  g_SymDb.GlobalSyms =
      g_SymDb.GlobalVars + g_SymDb.Funcs + g_SymDb.Namespaces + g_SymDb.CompileUnits;
  // Set only after the tables are complete, so until then ELF_IsOpen and ELF_LoadStamp report no
  // file, even to code running inside a build step.
  g_SymDb.IsOpen = true;
  g_SymDb.MultiPieceWarned = false;
  // Wraps from 65535 to 0, so equal stamps mean the same load only within 65536 successful opens.
  s_LoadCount = (s_LoadCount + 1) % NO_FILE_STAMP;
  return 0;
}

void ELF_Close() {
  QMutexLocker Lock(&_Mutex());
  const qint64 T0 = QDateTime::currentMSecsSinceEpoch();
  if (g_SymDb.pFile != nullptr) {
    Core::SetProgramFile(nullptr); // the core's mapping symbols point into the file
    // A negative slot means that the parser no longer lists the file, and then it is not closed
    // again.
    if (ELFP_GetFileSlot(g_SymDb.pFile) >= 0) ELFP_CloseFile(g_SymDb.pFile);
  }
  const qint64 T1 = QDateTime::currentMSecsSinceEpoch();
  SYMDB Empty;
  // These four values outlast the close. ELF_GetSrcLang, for example, goes on giving the last
  // program's language, and MultiPieceWarned is cleared only by the next successful open.
  Empty.SrcLang = g_SymDb.SrcLang;
  Empty.MultiPieceWarned = g_SymDb.MultiPieceWarned;
  Empty.LowestFuncSymAddr = g_SymDb.LowestFuncSymAddr;
  Empty.HighestFuncSymAddr = g_SymDb.HighestFuncSymAddr;
  // After the swap g_SymDb is already in its closed state while the old tables are still waiting
  // to be freed.
  std::swap(g_SymDb, Empty);
  Empty = SYMDB(); // the old tables go here, before the clock is read
  const qint64 T2 = QDateTime::currentMSecsSinceEpoch();
  // The first figure covers detaching the core and closing the file; the second runs from the same
  // start and adds the freeing of the tables.
  qDebug() << QString("ELF_Close() after ms: " + StrConv::I64ToStr(T1 - T0, true));
  qDebug() << QString("ELF-API Wrapper deinitialized after ms: " +
                      StrConv::I64ToStr(T2 - T0, true));
}

bool ELF_IsOpen() {
  QMutexLocker Lock(&_Mutex());
  return g_SymDb.IsOpen;
}

U32 ELF_LoadStamp() {
  QMutexLocker Lock(&_Mutex());
  return g_SymDb.IsOpen ? s_LoadCount : NO_FILE_STAMP;
}

QStringList ELF_GetDamageMsgs() {
  QMutexLocker Lock(&_Mutex());
  return g_SymDb.DamageMsgs;
}

namespace {

// Names of the machines a program file is most often built for by mistake.
const struct {
  U16 Machine;       // e_machine
  const char* sName; // as the tool chains call it
} _aMachineNames[] = {
    {EM_386, "Intel 80386"}, {EM_X86_64, "x86-64"}, {EM_ARM, "ARM"},
    {EM_AARCH64, "AArch64"}, {EM_RISCV, "RISC-V"},  {EM_MIPS, "MIPS"},
    {EM_PPC, "PowerPC"},     {EM_SPARC, "SPARC"},   {EM_AVR, "AVR"},
    {EM_MSP430, "MSP430"},   {EM_XTENSA, "Xtensa"}, {EM_68K, "Motorola 68000"},
};

QString _MachineText(U16 Machine) {
  for (const auto& m : _aMachineNames) {
    // Machine 243 gives "RISC-V (e_machine 243)"; a number that is not in the table is shown
    // without a name.
    if (m.Machine == Machine) return QStringLiteral("%1 (e_machine %2)").arg(m.sName).arg(Machine);
  }
  return QStringLiteral("machine %1 (e_machine)").arg(Machine);
}

} // namespace

QStringList ELF_GetProgramWarnings() {
  QMutexLocker Lock(&_Mutex());
  QStringList Warnings;
  const ELF_FILE* pFile = g_SymDb.pFile;
  if (!g_SymDb.IsOpen || pFile == nullptr || pFile->pEhdr == nullptr) return Warnings;
  const QString Name = QStringLiteral("'%1'").arg(g_SymDb.ProgramPath);
  const U16 Machine = pFile->pEhdr->e_machine;
  if (Machine != EM_ARM) {
    // Both texts go in through one arg() call, so a "%2" inside the path is left alone. Chained
    // calls would replace it.
    Warnings << QStringLiteral("Program file %1 is built for %2, not for the ARM core selected: "
                               "its code cannot run on the target")
                    .arg(Name, _MachineText(Machine));
  }
  const I32 Info = ELFP_FindSection(pFile, ".debug_info");
  // The index is tested first because a negative one, cast to U32, would become a huge section
  // number.
  if (Info < 0 || ELFP_GetSectionSize(pFile, (U32)Info) == 0) {
    Warnings << QStringLiteral("Program file %1 has no debug information (section .debug_info %2): "
                               "no source lines, functions or variables can be shown")
                    .arg(Name,
                         Info < 0 ? QStringLiteral("is missing") : QStringLiteral("is empty"));
  }
  return Warnings;
}

QString ELF_GetFilePath() {
  return _GetProgramPath();
}

// Gives 2 when there is no file or the parser has no slot for it, otherwise the parser's byte
// order. ELF_GetFileClass makes the same test and gives 0.
int ELF_GetEndianess() {
  QMutexLocker Lock(&_Mutex());
  if (g_SymDb.pFile == nullptr || ELFP_GetFileSlot(g_SymDb.pFile) < 0) return 2;
  return ELFP_GetByteOrder(g_SymDb.pFile);
}

int ELF_GetFileClass() {
  QMutexLocker Lock(&_Mutex());
  if (g_SymDb.pFile == nullptr || ELFP_GetFileSlot(g_SymDb.pFile) < 0) return 0;
  return ELFP_GetFileClass(g_SymDb.pFile);
}

U32 ELF_GetSrcLang() {
  QMutexLocker Lock(&_Mutex());
  return g_SymDb.SrcLang;
}

ELF_SYM_HANDLE ELF_GetEntryFunc() {
  QMutexLocker Lock(&_Mutex());
  return g_SymDb.pFile != nullptr ? ELFP_GetEntryFunc() : 0;
}

ELF_SYM_HANDLE ELF_GetMainFunc() {
  QMutexLocker Lock(&_Mutex());
  if (g_SymDb.pFile == nullptr) return 0;
  const ELF_SYM_HANDLE Entry = ELF_GetEntryFunc();
  // The entry function is usually start-up code; only when it is itself called main does it settle
  // the question without a search.
  if (Entry != 0 && ELF_GetSymName(Entry) == QLatin1String("main")) return Entry;
  for (ELF_SYM_HANDLE h : ELF_FindSymsByName("main", true, false, false, true, true)) {
    if (!ELF_IsFunc(h)) continue;
    const QSymList Scopes = ELF_GetSymScopes(h);
    // Accepts a function with no scope or with just its compile unit around it. A main inside a
    // class or namespace has a further scope and is passed over.
    if (Scopes.isEmpty() ||
        (Scopes.size() == 1 && ELF_GetSymKind(Scopes[0]) == ELF_KIND_COMPILE_UNIT)) {
      return h;
    }
  }
  return 0;
}

QString ELF_GetMappingSymText(U64 Addr, bool Exact) {
  QMutexLocker Lock(&_Mutex());
  const I64 Index = Core::FindMappingSymbol(Addr);
  U64 Start = 0;
  if (Index < 0 || Core::GetMappingSymbol(Index, nullptr, &Start) != 0) return QString();
  // If the symbol found starts at 0x100, address 0x104 gets its text only when Exact is false.
  if (Exact && Start != Addr) return QString();
  // Zeroed beforehand, so the result is an empty string if the core writes nothing.
  char acText[64] = {};
  Core::GetMappingSymbolText(Index, acText, sizeof(acText));
  return QString::fromUtf8(acText);
}

void _ELF_ClearPluginCaches() {
  g_SymDb.LineBlockCache.clear();
  g_SymDb.LineCountCache.clear();
  CODE_ResetCaches();
}

const char* _ELF_GetSegFlagsText(U32 Flags) {
  static const char* const s_aTexts[8] = {"", "  E", " W ", " WE", "R  ", "R E", "RW ", "RWE"};
  // Bit 2 is read, bit 1 write and bit 0 execute: flags 5 give "R E". The mask drops higher bits,
  // which keeps the index inside the table.
  return s_aTexts[Flags & 7];
}

// Adds to the caller's arrays, indexed by segment number, so they must be zeroed beforehand and
// have an entry for each segment.
void _ELF_SumSegmentSizes(U64* paCode, U64* paReadOnly, U64* paReadWrite, U64* paZeroInit) {
  const ELF_FILE* pFile = ELFP_GetCurFile();
  for (U32 i = 0; i < ELFP_GetNumSections(pFile); i++) {
    const I32 Seg = ELFP_GetSegmentOfSection(pFile, i);
    const U32 Flags = ELFP_GetSectionFlags(pFile, i);
    const U64 Addr = ELFP_GetSectionAddr(pFile, i);
    // Limits the size so that address plus size cannot wrap: at 0xFFFFFFFFFFFFFFF0 a size of 0x20
    // becomes 0xF.
    const U64 Size = qMin(ELFP_GetSectionSize(pFile, i), ~0ull - Addr);
    if (Size == 0 || Seg == -1 || (Flags & SHF_ALLOC) == 0) continue;
    const U32 Type = ELFP_GetSectionType(pFile, i);
    const char* sName = ELFP_GetSectionName(pFile, i);
    // Tested before the type, so an executable section counts as code whatever its type. Among the
    // others, a SHT_NOBITS section counts as zero-initialised only if its name contains ".bss";
    // one called ".noinit" goes to read-write.
    if (Flags & SHF_EXECINSTR) {
      paCode[Seg] += Size;
    } else if (Type == SHT_PROGBITS) {
      ((Flags & SHF_WRITE) ? paReadWrite : paReadOnly)[Seg] += Size;
    } else if (Type == SHT_NOBITS) {
      ((sName != nullptr && strstr(sName, ".bss") != nullptr) ? paZeroInit : paReadWrite)[Seg] +=
          Size;
    }
  }
}

int _ELF_GetMaxSectionNameLen() {
  const ELF_FILE* pFile = ELFP_GetCurFile();
  int Max = 0;
  for (U32 i = 0; i < ELFP_GetNumSections(pFile); i++) {
    const char* sName = ELFP_GetSectionName(pFile, i);
    // Only sections that occupy target memory count; with none the result is 0. The length is in
    // bytes, without the terminating zero.
    if ((ELFP_GetSectionFlags(pFile, i) & SHF_ALLOC) && sName != nullptr) {
      Max = qMax(Max, (int)strlen(sName));
    }
  }
  return Max;
}

void _ELF_CopySymList(QSymList& List, U32 (*pfCount)(const ELF_FILE*),
                      U64 (*pfGet)(const ELF_FILE*, U32)) {
  List.clear();
  const U32 N = pfCount(g_SymDb.pFile);
  List.reserve(N);
  int NumNull = 0;
  for (U32 i = 0; i < N; i++) {
    // Null handles are kept too, so an entry's position in the list equals its index in the
    // parser.
    List.append(pfGet(g_SymDb.pFile, i));
    NumNull += List.last() == 0;
  }
  if (NumNull != 0) qWarning() << "Warning: found " << NumNull << " null pointers in symbol list";
}

void ELF_SetCallStackServices(const ELF_CALLSTACK_SERVICES* pServices) {
  QMutexLocker Lock(&_Mutex());
  _CallStack = pServices ? *pServices : ELF_CALLSTACK_SERVICES{};
}

U64 _ELF_GetSelectedFramePC() {
  // Copied while the lock may still be held, because the table can be replaced by another thread
  // once CCallOut has given the lock up.
  const auto pf = _CallStack.pfGetSelectedFramePC;
  if (pf == nullptr) return ELF_NO_ADDR;
  // While Out exists another thread may take the lock and even close the program, so callers must
  // not rely on database state read before this call. The result is formed before the destructor
  // takes the lock back.
  CCallOut Out;
  return pf();
}

U64 ELF_GetSelectedFramePC() {
  return _ELF_GetSelectedFramePC();
}

// The output is reset first, so a caller gets an empty location, not stale data, when no service
// is installed.
bool _ELF_EvalSymLocInFrame(const ELF_SYM_LOC* pIn, ELF_SYM_LOC* pOut) {
  *pOut = ELF_SYM_LOC{};
  const auto pf = _CallStack.pfEvalSymLoc;
  if (pf == nullptr) return false;
  CCallOut Out;
  return pf(pIn, pOut);
}
