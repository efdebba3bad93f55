// CSourceFilesWindow: the "Source Files" window: every source file the program's debug
// information names, with its status, code size, instruction count and path, through
// CSourceFilesDataModel. Its model is also the program-wide table from source file number to
// the file as found on this machine, which the file finder, the source window and the main
// window ask (loaded on first use after a program was opened, even before Init). A missing
// file's path is corrected by editing its Path cell (a file alias of the project). One
// instance, reached through GetInstance. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "core/types.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/windows/source/CSrcFile.h"

class QMenu;
class CSourceFilesDataModel;

class CSourceFilesWindow : public CModelViewWindow {
  Q_OBJECT
public:
  // The window, made with the parent on the first call.
  static CSourceFilesWindow* GetInstance(QWidget* pParent = nullptr);
  // The window when it exists, else null.
  static CSourceFilesWindow* GetIfCreated();
  ~CSourceFilesWindow() override;

  QString GetName() override { return QStringLiteral("Source Files"); }
  QString GetEmptyWindowText(DEBUG_STATES) override;
  bool IsEmpty() override { return Files().isEmpty(); }
  bool IsFlat() override { return true; }

  CSourceFilesDataModel* GetSrcFilesModel() const { return _pModel; }
  // The model's records, loaded again when another program was opened since.
  const QSrcFiles& Files();
  // The record of a file number; an empty record (empty path) for an unknown number.
  const CSrcFile& FindFile(U32 FileNo);
  // The path as found of every row, in row order.
  QStringList GetSrcFilePaths();
  // The context menu's entries for the current row (for the menu and its tests).
  void BuildContextMenu(QMenu* pMenu);

  using CModelViewWindow::Update;
  void Init() override;
  void UpdateActions() override;
  void OnProgramFileOpened(QString FilePath) override;
  void CatchUpHidden() override;
  void OnInstCacheUpdated() override;
  void OnDeviceDisconnectDone() override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnItemActivated(const QModelIndex& Index) override;

  QAction* pActionOpen = nullptr; // actionSrcFilesOpen

public slots:
  // The model's Update: missing files sought again, counts refreshed.
  void Update();
  void OnActionOpenTriggered();
  // Every record whose path as found is OrigPath takes ResolvedPath (the file finder located a
  // file); the record's other values stay until the next Update.
  void UpdateResolvedPath(const QString& OrigPath, const QString& ResolvedPath);

private:
  explicit CSourceFilesWindow(QWidget* pParent);
  // The model holds the records of the program open now.
  bool _IsLoaded() const;
  void _Reinit(bool SameProgram);
  // Loads the model when the program changed since its last load.
  void _EnsureLoaded();
  // The record of the current row; the empty record without one.
  const CSrcFile& _CurrentFile();

  CSourceFilesDataModel* _pModel = nullptr; // the data model, owned
  QString _LastProgramPath;                 // of the last OnProgramFileOpened
  bool _ProgramChangedHidden = false;       // another program was opened while hidden
  bool _Reloading = false;                  // _EnsureLoaded runs
};
