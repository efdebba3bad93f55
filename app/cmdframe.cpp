// The command handler frame of the main window's slots.
#include "app/cmdframe.h"

#include <QMutexLocker>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <QFileInfo>

#include "core/const.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "gui/windows/source/CFileFinder.h"
#include "script/action.h"
#include "symbols/symdb.h"

namespace {

struct GUARD_ROW {
  U32 Bit;    // CMDFRAME_GUARD
  MSG_ID Msg; // its refusal text
};
#define CMDFRAME_GUARD_ROW(Name, Bit, Msg) {Bit, Msg},
// Row order decides which refusal the user sees when several guards fail, since
// CMDFRAME_CheckGuards stops at the first.
const GUARD_ROW _aGuards[] = {CMDFRAME_GUARD_LIST(CMDFRAME_GUARD_ROW)};
#undef CMDFRAME_GUARD_ROW

// A null device counts as disconnected and as not halted, but passes the step guard. With bits
// 0x01 and 0x04 both set and no device, the connection text is therefore reported, not the running
// one.
bool _Fails(U32 Bit, const CDevice* pDevice) {
  const bool Connected = pDevice != nullptr && pDevice->IsConnected();
  switch (Bit) {
  case CMDFRAME_NEED_CONNECTED:
    return !Connected;
  case CMDFRAME_NEED_DISCONNECTED:
    return Connected;
  case CMDFRAME_NEED_HALTED:
    return pDevice == nullptr || !pDevice->IsHalted();
  case CMDFRAME_NEED_NO_STEP:
    return pDevice != nullptr && pDevice->IsStepping();
  default:
    return false;
  }
}

bool _ParseBase(const QString& Text, int Base, U64* pValue) {
  const QByteArray Bytes = Text.trimmed().toLatin1();
  // strtoull itself accepts a sign and would turn "-1" into the largest 64-bit value, so signs are
  // refused first.
  if (Bytes.isEmpty() || Bytes.size() > 64 || Bytes[0] == '-' || Bytes[0] == '+') return false;
  char* pEnd = nullptr;
  // strtoull sets errno on overflow but does not clear it on success; a stale value would reject a
  // good number.
  errno = 0;
  const unsigned long long Value = std::strtoull(Bytes.constData(), &pEnd, Base);
  // The end pointer must have moved and must stand on the terminator: "12x" stops at the x and
  // fails.
  if (errno != 0 || pEnd == Bytes.constData() || *pEnd != 0) return false;
  *pValue = (U64)Value;
  return true;
}

} // namespace

QString CMDFRAME_Text(MSG_ID Msg) {
  char acMsg[MSG_TEXT_SIZE];
  // fromUtf8 copies the text, so the result outlives the stack buffer.
  return QString::fromUtf8(MSG_FormatPlain(Msg, acMsg, sizeof(acMsg)));
}

void CMDFRAME_SetError(int Id, MSG_ID Msg, const QString& Detail) {
  // A missing file is named whatever the argument count: the text alone says nothing of which.
  if (Msg == MSG_FILE_NOT_FOUND) {
    const QString Path =
        Detail.isEmpty() ? StrConv::RemoveQuotes(ACTION_GetArgs(Id).value(0).trimmed()) : Detail;
    if (!Path.isEmpty())
      return ACTION_SetResult(Id, CMDFRAME_Text(Msg) + QStringLiteral(": ") + Path);
  }
  ACTION_SetResult(Id, CMDFRAME_Text(Msg), Detail);
}

bool CMDFRAME_CheckGuards(int Id, U32 Guards, const CDevice* pDevice) {
  for (const GUARD_ROW& Row : _aGuards) {
    if (!(Guards & Row.Bit) || !_Fails(Row.Bit, pDevice)) continue;
    if (Guards & CMDFRAME_MARK_REFUSAL) ACTION_ResetArgs(Id);
    ACTION_SetResult(Id, CMDFRAME_Text(Row.Msg));
    return false;
  }
  return true;
}

bool CMDFRAME_ParseHex(const QString& Text, U64* pValue) {
  return _ParseBase(Text, 16, pValue);
}

bool CMDFRAME_ParseAuto(const QString& Text, U64* pValue) {
  // Base 0 lets the prefix choose: "0x10" gives 16, "010" gives 8, "10" gives 10. "08" fails,
  // because octal parsing stops at the 8.
  return _ParseBase(Text, 0, pValue);
}

I64 CMDFRAME_GetConstValue(const QString& Text) {
  const QByteArray Bytes = Text.trimmed().toUtf8();
  if (Bytes.isEmpty() || Bytes.size() > 256) return -1;
  return CONST_GetValue(Bytes.constData());
}

bool CMDFRAME_ResolveLocation(const QString& Text, U64* pAddr) {
  if (Text.trimmed().isEmpty() || Text.size() > 4096) return false;
  // Held until return, so it covers the whole lookup.
  QMutexLocker Lock(&ELF_Mutex());
  int Kind = ELF_LOC_NONE;
  const CAddrRange Range = ELF_ResolveLocation(Text.trimmed(), &Kind);
  // An all-ones start address also counts as unresolved.
  if (Kind < 0 || Range.Start == ~0ULL) return false;
  *pAddr = Range.Start;
  return true;
}

QString CMDFRAME_BoundedText(const char* sText, int MaxLen) {
  if (sText == nullptr) return QString();
  // strnlen reads at most MaxLen bytes, so the text need not be terminated within that bound.
  return QString::fromUtf8(sText, (int)strnlen(sText, (size_t)MaxLen));
}

bool CMDFRAME_GetFileArg(int Id, QString* pPath) {
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.size() != 1) {
    CMDFRAME_SetError(Id, MSG_WRONG_PARAM_COUNT);
    return false;
  }
  const QString Text = CFileFinder::ExpandPath(StrConv::RemoveQuotes(Args[0].trimmed()));
  *pPath = Text.isEmpty() ? QString() : CFileFinder::GetInstance()->FindFile(Text, false);
  if (YFile::FindVirtualFile(*pPath) != nullptr || QFileInfo(*pPath).isFile()) return true;
  // When the path is empty, CMDFRAME_SetError names the argument as typed instead.
  CMDFRAME_SetError(Id, MSG_FILE_NOT_FOUND, *pPath);
  return false;
}
