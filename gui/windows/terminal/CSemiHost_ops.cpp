// The semihosting operations: each reads its parameter block, serves the request with the
// terminal, a host file, the host clock or the settings, and yields the target's result.
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <cerrno>

#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/terminal/CSemiHost.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "gui/windows/terminal/writef.h"

namespace {

// Serves the semihosting operations, one handler each: a handler takes the trap's parameter,
// usually the address of a block in target memory, stores the target's result and reports whether
// it is finished or waits for terminal input. Parameters come in through _ReadParamWords, and
// failures mostly leave through _Fail, which answers -1. SYS_OPEN enters host files in _Files
// under their host handle, and the read, write, seek, length and close handlers look them up
// there. Host error numbers stay in _HostErrno until SYS_ERRNO asks. Open, remove and rename need
// the settings dialog's permission before they act on a host file.
enum : U32 {
  NAME_MAX_LEN = 254,      // longest file name
  WRITE_PIECE = 4095,      // bytes read from the target per SYS_WRITE piece
  READ_PIECE = 32767,      // bytes read from a file per SYS_READ piece
  STRING_PIECE = 256,      // bytes of a SYS_WRITE0 piece
  OPEN_READ = 1,           // access flags of an open
  OPEN_WRITE = 2,          //
  OPEN_APPEND = 4,         //
  OPEN_TRUNCATE = 8,       //
  OP_OPEN = 0x01,          // the policy's operation numbers
  OP_REMOVE = 0x0E,        //
  OP_RENAME = 0x0F,        //
  SYS_READ = 0x06,         //
  TTY_HANDLE = 0xFFFFFF00, // SEMIHOST_TERMINAL_HANDLE's low 32 bits
};

// Starts with a blank because it is appended directly to the command's name.
const char* const _sUnreadable = " failed: target memory could not be read.";

// Access flags by SYS_OPEN mode (the published fopen modes).
U32 _AccessFlags(U64 Mode) {
  // Indexed by the mode number; neighbours share their flags because the binary variant of a mode
  // opens the file the same way. Mode 4 gives OPEN_WRITE | OPEN_TRUNCATE, as does mode 5.
  static const U32 s_aFlags[12] = {
      OPEN_READ,
      OPEN_READ,
      OPEN_READ | OPEN_WRITE,
      OPEN_READ | OPEN_WRITE,
      OPEN_WRITE | OPEN_TRUNCATE,
      OPEN_WRITE | OPEN_TRUNCATE,
      OPEN_READ | OPEN_WRITE | OPEN_TRUNCATE,
      OPEN_READ | OPEN_WRITE | OPEN_TRUNCATE,
      OPEN_WRITE | OPEN_APPEND,
      OPEN_WRITE | OPEN_APPEND,
      OPEN_READ | OPEN_WRITE,
      OPEN_READ | OPEN_WRITE,
  };
  // A mode of 12 or more yields no flags, which _SysOpen treats as a failed open.
  return Mode < 12 ? s_aFlags[Mode] : 0u;
}

// Translates the access bits for QFile. The Text flag is not set, so bytes pass between target and
// file without line end conversion.
QIODevice::OpenMode _OpenMode(U32 Flags) {
  QIODevice::OpenMode Mode = QIODevice::NotOpen;
  if (Flags & OPEN_READ) Mode |= QIODevice::ReadOnly;
  if (Flags & OPEN_WRITE) Mode |= QIODevice::WriteOnly;
  if (Flags & OPEN_APPEND) Mode |= QIODevice::Append;
  if (Flags & OPEN_TRUNCATE) Mode |= QIODevice::Truncate;
  return Mode;
}

// The value 1 is the index of the terminal entry in the dialog's input list; any other value
// selects the popup dialog.
bool _InputViaTerminal() {
  return CSemihostSettingsDialog::GetSettingValue("InputViaTerminal") == 1;
}

// Latin-1 maps each byte to one character, so no byte sequence can fail to convert.
QString _Text(const QByteArray& Bytes) {
  return QString::fromLatin1(Bytes);
}

} // namespace

// A failed operation is still a finished one: the target gets -1 and goes on, hence OUTCOME_DONE.
// All bits are set so that the result reads as -1 in a 4-byte as well as an 8-byte register. An
// empty message keeps the console quiet, as after a refused permission.
int CSemiHost::_Fail(U64* pResult, const QString& Message) {
  if (!Message.isEmpty()) _PrintError(Message);
  *pResult = ~0ull;
  return OUTCOME_DONE;
}

// Null for a handle that is not in the table. The table keeps ownership, so callers must not
// delete the file without erasing its entry.
QFile* CSemiHost::_FindFile(U64 Handle) const {
  const auto it = _Files.find(Handle);
  return it != _Files.end() ? it->second : nullptr;
}

// Only the low 32 bits count, so a terminal handle that the target sign-extended to
// 0xFFFFFFFFFFFFFF00 matches too. The values 0 to 2 are the standard streams.
bool CSemiHost::_IsTerminalHandle(U64 Handle) const {
  const U32 Low = (U32)Handle;
  return Low <= 2 || Low == TTY_HANDLE;
}

// The length is checked before it is narrowed to 32 bits, so a huge 64-bit value cannot slip
// through as a small one: 254 is accepted, 255 gives -2. Length 0 succeeds with an empty name and
// without touching target memory. A partial read counts as unreadable.
int CSemiHost::_ReadFileName(U64 Addr, U64 Length, QByteArray& Name) {
  if (Length > NAME_MAX_LEN) return -2;
  Name = QByteArray((int)Length, '\0');
  if (Length == 0) return 0;
  return _ReadTargetMem(Addr, (U32)Length, (U8*)Name.data()) < (U32)Length ? -1 : 0;
}

int CSemiHost::_SysIsConnected(U64, U64* pResult) {
  *pResult = 1;
  return OUTCOME_DONE;
}

// The status passed by the target is not looked at; the answer is 0 for any value.
int CSemiHost::_SysIsError(U64, U64* pResult) {
  *pResult = 0;
  return OUTCOME_DONE;
}

// The block holds the name's address, the mode and the name's length, in that order. The steps run
// from cheap to lasting: read the name, sort out the names starting with a colon, check mode and
// existence, ask for permission, and only then open the file and enter it in the table.
int CSemiHost::_SysOpen(U64 Block, U64* pResult) {
  const QString Cmd = QStringLiteral("Command SYS_OPEN");
  U64 aw[3] = {};
  if (_ReadParamWords(Block, 3, aw) != 0) return _Fail(pResult, Cmd + _sUnreadable);
  QByteArray Name;
  const int r = _ReadFileName(aw[0], aw[2], Name);
  if (r == -2) return _Fail(pResult, Cmd + " failed: max. file name size exceeded.");
  if (r != 0) return _Fail(pResult, Cmd + _sUnreadable);
  if (Name == ":tt") {
    *pResult = SEMIHOST_TERMINAL_HANDLE;
    return OUTCOME_DONE;
  }
  // Pseudo-files of the semihosting libraries (":semihosting-features") are not host files.
  if (Name.startsWith(':')) {
    _PrintInfo(
        QStringLiteral("SYS_OPEN of \"%1\": no such pseudo-file, answered -1.").arg(_Text(Name)));
    *pResult = ~0ull;
    return OUTCOME_DONE;
  }
  const QString FileName = _Text(Name);
  U32 Flags = _AccessFlags(aw[1]);
  // Modes 0 to 3 require an existing file. Without this check modes 2 and 3 would create it, since
  // QFile creates a missing file when opened for reading and writing. It also spares the user a
  // permission question about a file that is not there.
  if (aw[1] <= 3 && !QFile::exists(FileName)) Flags = 0;
  if (Flags == 0) return _Fail(pResult, Cmd + " failed: file could not be opened.");
  if (CSemihostSettingsDialog::CheckFileOpPermission(OP_OPEN, Flags, FileName, QString()) !=
      SEMIHOST_ALLOW) {
    return _Fail(pResult, QString());
  }
  QFile* pFile = new QFile(FileName);
  if (!YFile::Open(_OpenMode(Flags), *pFile)) {
    // errno is saved before the delete, which may make host calls that change it.
    _HostErrno = errno;
    delete pFile;
    return _Fail(pResult, Cmd + " failed: file could not be opened.");
  }
  // The host's descriptor serves as the target's handle and as the key in _Files, so later
  // operations find the file by the number they are given.
  const U64 Handle = (U64)(I64)pFile->handle();
  if (QFile* pOld = _FindFile(Handle)) delete pOld;
  _Files[Handle] = pFile;
  *pResult = Handle;
  return OUTCOME_DONE;
}

// The entry leaves the table before the object is deleted, so _Files never holds a dangling
// pointer.
int CSemiHost::_SysClose(U64 Block, U64* pResult) {
  U64 Handle = 0;
  if (_ReadParamWords(Block, 1, &Handle) != 0) {
    return _Fail(pResult, QStringLiteral("Command SYS_CLOSE") + _sUnreadable);
  }
  QFile* pFile = _FindFile(Handle);
  if (pFile == nullptr) {
    _HostErrno = EBADF;
    return _Fail(pResult, QStringLiteral("Command SYS_CLOSE failed: invalid file handle."));
  }
  pFile->close();
  _Files.erase(Handle);
  delete pFile;
  *pResult = 0;
  return OUTCOME_DONE;
}

// The parameter is the address of the character itself, not of a block. The target gets 0 even if
// the read failed; the console line is the only sign of it.
int CSemiHost::_SysWriteC(U64 Block, U64* pResult) {
  U8 c = 0;
  *pResult = 0;
  if (_ReadTargetMem(Block, 1, &c) < 1) {
    _PrintError(QStringLiteral("Command SYS_WRITEC") + _sUnreadable);
    return OUTCOME_DONE;
  }
  CTerminalWindow::GetInstance()->AddText(c == 0 ? QString() : QString(QChar(c)));
  return OUTCOME_DONE;
}

// The parameter is the string's own address. The text is fetched in pieces of 256 bytes, and a
// shorter piece marks the end: 600 characters arrive as 256, 256 and a short rest. A string of
// exactly 256 needs a second, short read to find its end.
int CSemiHost::_SysWrite0(U64 Block, U64* pResult) {
  char ac[STRING_PIECE];
  U64 Addr = Block;
  for (;;) {
    const U32 n = _ReadTargetString(Addr, ac);
    CTerminalWindow::GetInstance()->AddText(QString::fromLatin1(ac, (qsizetype)n));
    Addr += STRING_PIECE;
    if (n < STRING_PIECE || _Aborted) break;
  }
  *pResult = 0;
  return OUTCOME_DONE;
}

// Answers the number of bytes not written, so 0 means success. For 10000 bytes the pieces are
// 4095, 4095 and 1810; if the second cannot be read, the answer is 5905.
int CSemiHost::_SysWrite(U64 Block, U64* pResult) {
  const QString Cmd = QStringLiteral("Command SYS_WRITE");
  U64 aw[3] = {};
  if (_ReadParamWords(Block, 3, aw) != 0) return _Fail(pResult, Cmd + _sUnreadable);
  // The length is taken as a signed 32-bit number. Zero and negative values are answered with 0
  // before the handle is looked at.
  const I32 Length = (I32)(U32)aw[2];
  *pResult = 0;
  if (Length <= 0) return OUTCOME_DONE;
  const bool Terminal = _IsTerminalHandle(aw[0]);
  QFile* pFile = Terminal ? nullptr : _FindFile(aw[0]);
  if (pFile == nullptr && !Terminal) {
    _HostErrno = EBADF;
    return _Fail(pResult, Cmd + " failed: invalid file handle.");
  }
  U32 Left = (U32)Length;
  U64 Addr = aw[1];
  QByteArray Piece(WRITE_PIECE, '\0');
  while (Left > 0 && !_Aborted) {
    const U32 n = qMin<U32>(Left, WRITE_PIECE);
    // A piece that is only partly readable is not written at all and stays counted in Left.
    if (_ReadTargetMem(Addr, n, (U8*)Piece.data()) < n) break;
    const QByteArray Bytes = Piece.left((qsizetype)n);
    if (Terminal) {
      // Terminal text ends at the first zero byte of a piece, yet the whole piece counts as
      // written.
      const QString Text = QString::fromLatin1(Bytes.constData(), qstrnlen(Bytes.constData(), n));
      if ((U32)aw[0] == 2) {
        _PrintToTerminal(Text);
      } else {
        CTerminalWindow::GetInstance()->AddText(Text);
      }
    } else if (pFile->write(Bytes) < (qint64)n) {
      // After a short write the whole piece remains in Left, including any part the file accepted.
      _HostErrno = errno;
      break;
    }
    Left -= n;
    Addr += n;
  }
  // Empties QFile's buffer, so the data is handed to the host before the target continues.
  if (pFile != nullptr) pFile->flush();
  *pResult = Left;
  return OUTCOME_DONE;
}

// Answers the number of bytes not read. Asking for 100 bytes with 40 left in the file gives 60; at
// the end of the file the answer is the full 100. Terminal handles take their input from the
// terminal window or from a dialog, depending on the setting.
int CSemiHost::_SysRead(U64 Block, U64* pResult) {
  U64 aw[3] = {};
  if (_ReadParamWords(Block, 3, aw) != 0) {
    return _Fail(pResult, QStringLiteral("Semihosting Command SYS_READ") + _sUnreadable);
  }
  *pResult = 0;
  if ((I64)aw[2] <= 0) return OUTCOME_DONE;
  QFile* pFile = _IsTerminalHandle(aw[0]) ? nullptr : _FindFile(aw[0]);
  if (pFile == nullptr && !_IsTerminalHandle(aw[0])) {
    _HostErrno = EBADF;
    return _Fail(pResult, QStringLiteral("Command SYS_READ failed: invalid file handle."));
  }
  if (pFile != nullptr) {
    U64 Left = aw[2];
    U64 Addr = aw[1];
    while (Left > 0 && !_Aborted) {
      const QByteArray Bytes = pFile->read((qint64)qMin<U64>(Left, READ_PIECE));
      // An empty result means end of file or a read error; both end the loop and leave the rest in
      // Left.
      if (Bytes.isEmpty()) break;
      _WriteTargetMem(Addr, (U32)Bytes.size(), (const U8*)Bytes.constData());
      Addr += (U64)Bytes.size();
      Left -= (U64)Bytes.size();
    }
    *pResult = Left;
    return OUTCOME_DONE;
  }
  if (_InputViaTerminal()) {
    // The target buffer is remembered because this call returns before the user has typed
    // anything. OUTCOME_PENDING leaves the request open, and the text comes in through
    // DeliverInput.
    _InputAddr = aw[1];
    _InputLength = aw[2];
    _PrintInfo(QStringLiteral("Semihosting input request started"));
    CTerminalWindow::GetInstance()->WaitForInput();
    return OUTCOME_PENDING;
  }
  const U32 Limit = (U32)aw[2];
  CInputDialog Dialog(GetMainWindowWidget());
  Dialog.SetTitleFromActionText(QStringLiteral("Target application is waiting for input"));
  Dialog.pGroupBox->setTitle(QStringLiteral("Enter input and press OK"));
  Dialog.pButtonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  Dialog.pLabel->setText(QStringLiteral("0/%1 characters").arg(Limit));
  // The dialog takes an int, so a larger limit is capped: 0xFFFFFFFF becomes 0x7FFFFFFF.
  Dialog.SetCharLimit((int)qMin<U32>(Limit, 0x7FFFFFFF));
  const QString Text = Dialog.GetMultiLineText();
  // The target may have been disconnected while the dialog was open; its memory must not be
  // written then.
  if (_Aborted) return OUTCOME_DONE;
  *pResult = (U64)_WriteTargetString(Text, aw[1], aw[2]);
  return OUTCOME_DONE;
}

// Has no target buffer, as the character itself is the result. With terminal input the answer
// follows later, as for SYS_READ.
int CSemiHost::_SysReadC(U64, U64* pResult) {
  if (_InputViaTerminal()) {
    _PrintInfo(QStringLiteral("Semihosting input request started"));
    CTerminalWindow::GetInstance()->WaitForInput();
    return OUTCOME_PENDING;
  }
  CInputDialog Dialog(GetMainWindowWidget());
  Dialog.SetTitleFromActionText(QStringLiteral("Target application is waiting for input"));
  Dialog.pGroupBox->setTitle(QStringLiteral("Enter a character and press OK"));
  Dialog.pButtonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  // A null character is answered with -1. Others are narrowed to their Latin-1 byte, so 'A' gives
  // 0x41.
  const QChar c = Dialog.GetChar();
  *pResult = c.unicode() != 0 ? (U64)(I64)(I8)c.toLatin1() : ~0ull;
  return OUTCOME_DONE;
}

// A handle that is not known is no error here; it is answered with 0.
int CSemiHost::_SysIsTty(U64 Block, U64* pResult) {
  U64 Handle = 0;
  if (_ReadParamWords(Block, 1, &Handle) != 0) {
    return _Fail(pResult, QStringLiteral("Command SysIsTty") + _sUnreadable);
  }
  *pResult = Handle == SEMIHOST_TERMINAL_HANDLE || Handle == 1 ? 1 : 0;
  return OUTCOME_DONE;
}

// The offset is absolute. With 4-byte words it arrives zero-extended, so 0x80000000 means 2 GiB
// into the file and not a negative position.
int CSemiHost::_SysSeek(U64 Block, U64* pResult) {
  U64 aw[2] = {};
  if (_ReadParamWords(Block, 2, aw) != 0) {
    return _Fail(pResult, QStringLiteral("Command SYS_SEEK") + _sUnreadable);
  }
  QFile* pFile = _FindFile(aw[0]);
  if (pFile == nullptr) {
    _HostErrno = EBADF;
    return _Fail(pResult, QStringLiteral("Command SYS_SEEK failed: invalid file handle."));
  }
  if (!pFile->seek((qint64)aw[1])) {
    return _Fail(pResult, QStringLiteral("Command SYS_SEEK failed. Could not seek position."));
  }
  *pResult = 0;
  return OUTCOME_DONE;
}

int CSemiHost::_SysFlen(U64 Block, U64* pResult) {
  U64 Handle = 0;
  if (_ReadParamWords(Block, 1, &Handle) != 0) {
    return _Fail(pResult, QStringLiteral("Command SYS_FLEN") + _sUnreadable);
  }
  // The terminal has no length and is answered before the table lookup, which would report a bad
  // handle.
  if (_IsTerminalHandle(Handle)) {
    *pResult = 0;
    return OUTCOME_DONE;
  }
  QFile* pFile = _FindFile(Handle);
  if (pFile == nullptr) {
    _HostErrno = EBADF;
    return _Fail(pResult, QStringLiteral("Command SYS_FLEN failed: invalid file handle."));
  }
  *pResult = (U64)pFile->size() & 0xFFFFFFFFull;
  return OUTCOME_DONE;
}

int CSemiHost::_SysTmpNam(U64, U64* pResult) {
  return _Fail(pResult,
               QStringLiteral("Command SYS_TMPNAM failed: declined for security reasons."));
}

// Declined without reading the parameter: no command of the target ever reaches the host's
// interpreter from here.
int CSemiHost::_SysSystem(U64, U64* pResult) {
  return _Fail(pResult, QStringLiteral("Command SYS_SYSTEM failed: target tries to pass a command "
                                       "to host command interpreter. Declined for security "
                                       "reasons."));
}

int CSemiHost::_SysRemove(U64 Block, U64* pResult) {
  const QString Cmd = QStringLiteral("Command SYS_REMOVE");
  U64 aw[2] = {};
  if (_ReadParamWords(Block, 2, aw) != 0) return _Fail(pResult, Cmd + _sUnreadable);
  QByteArray Name;
  const int r = _ReadFileName(aw[0], aw[1], Name);
  if (r == -2) return _Fail(pResult, Cmd + " failed: max. file name size exceeded.");
  if (r != 0) return _Fail(pResult, Cmd + _sUnreadable);
  const QString FileName = _Text(Name);
  // The permission is settled before the file is looked for, so the question can come up for a
  // name that does not exist.
  if (CSemihostSettingsDialog::CheckFileOpPermission(OP_REMOVE, 0, FileName, QString()) !=
      SEMIHOST_ALLOW) {
    return _Fail(pResult, QString());
  }
  if (!QFile::remove(FileName)) {
    _HostErrno = errno;
    return _Fail(pResult, Cmd + " failed. File could not be removed, possibly because it does "
                                "not exist.");
  }
  *pResult = 0;
  return OUTCOME_DONE;
}

// The block holds address and length of the old name, then of the new one.
int CSemiHost::_SysRename(U64 Block, U64* pResult) {
  const QString Cmd = QStringLiteral("Command SYS_RENAME");
  U64 aw[4] = {};
  if (_ReadParamWords(Block, 4, aw) != 0) return _Fail(pResult, Cmd + _sUnreadable);
  // With both lengths checked here, _ReadFileName can only fail on unreadable memory below, so a
  // single message covers both names.
  if (aw[1] > NAME_MAX_LEN || aw[3] > NAME_MAX_LEN) {
    return _Fail(pResult, Cmd + " failed: max. file name size exceeded.");
  }
  QByteArray Old;
  QByteArray New;
  if (_ReadFileName(aw[0], aw[1], Old) != 0 || _ReadFileName(aw[2], aw[3], New) != 0) {
    return _Fail(pResult, Cmd + _sUnreadable);
  }
  const QString OldName = _Text(Old);
  const QString NewName = _Text(New);
  // The new name goes in as the file name and the old one as the extra argument.
  if (CSemihostSettingsDialog::CheckFileOpPermission(OP_RENAME, 0, NewName, OldName) !=
      SEMIHOST_ALLOW) {
    return _Fail(pResult, QString());
  }
  if (QFile::exists(NewName)) {
    if (AskConfirmOverwrite(NewName) != 1) {
      return _Fail(pResult, Cmd + " rejected by user.");
    }
    // QFile::rename does not replace an existing file, so the destination has to go first. This
    // confirmation comes on top of the rename permission.
    QFile::remove(NewName);
  }
  if (!QFile::rename(OldName, NewName)) {
    _HostErrno = errno;
    return _Fail(pResult, Cmd + " failed. File could not be renamed, possibly because a file "
                                "with the destination name already exists.");
  }
  *pResult = 0;
  return OUTCOME_DONE;
}

// Hundredths of a second, so 12345 ms become 1234. The count starts at the epoch and not at the
// program's start, so the target should use differences.
int CSemiHost::_SysClock(U64, U64* pResult) {
  *pResult = (U64)(QDateTime::currentMSecsSinceEpoch() / 10);
  return OUTCOME_DONE;
}

int CSemiHost::_SysTime(U64, U64* pResult) {
  *pResult = (U64)(QDateTime::currentMSecsSinceEpoch() / 1000);
  return OUTCOME_DONE;
}

// The handlers here set the number on some failures, and none of them clears it on success; it may
// therefore stem from an earlier operation.
int CSemiHost::_SysErrno(U64, U64* pResult) {
  *pResult = (U64)(I64)_HostErrno;
  return OUTCOME_DONE;
}

int CSemiHost::_SysGetCmdLine(U64 Block, U64* pResult) {
  const QString Cmd = QStringLiteral("Command SYS_GetCmdLine");
  const QString Text = CSemihostSettingsDialog::GetSettingText("TargetCmdLine");
  if (Text.isEmpty()) return _Fail(pResult, Cmd + " failed: command line was not specified.");
  U64 aw[2] = {};
  if (_ReadParamWords(Block, 2, aw) != 0) return _Fail(pResult, Cmd + _sUnreadable);
  // Bounded by the target's buffer. As the text is not empty at this point, n is 0 only for a
  // buffer of length 0.
  const U64 n = qMin<U64>(aw[1], (U64)Text.size());
  if (n == 0) return _Fail(pResult, Cmd + " failed: invalid buffer size.");
  QByteArray Bytes = Text.toUtf8().left((qsizetype)n);
  // The terminating zero is added only if there is room. Five ASCII characters in a buffer of 80
  // are written as 6 bytes; in a buffer of 5 they go without the zero.
  if ((U64)Bytes.size() < aw[1]) Bytes.append('\0');
  _WriteTargetMem(aw[0], (U32)Bytes.size(), (const U8*)Bytes.constData());
  const U32 Size = _WordSize(Block);
  // Word 1 of the block held the buffer size and now receives the text length, without the zero.
  // It lies 4 or 8 bytes into the block, depending on the word size.
  _WriteTargetItem(Block + Size, Size, n);
  *pResult = 0;
  return OUTCOME_DONE;
}

int CSemiHost::_SysHeapInfo(U64, U64* pResult) {
  _PrintError(QStringLiteral("Command SYS_HeapInfo not implemented."));
  *pResult = 0;
  return OUTCOME_DONE;
}

// With 4-byte words the operation passes the exit reason itself in the parameter; with
// 8-byte words the parameter is a block whose word 0 holds it.
int CSemiHost::_SysExit(U64 Block, U64* pResult) {
  U64 Code = Block;
  // The block is read only with 8-byte words. Otherwise Code keeps the parameter, so 0x20026 is
  // printed and answered as it stands.
  if (_WordSize(Block) == 8 && _ReadParamWords(Block, 1, &Code) != 0) {
    return _Fail(pResult, QStringLiteral("Command SysExit") + _sUnreadable);
  }
  _PrintInfo(QString::asprintf("Target application exited with exit code (0x%llX).",
                               (unsigned long long)Code));
  *pResult = Code;
  return OUTCOME_DONE;
}

int CSemiHost::_SysElapsed(U64, U64* pResult) {
  return _Fail(pResult, QStringLiteral("Command SYS_ELAPSED failed: command is not supported."));
}

int CSemiHost::_SysTickFreq(U64, U64* pResult) {
  return _Fail(pResult, QStringLiteral("Command SYS_TICKFREQ failed: command not supported."));
}

// Word 0 goes to FormatWriteF unchanged. Word 1 is one step further away: it is the address of a
// word that in turn holds the argument block's address. A negative return from the formatter
// becomes -1.
int CSemiHost::_SysWriteF(U64 Block, U64* pResult) {
  U64 aw[2] = {};
  if (_ReadParamWords(Block, 2, aw) != 0) return _Fail(pResult, QString());
  U64 ArgBlock = 0;
  if (_ReadParamWords(aw[1], 1, &ArgBlock) != 0) {
    return _Fail(pResult, QStringLiteral("Command SYS_WRITEF failed: argument block address "
                                         "could not be read from target memory @ ") +
                              StrConv::HexToStr(Block, 0, true, false, false));
  }
  const I32 r = FormatWriteF(aw[0], ArgBlock);
  *pResult = r >= 0 ? (U64)r : ~0ull;
  return OUTCOME_DONE;
}
