// CSourceFilesWindow: the program-wide table from source file number to the record of the file
// as it was found on this machine, and the list of the program's source file paths. The file
// finder, the source window and the main window ask it. This form keeps the records only (no
// view yet); it builds them from the symbol database's file list on first use after a program
// was opened. One instance, reached through GetInstance. GUI thread only.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "core/types.h"
#include "gui/framework/CWindow.h"
#include "gui/windows/source/CSrcFile.h"

class CSourceFilesWindow : public CWindow {
  Q_OBJECT
public:
  // The window, made with the parent on the first call.
  static CSourceFilesWindow* GetInstance(QWidget* pParent = nullptr);
  ~CSourceFilesWindow() override;

  QString GetName() override { return QStringLiteral("Source Files"); }
  QString GetEmptyWindowText(DEBUG_STATES) override;
  bool IsEmpty() override { return Files().isEmpty(); }

  // Rebuilds the records from the program's source files (see Load in the .cpp).
  void Load();
  // The records, loaded again when another program was opened since.
  const QSrcFiles& Files();
  // The record of a file number; an empty record (empty path) for an unknown number.
  const CSrcFile& FindFile(U32 FileNo);
  // The path as found of every record, in record order.
  QStringList GetSrcFilePaths();
public slots:
  // Every record whose path as found is OrigPath takes ResolvedPath (the file finder located a
  // file); the record's other values stay.
  void UpdateResolvedPath(const QString& OrigPath, const QString& ResolvedPath);

private:
  explicit CSourceFilesWindow(QWidget* pParent);

  QSrcFiles m_Files;
  QHash<U32, int> m_FileRows; // record index by file number
  U64 m_Generation = 0;       // ELF_GetGeneration() of the loaded records; 0 none
  bool m_Loading = false;     // the finder may ask back while the records are built
};
