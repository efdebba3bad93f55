// The breakpoint record's description: the coloured text of the extras column.
#include <QColor>

#include "device/CDevice.h"
#include "gui/widgets/colors.h"
#include "gui/windows/breakpoints/CBreakpoint.h"

namespace {

enum : int {
  KEYWORD_ADJUST = 110, // keyword colour: the dimmed text colour moved by this much
  VALUE_DARKER = 115,   // value colour: the keyword syntax colour darkened by this factor
};

// The coloured pieces of the description.
struct DESC_BUILDER {
  QString Text;             // the text so far
  QList<TEXT_SPAN>* pSpans; // the caller's runs, appended to
  QColor Plain;             // the dimmed text colour: no span
  QColor Keyword;           // keyword pieces
  QColor Value;             // value pieces
  void Add(const QString& Piece, const QColor& Color) {
    if (Color != Plain) pSpans->append(TEXT_SPAN{(I32)Text.size(), (I32)Piece.size(), Color.rgb()});
    Text += Piece;
  }
  void Separate() {
    if (!Text.isEmpty()) Add(QStringLiteral(", "), Plain);
  }
};

QColor _DimmedTextColor() {
  static const QColor Dimmed = GetTextColor(false);
  return Dimmed;
}

} // namespace

QString CBreakpoint::GetDescription(QList<TEXT_SPAN>& Spans) const {
  const QColor Plain = _DimmedTextColor();
  DESC_BUILDER d{QString(), &Spans, Plain, AdjustColor(Plain, KEYWORD_ADJUST),
                 GetAppColor(COLOR_SYNTAX_KEYWORD).darker(VALUE_DARKER)};
  if (!Condition.isEmpty()) {
    d.Add(QStringLiteral("When"), d.Keyword);
    d.Add(QLatin1Char(' ') + Condition, d.Value);
    if (TriggerOnChange) d.Add(QStringLiteral(" changes"), d.Value);
  }
  if (!TaskName.isEmpty()) {
    d.Add(d.Text.isEmpty() ? QStringLiteral("Task ") : QStringLiteral(" in task "), d.Keyword);
    d.Add(TaskName, d.Value);
  }
  if (SkipCount > 0) {
    if (d.Text.isEmpty()) {
      d.Add(QStringLiteral("Skip %1").arg(SkipCount), d.Value);
    } else {
      d.Add(QStringLiteral(" and "), d.Keyword);
      d.Add(QStringLiteral("%1 skipped").arg(SkipCount), d.Value);
    }
    if (ReloadSkip) d.Add(QStringLiteral(" (reload)"), d.Value);
  }
  if (!ScriptCallback.isEmpty()) {
    d.Separate();
    d.Add(QStringLiteral("call "), d.Keyword);
    d.Add(ScriptCallback, d.Value);
  }
  if (!ConsoleMsg.isEmpty() || !PopupMsg.isEmpty()) {
    d.Separate();
    d.Add(QStringLiteral("show "), d.Keyword);
    d.Add(QStringLiteral("message"), d.Value);
  }
  const CDevice* pDevice = CDevice::GetIfCreated();
  const bool Connected = pDevice != nullptr && pDevice->IsConnected();
  const I32 Impl = Connected ? ActualImpl : PermittedImpl;
  if (Impl != (Connected ? BP_TYPE_HARD : BP_TYPE_ANY)) {
    d.Separate();
    d.Add(QStringLiteral("Type="), d.Keyword);
    d.Add(QString::fromUtf8(CONST_GetDisplayText(CONST_GetBPTypeName(Impl))), d.Value);
  }
  if (!Source.isEmpty()) {
    d.Separate();
    d.Add(Source, d.Keyword);
  }
  return d.Text;
}
