// The hex editor's file commands: a memory range saved to a file, a file loaded into memory and
// a range filled with a pattern, each logged as the script command that repeats it. Large
// ranges go in chunks so that no buffer of the whole range is ever made; the status bar's cancel
// flag, when a caller's cancel control sets it, stops them between two chunks.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>

#include "core/yfile.h"
#include "core/memcache.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"
#include "gui/windows/memory/CMemDialog.h"
#include "symbols/progress.h"

namespace {

// Least time between two repaints of the status bar while an operation runs.
const int BUSY_REPAINT_MS = 50;

// The wait cursor and the status bar's progress over the bytes of one operation, for the life
// of the object, so that every path removes both. The progress counts bytes scaled down until
// the total fits the bar's range. The loops hold the event loop, so the bar is brought up to
// date and repainted here, and its cancel flag read.
struct BUSY {
  BUSY(U64 Total, const char* sText) {
    while ((Total >> Shift) > (U64)INT_MAX)
      ++Shift;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PROGRESS_Start(0, (int)(Total >> Shift), QString::fromLatin1(sText));
  }
  ~BUSY() {
    PROGRESS_End();
    QApplication::restoreOverrideCursor();
  }
  // Reports NumBytes done; false when the user canceled the operation.
  bool Done(U64 NumBytes) {
    PROGRESS_SetValue((int)(NumBytes >> Shift));
    CStatusBar* pBar = CStatusBar::GetIfCreated();
    if (pBar == nullptr) return true;
    if (!Shown.isValid() || Shown.elapsed() >= BUSY_REPAINT_MS) {
      pBar->_UpdateWidgets();
      // A progress bar just shown needs its place in the layout before it can paint.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      pBar->repaint();
      Shown.start();
    }
    return !pBar->WasCanceled();
  }
  int Shift = 0;
  QElapsedTimer Shown; // since the last repaint; invalid before the first
};

QString _Hex(U64 v) {
  return QString::number(v, 16);
}

// Size cut so that the range from Addr ends at the last address at the latest.
U64 _Bounded(U64 Addr, U64 Size) {
  const U64 Max = _HexShared().MaxAddr;
  if (Size == 0) return 0;
  if (Addr > Max) return 0;
  return std::min(Size - 1, Max - Addr) + 1;
}

} // namespace

// A load or fill stopped by the user: what was written stays, and no command is logged, since
// it would repeat more than was done.
void CHexEditor::_LogCanceled(const char* sWhat, U64 Done, U64 Total) {
  LogWarning(QStringLiteral("memory %1 canceled after 0x%2 of 0x%3 bytes")
                 .arg(QLatin1String(sWhat), _Hex(Done), _Hex(Total)));
}

QString CHexEditor::_ResolvePath(const QString& Path) const {
  return Callbacks.pfResolveFilePath ? Callbacks.pfResolveFilePath(Path) : Path;
}

//
// Save
//

void CHexEditor::SaveToFile(U64 Addr, U64 Size, const QString& Path) {
  const QString Resolved = _ResolvePath(Path);
  const U64 n = _Bounded(Addr, Size);
  if (n != Size) {
    LogWarning(QStringLiteral(
        "failed to save memory data: not all bytes were successfully read from the target"));
    return;
  }
  // The bytes go to a temporary file beside the target, renamed into place only when all of
  // them were read and written.
  const QString Folder = QFileInfo(Resolved).absolutePath();
  YFile::CSafeFile File(Resolved);
  if ((!QDir(Folder).exists() && !QDir().mkpath(Folder)) || !File.Open()) {
    LogWarning(QStringLiteral("could not open file for writing"));
    return;
  }
  {
    BUSY Busy(n, "Saving memory to file...");
    QByteArray Data, Status;
    for (U64 Done = 0; Done < n;) {
      const U64 Chunk = std::min(n - Done, (U64)HEXEDIT_FILE_CHUNK);
      Data.fill('\0', (qsizetype)Chunk);
      Status.fill((char)MEMCACHE_NOT_CACHED, (qsizetype)Chunk);
      const int r = ReadMem(Addr + Done, Chunk, (U8*)Data.data(), (U8*)Status.data());
      if (r < 0 || (U64)r != Chunk) {
        File.Discard();
        LogWarning(QStringLiteral(
            "failed to save memory data: not all bytes were successfully read from the target"));
        return;
      }
      if (!File.WriteAll(Data)) break;
      Done += Chunk;
      if (!Busy.Done(Done) && Done < n) {
        File.Discard(); // an earlier file of that name stays as it was
        LogWarning(QStringLiteral("memory save canceled: no file written"));
        return;
      }
    }
    if (!File.Commit()) {
      LogWarning(QStringLiteral("could not write the file: ") + File.ErrorText());
      return;
    }
  }
  LogInfo(QStringLiteral("Target.SaveMemory (\"%1\", 0x%2, 0x%3);")
              .arg(Resolved, _Hex(Addr), _Hex(Size)));
}

//
// Load
//

void CHexEditor::LoadFromFile(U64 Addr, U64 Size, const QString& Path) {
  const QString Resolved = _ResolvePath(Path);
  QFile File(Resolved);
  if (!File.open(QIODevice::ReadOnly)) {
    LogWarning(QStringLiteral("could not open file for reading"));
    return;
  }
  {
    // At most the file's bytes, and nothing past the last address.
    const U64 n = _Bounded(Addr, std::min(Size, (U64)File.size()));
    BUSY Busy(n, "Loading memory from file...");
    U64 Done = 0;
    while (Done < n) {
      const QByteArray Data = File.read((qint64)std::min(n - Done, (U64)HEXEDIT_FILE_CHUNK));
      if (Data.isEmpty()) break;
      if (WriteMem(Addr + Done, (U64)Data.size(), (const U8*)Data.constData()) < 0) break;
      Done += (U64)Data.size();
      if (!Busy.Done(Done) && Done < n) {
        _LogCanceled("load", Done, n);
        return;
      }
    }
    // Nothing to load, or a read or write that stopped short, is no load.
    if (n == 0 || Done < n) {
      LogWarning(QStringLiteral("failed to load memory data: 0x%1 of 0x%2 bytes written")
                     .arg(_Hex(Done), _Hex(n)));
      return;
    }
  }
  LogInfo(QStringLiteral("Target.LoadMemory (\"%1\", 0x%2);").arg(Resolved, _Hex(Addr)));
}

//
// Fill
//

void CHexEditor::FillMemory(U64 Addr, U64 Size, int Width, U64 Value) {
  const U64 w = Width >= 1 && Width <= 8 ? (U64)Width : 1;
  const U64 n = _Bounded(Addr, Size);
  if (n != 0) {
    BUSY Busy(n, "Filling memory...");
    // Every chunk holds whole patterns, so each starts with the value's lowest byte.
    const U64 ChunkSize = HEXEDIT_FILE_CHUNK - HEXEDIT_FILE_CHUNK % w;
    QByteArray Pattern((qsizetype)std::min(n, ChunkSize), '\0');
    for (qsizetype k = 0; k < Pattern.size(); ++k)
      Pattern[k] = (char)(U8)(Value >> (8 * ((U64)k % w)));
    for (U64 Done = 0; Done < n;) {
      const U64 Chunk = std::min(n - Done, ChunkSize);
      if (WriteMem(Addr + Done, Chunk, (const U8*)Pattern.constData()) < 0) break;
      Done += Chunk;
      if (!Busy.Done(Done) && Done < n) {
        _LogCanceled("fill", Done, n);
        return;
      }
    }
  }
  if (w == 1) {
    LogInfo(QStringLiteral("Target.FillMemory (0x%1, 0x%2, 0x%3);")
                .arg(_Hex(Addr), _Hex(Size), _Hex(Value)));
  } else {
    LogInfo(QStringLiteral("Target.FillMemoryEx (0x%1, 0x%2, %3, 0x%4);")
                .arg(_Hex(Addr), _Hex(Size))
                .arg(w)
                .arg(_Hex(Value)));
  }
}

//
// The commands
//

void CHexEditor::OnActionSaveTriggered() {
  if (!IsEditorEnabled()) return;
  U64 Start = 0, Length = 0;
  GetSelectionOrView(&Start, &Length);
  CMemDialog Dialog(this, Qt::WindowFlags(), &Callbacks);
  Dialog.SetMode(CMemDialog::MODE_SAVE);
  if (Length != 0) {
    Dialog.SetStartAddr(Start);
    Dialog.SetNumBytes(Length);
  }
  if (Dialog.exec() != QDialog::Accepted) return;
  const QString Path = Dialog.GetGenericValue();
  if (Callbacks.pfConfirmOverwrite && Callbacks.pfConfirmOverwrite(_ResolvePath(Path)) < 1) return;
  SaveToFile(Dialog.GetStartAddr(), Dialog.GetNumBytes(), Path);
}

void CHexEditor::OnActionLoadTriggered() {
  if (!IsEditorEnabled()) return;
  const U64 Start = AsciiActive ? Cursor.Address : AlignToItem(Cursor.Address);
  CMemDialog Dialog(this, Qt::WindowFlags(), &Callbacks);
  Dialog.SetStartAddr(Start);
  Dialog.SetMode(CMemDialog::MODE_LOAD);
  if (Dialog.exec() != QDialog::Accepted) return;
  LoadFromFile(Dialog.GetStartAddr(), Dialog.GetNumBytes(), Dialog.GetGenericValue());
}

void CHexEditor::OnActionFillTriggered() {
  if (!IsEditorEnabled()) return;
  U64 Start = 0, Length = 0;
  GetSelectionOrView(&Start, &Length);
  CMemDialog Dialog(this, Qt::WindowFlags(), &Callbacks);
  Dialog.SetMode(CMemDialog::MODE_FILL);
  if (Length != 0) {
    Dialog.SetStartAddr(Start);
    Dialog.SetNumBytes(Length);
  }
  Dialog.SetWidth((U64)GetCheckedBytesPerItem());
  if (Dialog.exec() != QDialog::Accepted) return;
  U64 Value = 0;
  if (!CMemDialog::ParseHexValue(Dialog.GetGenericValue(), &Value)) {
    LogWarning(QStringLiteral("memory not filled: the fill value \"%1\" is no number")
                   .arg(Dialog.GetGenericValue()));
    return;
  }
  FillMemory(Dialog.GetStartAddr(), Dialog.GetNumBytes(), Dialog.GetWidth(), Value);
}
