/*
 * Checks the stream module, which keeps content compressed in .lzma files, by writing streams,
 * inspecting their raw bytes and reading them back. CFILE_Open returns a handle, CFILE_FindSlot
 * turns it into the slot that CFILE_Write and CFILE_Read take, and CFILE_Close ends the stream. A
 * written file is inspected or reopened for reading only after its close. Slots are limited in
 * number and the last error is kept by the module, so tests close the streams they open and query
 * the error right after the call concerned.
 */
#include "core/cfile.h"
#include "snapshot_stream.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

const U64 MAGIC_A = 0xc6f2a1254abcdbcdull;
const U64 MAGIC_B = 0xfa347236356debaaull;

class CFileTest : public ::testing::Test {
protected:
  std::string Path(const char* sName) { return (Dir.path() + "/" + sName).toStdString(); }

  // Writes a stream holding the bytes and returns its path.
  std::string WriteStream(const char* sName, const std::vector<U8>& Bytes) {
    std::string File = Path(sName);
    // The checks in this helper are EXPECT, since the ASSERT macros return without a value and
    // don't compile in a function that returns one.
    int h = CFILE_Open(File.c_str(), CFILE_OPEN_WRITE);
    EXPECT_NE(h, CFILE_NO_HANDLE);
    EXPECT_EQ(CFILE_Write(CFILE_FindSlot(h), Bytes.data(), (U32)Bytes.size()), 0);
    EXPECT_EQ(CFILE_Close(h), 0);
    return File;
  }

  // Each test gets its own fixture and so its own folder, which is deleted with its files at the
  // end. File names may therefore repeat between tests.
  QTemporaryDir Dir;
};

// The i / 251 term keeps the bytes from simply repeating every 256: v[0] is 0 but v[256] is 1.
// Data that ends up shifted by a whole block is thus noticed.
std::vector<U8> Pattern(size_t n) {
  std::vector<U8> v(n);
  for (size_t i = 0; i < n; i++)
    v[i] = (U8)(i * 7 + i / 251);
  return v;
}

// Returns the compressed file as it lies on disk. A file that can't be opened gives an empty
// vector, which the callers' size checks catch.
std::vector<U8> ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::vector<U8>(std::istreambuf_iterator<char>(f), {});
}

// Sections as the snapshot writers lay them out: a magic through the block writer (counted by
// the caller), then fields and records through CFILE_Write, one of them longer than a piece.
TEST_F(CFileTest, RoundTripThroughFile) {
  std::string File = Path("a.ysnap");
  std::vector<U8> Big = Pattern(25000);
  U32 Field = 0x12345678;
  int h = CFILE_Open(File.c_str(), CFILE_OPEN_WRITE);
  ASSERT_NE(h, CFILE_NO_HANDLE);
  EXPECT_EQ(CFILE_GetLastError(), 0);
  U32 Slot = (U32)CFILE_FindSlot(h);
  ASSERT_EQ(CFILE_WriteBlock(Slot, &MAGIC_A, 8), 0);
  // CFILE_WriteBlock leaves the byte count alone. Without this call the count below would be 25004
  // instead of 25012.
  CFILE_AddByteCount(Slot, 8);
  ASSERT_EQ(CFILE_Write(Slot, &Field, 4), 0);
  ASSERT_EQ(CFILE_Write(Slot, Big.data(), (U32)Big.size()), 0);
  // A null pointer is accepted when the length is zero, and the count doesn't change.
  ASSERT_EQ(CFILE_Write(Slot, nullptr, 0), 0);
  EXPECT_EQ(CFILE_GetByteCount(Slot), 8u + 4u + 25000u);
  ASSERT_EQ(CFILE_Close(h), 0);
  EXPECT_EQ(CFILE_FindSlot(h), -1);

  // An .lzma file: properties lc 0, lp 0, pb 0, a 1 KiB dictionary, the content size.
  std::vector<U8> Raw = ReadFile(File);
  // The .lzma header takes 13 bytes: one for the properties, four for the dictionary size and
  // eight for the content size, the numbers little-endian.
  ASSERT_GE(Raw.size(), 13u);
  EXPECT_EQ(Raw[0], 0);
  EXPECT_EQ(snaptest::Get(Raw, 1, 4), 1024u);
  EXPECT_EQ(snaptest::Get(Raw, 5, 8), 8u + 4 + 25000);
  std::vector<U8> Expected(12);
  memcpy(Expected.data(), &MAGIC_A, 8);
  memcpy(Expected.data() + 8, &Field, 4);
  Expected.insert(Expected.end(), Big.begin(), Big.end());
  EXPECT_EQ(snaptest::ReadStreamContent(File), Expected);

  h = CFILE_Open(File.c_str(), CFILE_OPEN_READ);
  ASSERT_NE(h, CFILE_NO_HANDLE);
  EXPECT_EQ(CFILE_CheckMagic(h, MAGIC_A), 0);
  U32 FieldBack = 0;
  EXPECT_EQ(CFILE_ReadByHandle(h, &FieldBack, 4), 0);
  EXPECT_EQ(FieldBack, Field);
  std::vector<U8> BigBack(Big.size());
  // Reading by slot carries on where the reads by handle stopped, as both share the stream's
  // position.
  EXPECT_EQ(CFILE_Read((U32)CFILE_FindSlot(h), BigBack.data(), (U32)BigBack.size()), 0);
  EXPECT_EQ(BigBack, Big);
  // The count on the reading side includes the 8 bytes of the matched magic.
  EXPECT_EQ(CFILE_GetByteCount((U32)CFILE_FindSlot(h)), 8u + 4 + 25000);
  EXPECT_EQ(CFILE_Close(h), 0);
}

// A stream without content is still a complete .lzma file, and reads back as empty.
TEST_F(CFileTest, EmptyStream) {
  std::string File = WriteStream("empty.ysnap", {});
  std::vector<U8> Raw = ReadFile(File);
  ASSERT_GE(Raw.size(), 13u);
  EXPECT_EQ(snaptest::Get(Raw, 5, 8), 0u);
  EXPECT_TRUE(snaptest::ReadStreamContent(File).empty());
  int h = CFILE_Open(File.c_str(), CFILE_OPEN_READ);
  // Too little content for a magic is a read error, -1, and not the mismatch result -2.
  EXPECT_EQ(CFILE_CheckMagic(h, MAGIC_A), -1);
  EXPECT_EQ(CFILE_GetLastError(), CFILE_ERR_READ_PAST_END);
  CFILE_Close(h);

  // A bare header that declares no content reads as empty too.
  std::filesystem::resize_file(File, 13);
  // The header still declares a size of 0, so the reader must report the end of the content and
  // not a damaged bit stream.
  h = CFILE_Open(File.c_str(), CFILE_OPEN_READ);
  U8 Byte;
  EXPECT_EQ(CFILE_ReadByHandle(h, &Byte, 1), -1);
  EXPECT_EQ(CFILE_GetLastError(), CFILE_ERR_READ_PAST_END);
  CFILE_Close(h);
}

// Content that compresses far better than the output buffer holds per piece of input.
TEST_F(CFileTest, HighlyCompressibleContent) {
  std::vector<U8> Zeros(3000000, 0);
  // The single 1 in the middle breaks the run of zeros, so a lost or repeated stretch shifts it
  // and shows up in the comparison.
  Zeros[1500000] = 1;
  std::string File = WriteStream("z.ysnap", Zeros);
  EXPECT_LT(std::filesystem::file_size(File), 20000u);
  int h = CFILE_Open(File.c_str(), CFILE_OPEN_READ);
  std::vector<U8> Back(Zeros.size());
  // The small first read stops in the middle of a long run. The second must continue from there
  // without losing output already decoded.
  EXPECT_EQ(CFILE_ReadByHandle(h, Back.data(), 1000), 0);
  EXPECT_EQ(CFILE_ReadByHandle(h, Back.data() + 1000, (U32)Back.size() - 1000), 0);
  EXPECT_EQ(Back, Zeros);
  CFILE_Close(h);
}

// Streams written by another LZMA implementation read back through the stream module.
TEST_F(CFileTest, ReadsStreamsOfOtherTools) {
  std::vector<U8> Content = Pattern(50000);
  std::string Plain = Path("plain.bin"), File = Path("xz.lzma");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script reads it.
  std::ofstream(Plain, std::ios::binary).write((const char*)Content.data(), (long)Content.size());
  // Python's encoder leaves the content size in the header as unknown, so the script writes the
  // real length into bytes 5 to 12. The dictionary is 64 KiB rather than the module's own 1 KiB,
  // so the reader has to go by the header.
  std::string Cmd = "python3 -c \"import lzma,struct,sys; d=open(sys.argv[1],'rb').read(); "
                    "c=bytearray(lzma.compress(d, format=lzma.FORMAT_ALONE, filters=[{'id': "
                    "lzma.FILTER_LZMA1, 'dict_size': 65536}])); c[5:13]=struct.pack('<Q', len(d)); "
                    "open(sys.argv[2],'wb').write(c)\" '" +
                    Plain + "' '" + File + "'";
  ASSERT_EQ(system(Cmd.c_str()), 0);
  int h = CFILE_Open(File.c_str(), CFILE_OPEN_READ);
  std::vector<U8> Back(Content.size());
  EXPECT_EQ(CFILE_ReadByHandle(h, Back.data(), (U32)Back.size()), 0);
  EXPECT_EQ(Back, Content);
  CFILE_Close(h);
}

TEST_F(CFileTest, CheckMagicConsumesOnlyOnMatch) {
  std::vector<U8> Content(12);
  memcpy(Content.data(), &MAGIC_B, 8);
  Content[8] = 1, Content[9] = 2, Content[10] = 3, Content[11] = 4;
  std::string File = WriteStream("m.ysnap", Content);
  int h = CFILE_Open(File.c_str(), CFILE_OPEN_READ);
  ASSERT_NE(h, CFILE_NO_HANDLE);

  // A mismatch is an answer and not a failure: the result is -2 and the last error stays 0.
  EXPECT_EQ(CFILE_CheckMagic(h, MAGIC_A), -2);
  EXPECT_EQ(CFILE_GetLastError(), 0);
  U64 Next = 0;
  EXPECT_EQ(CFILE_ReadByHandle(h, &Next, 8), 0); // the -2 consumed nothing
  EXPECT_EQ(Next, MAGIC_B);

  // This failed check consumes nothing either, as the next read still gets the 4 remaining bytes.
  EXPECT_EQ(CFILE_CheckMagic(h, MAGIC_B), -1); // only 4 bytes left
  EXPECT_EQ(CFILE_GetLastError(), CFILE_ERR_READ_PAST_END);
  U32 Tail = 0;
  EXPECT_EQ(CFILE_ReadByHandle(h, &Tail, 4), 0);
  // The bytes 1, 2, 3, 4 read as a little-endian number.
  EXPECT_EQ(Tail, 0x04030201u);
  CFILE_Close(h);

  h = CFILE_Open(File.c_str(), CFILE_OPEN_READ);
  EXPECT_EQ(CFILE_CheckMagic(h, MAGIC_B), 0); // a match is consumed
  EXPECT_EQ(CFILE_ReadByHandle(h, &Tail, 4), 0);
  EXPECT_EQ(Tail, 0x04030201u);
  CFILE_Close(h);
}

TEST_F(CFileTest, ReadPastEndFails) {
  std::string File = WriteStream("short.ysnap", Pattern(100));
  int h = CFILE_Open(File.c_str(), CFILE_OPEN_READ);
  std::vector<U8> Buf(101);
  // One byte more than the stream holds makes the whole read fail; it is not reported as a short
  // success.
  EXPECT_EQ(CFILE_ReadByHandle(h, Buf.data(), 101), -1);
  EXPECT_EQ(CFILE_GetLastError(), CFILE_ERR_READ_PAST_END);
  char acText[CFILE_ERROR_TEXT_SIZE];
  ASSERT_EQ(CFILE_GetErrorText(CFILE_GetLastError(), acText), 0);
  EXPECT_STREQ(acText, "read past end of file");
  // Codes without a text, among them 0 for no error, return -1.
  EXPECT_EQ(CFILE_GetErrorText(-114, acText), -1);
  EXPECT_EQ(CFILE_GetErrorText(0, acText), -1);
  CFILE_Close(h);
}

// Files this module did not write, or wrote only in part, fail with a clear code.
TEST_F(CFileTest, DamagedFilesFail) {
  // The lambdas capture nothing, so they convert to the plain function pointer pfDamage.
  struct CASE {
    const char* sName;
    void (*pfDamage)(const std::string& Path);
    I32 Error;
  };
  const CASE aCase[] = {
      {"empty file", [](const std::string& p) { std::filesystem::resize_file(p, 0); },
       CFILE_ERR_BITSTREAM},
      {"content cut",
       [](const std::string& p) {
         std::filesystem::resize_file(p, std::filesystem::file_size(p) - 3);
       },
       CFILE_ERR_BITSTREAM},
      {"bad properties byte",
       [](const std::string& p) {
         // Opening for both input and output keeps the existing content, so put replaces only the
         // first byte. 0xE1 is 225, one above the largest valid properties byte, (4 * 5 + 4) * 9 +
         // 8 = 224.
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.put((char)0xE1);
       },
       CFILE_ERR_PARAMETERS},
      {"dictionary above 1 MiB",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         // Offset 3 is the third byte of the dictionary size, which starts at offset 1. The size
         // changes from 0x400 to 0x200400, just over 2 MiB.
         f.seekp(3);
         f.put((char)0x20);
       },
       CFILE_ERR_PARAMETERS},
  };
  for (const CASE& c : aCase) {
    std::string File = WriteStream("d.ysnap", Pattern(100));
    c.pfDamage(File);
    int h = CFILE_Open(File.c_str(), CFILE_OPEN_READ);
    // Opening succeeds even for a damaged file; the damage is reported by the first read. The
    // stream must still be closed, and that close succeeds.
    ASSERT_NE(h, CFILE_NO_HANDLE) << c.sName;
    std::vector<U8> Buf(100);
    EXPECT_EQ(CFILE_ReadByHandle(h, Buf.data(), 100), -1) << c.sName;
    EXPECT_EQ(CFILE_GetLastError(), c.Error) << c.sName;
    EXPECT_EQ(CFILE_Close(h), 0);
  }
}

TEST_F(CFileTest, UnknownHandleFailsWithoutErrorCode) {
  std::string File = WriteStream("u.ysnap", Pattern(8));
  int h = CFILE_Open(File.c_str(), CFILE_OPEN_READ);
  ASSERT_EQ(CFILE_GetLastError(), 0);
  int Unknown = h + 1000;
  U8 Buf[8];
  EXPECT_EQ(CFILE_FindSlot(Unknown), -1);
  EXPECT_EQ(CFILE_ReadByHandle(Unknown, Buf, 8), -1);
  EXPECT_EQ(CFILE_CheckMagic(Unknown, MAGIC_A), -1);
  EXPECT_EQ(CFILE_Close(Unknown), -1);
  // An unknown handle is reported by the return value alone, and the last error keeps its value.
  EXPECT_EQ(CFILE_GetLastError(), 0);
  EXPECT_EQ(CFILE_FindSlot(CFILE_NO_HANDLE), -1); // free slots match no handle
  CFILE_Close(h);
}

TEST_F(CFileTest, SlotsAndNames) {
  std::vector<int> aHandle;
  for (int i = 0; i < CFILE_NUM_SLOTS; i++) {
    std::string File = Path(("s" + std::to_string(i)).c_str());
    aHandle.push_back(CFILE_Open(File.c_str(), CFILE_OPEN_WRITE));
    ASSERT_NE(aHandle.back(), CFILE_NO_HANDLE);
  }
  // Opening a name that is already open returns its handle and needs no slot, so it works while
  // all slots are taken, and even with another mode.
  EXPECT_EQ(CFILE_Open(Path("s0").c_str(), CFILE_OPEN_READ), aHandle[0]); // same name, same stream
  EXPECT_EQ(CFILE_Open(Path("s10").c_str(), CFILE_OPEN_WRITE), CFILE_NO_HANDLE);
  EXPECT_EQ(CFILE_GetLastError(), CFILE_ERR_TOO_MANY_FILES);
  // One close per handle is enough, although s0 was opened twice.
  for (int h : aHandle)
    EXPECT_EQ(CFILE_Close(h), 0);
  // The slots are free again by now, so the error comes from the folder that doesn't exist and not
  // from a lack of slots.
  EXPECT_EQ(CFILE_Open(Path("missing/x").c_str(), CFILE_OPEN_READ), CFILE_NO_HANDLE);
  EXPECT_EQ(CFILE_GetLastError(), CFILE_ERR_OPEN);
}

} // namespace
