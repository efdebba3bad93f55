// The output file of the code profile exports, shared by the report and the CSV writers.
#pragma once

#include <QFile>
#include <QList>
#include <QStringList>
#include <QString>
#include <memory>
#include <vector>

#include "core/yfile.h"
#include "gui/windows/trace/CCodeProfileItem.h"

// An in-memory virtual file for an empty path, which stays open with its bytes after Close;
// else a file written through the safe writer, so a failed export leaves an older file as it
// was.
class CCodeProfileFile {
public:
  ~CCodeProfileFile(); // an unfinished file beside the target goes
  // Opens for writing in text mode; false when the file cannot be opened.
  bool Open(const QString& Path);
  // UTF-8, written at once.
  void Write(const QString& Text);
  // Bytes already in UTF-8, written at once.
  void Write(const char* pBytes, qsizetype Size);
  // True when the text reached the file (a virtual file always).
  bool Close();
  bool IsVirtual() const { return _IsVirtual; }
  // The file object's name: the path, or the virtual file's generated name.
  QString Name() const { return _IsVirtual ? _Virtual.fileName() : _Path; }

private:
  QFile _Virtual;                           // the virtual file
  std::unique_ptr<YFile::CSafeFile> _pReal; // the real file, until closed
  QString _Path;                            // the path given
  bool _IsVirtual = false;                  // the path was empty
};

// Files and the placeholders at their level: a group row in the report, and named by the name
// part of their text as well.
inline bool CPEXPORT_IsGroupKind(CODE_PROFILE_ITEM_TYPE Type) {
  return Type == CPI_SRC_FILE || Type == CPI_UNACCOUNTED || Type == CPI_NO_SOURCE;
}

// The report's lines: a title or group row (cells aligned, a cell longer than its column ends
// the row), a separator, and the data rows of the two tables.
QString CPEXPORT_FormatTableRow(const QList<int>& Widths, const QStringList& Texts);
QString CPEXPORT_FormatSeparator(const QList<int>& Widths);
QString CPEXPORT_FormatCoverageRow(const QList<int>& Widths, const QString& Name,
                                   const CODE_PROFILE_STATS& Stats);
QString CPEXPORT_FormatProfileRow(const QList<int>& Widths, const QString& Name,
                                  const CODE_PROFILE_STATS& Stats);

// Appends Text.simplified() to Out: no white space at either end, each run of it one blank.
void CPEXPORT_AppendSimplified(QString& Out, const QString& Text);

// The texts a writer's cells are made in, their memory kept from row to row.
struct CPEXPORT_SCRATCH {
  QString Simplified; // a simplified text
  QString Quoted;     // a quoted text
};

// Bytes of a CSV writer's rows, UTF-8.
typedef std::vector<char> CPEXPORT_BYTES;

// Appends StrConv::QuoteCsv(Text.simplified()) to Row in UTF-8: an instruction's cell.
void CPEXPORT_AppendInstCell(CPEXPORT_BYTES& Row, const QString& Text, CPEXPORT_SCRATCH& Scratch);

// The text of the progress and the time of a writer's run, in the status bar.
void CPEXPORT_StartProgress(int Maximum);
void CPEXPORT_SetProgress(int Value);
void CPEXPORT_EndProgress();
