// CSymbolsWindow: the window of every variable window (locals, globals, watch): a model-view
// window over a CSymbolsDataModel and its proxy. It owns the symbol actions (Remove, Auto
// Mode, Member Functions), decides when values may be read, routes the replies of the
// asynchronous reads to the rows that wait for them (every visible row of the same location,
// found through an index of the visible rows by location, built once per pass), replaces its
// root symbols keeping the view state, and finds items by expression text. The replies of an
// update pass reach the view in one batch: one dataChanged per parent once no row waits.
#pragma once

#include <QMultiHash>
#include <initializer_list>

#include "gui/framework/CModelViewWindow.h"
#include "gui/windows/symbols/CSymbolsDataModel.h"

class CSymbolsWindow : public CModelViewWindow {
  Q_OBJECT
public:
  // Its rows show breakpoint marks: a breakpoint change repaints it.
  bool DrawsBreakpointMarks() override { return true; }
  CSymbolsWindow(QWidget* pParent, Qt::WindowFlags Flags, CSymbolsDataModel* pModel = nullptr);
  ~CSymbolsWindow() override;

  CSymbolsDataModel* GetSymbolsModel() const { return _pModel; }
  virtual bool CanUpdate();
  bool SetSymbols(const QList<CSymbol>& Symbols, bool ForceReset);
  QModelIndex FindItem(QString Text, Qt::CaseSensitivity Cs) override;
  bool IsEmpty() override { return false; }
  bool IsFlat() override;
  void OnUpdateTimerTimeout() override;
  // Each walk over the visible rows finds the rows of its replies anew.
  void UpdateVisibleItems() override;
  // An export gives each row it writes the row's value at this stop, whatever the window
  // shows: the rows are read synchronously first, hidden or beyond the visible part.
  bool Export(QString FilePath, QString& OutErrorMsg) override;
  // Reads every row reachable through expanded rows that is not current, synchronously.
  void ReadAllRows();
  // Expanding an array larger than the member limit asks how many elements to show.
  void OnItemAboutToExpand(const QModelIndex& ViewIndex, bool& Continue) override;
  void SetPreference(int SysVarID, I64 Value) override;
  // The Access column is offered and shown for C++ programs only.
  void SetSrcLanguage(ELF_SRC_LANG Lang) override;
  // Remove always; the data-graph entry only for what can be sampled (once the main window is
  // complete); no code breakpoint entries while the window has the focus; the member-function
  // toggle for C++ programs, checked while member functions show.
  void UpdateActions() override;
  void OnGuiInitComplete() override;
  // Column 0 drags the item's full expression, other cells their text; nothing for no item.
  QDrag* CreateDrag(const QModelIndex& ViewIndex) override;
  // Both take model indexes, as the framework passes them.
  // Announces the item's symbol (and no instruction); an item without symbol announces none.
  void OnItemClicked(const QModelIndex& Index) override;
  // Outside the value column, a cell that cannot be edited shows the item's source.
  void OnItemActivated(const QModelIndex& Index) override;

  // Whether an expression can be sampled: the test the data sampling window installs (null:
  // none installed, nothing can be sampled).
  typedef bool CAN_SAMPLE_FUNC(const QString& Expr);
  static void SetCanSampleTest(CAN_SAMPLE_FUNC* pfCanSample);
  static bool CanSampleExpression(const QString& Expr);

  void OnDeviceReadSymDataDone(const void* pLocation, U32 Len, const char* sZone,
                               U8* pData) override;
  void OnDeviceReadSymDataFailed(const void* pLocation, U32 Len, const char* sZone) override;
  void OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                           U8* paStatus) override;
  void OnDeviceWPStateChanged() override;
  // Schedules the update pass once, for rows the view found stale.
  void RequestUpdatePass();
  // The longest a pass holds the notices of its replies (tests on a busy machine lengthen it).
  int ReplyBatchMs = 100;

  // The millisecond clock of the throttles and live reads; tests install their own (null: the
  // real clock since the epoch).
  typedef I64 CLOCK_FUNC();
  static void SetClock(CLOCK_FUNC* pfClock);
  static I64 NowMs();

  // The form's actions.
  QAction* pActionRemove = nullptr;          // actionSymRemove
  QAction* pActionAutoMode = nullptr;        // actionSymAutoMode
  QAction* pActionShowMemberFuncs = nullptr; // actionSymShowMemberFuncs
  bool AskMemberLimit = true;                // expanding a large array asks for a count
  U32 PendingMemberLimit = 0;                // a count still to be stored; 0 none

public slots:
  void OnActionRemoveTriggered();
  void OnActionShowMemberFuncs();
  void OnReplyBatchTimeout();

protected:
  // Adds the main window's table actions of those object names; one not built is skipped.
  static void _AddTableActions(QMenu* pMenu, std::initializer_list<const char*> Names);
  // The item entries the locals and globals menus share: the data breakpoint, watch and
  // data-graph actions, then the show actions (WithMemoryMap: and the memory map's).
  void _AddItemMenuEntries(QMenu* pMenu, bool WithMemoryMap);
  // The display, expand and member-function entries after the item entries.
  void _AddViewMenuEntries(QMenu* pMenu);
  // Shows a non-empty menu at a point of the tree view with the context-menu-open flag set.
  void _ExecMenu(QMenu* pMenu, QPoint TablePos);
  // The model indexes of the rows in the viewport, then the pointers above the first one.
  QList<QModelIndex> _ReplyCandidates();
  void _OnSymData(const void* pLocation, U32 Len, const char* sZone, U8* pData);
  void _RestoreWithoutAsking(VIEW_STATE_ELEM_FLAGS Flags);
  // An update pass opens a batch of replies (_OpenReplyBatch at its start, _EndPass at its
  // end); the batch ends once the pass has ended and no row waits for a read.
  void _OpenReplyBatch();
  // Replies after the pass's batch closed are held too, for at most the batch time: a notice
  // per reply costs the view a relayout of every row, so that a viewport full of slow replies
  // would keep the event loop busy with them.
  void _HoldReplies();
  void _EndPass();
  void _CloseReplyBatchIfIdle();
  // The reply candidates by location: built on the first reply after it was dropped.
  void _DropReplyIndex() { _ReplyIndexValid = false; }

  CSymbolsDataModel* _pModel = nullptr; // the window's model, owned

private:
  void _CloseReplyBatch();
  void _BuildReplyIndex();

  QTimer* _pReplyBatchTimer = nullptr; // gives held notices when replies are slow
  bool _ReplyBatchOpen = false;        // an update pass's replies are held
  bool _PassRequested = false;         // RequestUpdatePass scheduled a pass not run yet
  bool _InPass = false;                // an update pass runs
  bool _ReplyIndexValid = false;       // _ReplyIndex holds the visible rows
  bool _GuiInitComplete = false;       // the main window finished its set-up
  QMultiHash<QByteArray, QPersistentModelIndex> _ReplyIndex; // location key -> candidate row
};
