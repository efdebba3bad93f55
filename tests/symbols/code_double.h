// A core support double for the code analysis and profile tests: instruction sizes, texts and
// data items come from the objdump -d listing of a fixture (arm-none-eabi-objdump for the ARM
// firmware), as a plug-in would decode them.
#pragma once

#include <QRegularExpression>
#include <map>
#include <sstream>
#include <string>

#include "core/coreif.h"
#include "core/instinfo.h"
#include "tests/elf/elfp_test_util.h"

// One row of the listing.
struct CODE_ROW {
  U32 Size;         // bytes
  std::string Text; // "mnemonic\toperands[\tcomment]"
  bool Data;        // a .word/.short/.byte item of a data region
  U32 Flags;        // INST_INFO Flags handed out with the row
};

class CCoreDouble {
public:
  // Reads the listing and installs the double; the instruction-info cache gets a record for
  // every instruction the code analysis disassembles, as the device layer keeps them.
  CCoreDouble(const std::string& Path, bool Arm) {
    s_Rows = _Listing(Path, Arm);
    INSTINFO_API.Clear();
    m_Services.pfDisassembleInst = _Disassemble;
    m_Services.pfGetDataChunkSize = _ChunkSize;
    m_Services.pfGetDataItemSize = _ItemSize;
    m_Services.pfIsDataAddr = _IsData;
    m_Services.pfGetInstInfo = _InstInfo;
    m_API.pfDataText = _DataText;
    Core::SetServices(&m_Services);
    Core::SetPluginAPI(&m_API);
    Core::PluginLoaded = true;
  }
  ~CCoreDouble() {
    Core::PluginLoaded = false;
    Core::SetPluginAPI(nullptr);
    Core::SetServices(nullptr);
    INSTINFO_API.Clear();
    s_Rows.clear();
  }
  static std::map<U64, CODE_ROW> s_Rows;

private:
  static std::map<U64, CODE_ROW> _Listing(const std::string& Path, bool Arm) {
    std::map<U64, CODE_ROW> Rows;
    const std::string Tool = Arm ? ARM_OBJDUMP : "objdump";
    std::istringstream In(TEST_RunTool(Tool + " -d --insn-width=16 '" + Path + "'"));
    // address:\tbytes\ttext; ARM bytes are halfwords or words, host bytes single.
    static const QRegularExpression Row("^\\s*([0-9a-f]+):\\t((?:[0-9a-f]+ )+)\\s*\\t(.*)$");
    for (std::string Line; std::getline(In, Line);) {
      const auto m = Row.match(QString::fromStdString(Line));
      if (!m.hasMatch()) continue;
      const QString Bytes = m.captured(2).remove(' ');
      QString Text = m.captured(3).trimmed();
      if (!Arm) Text.replace(QRegularExpression("^(\\S+)\\s+"), "\\1\t"); // spaces after mnemonic
      const bool Data =
          Text.startsWith(".word") || Text.startsWith(".short") || Text.startsWith(".byte");
      Rows[m.captured(1).toULongLong(nullptr, 16)] = {(U32)Bytes.size() / 2, Text.toStdString(),
                                                      Data, 0};
    }
    return Rows;
  }
  static const CODE_ROW* _Row(U64 Addr) {
    auto It = s_Rows.upper_bound(Addr);
    if (It == s_Rows.begin()) return nullptr;
    --It;
    return Addr - It->first < It->second.Size ? &It->second : nullptr;
  }
  static I32 _Disassemble(U64 Addr, char* sText, U32 Capacity) {
    auto It = s_Rows.find(Addr);
    if (It == s_Rows.end() || It->second.Data) return -1;
    snprintf(sText, Capacity, "%s", It->second.Text.c_str());
    INST_INFO Info = {};
    Info.Size = It->second.Size;
    Info.Flags = (I32)It->second.Flags;
    INSTINFO_API.Put(Addr, &Info);
    return (I32)It->second.Size;
  }
  static I32 _InstInfo(U64 Addr, INST_INFO* pInfo) {
    if (INSTINFO_API.Get(pInfo, Addr) > 0) return 0;
    *pInfo = INST_INFO{};
    return -1;
  }
  static bool _IsData(U64 Addr) {
    const CODE_ROW* p = _Row(Addr);
    return p && p->Data;
  }
  static U32 _ItemSize(U64 Addr) { return _IsData(Addr) ? _Row(Addr)->Size : 0; }
  // Up to Max bytes, ending where code and data meet.
  static U32 _ChunkSize(U64 Addr, U32 Max) {
    const bool Data = _IsData(Addr);
    U32 n = 0;
    while (n < Max && _Row(Addr + n) && _IsData(Addr + n) == Data)
      n++;
    return n ? n : Max;
  }
  static I32 _DataText(U64 Addr, U32 NumBytes, char* sText, U32 Capacity) {
    auto It = s_Rows.find(Addr);
    if (It == s_Rows.end() || NumBytes == 0) return -1;
    snprintf(sText, Capacity, "%s", It->second.Text.c_str());
    return (I32)std::min(NumBytes, It->second.Size);
  }
  Core::SERVICES m_Services = {};
  CORE_PLUGIN_API m_API = {};
};
inline std::map<U64, CODE_ROW> CCoreDouble::s_Rows;
