// The core interface's queries about code and data: their answers without a plug-in, the
// device layer's services and the plug-in's data-text entry once installed, and the analysed
// test over the instruction-info cache.

#include "core/coreif.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/instinfo.h"

namespace {

class CoreIf : public ::testing::Test {
protected:
  void TearDown() override {
    Core::SetServices(nullptr);
    Core::SetPluginAPI(nullptr);
    INSTINFO_API.Clear();
  }
};

TEST_F(CoreIf, AnswersWithoutAPlugin) {
  char acText[16] = "old";
  EXPECT_EQ(Core::DisassembleInst(0x100, acText, sizeof(acText)), -1);
  EXPECT_STREQ(acText, "");
  EXPECT_EQ(Core::GetDataChunkSize(0x100, 8), 8u);
  EXPECT_EQ(Core::GetDataItemSize(0x100), 0u);
  EXPECT_EQ(Core::DataText(0x100, 4, acText, sizeof(acText)), -1);
  EXPECT_FALSE(Core::IsInstAnalyzed(0x100));
  Core::SERVICES Empty = {}; // a record without entries answers the same
  const Core::SERVICES* apServices[] = {nullptr, &Empty};
  for (const Core::SERVICES* p : apServices) {
    Core::SetServices(p);
    EXPECT_EQ(Core::DisassembleInst(0x100, acText, sizeof(acText)), -1);
    EXPECT_EQ(Core::GetDataChunkSize(0x100, 8), 8u);
    EXPECT_EQ(Core::GetDataItemSize(0x100), 0u);
    EXPECT_EQ(Core::SetProgramFile(nullptr), 0);
    EXPECT_EQ(Core::FindMappingSymbol(0x100), -1);
    U8 Kind = 7;
    EXPECT_EQ(Core::GetMappingSymbol(0, &Kind, nullptr), -1);
    EXPECT_FALSE(Core::IsDataAddr(0x100));
    EXPECT_EQ(Core::GetAddrSize(0x100), Core::Info.DefaultAddrSize);
    INST_INFO Info;
    Info.Size = 4;
    EXPECT_EQ(Core::GetInstInfo(0x100, &Info), -1);
    EXPECT_EQ(Info.Size, 0u);
  }
}

// A device-layer double: data from 0x200 on, in 4-byte items; code below as 2-byte "nop"s.
I32 Disassemble(U64 Addr, char* sText, U32 Capacity) {
  if (Addr >= 0x200) return -1;
  snprintf(sText, Capacity, "nop\t; %llx", (unsigned long long)Addr);
  return 2;
}
U32 ChunkSize(U64 Addr, U32 Max) {
  return Addr < 0x200 && 0x200 - Addr < Max ? (U32)(0x200 - Addr) : Max;
}
U32 ItemSize(U64 Addr) {
  return Addr >= 0x200 ? 4 : 0;
}
bool IsData(U64 Addr) {
  return Addr >= 0x200;
}
U32 AddrSize(U64 Addr) {
  return Addr >= 0x200 ? 8 : 4;
}
int DataText(U64 Addr, U32 NumBytes, char* sText, U32 Capacity) {
  snprintf(sText, Capacity, ".word %u@%llx", NumBytes, (unsigned long long)Addr);
  return (int)NumBytes;
}

TEST_F(CoreIf, InstalledServicesAndDataText) {
  Core::SERVICES Services = {};
  Services.pfDisassembleInst = Disassemble;
  Services.pfGetDataChunkSize = ChunkSize;
  Services.pfGetDataItemSize = ItemSize;
  Services.pfIsDataAddr = IsData;
  Services.pfGetAddrSize = AddrSize;
  Core::SetServices(&Services);
  EXPECT_FALSE(Core::IsDataAddr(0x1FE));
  EXPECT_TRUE(Core::IsDataAddr(0x200));
  EXPECT_EQ(Core::GetAddrSize(0x1FE), 4u);
  EXPECT_EQ(Core::GetAddrSize(0x200), 8u);
  char acText[64];
  EXPECT_EQ(Core::DisassembleInst(0x1FE, acText, sizeof(acText)), 2);
  EXPECT_STREQ(acText, "nop\t; 1fe");
  EXPECT_EQ(Core::DisassembleInst(0x200, acText, sizeof(acText)), -1);
  EXPECT_EQ(Core::GetDataChunkSize(0x1FE, 4), 2u);
  EXPECT_EQ(Core::GetDataItemSize(0x204), 4u);
  CORE_PLUGIN_API API = {};
  Core::SetPluginAPI(&API);
  EXPECT_EQ(Core::DataText(0x204, 4, acText, sizeof(acText)), -1); // entry absent
  API.pfDataText = DataText;
  EXPECT_EQ(Core::DataText(0x204, 4, acText, sizeof(acText)), 4);
  EXPECT_STREQ(acText, ".word 4@204");
}

TEST_F(CoreIf, AnalysedMeansACachedRecordOfNonZeroSize) {
  INST_INFO Info = {};
  Info.Size = 2;
  ASSERT_EQ(INSTINFO_API.Put(0x1000, &Info), 0);
  Info.Size = 0;
  ASSERT_EQ(INSTINFO_API.Put(0x1002, &Info), 0);
  EXPECT_TRUE(Core::IsInstAnalyzed(0x1000));
  EXPECT_FALSE(Core::IsInstAnalyzed(0x1002));    // stored, but of size 0
  EXPECT_FALSE(Core::IsInstAnalyzed(0x1004));    // never stored
  EXPECT_FALSE(Core::IsInstAnalyzed(0x9000000)); // its page never created
}

// A plug-in double that knows 2-byte instructions below 0x200.
int InstInfo(U32, U64 Addr, INST_INFO* pInfo) {
  if (Addr >= 0x200) return -1;
  pInfo->Size = 2;
  pInfo->AccessAddr = 0xFFFF; // left behind by a refusal below
  return 0;
}

// The cache answers first while a plug-in is loaded; otherwise, or without a sized record,
// the plug-in does.
TEST_F(CoreIf, InstInfoFromTheCacheThenThePlugIn) {
  CORE_PLUGIN_API API = {};
  API.pfInstInfo = InstInfo;
  Core::SetPluginAPI(&API);
  INST_INFO Cached = {};
  Cached.Size = 4;
  ASSERT_EQ(INSTINFO_API.Put(0x100, &Cached), 0);
  INST_INFO Info;
  EXPECT_EQ(Core::GetInstInfo(0x100, &Info), 0);
  EXPECT_EQ(Info.Size, 2u); // no plug-in loaded: the cache is not consulted
  Core::PluginLoaded = true;
  EXPECT_EQ(Core::GetInstInfo(0x100, &Info), 0);
  EXPECT_EQ(Info.Size, 4u);
  EXPECT_EQ(Core::GetInstInfo(0x102, &Info), 0);
  EXPECT_EQ(Info.Size, 2u);
  EXPECT_EQ(Core::GetInstInfo(0x200, &Info), -1);
  EXPECT_EQ(Info.Size, 0u);
  Core::PluginLoaded = false;
}

} // namespace
