/*
 * Puts a function table in front of another one, writing each call down as text before passing it
 * on. Macros run over the probe's function lists to generate one wrapper per entry, and the
 * constructor fills the table with them and installs it. Table entries carry no context argument,
 * so the wrappers find their recorder through a single file-wide pointer; only one recorder can be
 * in use at a time, and it has to live as long as calls go through its table. A mutex guards the
 * list of calls.
 */
#include "probe_recorder.h"

#include <atomic>
#include <cstdio>
#include <type_traits>

namespace {

CProbeRecorder* _pActive;

template <typename T> std::string _ArgText(T Value) {
  // Only null or not null is kept of a pointer, since addresses change from run to run and could
  // not be compared with a fixed text.
  if constexpr (std::is_pointer_v<T>) {
    return Value ? "ptr" : "null";
  } else if constexpr (std::is_signed_v<T>) {
    return std::to_string((long long)Value);
  } else {
    // The longest text is "0x", 16 digits and the terminator, 19 bytes in all.
    char acText[24];
    snprintf(acText, sizeof(acText), "0x%llX", (unsigned long long)Value);
    return acText;
  }
}
// Chosen over the template for const char* only. A plain char* goes to the template and gives
// "ptr", so an output buffer is never read as text.
std::string _ArgText(const char* sText) {
  return sText ? "\"" + std::string(sText) + "\"" : "null";
}

// Serves the entries without parameters, whose argument list in the macro is just "()".
std::string _ArgsText() {
  return "";
}
template <typename T, typename... REST> std::string _ArgsText(T First, REST... Rest) {
  std::string Text = _ArgText(First);
  // The comma is added only when more arguments follow, so 1 and 2 give "1, 2" without a trailing
  // one.
  if constexpr (sizeof...(REST) > 0) Text += ", " + _ArgsText(Rest...);
  return Text;
}

// Calls an entry with a parenthesised argument list: _Caller<...>{pf}(a, b).
template <typename RET, typename... PARAMS> struct CALLER {
  RET (*pfEntry)(PARAMS...);
  template <typename... ARGS> RET operator()(ARGS... Args) const {
    return PROBE_CallEntry(pfEntry, Args...);
  }
};
template <typename RET, typename... PARAMS> CALLER<RET, PARAMS...> _Caller(RET (*pf)(PARAMS...)) {
  return {pf};
}

// Args arrives with its parentheses, so it can directly follow a function name or a callable
// object. The call is noted before it is forwarded and therefore shows up even when the inner
// table refuses it.
#define PROBE_REC_WRAPPER(Ret, Name, Params, Args)                                                 \
  [[maybe_unused]] Ret _Rec_##Name Params {                                                        \
    _pActive->_Add(std::string(#Name "(") + _ArgsText Args + ")");                                 \
    return _Caller(_pActive->_GetInner().Name) Args;                                               \
  }
PROBE_FUNC_LIST(PROBE_REC_WRAPPER)
PROBE_QBX_HSS_FUNC_LIST(PROBE_REC_WRAPPER)
PROBE_TRACE_FUNC_LIST(PROBE_REC_WRAPPER)
PROBE_POWER_FUNC_LIST(PROBE_REC_WRAPPER)
#undef PROBE_REC_WRAPPER

// The functions handed out by id are recorded too, as "Func<id>(args)".
std::atomic<YELKIN_FUNC> _pfInnerBMA{nullptr};
std::atomic<YELKIN_FUNC> _pfInnerEndianess{nullptr};
std::atomic<YELKIN_FUNC> _pfInnerWebServer{nullptr};

// Reached through the pointer that _RecGetpFunc returns, which has stored the inner function by
// then.
int _RecFuncBMA() {
  _pActive->_Add("Func10()");
  return reinterpret_cast<YELKIN_FUNC_GET_INT>(_pfInnerBMA.load())();
}
int _RecFuncEndianess() {
  _pActive->_Add("Func12()");
  return reinterpret_cast<YELKIN_FUNC_GET_INT>(_pfInnerEndianess.load())();
}
int _RecFuncWebServer(YELKIN_WEBSERVER_INFO* pInfo) {
  _pActive->_Add("Func33(" + _ArgText(pInfo) + ")");
  return reinterpret_cast<YELKIN_FUNC_GET_WEBSERVER>(_pfInnerWebServer.load())(pInfo);
}

YELKIN_FUNC _RecGetpFunc(int FuncId) {
  _pActive->_Add("YELKIN_GetpFunc(" + _ArgText(FuncId) + ")");
  const YELKIN_FUNC pf = PROBE_CallEntry(_pActive->_GetInner().YELKIN_GetpFunc, FuncId);
  // A function the inner table doesn't offer stays null, so the caller does not get a wrapper with
  // nothing behind it.
  if (pf == nullptr) return nullptr;
  switch (FuncId) {
  case YELKIN_FUNC_ID_BMA:
    _pfInnerBMA.store(pf);
    return reinterpret_cast<YELKIN_FUNC>(&_RecFuncBMA);
  case YELKIN_FUNC_ID_ENDIANESS:
    _pfInnerEndianess.store(pf);
    return reinterpret_cast<YELKIN_FUNC>(&_RecFuncEndianess);
  case YELKIN_FUNC_ID_WEBSERVER:
    _pfInnerWebServer.store(pf);
    return reinterpret_cast<YELKIN_FUNC>(&_RecFuncWebServer);
  default:
    // For other ids the request is recorded, but calls through the returned function are not.
    return pf;
  }
}

} // namespace

CProbeRecorder::CProbeRecorder(const PROBE_API& Inner) : _Inner(Inner) {
#define PROBE_REC_ENTRY(Ret, Name, Params, Args) _Table.Name = _Inner.Name ? &_Rec_##Name : nullptr;
  PROBE_FUNC_LIST(PROBE_REC_ENTRY)
  PROBE_QBX_HSS_FUNC_LIST(PROBE_REC_ENTRY)
  PROBE_TRACE_FUNC_LIST(PROBE_REC_ENTRY)
  PROBE_POWER_FUNC_LIST(PROBE_REC_ENTRY)
#undef PROBE_REC_ENTRY
  // The halt notification is the device thread's own set-up, not a call on the target.
  _Table.YELKINSIM_SetHaltNotify = _Inner.YELKINSIM_SetHaltNotify;
  // Has to follow the lists, which have just entered the generated wrapper; that one would hand
  // out the inner functions unrecorded.
  if (_Table.YELKIN_GetpFunc != nullptr) _Table.YELKIN_GetpFunc = &_RecGetpFunc;
  // Set before the table is installed, because a wrapper uses the pointer as soon as a call
  // arrives. The destructor goes in the opposite order.
  _pActive = this;
  PROBE_SetAPI(&_Table);
}

CProbeRecorder::~CProbeRecorder() {
  PROBE_SetAPI(nullptr);
  _pActive = nullptr;
}

std::vector<std::string> CProbeRecorder::Calls() {
  std::lock_guard<std::mutex> Lock(_Mutex);
  // Returns a copy made under the lock, so the caller can walk through it while more calls are
  // added.
  return _aCall;
}

void CProbeRecorder::Clear() {
  std::lock_guard<std::mutex> Lock(_Mutex);
  _aCall.clear();
}

void CProbeRecorder::_Add(std::string Call) {
  std::lock_guard<std::mutex> Lock(_Mutex);
  _aCall.push_back(std::move(Call));
}
