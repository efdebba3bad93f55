// A firmware program loaded as a session loads it, with the ARM core plug-in decoding its code,
// and the outside tools' view of it: the functions of arm-none-eabi-nm -S, the instructions of
// arm-none-eabi-objdump -d and the compiler's call graph files (-fcallgraph-info=su).
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/hostif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "elf/elfp_callgraph.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"
#include "tests/support/test_print.h"

// A FUNC symbol as nm -S shows it.
struct CG_NM_FUNC {
  U64 Start = 0; // address without the Thumb bit
  U64 Size = 0;  // bytes
};

// One call edge of a .ci file.
struct CG_CI_EDGE {
  std::string sTarget; // callee node title; "__indirect_call" for a call through a pointer
  std::string sFile;   // file of the call
  U32 Line = 0;        // line of the call
};

// One node of a .ci file.
struct CG_CI_NODE {
  std::string sName;             // function name (the title without a "file:" prefix)
  int Bytes = -1;                // static stack usage
  std::vector<CG_CI_EDGE> Edges; // in file order
};

// The main window's show commands as the windows run them: "object-name arguments" per run.
struct SHOW_COMMANDS {
  SHOW_COMMANDS() {
    ACTION_InitTable();
    for (const char* sName : {"actionShowSource", "actionShowDisassembly"}) {
      QAction* pAction = new QAction(&Holder);
      pAction->setObjectName(QLatin1String(sName));
      QObject::connect(pAction, &QAction::triggered, [this, pAction, sName] {
        Runs << QString::fromLatin1(sName) + " " + ACTION_GetArgs(ACTION_GetId(pAction)).join(',');
      });
    }
    ACTION_LinkWidgetActions(&Holder);
  }
  ~SHOW_COMMANDS() { ACTION_InstallTable(nullptr, 0); }
  QStringList Take() {
    const QStringList List = Runs;
    Runs.clear();
    return List;
  }
  QWidget Holder;
  QStringList Runs;
};

class CallGraphProgramTest : public ::testing::Test {
public:
  void SetUp() override {
    TEST_App("callgraph_tests");
    MSG_InitCatalogue();
    ELF_InstallSrcLocServices(); // file names of source locations
    APP_SetGuiThread();          // instruction counts are taken on the GUI thread only
    OldRoots = SYSVAR_GetInt(PREF_CG_GROUP_BY_ROOT_FUNCS);
    OldHexSeparator = SYSVAR_GetInt(PREF_HEX_BLOCK_SEPARATOR);
    SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, 0);
  }
  void TearDown() override {
    Unload();
    SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, OldRoots);
    SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, OldHexSeparator);
  }

  // Loads a firmware file of the simulated boards with its code decoded.
  void Load(const std::string& sName) {
    Unload();
    Elf = TEST_FirmwarePath(sName);
    ASSERT_EQ(ELF_Open(QString::fromStdString(Elf)), 0);
    ASSERT_NE(TEST_OpenProgram(Elf, true), nullptr);
    TEST_InitArmCore(CORE_PLUGIN_PATH);
    Loaded = true;
    ReadNm();
  }
  void Unload() {
    if (!Loaded) return;
    _ELFP_FreeCallGraph();
    Core::ClearInstCache();
    Core::Deinit();
    TEST_CloseProgram();
    ELF_Close();
    Loaded = false;
  }

  // The FUNC symbols of the symbol table (readelf), with nm's address and size.
  void ReadNm() {
    Nm.clear();
    std::set<std::string> Funcs;
    std::istringstream Syms(TEST_RunTool("arm-none-eabi-readelf -sW '" + Elf + "'"));
    for (std::string sLine; std::getline(Syms, sLine);) {
      std::istringstream Line(sLine);
      std::string sNum, sValue, sSize, sType, sBind, sVis, sNdx, sName;
      if (Line >> sNum >> sValue >> sSize >> sType >> sBind >> sVis >> sNdx >> sName &&
          sType == "FUNC")
        Funcs.insert(sName);
    }
    std::istringstream In(TEST_RunTool("arm-none-eabi-nm -S '" + Elf + "'"));
    for (std::string sLine; std::getline(In, sLine);) {
      std::istringstream Line(sLine);
      std::string sAddr, sSize, sKind, sName;
      if (!(Line >> sAddr >> sSize >> sKind >> sName)) continue;
      if (Funcs.count(sName) == 0) continue;
      const U64 Addr = std::stoull(sAddr, nullptr, 16);
      Nm[sName] = CG_NM_FUNC{Addr & ~1ull, std::stoull(sSize, nullptr, 16)};
    }
  }

  // objdump's instructions: address -> (mnemonic, operands); data rows left out.
  std::map<U64, std::pair<std::string, std::string>> Objdump() const {
    std::map<U64, std::pair<std::string, std::string>> Insts;
    static const QRegularExpression Row(
        QStringLiteral("^\\s*([0-9a-f]+):\\t(?:[0-9a-f]+ )+\\s*\\t(\\S+)\\s*([^;@]*)"));
    std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -d '" + Elf + "'"));
    for (std::string sLine; std::getline(In, sLine);) {
      const QRegularExpressionMatch m = Row.match(QString::fromStdString(sLine));
      if (!m.hasMatch() || m.captured(2).startsWith(QLatin1Char('.'))) continue;
      Insts[m.captured(1).toULongLong(nullptr, 16)] = {m.captured(2).toStdString(),
                                                       m.captured(3).trimmed().toStdString()};
    }
    return Insts;
  }

  // The nodes of the .ci files committed beside the firmware, by function name.
  std::map<std::string, CG_CI_NODE> ReadCallGraphInfo(const std::vector<std::string>& Files) {
    std::map<std::string, CG_CI_NODE> Nodes;
    static const QRegularExpression NodeRow(QStringLiteral(
        "^node: \\{ title: \"([^\"]+)\" label: \"([^\\\\\"]+)\\\\n[^\"]*\\\\n(\\d+) bytes"));
    static const QRegularExpression EdgeRow(QStringLiteral(
        "^edge: \\{ sourcename: \"([^\"]+)\" targetname: \"([^\"]+)\" label: \"([^:]+):(\\d+)"));
    for (const std::string& sFile : Files) {
      QFile f(QString::fromStdString(TEST_FirmwarePath(sFile)));
      EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << sFile;
      std::map<std::string, std::string> TitleToName;
      for (const QByteArray& Raw : f.readAll().split('\n')) {
        const QString Line = QString::fromUtf8(Raw);
        QRegularExpressionMatch m = NodeRow.match(Line);
        if (m.hasMatch()) {
          CG_CI_NODE& n = Nodes[m.captured(2).toStdString()];
          n.sName = m.captured(2).toStdString();
          n.Bytes = m.captured(3).toInt();
          TitleToName[m.captured(1).toStdString()] = n.sName;
          continue;
        }
        m = EdgeRow.match(Line);
        if (!m.hasMatch()) continue;
        const std::string sSource = TitleToName.count(m.captured(1).toStdString())
                                        ? TitleToName[m.captured(1).toStdString()]
                                        : m.captured(1).toStdString();
        std::string sTarget = m.captured(2).toStdString();
        const size_t Colon = sTarget.rfind(':');
        if (Colon != std::string::npos) sTarget = sTarget.substr(Colon + 1);
        Nodes[sSource].Edges.push_back(
            {sTarget, m.captured(3).toStdString(), m.captured(4).toUInt()});
      }
    }
    return Nodes;
  }

  std::string Elf;                      // path of the loaded firmware
  std::map<std::string, CG_NM_FUNC> Nm; // text symbols of nm -S by name
  bool Loaded = false;
  I64 OldRoots = 1;
  I64 OldHexSeparator = 0;
};
