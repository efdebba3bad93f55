// The Threads host object: an RTOS script fills the RTOS window's task list and views through
// it and answers the window's request for a task's registers.
#include <QRegularExpression>
#include <iterator>

#include "gui/widgets/CTreeView.h"
#include "js/ESContext.h"
#include "js/ESNative.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptClass.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/CRTOSWindow.h"

namespace {

// Also reported when the count is right but the first argument is not of the expected type.
const char* const COUNT_ERROR = "invalid number of function argument(s)";
const char* const EMPTY_ERROR = "empty function argument";

void _Report(ESContext* cx, const QString& Message) {
  CJavaScriptManager::GetInstance()->ReportError(cx, Message);
}

// Table cells take numbers and strings; booleans, null, undefined and objects are refused.
bool _IsCellValue(const ESValue& v) {
  return v.isNumber() || v.isString();
}

// The first argument as a non-empty view name; false with the error reported.
bool _ViewName(ESContext* cx, I32 argc, ESValue* args, bool ExactlyOne, QString* pName) {
  // ExactlyOne is false for setColumns2, where the column titles follow the name.
  if (argc < 1 || (ExactlyOne && argc != 1) || !args[0].isString()) {
    _Report(cx, QLatin1String(COUNT_ERROR));
    return false;
  }
  *pName = cx->toString(args[0]);
  if (pName->isEmpty()) {
    _Report(cx, QLatin1String(EMPTY_ERROR));
    return false;
  }
  return true;
}

} // namespace

CJavaScriptThreadsClass::~CJavaScriptThreadsClass() {
  m_TaskRegs.clear();
  m_TaskHandles.clear();
}

// Creates the object, publishes it as the global "Threads" and defines its functions from the
// rows; call() later selects the handler by nativeId.
ESObject* CJavaScriptThreadsClass::install(ESContext* cx) {
  ESObject* pObj = cx->newObject(cx->objectPrototype, cx->objectClass);
  cx->globalObject->cls->putProperty(
      cx, cx->globalObject, ESAtom::Intern(QStringLiteral("Threads")), ESValue::object(pObj));
  static const FUNC_ROW aRows[] = {
      {FN_CLEAR, "clear", 0},
      {FN_NEWQUEUE, "newqueue", 1},
      {FN_NEWQUEUE2, "newqueue2", 1},
      {FN_ADD, "add", 1},
      {FN_ADD2, "add2", 1},
      {FN_SET_COLUMNS, "setColumns", 1},
      {FN_SET_COLUMNS2, "setColumns2", 1},
      {FN_SET_SORT_BY_NUMBER, "setSortByNumber", 1},
      {FN_SET_COLOR, "setColor", 1},
      {FN_SHOWN, "shown", 1},
      {FN_SET_ACTIVE_TASK, "setActiveTask", 1},
  };
  _DefineFuncs(cx, pObj, aRows, std::size(aRows));
  return pObj;
}

void CJavaScriptThreadsClass::call(ESContext* cx, ESObject* fn, ESObject*, I32 argc,
                                   ESValue* args) {
  const I32 Id = fn != nullptr ? fn->nativeId : -1;
  if (cx == nullptr) return;
  // Scripts of type 0 alone may use this object; the others get an error line and nothing changes.
  if (m_ScriptType != 0) {
    _Report(cx, QStringLiteral("Illegal function invoked: ") + _FullName(cx, fn));
    return;
  }
  // Handled before the window is looked up, so the stored registers and handles are dropped even
  // while no RTOS window exists.
  if (Id == FN_CLEAR) {
    m_TaskRegs.clear();
    m_TaskHandles.clear();
    if (CRTOSWindow* pWindow = CRTOSWindow::GetInstance()) pWindow->Clear();
    return;
  }
  // The ids from FN_CLEAR to FN_SET_ACTIVE_TASK must stay contiguous. A new id inside the range
  // needs its own case below, or the default branch would run it as setActiveTask.
  if (Id < FN_CLEAR || Id > FN_SET_ACTIVE_TASK) {
    _Report(cx, QStringLiteral("Function not implemented: ") + _FullName(cx, fn));
    return;
  }
  // The handlers use the window without a null check and rely on this line.
  if (CRTOSWindow::GetInstance() == nullptr || args == nullptr) return;
  switch (Id) {
  case FN_NEWQUEUE:
  case FN_NEWQUEUE2:
    _NewQueue(cx, argc, args);
    break;
  case FN_ADD:
    _Add(cx, argc, args);
    break;
  case FN_ADD2:
    _Add2(cx, argc, args);
    break;
  case FN_SET_COLUMNS:
    _SetColumns(cx, argc, args);
    break;
  case FN_SET_COLUMNS2:
    _SetColumns2(cx, argc, args);
    break;
  case FN_SET_SORT_BY_NUMBER:
    _SetSortByNumber(cx, argc, args);
    break;
  case FN_SET_COLOR:
    _SetColor(cx, argc, args);
    break;
  case FN_SHOWN:
    _Shown(cx, argc, args);
    break;
  default:
    _SetActiveTask(cx, argc, args);
    break;
  }
}

// Adds a task row to the first view. The last argument is the task's context and the ones before
// it are the cells: add("Idle", 3, 0x20000100) has argc 3, so n is 2, the cells go to columns 0
// and 1, and the number is kept as the handle for _SetActiveTask.
void CJavaScriptThreadsClass::_Add(ESContext* cx, I32 argc, ESValue* args) {
  CRTOSWindow* pWindow = CRTOSWindow::GetInstance();
  if (CTreeView* pFirst = pWindow->GetFirstView()) pWindow->SetCurrentView(pFirst->objectName());
  // The count before AddRow is the index the new row will get, and it is the key under which the
  // context is stored.
  const int Row = pWindow->GetRowCount();
  const int n = argc - 1;
  const ESValue Context = argc > 0 ? args[n] : esUndefined;
  switch (Context.kind()) {
  case ES_UNDEFINED:
    // -1 marks a task without a handle; activating it leaves the register set empty and reports no
    // error.
    m_TaskHandles.insert(Row, -1);
    pWindow->SetTaskHandle(Row, -1);
    break;
  case ES_NUMBER: {
    // The handle is kept as a signed int and cast back to U32 for the script, which preserves its
    // bits: 0x80000000 is stored as -2147483648 and returns as 0x80000000.
    const int Handle = cx->toInt32(Context);
    m_TaskHandles.insert(Row, Handle);
    pWindow->SetTaskHandle(Row, Handle);
    break;
  }
  // An object is read as the list of the task's register values, so activating the row needs no
  // call into the script.
  case ES_OBJECT: {
    I32 Count = 0;
    const std::unique_ptr<U32[]> paValues = cx->toIntArray(Context, &Count);
    QList<int> Regs;
    for (I32 i = 0; i < Count; i++)
      Regs << (int)paValues[i];
    m_TaskRegs.insert(Row, Regs);
    break;
  }
  // Null stores neither registers nor a handle for the row.
  case ES_NULL:
    break;
  default:
    _Report(cx, ArgTypeError(n, Context));
    return;
  }
  // The cells are checked before AddRow, so a bad one does not leave a half-filled row behind.
  for (int j = 0; j < n; j++) {
    if (!_IsCellValue(args[j])) {
      _Report(cx, ArgTypeError(j, args[j]));
      return;
    }
  }
  pWindow->AddRow();
  for (int j = 0; j < n; j++)
    pWindow->SetValue(Row, j, cx->toString(args[j]));
}

// Adds a row to a named view, which must already exist. The name takes argument 0, so the cells
// shift by one: add2("Queues", "Q1", 4) puts "Q1" in column 0 and 4 in column 1. These rows carry
// no task context.
void CJavaScriptThreadsClass::_Add2(ESContext* cx, I32 argc, ESValue* args) {
  CRTOSWindow* pWindow = CRTOSWindow::GetInstance();
  if (argc < 1 || !args[0].isString()) {
    _Report(cx, QLatin1String(COUNT_ERROR));
    return;
  }
  const QString Name = cx->toString(args[0]);
  if (pWindow->GetView(Name) == nullptr) {
    _Report(cx, QStringLiteral("invalid function argument ") + Name);
    return;
  }
  pWindow->SetCurrentView(Name);
  const int Row = pWindow->GetRowCount();
  for (int j = 1; j < argc; j++) {
    if (!_IsCellValue(args[j])) {
      _Report(cx, ArgTypeError(j, args[j]));
      return;
    }
  }
  pWindow->AddRow();
  for (int j = 1; j < argc; j++)
    pWindow->SetValue(Row, j - 1, cx->toString(args[j]));
}

void CJavaScriptThreadsClass::_SetColumns(ESContext* cx, I32 argc, ESValue* args) {
  CRTOSWindow* pWindow = CRTOSWindow::GetInstance();
  if (argc < 1) {
    _Report(cx, QLatin1String(COUNT_ERROR));
    return;
  }
  pWindow->RemoveColumns();
  for (int j = 0; j < argc; j++) {
    if (!args[j].isString()) {
      _Report(cx, ArgTypeError(j, args[j]));
      return;
    }
  }
  // Titles become columns in argument order, which is also the order in which the add functions
  // number their cells.
  for (int j = 0; j < argc; j++)
    pWindow->AddColumn(cx->toString(args[j]));
}

void CJavaScriptThreadsClass::_SetColumns2(ESContext* cx, I32 argc, ESValue* args) {
  QString Name;
  if (!_ViewName(cx, argc, args, false, &Name)) return;
  CRTOSWindow::GetInstance()->AddView(Name, false);
  // With the name taken off, _SetColumns sees just the titles: setColumns2("Queues", "Name",
  // "Count") arrives there with argc 2.
  _SetColumns(cx, argc - 1, args + 1);
}

void CJavaScriptThreadsClass::_NewQueue(ESContext* cx, I32 argc, ESValue* args) {
  QString Name;
  if (!_ViewName(cx, argc, args, true, &Name)) return;
  CRTOSWindow* pWindow = CRTOSWindow::GetInstance();
  pWindow->AddView(Name, true);
  pWindow->ShowView(Name, true);
}

void CJavaScriptThreadsClass::_SetSortByNumber(ESContext* cx, I32 argc, ESValue* args) {
  if (argc < 1 || !args[0].isString()) {
    _Report(cx, QLatin1String(COUNT_ERROR));
    return;
  }
  CRTOSWindow::GetInstance()->SetSortByNumber(cx->toString(args[0]), true);
}

// Needs at least two arguments. Each is converted to text and used as a regular expression, so the
// number 5 becomes the pattern "5", and the order of the arguments is kept.
void CJavaScriptThreadsClass::_SetColor(ESContext* cx, I32 argc, ESValue* args) {
  if (argc < 2) {
    _Report(cx, QLatin1String(COUNT_ERROR));
    return;
  }
  // Case-sensitive as given; the model makes its copy case-insensitive.
  QList<QRegularExpression> Rules;
  for (int j = 0; j < argc; j++)
    Rules << QRegularExpression(cx->toString(args[j]));
  CRTOSWindow::GetInstance()->SetColorRules(Rules);
}

void CJavaScriptThreadsClass::_Shown(ESContext* cx, I32 argc, ESValue* args) {
  QString Name;
  if (!_ViewName(cx, argc, args, true, &Name)) return;
  // The answer goes back to the script in args[0], in place of the view name.
  args[0] = ESValue::boolean(CRTOSWindow::GetInstance()->IsViewVisible(Name));
}

// Supplies the registers of the task in a row. A register list stored by add() comes first;
// otherwise the stored handle is passed to the script's own register function.
void CJavaScriptThreadsClass::_SetActiveTask(ESContext* cx, I32 argc, ESValue* args) {
  CRTOSWindow* pWindow = CRTOSWindow::GetInstance();
  if (argc != 1 || !args[0].isNumber()) {
    _Report(cx, QLatin1String(COUNT_ERROR));
    return;
  }
  const int Row = (int)cx->toUint32(args[0]);
  // Cleared first, so that an early return below does not leave the registers of the previously
  // active task on display.
  pWindow->SetTaskRegs({});
  if (m_TaskRegs.contains(Row)) {
    pWindow->SetTaskRegs(m_TaskRegs.value(Row));
    return;
  }
  if (!m_TaskHandles.contains(Row)) {
    _Report(cx, QStringLiteral("cannot activate task with undefined handle"));
    return;
  }
  const int Handle = m_TaskHandles.value(Row);
  // Neither value identifies a task to ask for, so the register set stays empty.
  if (Handle == 0 || Handle == -1) return;
  // The cast gives null if the context belongs to no loaded script or to one of another kind.
  auto* pScript = dynamic_cast<CJavaScriptRTOS*>(CJavaScriptManager::GetInstance()->FindScript(cx));
  if (pScript == nullptr || !pScript->IsValid()) return;
  QList<U32> Regs;
  if (pScript->GetRegs((U32)Handle, &Regs) != 0) return;
  QList<int> Values;
  // The cast keeps the bit pattern: 0xFFFFFFFF is passed on as -1.
  for (U32 v : Regs)
    Values << (int)v;
  pWindow->SetTaskRegs(Values);
}
