// Test failures show texts as texts. Defined once for every test header that wants it, so that
// sources including different ones can share a translation unit.
#pragma once

#include <QString>
#include <ostream>

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}
