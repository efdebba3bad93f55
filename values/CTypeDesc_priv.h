// Internals of the type descriptors that white-box tests check.
#pragma once

#include <QString>

#include "core/types.h"

// The text with the first alias row that applies replaced, or unchanged.
QString _TypeNormalizeAliases(const QString& Text);
// Base-type code of a base text (CORE_BASE_TYPE), 0 when none.
U32 _TypeBaseCodeOfText(const QString& Text);
// Entries of the type cache and the generation it was filled for.
int _TypeCacheSize();
// Empties the cache (long runs over many texts, as the fuzz target makes).
void _TypeCacheClear();
U64 _TypeCacheGeneration();
