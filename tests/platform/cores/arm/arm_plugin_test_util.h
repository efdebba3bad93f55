// Helpers of the core plug-in tests: the plug-in loaded by path as the debugger loads it, a
// host table whose memory and symbols come from an ELF file or from the simulated board, and
// the host log lines the plug-in wrote.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/coreplugin.h"
#include "tests/platform/probe/probe_test_util.h"

// Core ids of the simulated devices.
constexpr I32 TEST_CORE_M0 = 0x06000010;
constexpr I32 TEST_CORE_M3 = 0x03000030;

// The loaded plug-in: its exports and the table it filled.
struct TEST_PLUGIN {
  void* hLib = nullptr;
  CORE_PLUGIN_GET_API_FUNC* pfGetAPI = nullptr;
  CORE_PLUGIN_SET_API_FUNC* pfSetAPI = nullptr;
  CORE_PLUGIN_GET_VERSION_FUNC* pfGetVersion = nullptr;
  CORE_PLUGIN_GET_NAME_FUNC* pfGetName = nullptr;
  CORE_PLUGIN_API API = {};
};

// Loads CorePluginARM.so (once per process), hands it the test host and initialises it for
// the core id with the given init flags and data byte order; fails the test on error.
constexpr U32 TEST_DEFAULT_FLAGS = CORE_INIT_FLAG_ABI_REG_NAMES | CORE_INIT_FLAG_ALWAYS;
TEST_PLUGIN& TEST_LoadPlugin(I32 CoreId, U32 Flags = TEST_DEFAULT_FLAGS, U32 DataEndian = 0);

// Unloads the plug-in, so that a later test of the process finds no library left loaded.
void TEST_UnloadPlugin();

// The table of the plug-in as last initialised.
const CORE_PLUGIN_API& TEST_API();

// Where host entry 3 takes its bytes from.
void TEST_HostReadFromElf(const TEST_ELF& Elf);                    // the file's loadable segments
void TEST_HostReadFromBoard();                                     // the simulated board's memory
void TEST_HostSetRead(std::function<int(U64, U32, void*)> pfRead); // (address, size, out): 0/-1
// What host entry 4 (the program image alone) answers: the size read, or -1. Unset (the
// default), it covers nothing.
void TEST_HostSetProgRead(std::function<int(U64, U32, void*)> pfRead);
// What host entry 8 answers (the program section holding an address); unset: nothing.
void TEST_HostSetSectionRange(std::function<int(U64, U64*, U64*)> pfRange);
// Symbols host entry 1 answers with (address to name); empty: none.
void TEST_HostSetSymbols(const std::map<U32, std::string>& Symbols);
// Host log lines since the last call.
std::vector<std::string> TEST_TakeHostLog();

// Code symbols of an ARM ELF by address, one per address as objdump labels them.
std::map<U32, std::string> TEST_TextSymbols(const std::string& sElfPath);

// Entry 23's text at an address ("mnemonic\toperands"); the size through pSize.
std::string TEST_InstText(U64 Addr, int* pSize = nullptr);
