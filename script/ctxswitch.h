// CTXSWITCH_: the symbols that mark a task switch, as OS.AddContextSwitchSymbol gave them: each a
// number or an expression whose address is taken. The list only grows while the program runs;
// the timeline's context-switch detection reads it.
//
// GUI thread only.
#pragma once

#include <QStringList>

// Appends a text as given; duplicates are kept.
void CTXSWITCH_Add(const QString& Symbol);
// The texts in the order they were added.
const QStringList& CTXSWITCH_GetSymbols();
// Empties the list (tests).
void CTXSWITCH_Clear();
