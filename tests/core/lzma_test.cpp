#include "core/lzma.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::vector<U8> BYTES;

// One encoder and one decoder, reused: each init keeps the tables that are large enough.
struct CODEC_FREE {
  void operator()(LZMA_ENCODER* p) const {
    LZMA_EncodeFree(p);
    delete p;
  }
  void operator()(LZMA_DECODER* p) const {
    LZMA_DecodeFree(p);
    delete p;
  }
};
LZMA_ENCODER* _Encoder() {
  static std::unique_ptr<LZMA_ENCODER, CODEC_FREE> p(new LZMA_ENCODER());
  return p.get();
}
LZMA_DECODER* _Decoder() {
  static std::unique_ptr<LZMA_DECODER, CODEC_FREE> p(new LZMA_DECODER());
  return p.get();
}

// Test data

U32 _Random(U64* pSeed) { // xorshift64*
  *pSeed ^= *pSeed >> 12;
  *pSeed ^= *pSeed << 25;
  *pSeed ^= *pSeed >> 27;
  return U32((*pSeed * 0x2545F4914F6CDD1Dull) >> 32);
}

BYTES _RandomBytes(size_t n, U64 Seed) {
  BYTES v(n);
  for (U8& b : v)
    b = U8(_Random(&Seed));
  return v;
}

// Sentences from a small vocabulary: many short and medium matches.
BYTES _Text(size_t n) {
  static const char* const apWord[] = {"the ",   "trace ",  "buffer ",      "holds ",
                                       "cycle ", "counts ", "and ",         "addresses ",
                                       "of ",    "each ",   "instruction ", "executed ",
                                       "by ",    "core. ",  "Snapshot\n",   "0x08000124 "};
  U64 Seed = 7;
  std::string s;
  while (s.size() < n)
    s += apWord[_Random(&Seed) % (sizeof(apWord) / sizeof(apWord[0]))];
  return BYTES(s.begin(), s.begin() + n);
}

// A random block repeated with a few changed bytes: matches at distances up to 1 MiB.
BYTES _Repeated(size_t Block, int Copies) {
  BYTES v = _RandomBytes(Block, 3);
  for (int i = 1; i < Copies; i++) {
    BYTES c(v.begin(), v.begin() + Block);
    for (size_t k = i; k < Block; k += Block / 7)
      c[k] ^= 0x5A;
    v.insert(v.end(), c.begin(), c.end());
  }
  return v;
}

BYTES _ReadFile(const QString& Path) {
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return BYTES();
  QByteArray a = f.readAll();
  return BYTES(a.begin(), a.end());
}

bool _WriteFile(const QString& Path, const BYTES& Data) {
  QFile f(Path);
  return f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char*>(Data.data()),
                                                 qint64(Data.size())) == qint64(Data.size());
}

// Executed instructions as the trace records them: address and cycle counter per record;
// most records repeat the one a loop iteration before, with a new counter.
BYTES _Trace(size_t NumRecords) {
  U64 Seed = 5;
  BYTES v;
  U32 Cycles = 0;
  while (v.size() < NumRecords * 8) {
    U32 Func = 0x08000400 + (_Random(&Seed) % 5) * 0x610;
    U32 Body = 8 + _Random(&Seed) % 24, Loops = 1 + _Random(&Seed) % 12;
    for (U32 n = 0; n < Loops; n++) {
      for (U32 i = 0; i < Body; i++) {
        Cycles += 1 + (_Random(&Seed) % 16 == 0 ? 3 : 0);
        for (U32 Word : {Func + 2 * i, Cycles})
          for (int k = 0; k < 4; k++)
            v.push_back(U8(Word >> (8 * k)));
      }
    }
  }
  v.resize(NumRecords * 8);
  return v;
}

enum INPUT { EMPTY, ONE_BYTE, RANDOM_1M, TEXT, REPEATED, ELF, TRACE };

BYTES _Input(INPUT Kind) {
  switch (Kind) {
  case EMPTY:
    return BYTES();
  case ONE_BYTE:
    return BYTES(1, 'A');
  case RANDOM_1M:
    return _RandomBytes(1 << 20, 1);
  case TEXT:
    return _Text(200000);
  case REPEATED:
    return _Repeated(150000, 6);
  case ELF:
    return _ReadFile("/bin/true");
  case TRACE:
    return _Trace(100000);
  }
  return BYTES();
}

// Codec drivers

BYTES _Header(U32 lc, U32 lp, U32 pb, U32 DictSize, U64 Size) {
  BYTES h(LZMA_HEADER_SIZE);
  h[0] = U8((pb * 5 + lp) * 9 + lc);
  for (int i = 0; i < 4; i++)
    h[1 + i] = U8(DictSize >> (8 * i));
  for (int i = 0; i < 8; i++)
    h[5 + i] = U8(Size >> (8 * i));
  return h;
}

// Encodes Data in pieces of InChunk input bytes and OutChunk output bytes; returns the
// compressed bytes, without a header.
BYTES _Encode(const LZMA_PARAMS& Params, const BYTES& Data, size_t InChunk, size_t OutChunk) {
  LZMA_ENCODER* pEnc = _Encoder();
  EXPECT_EQ(LZMA_EncodeInit(pEnc, &Params), 0);
  BYTES Out;
  BYTES Buf(OutChunk);
  size_t InPos = 0;
  for (;;) {
    U32 n = U32(std::min(InChunk, Data.size() - InPos));
    LZMA_STREAM s = {n, Data.data() + InPos, U32(OutChunk), Buf.data()};
    I32 r = LZMA_Encode(pEnc, &s, InPos + n == Data.size());
    size_t Taken = n - s.NumBytesIn;
    size_t Made = OutChunk - s.NumBytesOut;
    InPos += Taken;
    Out.insert(Out.end(), Buf.begin(), Buf.begin() + Made);
    if (r == 1) return Out;
    if (r != 0 || (Taken == 0 && Made == 0)) {
      ADD_FAILURE() << "encoder stuck or failed: " << r;
      return Out;
    }
  }
}

BYTES _Pack(const LZMA_PARAMS& p, size_t Size, const BYTES& Body) {
  BYTES s = _Header(p.lc, p.lp, p.pb, p.DictSize, Size);
  s.insert(s.end(), Body.begin(), Body.end());
  return s;
}

struct DECODED {
  I32 Result; // last result of LZMA_Decode
  BYTES Data; // bytes produced
};

// Decodes Stream in pieces; the last piece is given with final set.
DECODED _Decode(const BYTES& Stream, size_t InChunk, size_t OutChunk) {
  LZMA_DECODER* pDec = _Decoder();
  LZMA_DecodeInit(pDec);
  DECODED d = {0, BYTES()};
  BYTES Buf(OutChunk);
  size_t InPos = 0;
  for (;;) {
    U32 n = U32(std::min(InChunk, Stream.size() - InPos));
    LZMA_STREAM s = {n, Stream.data() + InPos, U32(OutChunk), Buf.data()};
    d.Result = LZMA_Decode(pDec, &s, InPos + n == Stream.size());
    size_t Taken = n - s.NumBytesIn;
    size_t Made = OutChunk - s.NumBytesOut;
    InPos += Taken;
    d.Data.insert(d.Data.end(), Buf.begin(), Buf.begin() + Made);
    if (d.Result != 0) return d;
    if (Taken == 0 && Made == 0) {
      ADD_FAILURE() << "decoder stuck";
      return d;
    }
  }
}

// External tools

// Runs a program and returns its standard output; fails the test unless it exits with 0.
BYTES _Run(const QString& Program, const QStringList& Args) {
  QProcess p;
  p.start(Program, Args);
  bool Done = p.waitForFinished(60000);
  QByteArray Out = p.readAllStandardOutput();
  EXPECT_TRUE(Done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
      << Program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return BYTES(Out.begin(), Out.end());
}

const char* const _sPyDecode =
    "import lzma, sys\n"
    "d = open(sys.argv[1], 'rb').read()\n"
    "sys.stdout.buffer.write(lzma.decompress(d, format=lzma.FORMAT_ALONE))\n";

// Compresses argv[1] into argv[2] with an LZMA1 filter (lc, lp, pb, dictionary, preset in
// argv[3..7]); argv[8] = 1 puts the real size into the header in place of "unknown".
const char* const _sPyEncode =
    "import lzma, struct, sys\n"
    "a = sys.argv\n"
    "d = open(a[1], 'rb').read()\n"
    "f = {'id': lzma.FILTER_LZMA1, 'preset': int(a[7]), 'lc': int(a[3]), 'lp': int(a[4]),\n"
    "     'pb': int(a[5]), 'dict_size': int(a[6])}\n"
    "c = bytearray(lzma.compress(d, format=lzma.FORMAT_ALONE, filters=[f]))\n"
    "if a[8] == '1': c[5:13] = struct.pack('<Q', len(d))\n"
    "open(a[2], 'wb').write(c)\n";

// Settings: lc, lp, pb, minimum match, maximum match, dictionary, level.
const LZMA_PARAMS _SNAPSHOT = {0, 0, 0, 3, 273, 1024, 0};

// ---------------------------------------------------------------------------------------
// Our streams decode with the real tools and with our decoder.

struct ENCODE_CASE {
  INPUT Input;        // data to compress
  LZMA_PARAMS Params; // encoder settings
  size_t InChunk;     // input bytes per call
  size_t OutChunk;    // output space per call
  bool External;      // also check with xz and Python (they accept lc + lp <= 4 only)
};

const ENCODE_CASE _aEncodeCase[] = {
    {EMPTY, _SNAPSHOT, 4096, 4096, true},
    {ONE_BYTE, {3, 0, 2, 2, 273, 4096, 5}, 1, 1, true},
    {RANDOM_1M, {3, 0, 2, 3, 273, 0x100000, 5}, 65536, 100000, true},
    {TEXT, _SNAPSHOT, 10000, 1000000, true},
    {TEXT, {0, 2, 0, 2, 32, 4096, 9}, 1, 7, true},
    {TEXT, {1, 3, 4, 3, 273, 65536, 0}, 1000, 1, true},
    {REPEATED, {2, 2, 1, 2, 273, 0x100000, 5}, 4096, 4096, true},
    {ELF, {3, 0, 2, 3, 273, 0x100000, 9}, 4096, 4096, true},
    {ELF, {4, 0, 0, 2, 100, 16384, 5}, 333, 17, true},
    {ELF, {8, 4, 4, 2, 273, 8192, 5}, 4096, 4096, false},
    {TRACE, _SNAPSHOT, 10000, 1000000, true},
    {TRACE, {3, 0, 2, 3, 273, 0x100000, 5}, 65536, 65536, true},
    {TRACE, {3, 0, 2, 3, 273, 65536, 9}, 777, 333, true}, // the window slides often
};

TEST(LzmaEncode, DecodesWithXzPythonAndOurDecoder) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QString Path = Dir.filePath("s.lzma");
  for (const ENCODE_CASE& c : _aEncodeCase) {
    SCOPED_TRACE(testing::Message() << "input " << c.Input << " lc " << c.Params.lc << " level "
                                    << c.Params.Level << " dict " << c.Params.DictSize);
    BYTES Data = _Input(c.Input);
    BYTES Stream = _Pack(c.Params, Data.size(), _Encode(c.Params, Data, c.InChunk, c.OutChunk));
    DECODED d = _Decode(Stream, 65536, 65536);
    EXPECT_EQ(d.Result, 1);
    EXPECT_TRUE(d.Data == Data);
    if (!c.External) continue;
    ASSERT_TRUE(_WriteFile(Path, Stream));
    EXPECT_TRUE(_Run("xz", {"--format=lzma", "-dc", Path}) == Data);
    EXPECT_TRUE(_Run("python3", {"-c", _sPyDecode, Path}) == Data);
  }
}

TEST(LzmaEncode, SameStreamForAnyPieceSizes) {
  BYTES Data = _Input(TEXT);
  Data.resize(30000);
  LZMA_PARAMS p = {3, 0, 2, 3, 273, 4096, 5};
  BYTES Whole = _Encode(p, Data, Data.size(), 1 << 20);
  EXPECT_TRUE(_Encode(p, Data, 1, 1) == Whole);
  EXPECT_TRUE(_Encode(p, Data, 1, 1 << 20) == Whole);
  EXPECT_TRUE(_Encode(p, Data, 4099, 3) == Whole);
}

// A reused encoder keeps its tables without clearing most of them; its streams are those of
// a fresh one.
TEST(LzmaEncode, ReusedEncoderGivesTheSameStream) {
  BYTES Data = _Input(TRACE);
  LZMA_PARAMS Small = {3, 0, 2, 3, 273, 4096, 5};
  LZMA_PARAMS Large = {0, 0, 0, 2, 273, 0x100000, 9};
  _Encode(Large, _Input(TEXT), 1 << 20, 1 << 20);
  BYTES Reused = _Encode(Small, Data, 1 << 20, 1 << 20);
  LZMA_ENCODER Fresh = {};
  ASSERT_EQ(LZMA_EncodeInit(&Fresh, &Small), 0);
  BYTES Out(Data.size());
  LZMA_STREAM s = {U32(Data.size()), Data.data(), U32(Out.size()), Out.data()};
  EXPECT_EQ(LZMA_Encode(&Fresh, &s, 1), 1);
  LZMA_EncodeFree(&Fresh);
  EXPECT_TRUE(BYTES(Out.data(), s.pOut) == Reused);
}

// The tables follow the dictionary and the literal context bits, for both directions.
TEST(LzmaCodec, TablesFollowTheSettings) {
  struct CASE {
    LZMA_PARAMS Params;
    size_t MaxEncoder; // bytes of the encoder's tables at most
    size_t MaxDecoder; // bytes of the decoder's tables at most
  } const aCase[] = {
      {_SNAPSHOT, 120000, 6000},
      {{3, 0, 2, 3, 273, 65536, 5}, 1300000, 100000},
      {{3, 0, 2, 3, 273, 0x100000, 5}, 11000000, 1100000},
  };
  for (const CASE& c : aCase) {
    LZMA_ENCODER Enc = {};
    ASSERT_EQ(LZMA_EncodeInit(&Enc, &c.Params), 0);
    const LZMA_MATCH_FINDER& Mf = Enc.Mf;
    size_t EncBytes = size_t(Enc.LiteralCap) * 2 + Mf.aCap[0] +
                      (size_t(Mf.aCap[1]) + Mf.aCap[2] + Mf.aCap[3]) * sizeof(U32);
    EXPECT_LE(EncBytes, c.MaxEncoder) << c.Params.DictSize;
    LZMA_EncodeFree(&Enc);
    EXPECT_EQ(Enc.Mf.pBuf, nullptr);
    LZMA_DECODER Dec = {};
    LZMA_DecodeInit(&Dec);
    BYTES Stream = _Pack(c.Params, 100, _Encode(c.Params, _Text(100), 100, 1000));
    U8 aOut[100];
    LZMA_STREAM s = {U32(Stream.size()), Stream.data(), sizeof(aOut), aOut};
    EXPECT_EQ(LZMA_Decode(&Dec, &s, 1), 1);
    EXPECT_LE(size_t(Dec.LiteralCap) * 2 + Dec.WindowCap, c.MaxDecoder) << c.Params.DictSize;
    LZMA_DecodeFree(&Dec);
  }
}

TEST(LzmaEncode, EmptyInputIsTheFlushedRangeCoder) {
  BYTES Body = _Encode(_SNAPSHOT, BYTES(), 1, 100);
  EXPECT_EQ(Body.size(), 5u);
  DECODED d = _Decode(_Pack(_SNAPSHOT, 0, Body), 100, 100);
  EXPECT_EQ(d.Result, 1);
  EXPECT_TRUE(d.Data.empty());
}

TEST(LzmaEncode, CompressesRedundantData) {
  BYTES Data = _Input(TEXT);
  EXPECT_LT(_Encode(_SNAPSHOT, Data, 65536, 65536).size(), Data.size() / 3);
  BYTES Zeros(100000, 0);
  EXPECT_LT(_Encode(_SNAPSHOT, Zeros, 65536, 65536).size(), 200u);
}

TEST(LzmaEncode, InitRejectsSettingsOutOfRange) {
  struct CASE {
    LZMA_PARAMS Params;
    I32 Result;
  } const aCase[] = {
      {{8, 4, 4, 2, 273, 274, 9}, 0},
      {{0, 0, 0, 273, 273, 0x100000, 0}, 0},
      {{0, 0, 0, 3, 273, 273, 0}, LZMA_ERR_PARAM}, // dictionary not above the longest match
      {{0, 0, 0, 3, 273, 0, 0}, LZMA_ERR_PARAM},
      {{0, 0, 0, 3, 273, 0x100001, 0}, LZMA_ERR_PARAM},
      {{0, 0, 0, 3, 273, 4096, 10}, LZMA_ERR_PARAM},
      {{9, 0, 0, 3, 273, 4096, 0}, LZMA_ERR_PARAM},
      {{0, 5, 0, 3, 273, 4096, 0}, LZMA_ERR_PARAM},
      {{0, 0, 5, 3, 273, 4096, 0}, LZMA_ERR_PARAM},
      {{0, 0, 0, 1, 273, 4096, 0}, LZMA_ERR_PARAM},
      {{0, 0, 0, 5, 4, 4096, 0}, LZMA_ERR_PARAM},
      {{0, 0, 0, 3, 274, 4096, 0}, LZMA_ERR_PARAM},
  };
  for (const CASE& c : aCase) {
    const LZMA_PARAMS& p = c.Params;
    EXPECT_EQ(LZMA_EncodeInit(_Encoder(), &p), c.Result)
        << p.lc << " " << p.lp << " " << p.pb << " " << p.MinMatch << " " << p.MaxMatch << " "
        << p.DictSize << " " << p.Level;
  }
}

TEST(LzmaEncode, UsageErrorsLeaveTheStateAlone) {
  LZMA_ENCODER* pEnc = _Encoder();
  ASSERT_EQ(LZMA_EncodeInit(pEnc, &_SNAPSHOT), 0);
  U8 aIn[3] = {1, 2, 3};
  U8 aOut[64];
  LZMA_STREAM NoRoom = {3, aIn, 0, aOut};
  EXPECT_EQ(LZMA_Encode(pEnc, &NoRoom, 1), LZMA_ERR_USAGE);
  LZMA_STREAM NoInput = {0, aIn, 64, aOut};
  EXPECT_EQ(LZMA_Encode(pEnc, &NoInput, 0), LZMA_ERR_USAGE);
  LZMA_STREAM NoPointer = {3, nullptr, 64, aOut};
  EXPECT_EQ(LZMA_Encode(pEnc, &NoPointer, 1), LZMA_ERR_USAGE);
  EXPECT_EQ(NoRoom.NumBytesIn, 3u);
  LZMA_STREAM s = {3, aIn, 64, aOut};
  ASSERT_EQ(LZMA_Encode(pEnc, &s, 1), 1);
  BYTES Stream = _Pack(_SNAPSHOT, 3, BYTES(aOut, s.pOut));
  EXPECT_TRUE(_Decode(Stream, 64, 64).Data == BYTES(aIn, aIn + 3));
}

// ---------------------------------------------------------------------------------------
// Streams of the reference implementation decode with ours.

struct PY_CASE {
  INPUT Input;    // data to compress
  U32 lc, lp, pb; // literal and position bits
  U32 DictSize;   // dictionary
  U32 Preset;     // preset the other filter options come from
};

const PY_CASE _aPyCase[] = {
    {EMPTY, 3, 0, 2, 4096, 6}, {TEXT, 3, 0, 2, 0x100000, 6}, {REPEATED, 0, 2, 0, 0x100000, 9},
    {ELF, 1, 3, 4, 65536, 9},  {ELF, 4, 0, 0, 4096, 1},
};

BYTES _PyStream(const BYTES& Data, const PY_CASE& c, bool KnownSize, const QTemporaryDir& Dir) {
  QString In = Dir.filePath("in"), Out = Dir.filePath("out.lzma");
  EXPECT_TRUE(_WriteFile(In, Data));
  QStringList Args = {"-c", _sPyEncode, In, Out};
  for (U32 v : {c.lc, c.lp, c.pb, c.DictSize, c.Preset})
    Args << QString::number(v);
  Args << (KnownSize ? "1" : "0");
  _Run("python3", Args);
  return _ReadFile(Out);
}

TEST(LzmaDecode, ReadsPythonStreamsInAnyPieces) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  for (const PY_CASE& c : _aPyCase) {
    SCOPED_TRACE(testing::Message()
                 << "input " << c.Input << " lc " << c.lc << " dict " << c.DictSize);
    BYTES Data = _Input(c.Input);
    BYTES Stream = _PyStream(Data, c, true, Dir);
    ASSERT_GE(Stream.size(), 18u);
    for (size_t Chunk : {size_t(1) << 20, size_t(1)}) {
      DECODED d = _Decode(Stream, Chunk, 1 << 20);
      EXPECT_EQ(d.Result, 1) << "input pieces of " << Chunk;
      EXPECT_TRUE(d.Data == Data) << "input pieces of " << Chunk;
    }
    DECODED d = _Decode(Stream, 1000, 1);
    EXPECT_EQ(d.Result, 1) << "one output byte per call";
    EXPECT_TRUE(d.Data == Data) << "one output byte per call";
  }
}

// The reference writes an end marker and an unknown size by default; we take neither.
TEST(LzmaDecode, RejectsEndMarkerStreams) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  BYTES Data = _Text(5000);
  DECODED d = _Decode(_PyStream(Data, _aPyCase[1], false, Dir), 4096, 1 << 20);
  EXPECT_EQ(d.Result, LZMA_ERR_DATA);
  EXPECT_TRUE(std::equal(d.Data.begin(), d.Data.end(), Data.begin()));
}

// Streams written by the first version of our encoder (greedy, no repeated distances) stay
// readable: tests/fixtures/lzma holds a few, made from the inputs below.
struct FROZEN_CASE {
  const char* sFile;  // file in tests/fixtures/lzma
  BYTES (*pData)();   // the content it holds
  LZMA_PARAMS Params; // the settings it was written with
  bool External;      // also readable by xz (lc + lp <= 4)
};

const FROZEN_CASE _aFrozenCase[] = {
    {"snapshot_text.lzma", [] { return _Text(20000); }, _SNAPSHOT, true},
    {"level5_repeated.lzma", [] { return _Repeated(3000, 4); }, {3, 0, 2, 3, 273, 65536, 5}, true},
    {"level9_text.lzma", [] { return _Text(6000); }, {1, 3, 4, 2, 32, 4096, 9}, true},
    {"lc8_text.lzma", [] { return _Text(3000); }, {8, 4, 4, 2, 273, 8192, 5}, false},
};

BYTES _FrozenStream(const FROZEN_CASE& c) {
  return _ReadFile(QString(LZMA_FIXTURE_DIR "/") + c.sFile);
}

// The encoder's streams are no larger than those of its first version.
TEST(LzmaEncode, NoLargerThanTheFirstEncoder) {
  for (const FROZEN_CASE& c : _aFrozenCase) {
    size_t Before = _FrozenStream(c).size() - LZMA_HEADER_SIZE;
    EXPECT_LE(_Encode(c.Params, c.pData(), 1 << 20, 1 << 20).size(), Before) << c.sFile;
  }
}

TEST(LzmaDecode, ReadsStreamsOfTheFirstEncoder) {
  for (const FROZEN_CASE& c : _aFrozenCase) {
    SCOPED_TRACE(c.sFile);
    QString Path = QString(LZMA_FIXTURE_DIR "/") + c.sFile;
    BYTES Stream = _FrozenStream(c);
    ASSERT_GT(Stream.size(), size_t(LZMA_HEADER_SIZE));
    BYTES Data = c.pData();
    // Pieces around the input the decoder wants for one symbol, and output in odd pieces.
    for (size_t Chunk : {size_t(1) << 20, size_t(1), size_t(37), size_t(63), size_t(64), size_t(65),
                         size_t(129)}) {
      DECODED d = _Decode(Stream, Chunk, Chunk == 1 ? 3 : (Chunk == 64 ? 7 : 1 << 20));
      EXPECT_EQ(d.Result, 1) << "input pieces of " << Chunk;
      EXPECT_TRUE(d.Data == Data) << "input pieces of " << Chunk;
    }
    if (c.External) {
      EXPECT_TRUE(_Run("xz", {"--format=lzma", "-dc", Path}) == Data);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Bad streams

BYTES _SampleStream(U32 DictSize, size_t Size) {
  LZMA_PARAMS p = {3, 0, 2, 3, 273, DictSize, 5};
  BYTES Data = _Input(TEXT);
  Data.resize(Size);
  return _Pack(p, Size, _Encode(p, Data, 1 << 20, 1 << 20));
}

void _PutU32(BYTES* pStream, size_t At, U32 Value) {
  for (int i = 0; i < 4; i++)
    (*pStream)[At + i] = U8(Value >> (8 * i));
}

TEST(LzmaDecode, HeaderErrors) {
  const BYTES Good = _SampleStream(4096, 20000);
  struct CASE {
    const char* sWhat;
    size_t At;  // header offset to change
    U32 Value;  // U32 written there, or a byte when At is 0 or 13 and up
    I32 Result; // expected result
  } const aCase[] = {
      {"pb 5", 0, 225, LZMA_ERR_PARAM},
      {"dictionary above 1 MiB", 1, 0x100001, LZMA_ERR_PARAM},
      {"dictionary of 4 GiB", 1, 0xFFFFFFFF, LZMA_ERR_PARAM},
      {"first range coder byte not 0", 13, 1, LZMA_ERR_DATA},
      {"declared size one too large", 5, 20001, LZMA_ERR_DATA},
      {"declared size smaller", 5, 1000, 1},
  };
  for (const CASE& c : aCase) {
    BYTES s = Good;
    if (c.At == 0 || c.At >= 13)
      s[c.At] = U8(c.Value);
    else
      _PutU32(&s, c.At, c.Value);
    EXPECT_EQ(_Decode(s, 4096, 1 << 20).Result, c.Result) << c.sWhat;
  }
  BYTES AllOnes = Good;
  std::fill(AllOnes.begin() + 14, AllOnes.begin() + 18, 0xFF);
  EXPECT_EQ(_Decode(AllOnes, 4096, 4096).Result, LZMA_ERR_DATA) << "code equal to the range";
  EXPECT_EQ(_Decode(BYTES(Good.begin(), Good.begin() + 17), 4096, 4096).Result, LZMA_ERR_DATA)
      << "17 bytes";
}

// Small or zero dictionary sizes in a header decode with a 4 KiB window.
TEST(LzmaDecode, SmallDictionaryIsFourKiB) {
  const BYTES Good = _SampleStream(4096, 20000);
  for (U32 Dict : {0u, 1u, 4095u}) {
    BYTES s = Good;
    _PutU32(&s, 1, Dict);
    DECODED d = _Decode(s, 4096, 4096);
    EXPECT_EQ(d.Result, 1) << Dict;
    EXPECT_TRUE(d.Data == _Decode(Good, 4096, 4096).Data) << Dict;
  }
  LZMA_PARAMS p = {3, 0, 2, 3, 273, 65536, 5};
  BYTES Data = _Repeated(6000, 2); // its second half matches 6000 bytes back
  BYTES Far = _Pack(p, Data.size(), _Encode(p, Data, 1 << 20, 1 << 20));
  _PutU32(&Far, 1, 0);
  EXPECT_EQ(_Decode(Far, 4096, 4096).Result, LZMA_ERR_DATA);
}

TEST(LzmaDecode, TruncatedStreamsFail) {
  const BYTES Good = _SampleStream(4096, 20000);
  for (size_t Len : {size_t(18), size_t(19), Good.size() / 2, Good.size() - 1}) {
    BYTES s(Good.begin(), Good.begin() + Len);
    EXPECT_EQ(_Decode(s, 4096, 4096).Result, LZMA_ERR_DATA) << Len;
    EXPECT_EQ(_Decode(s, 1, 4096).Result, LZMA_ERR_DATA) << Len;
  }
}

// Changed bytes give an error or wrong data, never a fault (the sanitizers watch).
TEST(LzmaDecode, CorruptedStreamsFailCleanly) {
  const BYTES Good = _SampleStream(65536, 20000);
  U64 Seed = 11;
  int NumErrors = 0;
  for (int i = 0; i < 150; i++) {
    BYTES s = Good;
    for (int k = 0; k < 3; k++)
      s[18 + _Random(&Seed) % (s.size() - 18)] ^= U8(1 + _Random(&Seed) % 255);
    DECODED d = _Decode(s, 1 + _Random(&Seed) % 600, 1 << 15);
    EXPECT_TRUE(d.Result == 1 || d.Result == LZMA_ERR_DATA) << d.Result;
    EXPECT_LE(d.Data.size(), 20000u);
    NumErrors += d.Result == LZMA_ERR_DATA;
  }
  EXPECT_GT(NumErrors, 135);
}

// Range-codes bits that each use a fresh probability (even odds), as the first symbol of a
// stream does, and flushes.
BYTES _FreshBits(std::initializer_list<U32> Bits) {
  U64 Low = 0;
  U32 Range = 0xFFFFFFFFu;
  U8 Cache = 0;
  U32 NumPending = 1;
  BYTES Out;
  auto ShiftLow = [&]() {
    if (U32(Low) < 0xFF000000u || (Low >> 32) != 0) {
      U8 Carry = U8(Low >> 32);
      Out.push_back(U8(Cache + Carry));
      for (; NumPending > 1; NumPending--)
        Out.push_back(U8(0xFF + Carry));
      NumPending = 0;
      Cache = U8(Low >> 24);
    }
    NumPending++;
    Low = (Low & 0xFFFFFF) << 8;
  };
  for (U32 Bit : Bits) {
    U32 Bound = (Range >> 11) * 1024;
    if (Bit) Low += Bound;
    Range = Bit ? Range - Bound : Bound;
    for (; Range < (1u << 24); Range <<= 8)
      ShiftLow();
  }
  for (int i = 0; i < 5; i++)
    ShiftLow();
  return Out;
}

// A first symbol that repeats a byte before the start is invalid for xz and for us.
TEST(LzmaDecode, RejectsMatchesBeforeTheStart) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QString Path = Dir.filePath("s.lzma");
  BYTES Literal = _Pack(_SNAPSHOT, 1, _FreshBits({0, 0, 1, 0, 0, 0, 0, 0, 1})); // 'A'
  ASSERT_TRUE(_WriteFile(Path, Literal));
  EXPECT_TRUE(_Run("xz", {"--format=lzma", "-dc", Path}) == BYTES(1, 'A'));
  EXPECT_TRUE(_Decode(Literal, 100, 100).Data == BYTES(1, 'A'));
  BYTES ShortRep = _Pack(_SNAPSHOT, 1, _FreshBits({1, 1, 0, 0})); // match, repeated, last, one byte
  ASSERT_TRUE(_WriteFile(Path, ShortRep));
  QProcess Xz;
  Xz.start("xz", {"--format=lzma", "-dc", Path});
  ASSERT_TRUE(Xz.waitForFinished(60000));
  EXPECT_NE(Xz.exitCode(), 0);
  EXPECT_EQ(_Decode(ShortRep, 100, 100).Result, LZMA_ERR_DATA);
}

TEST(LzmaDecode, ErrorsAreSticky) {
  BYTES s = _SampleStream(4096, 2000);
  s[0] = 225;
  LZMA_DECODER* pDec = _Decoder();
  LZMA_DecodeInit(pDec);
  U8 aOut[4096];
  LZMA_STREAM Bad = {U32(s.size()), s.data(), sizeof(aOut), aOut};
  EXPECT_EQ(LZMA_Decode(pDec, &Bad, 1), LZMA_ERR_PARAM);
  BYTES Good = _SampleStream(4096, 2000);
  LZMA_STREAM Again = {U32(Good.size()), Good.data(), sizeof(aOut), aOut};
  EXPECT_EQ(LZMA_Decode(pDec, &Again, 1), LZMA_ERR_PARAM);
}

TEST(LzmaDecode, UsageErrorsLeaveTheStateAlone) {
  const BYTES Good = _SampleStream(4096, 2000);
  LZMA_DECODER* pDec = _Decoder();
  LZMA_DecodeInit(pDec);
  BYTES Out(4096);
  LZMA_STREAM NoRoom = {U32(Good.size()), Good.data(), 0, Out.data()};
  EXPECT_EQ(LZMA_Decode(pDec, &NoRoom, 1), LZMA_ERR_USAGE);
  LZMA_STREAM NoOutPointer = {U32(Good.size()), Good.data(), 4096, nullptr};
  EXPECT_EQ(LZMA_Decode(pDec, &NoOutPointer, 1), LZMA_ERR_USAGE);
  LZMA_STREAM NoInput = {0, Good.data(), 4096, Out.data()};
  EXPECT_EQ(LZMA_Decode(pDec, &NoInput, 0), LZMA_ERR_USAGE);
  LZMA_STREAM NoInPointer = {10, nullptr, 4096, Out.data()};
  EXPECT_EQ(LZMA_Decode(pDec, &NoInPointer, 1), LZMA_ERR_USAGE);
  EXPECT_EQ(NoRoom.NumBytesIn, Good.size());
  LZMA_STREAM s = {U32(Good.size()), Good.data(), 4096, Out.data()};
  EXPECT_EQ(LZMA_Decode(pDec, &s, 1), 1);
  EXPECT_TRUE(BYTES(Out.data(), s.pOut) == _Text(2000));
}

} // namespace
