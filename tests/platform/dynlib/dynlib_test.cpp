// The loader of libraries needed late: what a missing library or function gives, one outcome for
// every caller, and Capstone's table decoding as the library does when linked.
#include "platform/dynlib/dynlib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/dynlib/csdl.h"

namespace {

// A table of two C library functions.
struct LIBC_API {
  size_t (*pfStrlen)(const char*);           // strlen
  int (*pfStrcmp)(const char*, const char*); // strcmp
};

} // namespace

TEST(DynLib, LoadsTheListedFunctionsOrSaysWhatIsMissing) {
  struct CASE {
    const char* sFile;
    const char* asFunc[2];
    bool Loaded;
    const char* sError; // what the reason starts with
  };
  const CASE aCases[] = {
      {"libc.so.6", {"strlen", "strcmp"}, true, ""},
      {"libtavio-nonexistent.so.1",
       {"strlen", "strcmp"},
       false,
       "cannot load libtavio-nonexistent.so.1: "},
      {"libc.so.6",
       {"strlen", "tavio_no_such_function"},
       false,
       "libc.so.6 lacks the function tavio_no_such_function"},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.asFunc[1]);
    LIBC_API Api;
    memset(&Api, 0xA5, sizeof(Api));
    DYNLIB Lib = DYNLIB_Record(c.sFile, c.asFunc, &Api);
    std::string sErr = "unchanged";
    EXPECT_EQ(DYNLIB_Load(&Lib, &sErr), c.Loaded);
    if (c.Loaded) {
      EXPECT_EQ(sErr, "unchanged");
      EXPECT_EQ(Api.pfStrlen("four"), 4u);
      EXPECT_EQ(Api.pfStrcmp("ab", "ab"), 0);
    } else {
      EXPECT_EQ(sErr.rfind(c.sError, 0), 0u) << sErr;
      EXPECT_EQ(Api.pfStrlen, nullptr);
      EXPECT_EQ(Api.pfStrcmp, nullptr);
    }
    // A later call gives the same outcome and reason without trying again.
    std::string sAgain;
    EXPECT_EQ(DYNLIB_Load(&Lib, &sAgain), c.Loaded);
    EXPECT_EQ(sAgain, c.Loaded ? "" : sErr);
    EXPECT_EQ(DYNLIB_Load(&Lib, nullptr), c.Loaded);
  }
}

TEST(DynLib, CallersOnSeveralThreadsSeeOneLoad) {
  const char* asFunc[] = {"strlen", "strcmp"};
  LIBC_API Api = {};
  DYNLIB Lib = DYNLIB_Record("libc.so.6", asFunc, &Api);
  std::vector<std::thread> Threads;
  std::vector<int> aLen(8, -1);
  for (size_t i = 0; i < aLen.size(); i++) {
    Threads.emplace_back([&, i] {
      if (DYNLIB_Load(&Lib, nullptr)) aLen[i] = (int)Api.pfStrlen("abc");
    });
  }
  for (std::thread& t : Threads)
    t.join();
  EXPECT_EQ(aLen, std::vector<int>(8, 3));
}

// Capstone through the table decodes a Thumb instruction as the linked library would.
TEST(DynLib, CapstoneTableDecodes) {
  std::string sErr;
  ASSERT_TRUE(CSDL_Load(&sErr)) << sErr;
  csh h = 0;
  ASSERT_EQ(CSDL_Api.cs_open(CS_ARCH_ARM, (cs_mode)(CS_MODE_THUMB | CS_MODE_MCLASS), &h),
            CS_ERR_OK);
  const uint8_t abCode[] = {0x01, 0x30, 0x70, 0x47}; // adds r0, #1; bx lr
  cs_insn* pInsn = nullptr;
  ASSERT_EQ(CSDL_Api.cs_disasm(h, abCode, sizeof(abCode), 0x100, 0, &pInsn), 2u);
  EXPECT_STREQ(pInsn[0].mnemonic, "adds");
  EXPECT_STREQ(pInsn[0].op_str, "r0, #1");
  EXPECT_STREQ(pInsn[1].mnemonic, "bx");
  EXPECT_EQ(pInsn[1].address, 0x102u);
  EXPECT_STREQ(CSDL_Api.cs_insn_name(h, ARM_INS_BX), "bx");
  CSDL_Api.cs_free(pInsn, 2);
  CSDL_Api.cs_close(&h);
}
