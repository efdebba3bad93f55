// ELF parser, file level: opening real fixtures, refusals with their codes, the file table,
// the current file, header checks, conversion of both classes and byte orders, and the access
// methods of the DWARF library.

#include <gtest/gtest.h>

#include <cstring>

#include "core/coreif.h"
#include "core/log.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "elf/elfp_priv.h"
#include "elf_builder.h"
#include "elfp_test_util.h"

namespace {

// Opens ELF files through ELFP_Open and checks the handle, the converted headers, the messages
// sent and the state of the slot table. Inputs are prebuilt fixtures, whose expected values stand
// in a table or come from readelf, and small images from CElfBuilder, some with single header
// bytes overwritten before they go to a temporary file. The base class collects messages in
// s_Msgs, and its TearDown reports one failure per message left there. A test that provokes a
// message must therefore look at it and then clear it. Files a test leaves open are closed by the
// same TearDown.
class ElfpFileTest : public CElfpTest {};

// A fixture and what readelf -h says of it.
struct FIXTURE {
  std::string Path; // file
  U8 Class;         // EI_CLASS
  I32 ByteOrder;    // ELFP_GetByteOrder
  U16 Machine;      // e_machine
};

// Both classes and both byte orders occur here, but big-endian only together with the 32-bit
// class. A new fixture needs values that hold for the file itself, since the test compares the
// parser's answers with them directly.
std::vector<FIXTURE> _Fixtures() {
  return {
      {HostFixture("c_dwarf4"), ELFCLASS64, 0, EM_X86_64},
      {HostFixture("c_dwarf64"), ELFCLASS64, 0, EM_X86_64},
      {HostFixture("cpp_prog"), ELFCLASS64, 0, EM_X86_64},
      {FirmwareFixture("thumb_le_dw4.elf"), ELFCLASS32, 0, EM_ARM},
      {FirmwareFixture("thumb_le_dw5.elf"), ELFCLASS32, 0, EM_ARM},
      {FirmwareFixture("thumb_be_dw4.elf"), ELFCLASS32, 1, EM_ARM},
  };
}

// Cuts the number out of readelf's header listing: strtoull skips the blanks after the label and
// accepts the 0x prefix in base 16. A missing label, for instance when the tool gave no output,
// yields 0, so a caller can't tell that from an entry point of 0.
U64 _ReadelfEntry(const std::string& Path) {
  std::string Out = TEST_RunTool("readelf -hW '" + Path + "'");
  size_t p = Out.find("Entry point address:");
  if (p == std::string::npos) return 0;
  return strtoull(Out.c_str() + p + strlen("Entry point address:"), nullptr, 16);
}

// What the registered program-file callback returns. The lambda captures nothing and reads this
// variable at the time of the call, so the test can change the program file without registering
// again. It starts as null.
ELF_FILE* _pProgramFile;

// A small 32-bit image with one loadable section and a symbol table.
CElfBuilder _SmallImage(bool BigEndian) {
  CElfBuilder B(false, BigEndian);
  U32 t = B.AddText(0x1000, 16, 0x11);
  B.AddSegment({PT_LOAD, PF_R | PF_X, (I32)t, 0, 0x1000, 0x1000, 16, 16, 4});
  B.AddSymbols(".symtab", SHT_SYMTAB, ".strtab",
               {{"start", 0x1001, 8, STT_FUNC, STB_GLOBAL, (U16)t},
                {"table", 0x1008, 8, STT_OBJECT, STB_LOCAL, (U16)t}});
  // Odd on purpose, as is the value of "start": the raw records must keep 0x1001 as it stands in
  // the file, whatever ELFP_GetEntryPoint makes of it.
  B.Entry = 0x1001;
  return B;
}

} // namespace

TEST_F(ElfpFileTest, OpensFixturesWithTheirHeaderValues) {
  ELFP_SetProgramFileFunc([] { return _pProgramFile; });
  for (const FIXTURE& f : _Fixtures()) {
    SCOPED_TRACE(f.Path);
    ELF_FILE* pFile = ELFP_Open(f.Path.c_str(), false);
    ASSERT_NE(pFile, nullptr);
    EXPECT_TRUE(s_Msgs.empty());
    EXPECT_TRUE(_ELFP_IsFileOpen(pFile));
    EXPECT_EQ(ELFP_GetFileClass(pFile), f.Class);
    EXPECT_EQ(ELFP_GetByteOrder(pFile), f.ByteOrder);
    // The DWARF access method counts the other way round from ELFP_GetByteOrder: little-endian is
    // 0 there and 1 here, big-endian is 1 there and 0 here.
    EXPECT_EQ(_ELFP_DwarfGetByteOrder(pFile), f.ByteOrder == 1 ? 0 : 1);
    EXPECT_EQ(_ELFP_DwarfGetPointerSize(pFile), f.Class == ELFCLASS64 ? 8 : 4);
    // The whole file, read on the first call and kept.
    const U8* pData = ELFP_GetFileData(pFile);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(std::vector<U8>(pData, pData + pFile->FileSize), TB_ReadFile(f.Path));
    // Comparing the pointers, not the bytes, proves that the second call hands out the same
    // buffer.
    EXPECT_EQ(ELFP_GetFileData(pFile), pData);
    // ELFP_GetMachine takes no handle and depends on the callback, so an open file alone is not
    // enough: with a null program file the answer is 0.
    EXPECT_EQ(ELFP_GetMachine(), 0) << "no program file yet";
    _pProgramFile = pFile;
    EXPECT_EQ(ELFP_GetMachine(), f.Machine);
    // Reset before the file is closed, so that the callback never returns a closed handle and the
    // check for 0 holds again in the next round.
    _pProgramFile = nullptr;
    // ARM code addresses lose the Thumb bit whatever the core set up (none here).
    EXPECT_EQ(ELFP_GetEntryPoint(pFile),
              _ReadelfEntry(f.Path) & (f.Machine == EM_ARM ? ~1ull : ~0ull));
    ELFP_Close(pFile);
    EXPECT_TRUE(NoSlotTaken());
  }
}

// The core's alignment of 1 would leave an odd address as it is. Only rounding by the file's own
// instruction alignment gives the even result, for example 0x1001 becoming 0x1000.
TEST_F(ElfpFileTest, EntryPointIsRoundedToTheInstructionAlignment) {
  std::string Path = FirmwareFixture("thumb_le_dw4.elf");
  Core::InstAlignment = 1; // the file's own alignment holds, not the core's
  ELF_FILE* pFile = ELFP_Open(Path.c_str(), false);
  ASSERT_NE(pFile, nullptr);
  U64 Raw = _ReadelfEntry(Path);
  // Without an odd entry the last check would prove nothing. This also stops the test when readelf
  // gave no entry point, because _ReadelfEntry then returns 0.
  ASSERT_EQ(Raw & 1, 1u) << "Thumb entry";
  EXPECT_EQ(ELFP_GetEntryPoint(pFile), Raw - 1);
}

// Runs one refused open after the other in the same process, so a slot or busy state that one
// refusal left behind would show up in that round or in the two opens at the end.
TEST_F(ElfpFileTest, RefusesWithOneMessageAndLeavesNoSlotTaken) {
  struct CASE {
    std::string Path;
    I32 Code;
    std::string Text; // the message text; the code's own text when empty
  };
  const std::string Dir = testing::TempDir();
  std::vector<U8> Head = TB_ReadFile(HostFixture("c_dwarf4"));
  // The identification bytes survive the cut, so the class can still be read and the 64-bit header
  // size applies. 40 bytes are the 0x28 and 64 bytes the 0x40 of the expected text.
  Head.resize(40); // shorter than the 64-bit header
  const std::string Short = TB_WriteTemp(Head, "short");
  const CASE aCases[] = {
      {HostFixture("pie"), ELFP_MSG_NOT_EXECUTABLE, ""},
      {HostFixture("object.o"), ELFP_MSG_NOT_EXECUTABLE, ""},
      {HostFixture("empty"), ELFP_MSG_FILE_SIZE,
       "unexpected file size: '" + HostFixture("empty") + "' is empty"},
      {Dir, ELFP_MSG_FILE_SIZE, "unexpected file size: '" + Dir + "' is not a regular file"},
      {Short, ELFP_MSG_FILE_SIZE,
       "unexpected file size: '" + Short +
           "': the ELF header (0x40 bytes) lies outside the file (0x28 bytes)"},
      {HostFixture("not_elf.txt"), ELFP_MSG_NO_MAGIC, ""},
      {HostFixture("no_such_file"), ELFP_MSG_OPEN_FAILED, ""},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Path);
    // Drops the message of the previous case; without this the count of exactly one would fail
    // from the second case on.
    s_Msgs.clear();
    ELF_FILE* pCur = ELFP_GetCurFile();
    // Debug information is asked for as well, yet the refusal must still produce a single message
    // and no further one from the loading step.
    EXPECT_EQ(ELFP_Open(c.Path.c_str(), true), nullptr);
    ASSERT_EQ(s_Msgs.size(), 1u);
    EXPECT_EQ(s_Msgs[0].Code, c.Code);
    EXPECT_EQ(s_Msgs[0].Flags, (U32)ELFP_FLAGS_ERROR);
    EXPECT_EQ(s_Msgs[0].Text, c.Text.empty() ? ELFP_GetMsgText(c.Code) : c.Text);
    EXPECT_TRUE(NoSlotTaken());
    EXPECT_FALSE(ELFP_IsBusy());
    // Only a file that could not be opened is required to leave the current file alone; for the
    // other refusals the test makes no statement about it.
    if (c.Code == ELFP_MSG_OPEN_FAILED) {
      EXPECT_EQ(ELFP_GetCurFile(), pCur);
    }
  }
  // Both slots are still free.
  ELF_FILE* a = ELFP_Open(HostFixture("c_dwarf4").c_str(), false);
  ELF_FILE* b = ELFP_Open(HostFixture("c_dwarf5").c_str(), false);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  // The last refused case left its message in s_Msgs, and TearDown would count it as a failure.
  TakeMsgs();
}

// The table has two slots. The files in them differ in class and byte order, and the refused third
// open must disturb neither them nor the current file.
TEST_F(ElfpFileTest, ThirdFileIsRefusedAndTheOpenFilesStay) {
  ELF_FILE* a = ELFP_Open(HostFixture("c_dwarf4").c_str(), true);
  ELF_FILE* b = ELFP_Open(FirmwareFixture("thumb_be_dw4.elf").c_str(), false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Taken before the refused open, to show afterwards that the first file still answers with its
  // own data.
  U32 NumA = ELFP_GetNumSections(a);
  EXPECT_EQ(ELFP_Open(HostFixture("c_dwarf5").c_str(), false), nullptr);
  ASSERT_EQ(s_Msgs.size(), 1u);
  EXPECT_EQ(s_Msgs[0].Code, ELFP_MSG_TOO_MANY_FILES);
  EXPECT_EQ(s_Msgs[0].Text, "a maximum number of ELF files are already open");
  EXPECT_TRUE(_ELFP_IsFileOpen(a));
  EXPECT_TRUE(_ELFP_IsFileOpen(b));
  EXPECT_EQ(ELFP_GetNumSections(a), NumA);
  // The current file is the last one opened with success, so it is b and neither a nor null.
  EXPECT_EQ(ELFP_GetCurFile(), b);
  TakeMsgs();
}

TEST_F(ElfpFileTest, CurrentFileFollowsOpensAndCloses) {
  ELF_FILE* a = ELFP_Open(HostFixture("c_dwarf4").c_str(), true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ELFP_GetCurFile(), a);
  EXPECT_EQ(LOG_GetParserFile(), a);
  // The data-file loader's pattern: open a second file, close it, put the current file back.
  ELF_FILE* b = ELFP_Open(FirmwareFixture("thumb_le_dw4.elf").c_str(), false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ELFP_GetCurFile(), b);
  ELFP_Close(b);
  // Closing the current file does not fall back to the file opened before it. The current file
  // becomes null although a is still open, which is why the caller has to put a back itself.
  EXPECT_EQ(ELFP_GetCurFile(), nullptr);
  ELFP_SetCurFile(a);
  EXPECT_EQ(ELFP_GetCurFile(), a);
  EXPECT_TRUE(_ELFP_IsFileOpen(a));
  // Closing a file that is not the current one keeps the current one.
  b = ELFP_Open(FirmwareFixture("thumb_le_dw4.elf").c_str(), false);
  // Opening b made it current again, so a must be set first for the next close to hit a file that
  // is not current.
  ELFP_SetCurFile(a);
  ELFP_Close(b);
  EXPECT_EQ(ELFP_GetCurFile(), a);
  ELFP_Close(a);
  EXPECT_EQ(ELFP_GetCurFile(), nullptr);
  EXPECT_EQ(LOG_GetParserFile(), nullptr);
}

// Queries on a handle no longer in the table must return fixed failure values. These differ by
// method: 0 for counts and the class, 2 for the byte order, since 0 and 1 are real answers, and
// all bits set for an address.
TEST_F(ElfpFileTest, ClosedHandlesAnswerFailureValues) {
  ELF_FILE* pFile = ELFP_Open(HostFixture("c_dwarf4").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  ELFP_Close(pFile);
  // The stale pointer is only compared against the table, never dereferenced.
  EXPECT_FALSE(_ELFP_IsFileOpen(pFile));
  EXPECT_EQ(ELFP_GetNumSections(pFile), 0u);
  EXPECT_EQ(ELFP_GetFileClass(pFile), 0);
  EXPECT_EQ(ELFP_GetByteOrder(pFile), 2);
  EXPECT_EQ(ELFP_GetEntryPoint(pFile), ~0ull);
  EXPECT_EQ(_ELFP_DwarfGetSectionCount(pFile), 0u);
  // Here the failure value is the same as the answer for a little-endian file, so it can't serve
  // to detect a closed handle.
  EXPECT_EQ(_ELFP_DwarfGetByteOrder(pFile), 1);
  // Closing twice, by either close method, and closing null must have no effect and send no
  // message; TearDown would report one.
  ELFP_Close(pFile);
  ELFP_CloseFile(pFile);
  ELFP_Close(nullptr);
  EXPECT_TRUE(NoSlotTaken());
}

TEST_F(ElfpFileTest, OpenWithDebugInformationSetsTheLibraryUpAndLoads) {
  ELF_FILE* pFile = ELFP_Open(HostFixture("c_dwarf5").c_str(), true);
  ASSERT_NE(pFile, nullptr);
  EXPECT_TRUE(_ELFP_IsFileOpen(pFile));
  // The file's own library handle, pointing back at it; the lists are the loader's
  // (tests/elf/elfp_debug_test.cpp).
  ASSERT_NE(pFile->pDwarf, nullptr);
  EXPECT_EQ(pFile->pDwarf->pUserData, pFile);
  EXPECT_NE(pFile->pDwarf->pInfoSection, nullptr);
  // The loader's information lines don't count here, because the callback sorts them into s_Infos,
  // which is expected to be filled further down.
  EXPECT_TRUE(s_Msgs.empty());
  EXPECT_GT(ELFP_GetNumCompileUnits(pFile), 0u);
  EXPECT_GT(ELFP_GetNumFuncs(pFile), 0u);
  EXPECT_FALSE(s_Infos.empty());
  EXPECT_GT(ELFP_GetNumElfSyms(pFile), 0u);
  EXPECT_GE(pFile->DebugInfoIndex, 0);
  // The library allocates in the file's arena until the file goes.
  EXPECT_EQ(_dwarf_arena_selected(), &pFile->Arena);
  ELFP_Close(pFile);
  // After the close the library must still have an arena selected. The check asks only that there
  // is one, not which.
  EXPECT_NE(_dwarf_arena_selected(), nullptr);
}

// Overwrites one byte of an otherwise valid image per case, so the expected message can only come
// from that byte. The image is little-endian, so setting the low byte of e_type at 16 or of
// e_version at 20 is enough to set the whole small value.
TEST_F(ElfpFileTest, HeaderChecksRunInOrder) {
  struct CASE {
    const char* sWhat;
    U32 Offset; // byte of the 32-bit image to set
    U8 Value;
    I32 Code;          // expected message, 0 for an open file
    const char* sText; // its text; the code's own text when null
  };
  const CASE aCases[] = {
      {"magic", EI_MAG1, 'e', ELFP_MSG_NO_MAGIC, nullptr},
      {"relocatable", 16, ET_REL, ELFP_MSG_NOT_EXECUTABLE, nullptr},
      {"shared object", 16, ET_DYN, ELFP_MSG_NOT_EXECUTABLE, nullptr},
      {"class none", EI_CLASS, ELFCLASSNONE, ELFP_MSG_CLASS_NONE,
       "ELF header: unknown class 0 at offset 0x4, expected 1 (32-bit) or 2 (64-bit)"},
      {"class 3", EI_CLASS, 3, ELFP_MSG_CLASS_NONE,
       "ELF header: unknown class 3 at offset 0x4, expected 1 (32-bit) or 2 (64-bit)"},
      {"class 255", EI_CLASS, 255, ELFP_MSG_CLASS_NONE,
       "ELF header: unknown class 255 at offset 0x4, expected 1 (32-bit) or 2 (64-bit)"},
      {"data none", EI_DATA, ELFDATANONE, ELFP_MSG_DATA_NONE,
       "ELF header: unknown data encoding 0 at offset 0x5, expected 1 (little-endian) or 2 "
       "(big-endian)"},
      {"data 3", EI_DATA, 3, ELFP_MSG_DATA_NONE,
       "ELF header: unknown data encoding 3 at offset 0x5, expected 1 (little-endian) or 2 "
       "(big-endian)"},
      {"ident version", EI_VERSION, EV_NONE, ELFP_MSG_VERSION_NOT_CURRENT, nullptr},
      {"file version", 20, 0, ELFP_MSG_FILE_VERSION, nullptr},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    s_Msgs.clear();
    // Built anew in each round, so that the byte set by an earlier case is not carried into this
    // one.
    std::vector<U8> Image = _SmallImage(false).Build();
    Image[c.Offset] = c.Value;
    const std::string Path = TB_WriteTemp(Image, "hdr");
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), false);
    if (c.Code == 0) {
      EXPECT_NE(pFile, nullptr);
      EXPECT_TRUE(s_Msgs.empty());
      ELFP_Close(pFile);
      continue;
    }
    EXPECT_EQ(pFile, nullptr);
    ASSERT_EQ(s_Msgs.size(), 1u);
    EXPECT_EQ(s_Msgs[0].Code, c.Code);
    // A text of its own follows the code's text and the file's path.
    EXPECT_EQ(s_Msgs[0].Text,
              c.sText ? std::string(ELFP_GetMsgText(c.Code)) + ": '" + Path + "': " + c.sText
                      : std::string(ELFP_GetMsgText(c.Code)));
    EXPECT_TRUE(NoSlotTaken());
  }
  // The message of the last case is still stored, as the loop clears only at the start of a round.
  TakeMsgs();
}

// A bad name-table index is no reason to refuse the file: it opens with a warning, and its
// sections just have no names.
TEST_F(ElfpFileTest, NameTableIndexBeyondTheSectionsWarnsOnceAndOpens) {
  std::vector<U8> Image = _SmallImage(false).Build();
  // Low byte first in this little-endian image: 0xFF + 0x7F * 256 = 32767, the number in the
  // warning. The value lies below the range ELF reserves for special section indexes, which starts
  // at 0xFF00, so it is taken as a plain index.
  Image[50] = 0xFF; // e_shstrndx of the 32-bit header: 0x7FFF
  Image[51] = 0x7F;
  std::string Path = TB_WriteTemp(Image, "shstrndx");
  ELF_FILE* pFile = ELFP_Open(Path.c_str(), false);
  ASSERT_NE(pFile, nullptr);
  ASSERT_EQ(s_Msgs.size(), 1u);
  // Warnings with free text carry code 0, like information lines. The flags tell them apart, which
  // is why this one lands in s_Msgs.
  EXPECT_EQ(s_Msgs[0].Code, 0);
  EXPECT_EQ(s_Msgs[0].Flags, (U32)ELFP_FLAGS_WARNING);
  EXPECT_EQ(s_Msgs[0].Text, "'" + Path + "': section-name table index 32767 is not below the " +
                                "section count " + std::to_string(ELFP_GetNumSections(pFile)) +
                                "; sections have no names");
  for (U32 i = 0; i < ELFP_GetNumSections(pFile); ++i)
    EXPECT_EQ(ELFP_GetSectionName(pFile, i), nullptr);
  ELFP_Close(pFile);
  TakeMsgs();
}

TEST_F(ElfpFileTest, BothByteOrdersGiveTheSameRecords) {
  ELF_FILE* pLE = ELFP_Open(TB_WriteTemp(_SmallImage(false).Build(), "le").c_str(), false);
  ELF_FILE* pBE = ELFP_Open(TB_WriteTemp(_SmallImage(true).Build(), "be").c_str(), false);
  ASSERT_NE(pLE, nullptr);
  ASSERT_NE(pBE, nullptr);
  // Copies, so that the data encoding can be levelled below without changing the parser's own
  // record. That byte is the one header field in which the two files may differ.
  Elf64_Ehdr a = *pLE->pEhdr, b = *pBE->pEhdr;
  EXPECT_EQ(a.e_ident[EI_DATA], ELFDATA2LSB);
  EXPECT_EQ(b.e_ident[EI_DATA], ELFDATA2MSB);
  b.e_ident[EI_DATA] = ELFDATA2LSB;
  // Comparing whole records with memcmp works because the 64-bit ELF structures have no padding;
  // the same goes for the section, segment and symbol records below.
  EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
  EXPECT_EQ(a.e_entry, 0x1001u);
  ASSERT_EQ(ELFP_GetNumSections(pLE), ELFP_GetNumSections(pBE));
  for (U32 i = 0; i < ELFP_GetNumSections(pLE); ++i) {
    EXPECT_EQ(memcmp(_ELFP_GetSectionHdr(pLE, i), _ELFP_GetSectionHdr(pBE, i), sizeof(Elf64_Shdr)),
              0);
  }
  ASSERT_EQ(ELFP_GetNumSegments(pLE), 1u);
  EXPECT_EQ(memcmp(ELFP_GetSegment(pLE, 0), ELFP_GetSegment(pBE, 0), sizeof(Elf64_Phdr)), 0);
  EXPECT_EQ(ELFP_GetSegment(pLE, 0)->p_flags, (U32)(PF_R | PF_X));
  ASSERT_EQ(pLE->NumElfSyms, 3u);
  EXPECT_EQ(memcmp(pLE->paSyms, pBE->paSyms, 3 * sizeof(Elf64_Sym)), 0);
  EXPECT_EQ(pLE->paSyms[1].st_value, 0x1001u);
  EXPECT_EQ(pLE->paSyms[2].st_size, 8u);
}

// The two classes order some fields differently: p_flags comes late in a 32-bit program header and
// second in a 64-bit one, and st_info and st_shndx follow the value and size in a 32-bit symbol
// but precede them in a 64-bit one. Copying such records without regard to the class would
// therefore show here.
TEST_F(ElfpFileTest, A32BitFileGivesTheValuesOfThe64BitOne) {
  auto Build = [](bool Is64) {
    CElfBuilder B(Is64, false);
    TB_SECTION Data;
    Data.Name = ".data";
    Data.Flags = SHF_ALLOC | SHF_WRITE;
    // The top bit of the 32-bit address is set. Widening it as a signed number would give
    // 0xFFFFFFFF80001000 and no longer match the 64-bit file.
    Data.Addr = 0x80001000;
    Data.Data = std::vector<U8>(8, 1);
    U32 d = B.AddSection(Data);
    // The physical address 0x9000 differs from the virtual one, so a conversion that swapped the
    // two would not pass.
    B.AddSegment({PT_LOAD, PF_R | PF_W, (I32)d, 0, 0x80001000, 0x9000, 8, 12, 8});
    B.AddSymbols(".symtab", SHT_SYMTAB, ".strtab",
                 {{"var", 0x80001004, 4, STT_OBJECT, STB_GLOBAL, (U16)d}});
    return B.Build();
  };
  ELF_FILE* p32 = ELFP_Open(TB_WriteTemp(Build(false), "c32").c_str(), false);
  ELF_FILE* p64 = ELFP_Open(TB_WriteTemp(Build(true), "c64").c_str(), false);
  ASSERT_NE(p32, nullptr);
  ASSERT_NE(p64, nullptr);
  const Elf64_Phdr* a = ELFP_GetSegment(p32, 0);
  const Elf64_Phdr* b = ELFP_GetSegment(p64, 0);
  EXPECT_EQ(a->p_vaddr, b->p_vaddr);
  EXPECT_EQ(a->p_paddr, 0x9000u);
  EXPECT_EQ(a->p_memsz, b->p_memsz);
  EXPECT_EQ(a->p_flags, b->p_flags);
  EXPECT_EQ(a->p_align, b->p_align);
  I32 s32 = ELFP_FindSection(p32, ".data");
  I32 s64 = ELFP_FindSection(p64, ".data");
  EXPECT_EQ(ELFP_GetSectionAddr(p32, s32), ELFP_GetSectionAddr(p64, s64));
  EXPECT_EQ(ELFP_GetSectionFlags(p32, s32), ELFP_GetSectionFlags(p64, s64));
  EXPECT_EQ(p32->paSyms[1].st_value, p64->paSyms[1].st_value);
  EXPECT_EQ(p32->paSyms[1].st_info, p64->paSyms[1].st_info);
  EXPECT_EQ(p32->paSyms[1].st_shndx, p64->paSyms[1].st_shndx);
}

// Either header table may be missing. The queries then answer as for an index out of range, and
// the remaining table stays usable.
TEST_F(ElfpFileTest, FilesWithoutHeaderTablesOpen) {
  CElfBuilder NoSegments(false, false);
  NoSegments.AddSymbols(".symtab", SHT_SYMTAB, ".strtab", {{"a", 4, 0, STT_NOTYPE, STB_LOCAL, 0}});
  ELF_FILE* pFile = ELFP_Open(TB_WriteTemp(NoSegments.Build(), "noseg").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(ELFP_GetNumSegments(pFile), 0u);
  EXPECT_EQ(ELFP_GetSegment(pFile, 0), nullptr);
  EXPECT_EQ(ELFP_GetSegmentVAddr(pFile, 0), ~0ull);
  EXPECT_EQ(ELFP_GetLowestLoadAddr(pFile), ~0ull);
  // The null symbol and "a".
  EXPECT_EQ(ELFP_GetNumElfSyms(pFile), 2u);
  ELFP_Close(pFile);

  // No section header table at all: e_shoff and e_shnum are 0.
  std::vector<U8> Image = _SmallImage(false).Build();
  memset(&Image[32], 0, 4); // e_shoff
  // Clears both 16-bit fields at once. No name-table warning may follow, although index 0 is not
  // below a section count of 0: the test takes no messages, so TearDown would report it.
  memset(&Image[48], 0, 4); // e_shnum, e_shstrndx
  pFile = ELFP_Open(TB_WriteTemp(Image, "nosect").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(ELFP_GetNumSections(pFile), 0u);
  EXPECT_EQ(ELFP_GetNumElfSyms(pFile), 0u);
  // Not found is -1, because 0 is itself a section index.
  EXPECT_EQ(pFile->StrtabIndex, -1);
  EXPECT_EQ(pFile->SymtabIndex, -1);
  EXPECT_EQ(pFile->DebugInfoIndex, -1);
  EXPECT_EQ(ELFP_GetSectionNameIndex(pFile), -1);
  EXPECT_EQ(ELFP_GetNumSegments(pFile), 1u);
}

// Checks the callbacks through which the DWARF library reads sections against the parser's own
// queries and the raw file bytes. They return 0 for success and 1 for failure, with the reason in
// the error argument.
TEST_F(ElfpFileTest, AccessMethodsServeTheDwarfLibrary) {
  ELF_FILE* pFile = ELFP_Open(HostFixture("c_dwarf4").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  const std::vector<U8> Image = TB_ReadFile(HostFixture("c_dwarf4"));
  U32 Num = ELFP_GetNumSections(pFile);
  ASSERT_EQ(_ELFP_DwarfGetSectionCount(pFile), Num);
  I32 Bss = ELFP_FindSection(pFile, ".bss");
  I32 Info = ELFP_FindSection(pFile, ".debug_info");
  ASSERT_GE(Bss, 0);
  ASSERT_GE(Info, 0);
  for (U32 i = 0; i < Num; ++i) {
    DWARF_SECTION_INFO Si = {};
    DWARF_ERROR_CODE Error = DWARF_ERR_NONE;
    U8* pData = nullptr;
    ASSERT_EQ(_ELFP_DwarfGetSectionInfo(pFile, (U16)i, &Si, &Error), 0);
    ASSERT_EQ(_ELFP_DwarfLoadSection(pFile, (U16)i, &pData, &Error), 0);
    EXPECT_EQ(Si.Addr, ELFP_GetSectionAddr(pFile, i));
    EXPECT_EQ(Si.sName, ELFP_GetSectionName(pFile, i));
    // A section without file contents is still reported with its name and address, but with size 0
    // and no data, so the library has nothing to read.
    if ((I32)i == Bss) {
      EXPECT_EQ(pData, nullptr) << ".bss occupies no file bytes";
      EXPECT_EQ(Si.Size, 0u);
    } else {
      // Section 0 takes this branch too: its size is 0, yet the pointer must not be null, and the
      // memcmp below then compares nothing.
      ASSERT_NE(pData, nullptr);
      EXPECT_EQ(pData, ELFP_GetSectionData(pFile, i)) << "read once";
      U64 Offset = _ELFP_GetSectionHdr(pFile, i)->sh_offset;
      EXPECT_EQ(memcmp(pData, &Image[Offset], Si.Size), 0);
      EXPECT_EQ(Si.Size, ELFP_GetSectionSize(pFile, i));
    }
  }
  DWARF_SECTION_INFO Si = {};
  DWARF_ERROR_CODE Error = DWARF_ERR_NONE;
  U8* pData = nullptr;
  // Num is the first index past the end.
  EXPECT_EQ(_ELFP_DwarfGetSectionInfo(pFile, (U16)Num, &Si, &Error), 1);
  EXPECT_EQ(Error, DWARF_ERR_ELF);
  // Reset, so that the second call has to set the error itself.
  Error = DWARF_ERR_NONE;
  EXPECT_EQ(_ELFP_DwarfLoadSection(pFile, (U16)Num, &pData, &Error), 1);
  EXPECT_EQ(Error, DWARF_ERR_ELF);
}

// Needs no file and no message capture, hence no fixture class. An identifier outside the table,
// at either end, gives ".debug_info" and never null.
TEST(ElfpDebugSectionNames, TableAndDefault) {
  EXPECT_STREQ(ELFP_GetDebugSectionName(DWARF_SECT_DEBUG_INFO), ".debug_info");
  EXPECT_STREQ(ELFP_GetDebugSectionName(DWARF_SECT_EH_FRAME), ".eh_frame");
  EXPECT_STREQ(ELFP_GetDebugSectionName(DWARF_SECT_NOTE_IAR), ".note.iar");
  EXPECT_STREQ(ELFP_GetDebugSectionName(DWARF_SECT_DEBUG_STR_OFFSETS), ".debug_str_offsets");
  EXPECT_STREQ(ELFP_GetDebugSectionName(-1), ".debug_info");
  EXPECT_STREQ(ELFP_GetDebugSectionName(DWARF_NUM_SECT_IDS), ".debug_info");
}
