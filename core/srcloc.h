// CSrcLoc: a source location (file number, line, column, status), and the source viewer's
// services that the core reaches through installed callbacks.
#pragma once

#include <QList>
#include <QString>

#include "core/types.h"

// Why a text gave no location: the Status of an invalid location from FromText.
enum {
  SRCLOC_STATUS_OK = 0,            // the location was made
  SRCLOC_STATUS_NO_DESCRIPTOR = 1, // the text names no location
  SRCLOC_STATUS_BAD_FILE = 2,      // the file part names no known source file
  SRCLOC_STATUS_BAD_LINE = 3,      // the line part is no number
  SRCLOC_STATUS_NO_ADDR_LINE = 4,  // an address without source line information
  SRCLOC_STATUS_NO_SYM_LINE = 5,   // a symbol without source line information
};

enum : U32 { SRCLOC_NO_FILE = 0xFFFFFFFF }; // file number of no file (as is 0)

class CSrcLoc {
public:
  U32 FileNo = 0; // djb2 hash of the normalised lower-case path; 0 and 0xFFFFFFFF none
  U32 Line = 0;   // line number, from 1; 0 none
  U32 Column = 0; // column, from 1; 0 the whole line
  U32 Status = 0; // 0 for a location that was made; else a SRCLOC_STATUS_ value

  CSrcLoc() = default;
  CSrcLoc(U32 FileNo, U32 Line, U32 Column = 0, U32 Status = 0)
      : FileNo(FileNo), Line(Line), Column(Column), Status(Status) {}

  // A line of a file: Line not 0 and FileNo neither 0 nor 0xFFFFFFFF.
  bool IsValid() const;

  // The location a text names. The descriptor "file:line" or "file:line:column" is tried
  // first (a file part with a drive letter keeps it; "::" stays inside the file part; a file
  // part that is a number is the file number); then the upper layers' address and symbol
  // lookup, if installed, which gets Flags (non-zero allows symbols and expressions).
  // Otherwise an invalid location whose Status says why.
  static CSrcLoc FromText(const QString& Text, U32 Flags = 0);

  // The file number of a path: djb2 hash of the UTF-8 text of the cleaned, lower-cased path.
  static U32 CalcFileNo(const QString& Path);

  // The path the symbol database knows for the file number; empty when unknown.
  QString GetFilePath() const;

  // "file:line" or "file:line:column": the bare file name when no other program source file
  // has that name, else the full path; empty when the file is unknown.
  QString ToString() const;
  // The text followed by ":" and the line, and ":" and the column when it is not 0.
  QString AppendLineCol(const QString& Text) const;
  // The file name (after the last "/" or back slash) or the full path of the file with the
  // line and column appended; empty for an invalid location.
  QString ToShortString() const;
  QString ToLongString() const;
  // "FileNo: Line: Column", always all three numbers.
  QString ToNumString() const;
  // The catalogue text of Status: why a text gave no location; empty for 0 and unknown values.
  QString GetStatusText() const;

  // The text of the location's line in its file's document; empty when not available.
  QString GetTextLine() const;
  // The document text the source window holds for the location's file; Register lets a file
  // that exists on disk be registered with the window (without a tab) to get it.
  QString GetDocument(bool Register) const;
  // Character offset of the location in its file's text as the source window has it: the
  // start of the line plus the column minus one (column 0 counts as 1), limited to the text;
  // -1 when the text has fewer lines or is not available.
  I32 GetTextOffset() const;
};
static_assert(sizeof(CSrcLoc) == 16, "CSrcLoc is four 32-bit fields");

typedef QList<CSrcLoc> QSrcLoc;

// Equality and hash for use as a key: file number and line only.
bool operator==(const CSrcLoc& a, const CSrcLoc& b);
inline bool operator!=(const CSrcLoc& a, const CSrcLoc& b) {
  return !(a == b);
}
// 22103 + 31 x file number + line in wrapping 32-bit arithmetic; the seed is not used, so
// the value is the same in every process.
size_t qHash(const CSrcLoc& Loc, size_t Seed = 0) noexcept;

// Services of the upper layers (symbol database, source window, file finder), installed at
// start-up before other threads run. A null entry is not available and its caller falls back
// as described at each caller.
struct SRCIF_SERVICES {
  // The path the symbol database knows for a file number; empty when unknown.
  QString (*pfGetFilePath)(U32 FileNo);
  // The file's text as the source window holds it, loaded when needed; empty when unknown.
  // With Register set, a file that exists is first registered with the source window (without
  // showing it).
  QString (*pfGetDocument)(U32 FileNo, bool Register);
  // The file number of a program source file named by path or file name; 0xFFFFFFFF unknown.
  U32 (*pfFindFileNo)(const QString& PathOrName);
  // The location to show for an address: its line, else the location of the outermost
  // function that holds it; invalid when neither is known.
  CSrcLoc (*pfAddrSrcLoc)(U64 Addr);
  // The path with its path macros and environment-variable references replaced.
  QString (*pfExpandPath)(const QString& Path);
  // How many program source files have this file name.
  int (*pfCountFilesWithName)(const QString& Name);
  // The location to show for the symbol a text evaluates to; invalid when none.
  CSrcLoc (*pfSymbolSrcLoc)(const QString& Text);
};

// Installs the services (copied); null removes them all.
void SRCIF_SetServices(const SRCIF_SERVICES* pServices);

// Path macros and environment-variable references of a path replaced. Without an installed
// file finder only the references $(NAME), %NAME% and $NAME of set, non-empty variables are
// replaced; others stay as written.
QString SRCIF_ExpandPath(const QString& Path);

// The text of a source file as the source window holds it; empty when not available.
QString SRCIF_GetFileText(U32 FileNo);
