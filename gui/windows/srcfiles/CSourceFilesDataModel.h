// CSourceFilesDataModel: the flat table of the program's source files, one row per distinct
// cleaned path, and at the same time the program-wide table from source file number to the
// record of the file as it was found on this machine. Its object name, "SrcFilesDataModel",
// picks the sort proxy's rule (existing files first in text columns). GUI thread only.
#pragma once

#include <QHash>

#include "core/types.h"
#include "gui/framework/CTableModel.h"
#include "gui/windows/source/CSrcFile.h"

class CSourceFilesDataModel : public CTableModel {
  Q_OBJECT
public:
  // The columns, in order; their headers and kinds are one table in the source.
  enum COLUMN : int {
    COLUMN_FILE = 0,
    COLUMN_STATUS = 1,
    COLUMN_SIZE = 2,
    COLUMN_INSTS = 3,
    COLUMN_PATH = 4,
    NUM_COLUMNS
  };

  explicit CSourceFilesDataModel(QAbstractItemView* pView = nullptr);

  // Rebuilds every row from the program's source files: pseudo files left out, missing files
  // with code or headers sought through the file finder, one record per cleaned path (the one
  // with more code; the first on a tie).
  void Load();
  // Seeks the missing files again (external ones too) and refreshes every row's counts from the
  // symbol database; the file-number table stays.
  void Update();
  // Empties the rows inside a model reset.
  void Clear() override;
  // The record of a file number, or of a model index's row; an empty record (empty path) when
  // there is none.
  const CSrcFile& FindFile(U32 FileNo) const;
  const CSrcFile& GetFile(const QModelIndex& Index) const;
  // Every row whose path as found is OrigPath takes ResolvedPath; its other values stay until
  // the next Update.
  void SetFilePath(const QString& OrigPath, const QString& ResolvedPath);
  const QSrcFiles& GetFiles() const { return _Files; }
  // ELF_GetGeneration() of the loaded rows; 0 before the first Load.
  U64 GetGeneration() const { return _Generation; }
  // True while Load runs: the file finder may ask back for records then.
  bool IsLoading() const { return _Loading; }
  // The row's #Insts cell warns that the count may be wrong (code but no instructions known).
  bool HasInstWarning(const CSrcFile& File) const;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
  QVariant _Display(const CSrcFile& File, int Column) const;
  QVariant _Decoration(const CSrcFile& File, int Column) const;
  QVariant _ToolTip(const CSrcFile& File, int Column) const;
  // A record of the path, made from the finder's answer instead when the file is missing.
  static CSrcFile _Resolved(const QString& Path, bool ResolveExternal);

  QSrcFiles _Files;          // one record per row
  QHash<U32, int> _FileRows; // row by file number
  U64 _Generation = 0;       // ELF_GetGeneration() of the loaded rows
  bool _Loading = false;     // Load runs
};
