// YFile internals for white-box tests.
#pragma once

#include <QtGlobal>

namespace YFile {

// Makes every CSafeFile stop after Bytes bytes of its temporary file and fail with the error
// Errno (a full disk: ENOSPC), as the system would; a negative count writes normally again.
void SetReplaceFault(qint64 Bytes, int Errno = 28 /* ENOSPC */);

} // namespace YFile
