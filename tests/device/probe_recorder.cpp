#include "probe_recorder.h"

#include <cstdio>
#include <type_traits>

namespace {

CProbeRecorder* _pActive;

template <typename T> std::string _ArgText(T Value) {
  if constexpr (std::is_pointer_v<T>) {
    return Value ? "ptr" : "null";
  } else if constexpr (std::is_signed_v<T>) {
    return std::to_string((long long)Value);
  } else {
    char acText[24];
    snprintf(acText, sizeof(acText), "0x%llX", (unsigned long long)Value);
    return acText;
  }
}
std::string _ArgText(const char* sText) {
  return sText ? "\"" + std::string(sText) + "\"" : "null";
}

std::string _ArgsText() {
  return "";
}
template <typename T, typename... REST> std::string _ArgsText(T First, REST... Rest) {
  std::string Text = _ArgText(First);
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

#define PROBE_REC_WRAPPER(Ret, Name, Params, Args)                                                 \
  Ret _Rec_##Name Params {                                                                         \
    _pActive->_Add(std::string(#Name "(") + _ArgsText Args + ")");                                 \
    return _Caller(_pActive->_GetInner().Name) Args;                                               \
  }
PROBE_FUNC_LIST(PROBE_REC_WRAPPER)
PROBE_STREAM_FUNC_LIST(PROBE_REC_WRAPPER)
#undef PROBE_REC_WRAPPER

} // namespace

CProbeRecorder::CProbeRecorder(const PROBE_API& Inner) : _Inner(Inner) {
#define PROBE_REC_ENTRY(Ret, Name, Params, Args) _Table.Name = _Inner.Name ? &_Rec_##Name : nullptr;
  PROBE_FUNC_LIST(PROBE_REC_ENTRY)
  PROBE_STREAM_FUNC_LIST(PROBE_REC_ENTRY)
#undef PROBE_REC_ENTRY
  _pActive = this;
  PROBE_SetAPI(&_Table);
}

CProbeRecorder::~CProbeRecorder() {
  PROBE_SetAPI(nullptr);
  _pActive = nullptr;
}

std::vector<std::string> CProbeRecorder::Calls() {
  std::lock_guard<std::mutex> Lock(_Mutex);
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
