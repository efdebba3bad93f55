// One program gives one symbol database whether or not the core support plug-in is loaded: the
// real plug-in, loaded by path as the application does, beside none, on every fixture ELF; and
// that database beside the function symbols and the DWARF functions as readelf lists them.
#include <dlfcn.h>

#include <QDir>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "core/coreif.h"
#include "symbols/symdb_priv.h"
#include "tests/symbols/symdb_test_util.h"

namespace {

// One function of the database: its range, name and file.
struct FUNC_ROW {
  U64 Start;        // first address
  U64 Size;         // bytes
  std::string Name; // name
  std::string File; // path of its file; empty without one
  bool operator<(const FUNC_ROW& o) const {
    return std::tie(Start, Size, Name, File) < std::tie(o.Start, o.Size, o.Name, o.File);
  }
  bool operator==(const FUNC_ROW& o) const {
    return Start == o.Start && Size == o.Size && Name == o.Name && File == o.File;
  }
};

std::vector<FUNC_ROW> _Funcs() {
  QMutexLocker Lock(&ELF_Mutex());
  std::map<ELF_SYM_HANDLE, std::string> Files;
  for (U32 No : ELF_GetSrcFileNos()) {
    for (ELF_SYM_HANDLE h : ELF_GetSrcFileFuncs(No))
      Files[h] = ELF_GetSrcFilePath(No).toStdString();
  }
  std::vector<FUNC_ROW> Rows;
  for (ELF_SYM_HANDLE h : g_SymDb.Funcs) {
    const CAddrRange R = ELF_GetFuncAddrRange(h);
    Rows.push_back({R.Start, R.Size, ELF_GetSymName(h).toStdString(), Files[h]});
  }
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

// Every ELF fixture: the host programs and the firmware (the simulator's included).
std::vector<SYMDB_FIXTURE> _AllFixtures() {
  static std::vector<std::string> s_Names; // keeps the names the fixtures point to
  std::vector<SYMDB_FIXTURE> Out(std::begin(SYMDB_aFixtures), std::end(SYMDB_aFixtures));
  if (s_Names.empty()) {
    const QDir Dir(QString::fromStdString(FirmwareFixture("../sim")));
    for (const QString& Name : Dir.entryList({"*.elf"}, QDir::Files))
      s_Names.push_back("../sim/" + Name.toStdString());
  }
  for (const std::string& Name : s_Names)
    Out.push_back({Name.c_str(), true});
  return Out;
}

// The function symbols as readelf lists them: address (Thumb bit cleared) -> names, and the
// largest size there.
void _ElfFuncs(const SYMDB_FIXTURE& f, std::map<U64, std::set<std::string>>* pNames,
               std::map<U64, U64>* pSizes) {
  std::istringstream In(TEST_RunTool("readelf -sW '" + SymDbFixturePath(f) + "'"));
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream Fields(Line);
    std::string Num, Addr, Size, Type, Bind, Vis, Sect, Name;
    if (!(Fields >> Num >> Addr >> Size >> Type >> Bind >> Vis >> Sect >> Name)) continue;
    if (Type != "FUNC" || Sect == "UND" ||
        Size.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const U64 a = std::stoull(Addr, nullptr, 16) & (f.Arm ? ~1ull : ~0ull);
    (*pNames)[a].insert(Name);
    (*pSizes)[a] = std::max((*pSizes)[a], (U64)std::stoull(Size));
  }
  // A symbol without size (an assembler entry such as __aeabi_drsub) reaches the next one.
  for (auto It = pSizes->begin(); It != pSizes->end(); ++It) {
    if (It->second == 0 && std::next(It) != pSizes->end())
      It->second = std::next(It)->first - It->first;
  }
}

// The DW_AT_low_pc of every DWARF function with code at a live address (not 0, where the
// linker leaves the functions it dropped), as readelf shows them.
void _DwarfFuncStarts(const SYMDB_FIXTURE& f, std::set<U64>& Out) {
  std::istringstream In(
      TEST_RunTool("readelf --debug-dump=info -W '" + SymDbFixturePath(f) + "' 2>/dev/null"));
  bool InFunc = false;
  for (std::string Line; std::getline(In, Line);) {
    if (Line.find("Abbrev Number") != std::string::npos)
      InFunc = Line.find("(DW_TAG_subprogram)") != std::string::npos;
    const size_t At = Line.find("DW_AT_low_pc");
    if (!InFunc || At == std::string::npos) continue;
    // ": 0x100", or with the form first: ": (addr) 0x100"
    const U64 a = std::stoull(Line.substr(Line.find_last_of(' ') + 1), nullptr, 16);
    if (a != 0) Out.insert(a & (f.Arm ? ~1ull : ~0ull));
  }
}

// The core support plug-in loaded and published to the lower layers as the device layer does,
// and unloaded again.
class CCorePlugin {
public:
  bool Load() {
    m_hLib = dlopen(CORE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    auto* pfGetAPI =
        m_hLib ? (CORE_PLUGIN_GET_API_FUNC*)dlsym(m_hLib, CORE_PLUGIN_EXPORT_GET_API) : nullptr;
    auto* pfSetAPI =
        m_hLib ? (CORE_PLUGIN_SET_API_FUNC*)dlsym(m_hLib, CORE_PLUGIN_EXPORT_SET_API) : nullptr;
    CORE_INIT_BLOCK Block;
    memset(&Block, 0, sizeof(Block));
    Block.CoreId = CORE_ID;
    snprintf(Block.acPath, sizeof(Block.acPath), "%s", CORE_PLUGIN_PATH);
    m_SavedInfo = Core::Info;
    if (pfGetAPI == nullptr || pfSetAPI == nullptr ||
        pfGetAPI(&m_API, sizeof(m_API), CORE_ID) != 0 || pfSetAPI(&m_Host, sizeof(m_Host)) != 0 ||
        m_API.pfInit(&Block) != 0 || m_API.pfGetCoreInfo(&Core::Info, sizeof(Core::Info)) != 0) {
      return false;
    }
    Core::InstAlignment.store(Core::Info.InstAlignment);
    Core::SetPluginAPI(&m_API);
    Core::PluginLoaded.store(true);
    return true;
  }
  ~CCorePlugin() {
    Core::PluginLoaded.store(false);
    Core::SetPluginAPI(nullptr);
    Core::InstAlignment.store(1);
    Core::Info = m_SavedInfo;
    if (m_hLib != nullptr) dlclose(m_hLib);
  }

private:
  static constexpr I32 CORE_ID = 0x03000030; // the cores of the simulated devices
  void* m_hLib = nullptr;
  CORE_PLUGIN_API m_API = {};
  CORE_HOST_API m_Host = {};
  CORE_INFO m_SavedInfo = {};
};

class CSymDbPluginTest : public CSymDbTest {};

} // namespace

TEST_F(CSymDbPluginTest, EveryFixtureGivesOneDatabaseWithAndWithoutTheCorePlugin) {
  const std::vector<SYMDB_FIXTURE> Fixtures = _AllFixtures();
  ASSERT_GT(Fixtures.size(), 30u);
  std::map<std::string, std::vector<FUNC_ROW>> Without;
  for (const SYMDB_FIXTURE& f : Fixtures) {
    SCOPED_TRACE(f.sName);
    Core::InstAlignment = 1; // as no core is set up
    ASSERT_EQ(ELF_Open(QString::fromStdString(SymDbFixturePath(f))), 0);
    Without[f.sName] = _Funcs();
    ELF_Close();
  }
  CCorePlugin Plugin;
  ASSERT_TRUE(Plugin.Load()) << CORE_PLUGIN_PATH;
  for (const SYMDB_FIXTURE& f : Fixtures) {
    SCOPED_TRACE(f.sName);
    ASSERT_EQ(ELF_Open(QString::fromStdString(SymDbFixturePath(f))), 0);
    const std::vector<FUNC_ROW> With = _Funcs();
    ELF_Close();
    const std::vector<FUNC_ROW>& Ref = Without[f.sName];
    ASSERT_EQ(With.size(), Ref.size());
    for (size_t i = 0; i < With.size(); ++i) {
      EXPECT_TRUE(With[i] == Ref[i])
          << With[i].Name << " " << std::hex << With[i].Start << "+" << With[i].Size << " "
          << With[i].File << " beside " << Ref[i].Name << " " << Ref[i].Start << "+" << Ref[i].Size
          << " " << Ref[i].File;
    }
  }
}

TEST_F(CSymDbPluginTest, FunctionsAreNmsFunctionSymbolsAndTheLiveDwarfFunctions) {
  for (const SYMDB_FIXTURE& f : _AllFixtures()) {
    SCOPED_TRACE(f.sName);
    ASSERT_EQ(ELF_Open(QString::fromStdString(SymDbFixturePath(f))), 0);
    const std::vector<FUNC_ROW> Funcs = _Funcs();
    ELF_Close();
    std::map<U64, std::set<std::string>> Names;
    std::map<U64, U64> Sizes;
    _ElfFuncs(f, &Names, &Sizes);
    std::set<U64> DwarfStarts;
    _DwarfFuncStarts(f, DwarfStarts);
    std::map<U64, U64> Seen; // start -> size: each function with code once
    for (const FUNC_ROW& r : Funcs) {
      if (r.Size == 0) continue; // an abstract function, whose instances hold its code
      EXPECT_EQ(Seen.count(r.Start), 0u) << "two functions at " << std::hex << r.Start;
      Seen[r.Start] = r.Size;
      ASSERT_EQ(Names.count(r.Start), 1u) << r.Name << " at " << std::hex << r.Start;
      if (DwarfStarts.count(r.Start) == 0) { // else the DWARF name, unmangled
        EXPECT_EQ(Names.at(r.Start).count(r.Name), 1u) << r.Name;
      }
    }
    // A DWARF function may reach further than its symbol (alignment padding counted).
    for (auto& [Start, Size] : Sizes) {
      if (DwarfStarts.count(Start) != 0 && Seen.count(Start) != 0 && Seen[Start] > Size)
        Size = Seen[Start];
    }
    EXPECT_EQ(Seen, Sizes);
    for (U64 a : DwarfStarts)
      EXPECT_EQ(Seen.count(a), 1u) << "no function at the DWARF function's " << std::hex << a;
  }
}
