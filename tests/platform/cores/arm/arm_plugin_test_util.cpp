/*
 * Loads the core plug-in as a shared library and plays the host for it. TEST_LoadPlugin has the
 * plug-in fill its table, hands over the host table and only then calls pfInit; TEST_API and
 * TEST_InstText work through the filled table afterwards. The host entries consult file-level
 * state on each call, so a test can change the read source, section range or symbols after
 * loading. Unloading resets the handle and the table but leaves those sources and the log as they
 * are.
 */
#include "tests/platform/cores/arm/arm_plugin_test_util.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <sstream>

namespace {

TEST_PLUGIN g_Plugin;
std::function<int(U64, U32, void*)> g_pfRead;
std::function<int(U64, U32, void*)> g_pfReadProg;
std::function<int(U64, U64*, U64*)> g_pfSectionRange;
std::map<U32, std::string> g_Symbols;
std::mutex g_LogLock;
std::vector<std::string> g_Log;

int _HostReadMem(U64 Addr, U32 NumBytes, void* pData) {
  if (NumBytes == 0 || !g_pfRead) {
    return -1;
  }
  return g_pfRead(Addr, NumBytes, pData);
}

int _HostReadProg(U64 Addr, U32 NumBytes, void* pData) {
  // A program read of no bytes succeeds with size 0, while _HostReadMem refuses one.
  if (NumBytes == 0) {
    return 0;
  }
  return g_pfReadProg ? g_pfReadProg(Addr, NumBytes, pData) : -1;
}

// The symbol at or before the address.
int _HostSymAtAddr(U64 Addr, const char** psName, U64* pOffset) {
  // upper_bound gives the first symbol above the address, so the answer is the one before it: with
  // symbols at 0x100 and 0x200, address 0x1FE gives the first at offset 0xFE. An empty map or an
  // address below the first symbol ends at begin().
  auto It = g_Symbols.upper_bound((U32)Addr);
  if (It == g_Symbols.begin()) {
    return -1;
  }
  // The name handed out points into g_Symbols, so it must not be used after TEST_HostSetSymbols
  // replaces the map.
  --It;
  *psName = It->second.c_str();
  *pOffset = Addr - It->first;
  return 1;
}

int _HostSectionRange(U64 Addr, U64* pStart, U64* pEnd) {
  return g_pfSectionRange ? g_pfSectionRange(Addr, pStart, pEnd) : -1;
}

int _HostLog(const char* sText, int Type) {
  std::lock_guard<std::mutex> Lock(g_LogLock);
  g_Log.push_back(std::to_string(Type) + ": " + sText);
  return 0;
}

// Position selects the entry, counted from 0: symbols 1, memory 3, program image 4, log 7, section
// range 8.
const CORE_HOST_API g_Host = {
    nullptr, _HostSymAtAddr, nullptr,  _HostReadMem,      _HostReadProg,
    nullptr, nullptr,        _HostLog, _HostSectionRange,
};

template <typename T> T _Sym(void* h, const char* sName) {
  void* p = dlsym(h, sName);
  EXPECT_NE(p, nullptr) << sName;
  return reinterpret_cast<T>(p);
}

} // namespace

TEST_PLUGIN& TEST_LoadPlugin(I32 CoreId, U32 Flags, U32 DataEndian) {
  TEST_PLUGIN& p = g_Plugin;
  // The library is opened and its exports resolved once; later calls only repeat the set-up below
  // with their own core id and flags.
  if (p.hLib == nullptr) {
    p.hLib = dlopen(CORE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(p.hLib, nullptr) << dlerror();
    // EXPECT_NE records the failure but does not return, so this keeps dlsym from running on a
    // null handle.
    if (p.hLib == nullptr) {
      return p;
    }
    p.pfGetAPI = _Sym<CORE_PLUGIN_GET_API_FUNC*>(p.hLib, CORE_PLUGIN_EXPORT_GET_API);
    p.pfSetAPI = _Sym<CORE_PLUGIN_SET_API_FUNC*>(p.hLib, CORE_PLUGIN_EXPORT_SET_API);
    p.pfGetVersion = _Sym<CORE_PLUGIN_GET_VERSION_FUNC*>(p.hLib, CORE_PLUGIN_EXPORT_GET_VERSION);
    p.pfGetName = _Sym<CORE_PLUGIN_GET_NAME_FUNC*>(p.hLib, CORE_PLUGIN_EXPORT_GET_NAME);
  }
  EXPECT_EQ(0, p.pfGetAPI(&p.API, sizeof(p.API), CoreId));
  EXPECT_EQ(0, p.pfSetAPI(&g_Host, sizeof(g_Host)));
  CORE_INIT_BLOCK Block;
  memset(&Block, 0, sizeof(Block));
  Block.CoreId = CoreId;
  Block.Flags = Flags;
  Block.DataEndian = DataEndian;
  snprintf(Block.acPath, sizeof(Block.acPath), "%s", CORE_PLUGIN_PATH);
  EXPECT_EQ(0, p.API.pfInit(&Block));
  return p;
}

void TEST_UnloadPlugin() {
  if (g_Plugin.hLib != nullptr) dlclose(g_Plugin.hLib);
  // The exports and table entries point into the closed library; clearing them also makes the next
  // TEST_LoadPlugin open it again.
  g_Plugin = TEST_PLUGIN{};
}

void TEST_HostReadFromElf(const TEST_ELF& Elf) {
  g_pfRead = [Elf](U64 Addr, U32 NumBytes, void* pData) {
    for (const TEST_ELF::SEGMENT& Seg : Elf.aSegments) {
      // The whole read must lie in one segment: for 0x100 bytes at address 0, four bytes at 0xFC
      // fit and four at 0xFE do not, even if another segment follows directly.
      if (Addr >= Seg.Addr && Addr + NumBytes <= Seg.Addr + Seg.Data.size()) {
        memcpy(pData, Seg.Data.data() + (Addr - Seg.Addr), NumBytes);
        return 0;
      }
    }
    return -1;
  };
}

void TEST_HostSetRead(std::function<int(U64, U32, void*)> pfRead) {
  g_pfRead = std::move(pfRead);
}

void TEST_HostSetProgRead(std::function<int(U64, U32, void*)> pfRead) {
  g_pfReadProg = std::move(pfRead);
}

void TEST_HostReadFromBoard() {
  g_pfRead = [](U64 Addr, U32 NumBytes, void* pData) {
    std::vector<U8> aStatus(NumBytes);
    int n = YELKINARM_ReadMemU8((U32)Addr, NumBytes, static_cast<U8*>(pData), aStatus.data());
    // A short read counts as a failure; the status bytes are not looked at.
    return n == (int)NumBytes ? 0 : -1;
  };
}

void TEST_HostSetSectionRange(std::function<int(U64, U64*, U64*)> pfRange) {
  g_pfSectionRange = std::move(pfRange);
}

void TEST_HostSetSymbols(const std::map<U32, std::string>& Symbols) {
  g_Symbols = Symbols;
}

std::vector<std::string> TEST_TakeHostLog() {
  std::lock_guard<std::mutex> Lock(g_LogLock);
  std::vector<std::string> a;
  a.swap(g_Log);
  return a;
}

// Like objdump's labels: no names the host refuses ('$', '.'); sized symbols before size 0,
// functions before other symbols, global before weak before local, then the alphabetically
// first name.
std::map<U32, std::string> TEST_TextSymbols(const std::string& sElfPath) {
  std::map<U32, std::pair<int, std::string>> Best; // address to rank and name
  std::istringstream In(TEST_RunTool("readelf -sW " + sElfPath));
  std::string sLine;
  while (std::getline(In, sLine)) {
    std::istringstream Fields(sLine);
    std::string sNum, sValue, sSize, sType, sBind, sVis, sNdx, sName;
    if (!(Fields >> sNum >> sValue >> sSize >> sType >> sBind >> sVis >> sNdx >> sName) ||
        (sType != "FUNC" && sType != "NOTYPE") || sNdx == "UND" || sNdx == "ABS" ||
        sName[0] == '$' || sName[0] == '.') {
      continue;
    }
    // Bit 0 of a Thumb function's value marks the instruction set; clearing it gives the address
    // of the instruction.
    U32 Addr = (U32)std::stoul(sValue, nullptr, 16) & ~1u;
    // The weights add up without overlap, so size outranks type and type outranks binding: a sized
    // local NOTYPE scores 8 and beats an unsized global FUNC with 6.
    int Rank = (sType == "FUNC" ? 4 : 0) +
               (sBind == "GLOBAL" ? 2
                : sBind == "WEAK" ? 1
                                  : 0) +
               (sSize != "0" ? 8 : 0);
    auto It = Best.find(Addr);
    if (It == Best.end() || It->second.first < Rank ||
        (It->second.first == Rank && sName < It->second.second)) {
      Best[Addr] = {Rank, sName};
    }
  }
  std::map<U32, std::string> Symbols;
  for (const auto& Entry : Best) {
    Symbols.emplace(Entry.first, Entry.second.second);
  }
  return Symbols;
}

const CORE_PLUGIN_API& TEST_API() {
  return g_Plugin.API;
}

std::string TEST_InstText(U64 Addr, int* pSize) {
  char ac[512];
  int n = g_Plugin.API.pfInstText(CORE_MODE_THUMB, Addr, 0, ac, sizeof(ac));
  if (pSize != nullptr) {
    *pSize = n;
  }
  // On failure the text is empty and pSize still receives the negative result.
  return n < 0 ? std::string() : std::string(ac);
}
