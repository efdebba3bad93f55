// The trace window's timestamps and time references: the timestamp value and text of an
// instruction in the four formats, the timestamp column's width, the row headers' count and
// duration, the timestamps submenu, and toggling, clearing and finding the references that
// the timeline shares.
#include <QActionGroup>
#include <QMenu>
#include <cmath>

#include "core/itrace.h"
#include "core/marker.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "device/CDevice.h"
#include "gui/windows/timeline/timeline.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "script/action.h"

namespace {

enum : I64 { TS_OFF = 0, TS_INST_COUNT = 1, TS_CYCLES = 2, TS_TIME = 3 };

I64 _Format() {
  return SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT);
}

// T(i): the time of display index i in picoseconds, and whether it was interpolated.
I64 _Time(I64 Index, U8* pMarked) {
  U8 Interpolated = 0;
  const I64 t = TIMELINE_InstIdxToTime((double)Index, &Interpolated);
  if (pMarked) *pMarked = Interpolated;
  return t;
}

I64 _PsToCycles(I64 Ps) {
  return (I64)((double)ITRACE_GetCpuFreq() * (double)Ps / 1e12);
}

// The value of store index a in the format, from the nearest reference when Relative.
I64 _Value(I64 a, I64 Format, bool Relative, U8* pMarked) {
  if (Format == TS_INST_COUNT) {
    if (pMarked) *pMarked = 1;
    return (I64)ITRACE_GetNumInsts() - a;
  }
  I64 t = _Time(a + 1, pMarked);
  if (Relative) t = TIMELINE_GetTimeSinceRef(t);
  if (Format == TS_CYCLES) return _PsToCycles(t);
  return t / 1000;
}

U64 _Magnitude(I64 v) {
  return v < 0 ? 0 - (U64)v : (U64)v;
}

// Under the Half Space separator the decimal separator becomes a plain blank.
void _PlainSeparators(QString& Text) {
  if (SYSVAR_GetInt(PREF_DEC_BLOCK_SEPARATOR) == 1)
    Text.replace(StrConv::DecBlockSeparator(), QLatin1Char(' '));
}

// The formats' names and numbers from the preference's value set ("Name=Value,...").
QList<QPair<QString, I64>> _FormatNames() {
  QList<QPair<QString, I64>> aNames;
  for (const QString& Item :
       QString::fromLatin1(SYSVAR_GetValueSet(PREF_TIMESTAMP_FORMAT)).split(QLatin1Char(','))) {
    const int Eq = Item.indexOf(QLatin1Char('='));
    if (Eq > 0) aNames.append({Item.left(Eq).trimmed(), Item.mid(Eq + 1).toLongLong()});
  }
  return aNames;
}

} // namespace

QString CInstTraceWindow::GetInstTimestampText(I64 StoreIdx, bool Grouping, U8* pMarked) {
  if (pMarked) *pMarked = 0;
  if (StoreIdx < 0) return QStringLiteral("PC");
  if (MARKER_Find((U64)_Time(StoreIdx + 1, nullptr)) >= 0) return QStringLiteral("** REF **");
  const I64 Format = _Format();
  if (Format != TS_INST_COUNT && Format != TS_CYCLES && Format != TS_TIME) return QString();
  const I64 v = _Value(StoreIdx, Format, true, pMarked);
  QString Text;
  if (Format == TS_TIME) {
    Text = StrConv::TimeToStr(_Magnitude(v), false, true, Grouping);
    if (v < 0) Text.prepend(QLatin1Char('-'));
  } else {
    Text = StrConv::I64ToStr(v, Grouping);
  }
  _PlainSeparators(Text);
  return Text;
}

int CInstTraceWindow::_GetTimestampColumnWidth(I64 FirstIdx, I64 LastIdx) {
  const I64 Format = _Format();
  int Width = 0;
  if (Format == TS_INST_COUNT || Format == TS_CYCLES || Format == TS_TIME) {
    const I64 Va = _Value(std::max<I64>(FirstIdx - 1, 0), Format, true, nullptr);
    const I64 Vb = _Value(LastIdx - 1, Format, true, nullptr);
    if (Format == TS_TIME) {
      Width =
          std::max(UTIL_TimeFieldWidth(_Magnitude(Va)), UTIL_TimeFieldWidth(_Magnitude(Vb))) + 2;
    } else {
      const int m = std::max(UTIL_Log10(_Magnitude(Va)), UTIL_Log10(_Magnitude(Vb)));
      Width = m;
      if (SYSVAR_GetInt(PREF_HEX_BLOCK_SEPARATOR) != 0)
        Width += SYSVAR_GetInt(PREF_DEC_BLOCK_SEPARATOR) == 1 ? m / 8 : m / 4;
      Width += 4;
    }
    if (Va < 0) Width++;
  }
  if (MARKER_GetList()->NumItems > 0) Width = std::max(Width, 10);
  return Width + 1;
}

// The row's count, and in Cycles and Time its duration: from its oldest instruction to the
// instruction after its newest, without references. Empty with the format Off.
QString CInstTraceWindow::_GetRowInfoText(I32 Row) {
  const I64 Format = _Format();
  const I64 n = GetRowInstCount(Row);
  const QString Count = StrConv::I64ToStr(n, true);
  QString Text;
  if (Format == TS_INST_COUNT) {
    Text = Count + QLatin1Char(' ');
  } else if (Format == TS_CYCLES || Format == TS_TIME) {
    const I64 f = GetRowInstIdx(Row);
    const I64 d = _Value(f - 2, Format, false, nullptr) - _Value(f + n - 2, Format, false, nullptr);
    Text = StrConv::U64ToStr(_Magnitude(d), true) +
           (Format == TS_CYCLES ? QStringLiteral(" cycles") : QStringLiteral(" ns")) +
           QStringLiteral(" (") + Count + QStringLiteral(") ");
  }
  _PlainSeparators(Text);
  return Text;
}

QString CInstTraceWindow::GetRowHeaderText(I32 Row) {
  return _GetRowFuncName(Row) + QLatin1Char(' ') + _GetRowInfoText(Row);
}

void CInstTraceWindow::_CreateTimestampMenu(QMenu* pMenu) {
  QList<I64> aFormats{TS_INST_COUNT};
  if (SYSVAR_GetInt(VAR_TRACE_SOURCE) != CDevice::TRACE_SOURCE_BUFFER)
    aFormats = {TS_INST_COUNT, TS_CYCLES, TS_TIME};
  if (aFormats.size() < 2) return;
  QMenu* pSub = pMenu->addMenu(QStringLiteral("Ti&mestamps"));
  pSub->setObjectName(QStringLiteral("menuTimestamps"));
  const auto aNames = _FormatNames();
  const I64 Current = _Format();
  for (I64 Format : aFormats) {
    QString Name;
    for (const auto& Entry : aNames)
      if (Entry.second == Format) Name = Entry.first;
    QAction* pAction = pSub->addAction(Name);
    pAction->setCheckable(true);
    pAction->setChecked(Format == Current);
    pAction->setData((qlonglong)Format);
  }
  connect(pSub, &QMenu::triggered, this, &CInstTraceWindow::OnActionTimestampFormatTriggered);
}

void CInstTraceWindow::OnActionTimestampFormatTriggered(QAction* pAction) {
  ACTION_Execute(CMD_EDIT_PREFERENCE, (int)PREF_TIMESTAMP_FORMAT,
                 (qint64)(pAction ? pAction->data().toLongLong() : 0));
}

void CInstTraceWindow::OnActionToggleTimeRefTriggered() {
  if (m_Cursor.IsNull() || m_Cursor.Inst < 0) return;
  const I64 i = GetRowInstIdx(m_Cursor.Row) + m_Cursor.Inst;
  if (i < 0) return;
  TIMELINE_ToggleTimeRef(_Time(i, nullptr), 0);
  emit TimeReferencesChanged();
  UpdateActions();
  _UpdateCanvas();
}

void CInstTraceWindow::OnActionClearAllTimeRefs() {
  MARKER_GetList()->NumItems = 0;
  emit TimeReferencesChanged();
  UpdateActions();
  _UpdateCanvas();
}

void CInstTraceWindow::OnActionGotoTimeRefTriggered() {
  if (m_Cursor.IsNull() || MARKER_GetList()->NumItems == 0) return;
  // A header stands for its row's oldest line.
  const I32 Inst = m_Cursor.Inst >= 0 ? m_Cursor.Inst : GetRowInstCount(m_Cursor.Row) - 1;
  const I64 t = _Time(GetRowInstIdx(m_Cursor.Row) + Inst, nullptr);
  const I64 k = MARKER_FindPrev((U64)t, nullptr);
  if (k < 0) return;
  const double Index = TIMELINE_TimeToInstIdx((I64)MARKER_GetList()->paItems[k]);
  _GotoInst((I64)std::llround(Index));
}
