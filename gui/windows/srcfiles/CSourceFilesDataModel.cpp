/*
 * Presents the program's source files as a flat table, one row per cleaned path. Load takes paths
 * and file numbers from the symbol database, looks for missing files through the file finder and
 * merges paths that lead to the same file; a second table maps every kept file number to its row.
 * Update refreshes the records in place, so that mapping stays valid, while Clear drops both. The
 * item-model methods only read the records, and an edited path goes out as a project command
 * instead of being written to the row.
 */
#include "gui/windows/srcfiles/CSourceFilesDataModel.h"

#include <map>

#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/corequery.h"
#include "elf/elfp.h"
#include "gui/widgets/icons.h"
#include "gui/windows/source/CFileFinder.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"

namespace {

// Project.AddFileAlias: old path, new path.
const int _CMD_PROJECT_ADD_FILE_ALIAS = ACTION_ID("Project.AddFileAlias");

// The columns: header and kind (the header's role 63).
struct SRCFILES_COLUMN {
  const char* sHeader;
  int Kind;
};
// Indexed by column number, so the order must follow the COLUMN_ values; the assert below checks
// only the count.
const SRCFILES_COLUMN _aColumns[] = {
    {"File", COL_TEXT},
    {"Status", COL_TEXT},
    {"Size", COL_NUMERIC | COL_DEC},
    {"#Insts", COL_NUMERIC | COL_DEC},
    {"Path", COL_TEXT},
};
static_assert(sizeof(_aColumns) / sizeof(_aColumns[0]) == CSourceFilesDataModel::NUM_COLUMNS,
              "one entry per column");

const CSrcFile& _EmptyRecord() {
  // Static, because the lookups return it by reference when there is no matching row.
  static const CSrcFile s_Empty;
  return s_Empty;
}

// The finder's answer names a file that is there (on disk or in memory).
bool _IsFound(const QString& Path, const QString& Found) {
  // An answer equal to the path asked for brings nothing new, as that path was already found
  // missing.
  return !Found.isEmpty() && Found != Path && YFile::FileExists(Found);
}

} // namespace

CSourceFilesDataModel::CSourceFilesDataModel(QAbstractItemView* pView) : CTableModel(pView) {
  setObjectName(QStringLiteral("SrcFilesDataModel"));
}

//
// Rows
//

CSrcFile CSourceFilesDataModel::_Resolved(const QString& Path, bool ResolveExternal) {
  CSrcFile File(Path);
  // An external file is searched for only on request: Load leaves it as it is, Update has it
  // looked up.
  if (File.Exists || (File.External && !ResolveExternal)) return File;
  const QString Found = CFileFinder::GetInstance()->FindFile(Path, true);
  // The new record takes its file number from the found path, so both callers put the database's
  // number back afterwards.
  return _IsFound(Path, Found) ? CSrcFile(Found) : File;
}

void CSourceFilesDataModel::Load() {
  BeginResetModel();
  _Files.clear();
  _FileRows.clear();
  _Generation = ELF_GetGeneration();
  _Loading = true;
  const QStringList Paths = ELF_GetSrcFilePaths();
  const QList<U32> Nos = ELF_GetSrcFileNos();
  // The map iterates in key order, so the rows come out sorted by cleaned path.
  std::map<QString, CSrcFile> ByPath;
  QList<std::pair<U32, QString>> Keys; // file number, cleaned path of its record
  // The two lists are parallel: entry i of each describes the same file.
  for (int i = 0; i < Paths.size() && i < Nos.size(); i++) {
    const QString& Path = Paths[i];
    // A skipped entry gets no row and no number mapping, so FindFile answers its number with the
    // empty record.
    if (Path.isEmpty() || ELFP_IsBuiltinFileName(Path.toUtf8().constData())) continue;
    CSrcFile File = _Resolved(Path, false);
    File.FileNo = Nos[i]; // the database's number, whichever path found the file
    Keys.append({Nos[i], File.CleanFilePath});
    // Of several records with one cleaned path the one with the most code bytes stays, and on a
    // tie the first. If numbers 3 and 7 both lead to util.h with 0 and 96 bytes, the record of 7
    // is kept and both numbers map to its row.
    const auto It = ByPath.find(File.CleanFilePath);
    if (It == ByPath.end() || It->second.CodeBytes < File.CodeBytes)
      ByPath[File.CleanFilePath] = File;
  }
  _Loading = false;
  // Row numbers are known only once all paths are merged, so the number mapping is filled in a
  // second pass over Keys.
  QHash<QString, int> RowOfPath;
  for (const auto& [Key, File] : ByPath) {
    RowOfPath.insert(Key, (int)_Files.size());
    _Files.append(File);
  }
  // Every file number of a kept path leads to its record.
  for (const auto& [No, Key] : Keys)
    _FileRows.insert(No, RowOfPath.value(Key));
  EndResetModel();
}

// Keeps the number of rows and their order, even where a missing file is now found under another
// path; sorting and merging happen only in Load.
void CSourceFilesDataModel::Update() {
  BeginResetModel();
  for (CSrcFile& File : _Files) {
    if (!File.Exists) {
      // Saved because the assignment replaces the whole record, and the queries below need the
      // original number.
      const U32 No = File.FileNo;
      File = _Resolved(File.FilePath, true);
      File.FileNo = No;
    }
    File.NumInsts = ELF_GetSrcFileInstCount(File.FileNo);
    File.CodeBytes = ELF_GetSrcFileCachedValue(File.FileNo);
    File.CodeSize = (U32)qMin<U64>(ELF_GetSrcFileCodeSize(File.FileNo), 0xFFFFFFFFu);
  }
  EndResetModel();
}

void CSourceFilesDataModel::Clear() {
  BeginResetModel();
  _Files.clear();
  _FileRows.clear();
  _Generation = ELF_GetGeneration(); // no rows for this program until the next Load
  ColumnWidths.clear();
  InvalidateCache(0);
  EndResetModel();
}

// The reference points into the row list, so copy the record if it must outlive a Load or Clear.
const CSrcFile& CSourceFilesDataModel::FindFile(U32 FileNo) const {
  const int Row = _FileRows.value(FileNo, -1);
  return Row >= 0 && Row < _Files.size() ? _Files[Row] : _EmptyRecord();
}

const CSrcFile& CSourceFilesDataModel::GetFile(const QModelIndex& Index) const {
  const int Row = Index.isValid() ? Index.row() : -1;
  return Row >= 0 && Row < _Files.size() ? _Files[Row] : _EmptyRecord();
}

void CSourceFilesDataModel::SetFilePath(const QString& OrigPath, const QString& ResolvedPath) {
  for (int Row = 0; Row < _Files.size(); Row++) {
    if (_Files[Row].FilePath != OrigPath) continue;
    _Files[Row].FilePath = ResolvedPath;
    const QModelIndex Cell = index(Row, COLUMN_PATH);
    emit dataChanged(Cell, Cell);
  }
}

bool CSourceFilesDataModel::HasInstWarning(const CSrcFile& File) const {
  // Zero instructions is suspicious only for a file with code. It counts as a warning until
  // startup is complete, and after that only if the core has no instruction information at the
  // file's start address.
  if (!File.HasCode() || File.NumInsts != 0) return false;
  return SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0 || !Core::HasInstInfo(File.StartAddr);
}

//
// Item model
//

QModelIndex CSourceFilesDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  // Rows have no children, so a valid parent yields no index; hasIndex checks the ranges against
  // rowCount and columnCount.
  if (Parent.isValid() || !hasIndex(Row, Column, Parent)) return QModelIndex();
  return createIndex(Row, Column, (quintptr)Row);
}

int CSourceFilesDataModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : (int)_Files.size();
}

int CSourceFilesDataModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : NUM_COLUMNS;
}

QVariant CSourceFilesDataModel::_Display(const CSrcFile& File, int Column) const {
  switch (Column) {
  case COLUMN_FILE:
    return File.OrigFileName;
  case COLUMN_STATUS:
    // Code decides first, so a header with code reads "compiled". A missing file is not named
    // here; its icon in the File column shows it.
    if (File.HasCode()) return QStringLiteral("compiled");
    return File.External ? QStringLiteral("external") : QStringLiteral("included");
  case COLUMN_SIZE:
    // A size of 0 leaves the cell blank, while the raw value role still returns 0.
    return File.CodeBytes == 0 ? QString() : StrConv::U64ToStr(File.CodeBytes, true);
  case COLUMN_INSTS:
    return StrConv::U64ToStr(File.NumInsts, true);
  case COLUMN_PATH:
    return File.CleanFilePath;
  default:
    return QVariant();
  }
}

QVariant CSourceFilesDataModel::_Decoration(const CSrcFile& File, int Column) const {
  if (Column == COLUMN_FILE) {
    if (!File.Exists) return GetIcon(QStringLiteral("document--exclamation.png"));
    return GetIcon(File.HasCode() ? QStringLiteral("document-binary.png")
                                  : QStringLiteral("document-empty.png"));
  }
  if (Column == COLUMN_INSTS && HasInstWarning(File))
    return GetIcon(QStringLiteral("exclamation-small.png"));
  return QVariant();
}

QVariant CSourceFilesDataModel::_ToolTip(const CSrcFile& File, int Column) const {
  if (Column == COLUMN_PATH) return File.CleanFilePath;
  if (Column == COLUMN_INSTS && HasInstWarning(File)) {
    char acText[256];
    // fromUtf8 copies the text, so the result does not depend on the local buffer.
    return QString::fromUtf8(MSG_Format(MSG_RAM_CODE_NOT_READY, acText, sizeof(acText)));
  }
  return QString();
}

QVariant CSourceFilesDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= _Files.size() || Index.column() >= NUM_COLUMNS)
    return QVariant();
  const CSrcFile& File = _Files[Index.row()];
  const int Column = Index.column();
  switch (Role) {
  case Qt::DisplayRole:
    return _Display(File, Column);
  case Qt::DecorationRole:
    return _Decoration(File, Column);
  case Qt::ToolTipRole:
    return _ToolTip(File, Column);
  case ROLE_RAW_VALUE:
    if (Column == COLUMN_SIZE) return QVariant::fromValue<U64>(File.CodeBytes);
    if (Column == COLUMN_INSTS) return QVariant::fromValue<U64>(File.NumInsts);
    return QVariant();
  case ROLE_SORT_GROUP:
    return File.Exists;
  case ROLE_SUM_VALUE:
    // Each file counts as 1 here, so adding up this column gives the number of files: three files
    // of 100, 0 and 28 bytes sum to 3 and 128.
    if (Column == COLUMN_FILE) return QVariant::fromValue<U64>(1);
    if (Column == COLUMN_SIZE) return QVariant::fromValue<U64>(File.CodeBytes);
    if (Column == COLUMN_INSTS) return QVariant::fromValue<U64>(File.NumInsts);
    return QVariant();
  case ROLE_RIGHT_DECORATION:
    return Column == COLUMN_INSTS ? QVariant(1) : QVariant();
  case ROLE_TOTAL_ICON:
    return Column == COLUMN_INSTS;
  case ROLE_TOOL_TIP_TITLE:
    return (int)COLUMN_FILE;
  default:
    return CTableModel::data(Index, Role);
  }
}

// An edited Path cell adds a file alias from the shown path to the edited one, as a command
// with the two paths as its arguments; nothing runs when the text did not change.
bool CSourceFilesDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || Index.column() != COLUMN_PATH || Index.row() >= _Files.size())
    return CTableModel::setData(Index, Value, Role);
  if (Role != Qt::EditRole) return false;
  const QString Current = _Files[Index.row()].CleanFilePath;
  const QString Edited = Value.toString();
  // The row is left alone here; only the command receives the new path.
  if (Edited != Current) ACTION_Execute(_CMD_PROJECT_ADD_FILE_ALIAS, Current, Edited);
  return true;
}

QVariant CSourceFilesDataModel::headerData(int Section, Qt::Orientation Orientation,
                                           int Role) const {
  if (Orientation == Qt::Horizontal && Section >= 0 && Section < NUM_COLUMNS) {
    if (Role == Qt::DisplayRole) return QString::fromLatin1(_aColumns[Section].sHeader);
    if (Role == ROLE_COLUMN_FLAGS) return _aColumns[Section].Kind;
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags CSourceFilesDataModel::flags(const QModelIndex& Index) const {
  // These flags replace the base class's, so Path cells are editable but lack the selectable flag.
  if (Index.isValid() && Index.column() == COLUMN_PATH)
    return Qt::ItemIsEditable | Qt::ItemIsEnabled;
  return CTableModel::flags(Index);
}
