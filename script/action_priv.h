// Internals of the action registry shared by its files and white-box tests.
#pragma once

#include <QString>

#include "core/types.h"

class CSrcLoc;

// The installed host's answers: the constant name of a text (empty when none or no host),
// an interface speed's value (-1 when none or no host).
// The display text of a source location; empty when no host tells it.
QString ACTION_HostSrcLocText(const CSrcLoc& Loc);
