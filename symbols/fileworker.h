// YFile data-file loading: program and data files as lists of memory blocks.
//
// Four formats are read: raw binary, the loadable segments of ELF files, Motorola S-record and
// Intel HEX, told apart by the YFile file-kind predicates. Loads run on the GUI thread and show
// their progress through PROGRESS_; an ELF load needs the symbol-database lock, which the
// caller holds.
#pragma once

#include <QObject>
#include <QString>

#include "core/codeimg.h"
#include "core/qutil.h"
#include "core/types.h"

struct ELF_FILE;

namespace YFile {

// The process-wide file worker. It keeps no state; callers make sure it exists before they
// load.
class CFileWorker : public QObject {
public:
  static CFileWorker* Instance(); // created on first use, lives until the process ends

private:
  CFileWorker() = default;
};

// LoadDataFile base that keeps the addresses of the file.
const U64 LOAD_AT_FILE_ADDR = ~0ull;

// The blocks of the file: empty when it does not exist, its type is not supported, it holds a
// corrupt record or cannot be read. Unless Base is LOAD_AT_FILE_ADDR the blocks are moved so
// that the lowest LoadAddr becomes Base (Addr stays).
QMemBlocks LoadDataFile(const QString& Path, U64 Base);

// One block per segment record. The data are views of the records' bytes, not copies: the
// array must outlive the blocks. A null array gives an empty list.
QMemBlocks BlocksFromArray(U32 Count, const CODEIMG_SEGMENT* paSegments);

// The path of the symbol database's program file, asked through the function that the symbol
// database sets once at start-up; without one no path is the program file's. An ELF file at
// that path is read from the symbol database's open file (ELFP_GetProgramFile) instead of being
// opened again. The setter gives the previous function back.
typedef QString PROGRAM_FILE_PATH_FUNC();
PROGRAM_FILE_PATH_FUNC* SetProgramFilePathFunc(PROGRAM_FILE_PATH_FUNC* pfGetPath);

// One block per loadable segment of an open ELF file that occupies memory (null: none).
QMemBlocks ReadElfSegments(const ELF_FILE* pFile);

// The ELF branch of LoadDataFile: the blocks of the loadable segments.
QMemBlocks _LoadElfFile(const QString& Path);

} // namespace YFile
