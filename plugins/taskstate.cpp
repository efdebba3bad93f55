/*
 * Turns the text of a task's state into a kind and the kind into a shared icon. A view finds its
 * state column by rule 0, classifies the cell text with rules 1 to 3 and fetches the icon for the
 * result. The icons are created on first request and later redrawn in place, so a colour change
 * shows only after a rebuild.
 */
#include "plugins/taskstate.h"

#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"

namespace {

const QRgb _WAITING = 0xffffaaaa; // light red

// Squares at 0 to 3, arrows at 4 to 7, in TASKSTATE_KIND order; made on first use (after the
// application object) and kept for the process.
QPixmap* _paIcons = nullptr;

// An empty pattern matches at the start of any text. With only rules 0 and 1 in the list, a text
// that is not ready is therefore classified as running, and TASKSTATE_OTHER needs all four rules.
QRegularExpression _Rule(const QList<QRegularExpression>& Rules, int i) {
  return i < Rules.size()
             ? Rules[i]
             : QRegularExpression(QString(), QRegularExpression::CaseInsensitiveOption);
}

QColor _Opaque(I32 Id) {
  QColor Color = GetAppColor(Id);
  Color.setAlpha(255);
  return Color;
}

} // namespace

QStringList TASKSTATE_DefaultPatterns() {
  return {QStringLiteral("State|Status"), QStringLiteral("Ready*"),
          QStringLiteral("Running|Executing"), QStringLiteral("Waiting*")};
}

QList<QRegularExpression> TASKSTATE_MakeRules(const QStringList& Patterns) {
  QList<QRegularExpression> Rules;
  // A pattern that does not compile still takes its place, because the rules are known by index;
  // the users skip it with isValid.
  for (const QString& Pattern : Patterns)
    Rules << QRegularExpression(Pattern, QRegularExpression::CaseInsensitiveOption);
  return Rules;
}

QList<QRegularExpression> TASKSTATE_CaseInsensitive(const QList<QRegularExpression>& Rules) {
  QList<QRegularExpression> Copy = Rules;
  for (QRegularExpression& Rule : Copy)
    Rule.setPatternOptions(Rule.patternOptions() | QRegularExpression::CaseInsensitiveOption);
  return Copy;
}

TASKSTATE_KIND TASKSTATE_Classify(const QList<QRegularExpression>& Rules, const QString& Text) {
  const TASKSTATE_KIND aKinds[] = {TASKSTATE_READY, TASKSTATE_RUNNING, TASKSTATE_WAITING};
  for (int i = 1; i <= 3; i++) {
    const QRegularExpression Rule = _Rule(Rules, i);
    // The order decides when several rules match: a text holding both "Ready" and "Running" is
    // ready.
    if (Rule.isValid() && Rule.match(Text).hasMatch()) return aKinds[i - 1];
  }
  return TASKSTATE_OTHER;
}

int TASKSTATE_FindStateColumn(const QList<QRegularExpression>& Rules, const QStringList& Headers) {
  if (Rules.isEmpty()) return -1;
  for (int i = 0; i < Headers.size(); i++)
    if (Rules[0].isValid() && Rules[0].match(Headers[i]).hasMatch()) return i;
  return -1;
}

const QPixmap& TASKSTATE_GetIcon(TASKSTATE_KIND Kind, bool Arrow) {
  if (_paIcons == nullptr) TASKSTATE_RebuildIcons();
  return _paIcons[(Arrow ? 4 : 0) + (int)Kind];
}

void TASKSTATE_RebuildIcons() {
  // In TASKSTATE_KIND order, since the kind is the index: running is 1, so its square is icon 1
  // and its arrow icon 5.
  const QColor aColors[] = {_Opaque(COLOR_PC_INACTIVE), _Opaque(COLOR_PC_ACTIVE),
                            QColor::fromRgba(_WAITING), _Opaque(COLOR_CALL_SITE_ACTIVE)};
  // Allocated once and never replaced, which keeps the references from TASKSTATE_GetIcon valid
  // across a rebuild.
  if (_paIcons == nullptr) _paIcons = new QPixmap[8];
  for (int i = 0; i < 4; i++) {
    DrawBoxPixmap(&_paIcons[i], aColors[i]);
    DrawArrowPixmap(&_paIcons[4 + i], aColors[i]);
  }
}
