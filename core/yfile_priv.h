// YFile internals for white-box tests.
#pragma once

#include <QtGlobal>

namespace YFile {

// Makes every ReplaceText of a real file stop after Bytes bytes of its temporary file and fail,
// as a full disk would; a negative count writes normally again.
void SetReplaceFault(qint64 Bytes);

} // namespace YFile
