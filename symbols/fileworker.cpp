// YFile data-file loading: dispatch by file kind, the binary and the record-file loaders,
// rebasing, and blocks from code image segments.
#include "symbols/fileworker.h"

#include <QFile>
#include <memory>
#include <new>

#include "core/log.h"
#include "core/msg.h"
#include "core/yfile.h"
#include "symbols/datarecord.h"
#include "symbols/fileworker_priv.h"
#include "symbols/progress.h"

namespace YFile {

//
// Progress
//

const I32 PROGRESS_MAX = 0x7FFFFFFF;

FILE_PROGRESS _StartProgress(qint64 Size) {
  FILE_PROGRESS Progress = {Size < 0 ? 0 : Size, 0};
  while ((Progress.Size >> Progress.Shift) > PROGRESS_MAX)
    Progress.Shift++;
  char acText[MSG_TEXT_SIZE];
  PROGRESS_Start(0, (int)(Progress.Size >> Progress.Shift),
                 QString::fromUtf8(MSG_FormatPlain(MSG_READING_FILE, acText, sizeof(acText))));
  return Progress;
}

void _SetProgress(const FILE_PROGRESS& Progress, qint64 Offset) {
  PROGRESS_SetValue((int)(qMin(Offset, Progress.Size) >> Progress.Shift));
}

void _EndProgress(const FILE_PROGRESS& Progress) {
  _SetProgress(Progress, Progress.Size);
  PROGRESS_End();
}

namespace {

const qint64 PIECE_SIZE = 1000000; // bytes read at a time into the one reused buffer
const I32 MSG_BUF_SIZE = 4096;     // room for a long path in a message

char* _NewPieceBuffer() {
  return new (std::nothrow) char[PIECE_SIZE];
}

//
// Binary files
//

QMemBlocks _LoadBinFile(const QString& Path) {
  std::unique_ptr<char[]> pBuf(_NewPieceBuffer());
  QFile File(Path);
  if (!pBuf || !File.open(QIODevice::ReadOnly)) return QMemBlocks();
  const FILE_PROGRESS Progress = _StartProgress(File.size());
  CMemBlock Block;
  for (;;) {
    const qint64 NumRead = File.read(pBuf.get(), PIECE_SIZE);
    if (NumRead <= 0) break; // end of file, or a failing read: keep what was read
    Block.Data.append(pBuf.get(), (qsizetype)NumRead);
    _SetProgress(Progress, Block.Data.size());
    if (NumRead < PIECE_SIZE) break;
  }
  Block.FileSize = (U64)Block.Data.size();
  Block.Size = Block.FileSize;
  _EndProgress(Progress);
  return QMemBlocks{Block};
}

//
// Record files, line by line
//

// Reads the lines of a text file through one reused piece buffer. A piece starts at the
// beginning of a line; a line that does not fit into one piece is handed out cut at the
// piece's end and its rest is skipped.
struct LINE_READER {
  QFile* pFile;      // the open file
  char* pBuf;        // PIECE_SIZE bytes
  qint64 PieceStart; // file offset of pBuf[0]
  qint64 PieceLen;   // valid bytes of pBuf
  qint64 Pos;        // next byte of pBuf to look at
  bool LastPiece;    // the piece reaches the end of the file
  bool SkipRest;     // the rest of an over-long line is still to be skipped
};

// One line, without its line end.
struct TEXT_LINE {
  const char* pText; // first character, inside the piece buffer
  U32 Length;        // characters
  qint64 EndOffset;  // file offset just after the line
};

// Reads the piece at a file offset; false when nothing could be read.
bool _ReadPiece(LINE_READER* pReader, qint64 Start) {
  qint64 NumRead =
      pReader->pFile->seek(Start) ? pReader->pFile->read(pReader->pBuf, PIECE_SIZE) : -1;
  if (NumRead < 0) NumRead = 0; // a failing read ends the reading
  pReader->PieceStart = Start;
  pReader->PieceLen = NumRead;
  pReader->Pos = 0;
  pReader->LastPiece = NumRead < PIECE_SIZE || pReader->pFile->atEnd();
  return NumRead > 0;
}

// Reads on when the piece is used up; false at the end of the file.
bool _HaveBytes(LINE_READER* pReader) {
  if (pReader->Pos < pReader->PieceLen) return true;
  if (pReader->LastPiece) return false;
  return _ReadPiece(pReader, pReader->PieceStart + pReader->PieceLen);
}

bool _IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

bool _IsSpace(char c) {
  return QChar((uchar)c).isSpace();
}

// Position of the first line end at or after Pos, or PieceLen.
qint64 _FindLineEnd(const LINE_READER& Reader) {
  qint64 i = Reader.Pos;
  while (i < Reader.PieceLen && !_IsLineEnd(Reader.pBuf[i]))
    i++;
  return i;
}

void _SkipLineRest(LINE_READER* pReader) {
  while (pReader->SkipRest && _HaveBytes(pReader)) {
    pReader->Pos = _FindLineEnd(*pReader);
    pReader->SkipRest = pReader->Pos == pReader->PieceLen;
  }
  pReader->SkipRest = false;
}

// Skips white space up to the next line; false at the end of the file.
bool _SkipSpace(LINE_READER* pReader) {
  while (_HaveBytes(pReader)) {
    while (pReader->Pos < pReader->PieceLen && _IsSpace(pReader->pBuf[pReader->Pos]))
      pReader->Pos++;
    if (pReader->Pos < pReader->PieceLen) return true;
  }
  return false;
}

// The next line that is not blank; false at the end of the file. The last line counts also
// without a line end.
bool _NextLine(LINE_READER* pReader, TEXT_LINE* pLine) {
  _SkipLineRest(pReader);
  while (_SkipSpace(pReader)) {
    const qint64 End = _FindLineEnd(*pReader);
    if (End == pReader->PieceLen && !pReader->LastPiece) {
      if (pReader->Pos > 0) { // the line goes on in the next piece: read from its start
        _ReadPiece(pReader, pReader->PieceStart + pReader->Pos);
        continue;
      }
      pReader->SkipRest = true; // longer than a piece
    }
    pLine->pText = pReader->pBuf + pReader->Pos;
    pLine->Length = (U32)(End - pReader->Pos);
    pLine->EndOffset = pReader->PieceStart + End;
    pReader->Pos = End;
    return true;
  }
  return false;
}

// Keeps a data record; a record that continues the last block is appended to it.
void _KeepRecord(QMemBlocks& Blocks, const CMemBlock& Rec) {
  if (!Blocks.isEmpty()) {
    CMemBlock& Last = Blocks.last();
    if (Last.LoadAddr + (U64)Last.Data.size() == Rec.LoadAddr) {
      Last.Data.append(Rec.Data);
      return;
    }
  }
  Blocks.append(Rec);
}

bool _IsDataRecord(bool SRecord, const CDataRecord& Rec) {
  if (Rec.Block.Data.isEmpty()) return false;
  return SRecord ? (Rec.Type >= 1 && Rec.Type <= 3) : Rec.Type == 0;
}

// Parses every line; *pCorruptLine becomes the number of the first invalid line (the first
// line that is not blank is 0), -1 when all are valid.
QMemBlocks _ReadRecords(LINE_READER* pReader, bool SRecord, const FILE_PROGRESS& Progress,
                        I32* pCorruptLine) {
  QMemBlocks Blocks;
  U32 ExtAddr = 0;
  TEXT_LINE Line;
  for (I64 n = 0; _NextLine(pReader, &Line); n++) {
    bool Valid = false;
    const CDataRecord Rec = SRecord ? ParseMotFileRecord(Line.pText, Line.Length, &Valid)
                                    : ParseHexFileRecord(Line.pText, Line.Length, &ExtAddr, &Valid);
    if (!Valid && *pCorruptLine == -1) *pCorruptLine = (I32)qMin<I64>(n, 0x7FFFFFFF);
    if (*pCorruptLine == -1 && _IsDataRecord(SRecord, Rec)) _KeepRecord(Blocks, Rec.Block);
    _SetProgress(Progress, Line.EndOffset);
  }
  return Blocks;
}

QMemBlocks _LoadHexMotFile(const QString& Path, I32* pCorruptLine) {
  const bool SRecord = IsSRecordFile(Path);
  *pCorruptLine = -1;
  std::unique_ptr<char[]> pBuf(_NewPieceBuffer());
  QFile File(Path);
  if (!pBuf || !File.open(QIODevice::ReadOnly)) return QMemBlocks();
  const FILE_PROGRESS Progress = _StartProgress(File.size());
  LINE_READER Reader = {&File, pBuf.get(), 0, 0, 0, false, false};
  QMemBlocks Blocks = _ReadRecords(&Reader, SRecord, Progress, pCorruptLine);
  if (Blocks.size() > 1) Util::MergeSegments(Blocks);
  for (CMemBlock& Block : Blocks) {
    Block.FileSize = (U64)Block.Data.size();
    Block.Size = Block.FileSize;
  }
  _EndProgress(Progress);
  return Blocks;
}

//
// Dispatch and rebasing
//

QMemBlocks _LoadDataFileByType(const QString& Path, I32* pCorruptLine) {
  if (IsBinFile(Path)) return _LoadBinFile(Path);
  if (IsElfFile(Path)) return _LoadElfFile(Path);
  if (IsSRecordFile(Path) || IsIntelHexFile(Path)) return _LoadHexMotFile(Path, pCorruptLine);
  LOG_Error(QStringLiteral("not a supported data file type: ") + Path);
  return QMemBlocks();
}

void _ReportRecordError(const QString& Path, I32 Line) {
  char acMsg[MSG_BUF_SIZE];
  const QByteArray PathUtf8 = Path.toUtf8();
  LOG_Error(QString::fromUtf8(
      MSG_Format(MSG_CORRUPT_RECORD, acMsg, sizeof(acMsg), PathUtf8.constData(), (int)Line)));
}

// The last address a block covers, counting both its file and its memory size.
U64 _LastByteOffset(const CMemBlock& Block) {
  const U64 Len = qMax(Block.Size, Block.FileSize);
  return Len == 0 ? 0 : Len - 1;
}

// Moves the blocks so that the lowest LoadAddr becomes Base; false, with an error, when a
// block would then reach past the end of the 64-bit address space.
bool _RebaseBlocks(QMemBlocks& Blocks, U64 Base, const QString& Path) {
  if (Blocks.isEmpty()) return true;
  U64 Lowest = ~0ull;
  for (const CMemBlock& Block : Blocks)
    Lowest = qMin(Lowest, Block.LoadAddr);
  if (Base == Lowest) return true;
  for (const CMemBlock& Block : Blocks) {
    const U64 Offset = Block.LoadAddr - Lowest;
    if (Offset > ~0ull - Base || _LastByteOffset(Block) > ~0ull - (Base + Offset)) {
      LOG_Error(QStringLiteral("Cannot load %1 at 0x%2: its data would reach past the end of "
                               "the address space")
                    .arg(Path)
                    .arg(Base, 0, 16));
      return false;
    }
  }
  for (CMemBlock& Block : Blocks)
    Block.LoadAddr += Base - Lowest;
  return true;
}

} // namespace

CFileWorker* CFileWorker::Instance() {
  static CFileWorker* pWorker = new CFileWorker();
  return pWorker;
}

QMemBlocks LoadDataFile(const QString& Path, U64 Base) {
  if (!FileExists(Path)) return QMemBlocks();
  I32 CorruptLine = -1;
  QMemBlocks Blocks = _LoadDataFileByType(Path, &CorruptLine);
  if (CorruptLine != -1) {
    _ReportRecordError(Path, CorruptLine);
    return QMemBlocks();
  }
  if (Base != LOAD_AT_FILE_ADDR && !_RebaseBlocks(Blocks, Base, Path)) return QMemBlocks();
  return Blocks;
}

QMemBlocks BlocksFromArray(U32 Count, const CODEIMG_SEGMENT* paSegments) {
  QMemBlocks Blocks;
  if (paSegments == nullptr) return Blocks;
  for (U32 i = 0; i < Count; i++) {
    const CODEIMG_SEGMENT& Seg = paSegments[i];
    CMemBlock Block;
    Block.LoadAddr = Seg.LoadAddr;
    Block.Addr = Seg.Addr;
    Block.FileSize = Seg.FileSize;
    Block.Size = Seg.Size;
    // A host copy shorter than FileSize is viewed only as far as it goes.
    const U64 ViewLen = (Seg.DataLen != 0) ? qMin(Seg.FileSize, Seg.DataLen) : Seg.FileSize;
    if (Seg.pData != nullptr && ViewLen != 0) {
      Block.Data = QByteArray::fromRawData((const char*)Seg.pData, (qsizetype)ViewLen);
    }
    Blocks.append(Block);
  }
  return Blocks;
}

} // namespace YFile
