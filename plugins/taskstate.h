// Task-state colouring of the RTOS window's views: the colouring rules (rule 0 picks the state
// column by its header, rules 1 to 3 classify a state text as ready, running, waiting) and the
// eight state icons that every task view shares, drawn from the current colour table.
//
// GUI thread only.
#pragma once

#include <QList>
#include <QPixmap>
#include <QRegularExpression>
#include <QStringList>

enum TASKSTATE_KIND { TASKSTATE_READY, TASKSTATE_RUNNING, TASKSTATE_WAITING, TASKSTATE_OTHER };

// The window's default rules: "State|Status", "Ready*", "Running|Executing", "Waiting*".
QStringList TASKSTATE_DefaultPatterns();
// The patterns as case-insensitive regular expressions, in order.
QList<QRegularExpression> TASKSTATE_MakeRules(const QStringList& Patterns);
// A copy of the rules made case-insensitive.
QList<QRegularExpression> TASKSTATE_CaseInsensitive(const QList<QRegularExpression>& Rules);
// The first of rules 1, 2, 3 that matches anywhere in the text gives ready, running, waiting;
// none gives other. A rule missing from the list is empty and matches every text.
TASKSTATE_KIND TASKSTATE_Classify(const QList<QRegularExpression>& Rules, const QString& Text);
// The first header that rule 0 matches; -1 without rules or without a match.
int TASKSTATE_FindStateColumn(const QList<QRegularExpression>& Rules, const QStringList& Headers);
// The shared square (state cell) or arrow (activated row) of the kind.
const QPixmap& TASKSTATE_GetIcon(TASKSTATE_KIND Kind, bool Arrow);
// Draws the eight icons again from the current colour table.
void TASKSTATE_RebuildIcons();
