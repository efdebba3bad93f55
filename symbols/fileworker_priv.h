// YFile data-file loading internals: the progress of one load, shared by the loaders.
#pragma once

#include <QtGlobal>

#include "core/qutil.h"

struct ELF_FILE;

namespace YFile {

// Progress over a file of any size: offsets are shifted right until the size fits the
// bar's 32-bit range.
struct FILE_PROGRESS {
  qint64 Size; // file size in bytes
  int Shift;   // bits that offsets are shifted right by
};

// Shows the progress "Reading File..." from 0 to the size.
FILE_PROGRESS _StartProgress(qint64 Size);
// The load has read up to the file offset.
void _SetProgress(const FILE_PROGRESS& Progress, qint64 Offset);
// Sets the end value and ends the progress.
void _EndProgress(const FILE_PROGRESS& Progress);

// ReadElfSegments, moving the progress (when given) past each loadable segment's bytes.
QMemBlocks _ReadElfSegments(const ELF_FILE* pFile, const FILE_PROGRESS* pProgress);

} // namespace YFile
