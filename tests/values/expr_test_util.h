// Helpers of the expression tests: gdb-multiarch's answers on an ELF without a target, and the
// line of a marker comment in a firmware source.
#pragma once

#include <QString>
#include <QStringList>

#include "core/types.h"

// What gdb-multiarch -batch prints for each command on the ELF, one text per command (its error
// message when it refused one); empty when gdb-multiarch is not installed.
QStringList EXPRTEST_GdbBatch(const QString& Elf, const QStringList& Commands);
// The value of a "print" answer as a number text: "$1 = (int *) 0x104 <x>" gives "260", "$2 =
// -3" gives "-3"; "error" when the answer holds no value.
QString EXPRTEST_Number(const QString& Answer);
// "FILE:LINE" of the first line of a firmware source (tests/fixtures/firmware/sim) that holds
// the marker; empty when none does.
QString EXPRTEST_MarkedLine(const char* sFile, const char* sMarker);
