// Test helpers for snapshot sections: write and read streams in a temporary folder, build
// raw section bytes, and read a stream file's content back without the stream module.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/cfile.h"
#include "core/types.h"

namespace snaptest {

typedef std::vector<U8> BYTES;

// Appends the low NumBytes of a value, little-endian.
inline void Put(BYTES* p, U64 Value, U32 NumBytes) {
  for (U32 i = 0; i < NumBytes; i++)
    p->push_back((U8)(Value >> (8 * i)));
}

inline U64 Get(const BYTES& b, size_t Offset, U32 NumBytes) {
  U64 v = 0;
  for (U32 i = 0; i < NumBytes && Offset + i < b.size(); i++)
    v |= (U64)b[Offset + i] << (8 * i);
  return v;
}

inline BYTES ReadFileBytes(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return BYTES(std::istreambuf_iterator<char>(f), {});
}

// The content of a stream file, read independently of the stream module: the file is an
// .lzma file (13-byte header, LZMA stream), which xz decodes.
inline BYTES ReadStreamContent(const std::string& Path) {
  BYTES Raw = ReadFileBytes(Path);
  if (Raw.size() < 13) return {};
  std::string Cmd = "xz --format=lzma -dc '" + Path + "'";
  FILE* pPipe = popen(Cmd.c_str(), "r");
  if (!pPipe) return {};
  BYTES Content;
  U8 ab[65536];
  size_t n;
  while ((n = fread(ab, 1, sizeof(ab), pPipe)) > 0)
    Content.insert(Content.end(), ab, ab + n);
  EXPECT_EQ(pclose(pPipe), 0) << Cmd;
  return Content;
}

// Streams in a temporary folder that the fixture removes.
class StreamTest : public ::testing::Test {
protected:
  std::string Path(const char* sName) { return (Dir.path() + "/" + sName).toStdString(); }

  // Opens a write stream, hands its handle to Write and closes it; returns the path.
  std::string WriteStream(const char* sName, const std::function<void(int)>& Write) {
    std::string File = Path(sName);
    int h = CFILE_Open(File.c_str(), CFILE_OPEN_WRITE);
    EXPECT_NE(h, CFILE_NO_HANDLE);
    Write(h);
    EXPECT_EQ(CFILE_Close(h), 0);
    return File;
  }

  // A stream whose content is the bytes as given.
  std::string WriteContent(const char* sName, const BYTES& Content) {
    return WriteStream(sName, [&](int h) {
      EXPECT_EQ(CFILE_Write((U32)CFILE_FindSlot(h), Content.data(), (U32)Content.size()), 0);
    });
  }

  // Opens a read stream, hands its handle to Read and closes it.
  void ReadStream(const std::string& File, const std::function<void(int)>& Read) {
    int h = CFILE_Open(File.c_str(), CFILE_OPEN_READ);
    ASSERT_NE(h, CFILE_NO_HANDLE);
    Read(h);
    CFILE_Close(h);
  }

  QTemporaryDir Dir;
};

} // namespace snaptest
