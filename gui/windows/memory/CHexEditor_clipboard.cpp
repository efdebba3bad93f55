// The hex editor's clipboard commands: the selection copied as hex text, as characters, as raw
// bytes or as a C initializer list, and clipboard data pasted into target memory.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/memcache.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"

namespace {

// Turns the current selection into clipboard data and writes clipboard data at the cursor. Both
// text copies share one walk that rereads the target line by line and formats each line in the
// shared page and line buffers, while the binary and initializer copies take the whole range in a
// single read. These reads go through ReadMem rather than the view's cache, so a copy may differ
// from what was last drawn. A paste first picks a format, then calls WriteMem directly without
// passing through the queue of typed edits.
const char _sMimeText[] = "text/plain";
const char _sMimeBinary[] = "application/octet-stream";
const U64 MAX_COPY_BYTES = 0x10000000; // a longer selection is not copied as raw bytes

// Hands a new MIME data object to the clipboard; false when the application has none.
bool _SetClipboard(QMimeData* pMime) {
  QClipboard* pClip = QGuiApplication::clipboard();
  // Ownership of pMime ends here either way: it is deleted on failure and belongs to the clipboard
  // on success. Callers must not touch it after the call.
  if (pClip == nullptr) {
    delete pMime;
    return false;
  }
  pClip->setMimeData(pMime, QClipboard::Clipboard);
  return true;
}

// Exactly the form Copy Hex produces: groups of hex digit pairs, "--" or ".." pairs, separated
// by blanks and line breaks.
bool _IsHexCopyText(const QString& Text) {
  // At least one group is needed, so blank text does not match. A group holds one kind of pair:
  // "12 --" matches, while "12--" and the odd-length "123" do not. _PasteHexText relies on both
  // rules.
  static const QRegularExpression s_Form(
      QStringLiteral("\\A[ \\r\\n]*(?:(?:[0-9A-Fa-f]{2})+|(?:--)+|(?:\\.\\.)+)"
                     "(?:[ \\r\\n]+(?:(?:[0-9A-Fa-f]{2})+|(?:--)+|(?:\\.\\.)+))*[ \\r\\n]*\\z"));
  return s_Form.match(Text).hasMatch();
}

} // namespace

//
// Copy
//

QString CHexEditor::_GetSelectionText(bool Hex) {
  // S is shared state: its page buffers, line text and mark count are overwritten for every line,
  // so each line's text must be taken before the next is formatted.
  HEXEDIT_SHARED& S = _HexShared();
  const U64 n = std::min((U64)GetBytesPerLine(), (U64)HEXEDIT_MAX_BYTES_PER_LINE);
  // Without bytes per line the walk cannot advance; without a selection there is nothing.
  if (n == 0 || Selection.Length == 0) return QString();
  const U64 Lo = std::min(Selection.Anchor, Selection.End);
  const U64 Hi = std::max(Selection.Anchor, Selection.End);
  const U64 FirstLine = GetLineStart(Lo), LastLine = GetLineStart(Hi);
  const int H0 = (int)(2 * S.AddrWidth + 2);
  QString Result;
  for (U64 Line = FirstLine;; Line += n) {
    // The first test catches a line whose end wraps past 64 bits, the second one that ends beyond
    // MaxAddr. Such a line is not read, and the formatter is told so.
    const bool NoBytes = Line + n - 1 < Line || Line + n - 1 > S.MaxAddr;
    memset(S.abPageData, 0, (size_t)n);
    // The status is preset because the result of ReadMem is ignored: with no read callback the
    // bytes stay marked as not cached.
    memset(S.abPageStatus, MEMCACHE_NOT_CACHED, (size_t)n);
    if (!NoBytes) ReadMem(Line, n, S.abPageData, S.abPageStatus);
    S.NumMarks = 0;
    const U64 From = std::max(Lo, Line), To = std::min(Hi, Line + n - 1);
    if (Hex) {
      const int Len = _FormatHexItems(Line, n, NoBytes, 0);
      // The leftmost and rightmost columns are searched for, not taken from From and To, because
      // in an item shown with its bytes reversed the lowest address is not the leftmost.
      // Subtracting H0 turns a column into an index into acLineText.
      int First = INT_MAX, Last = -1;
      for (U64 x = From;; ++x) {
        First = std::min(First, GetHexColumn(x, 0) - H0);
        Last = std::max(Last, GetHexColumn(x, 1) - H0);
        // Tested before the increment, since To may be the highest 64-bit address and x <= To
        // would then never fail.
        if (x == To) break;
      }
      // Only the two edge lines are cut to the selection; a line between them is taken from its
      // first column to its end.
      if (Line != FirstLine) First = 0;
      if (Line != LastLine) Last = Len - 2; // the final blank dropped
      if (Line != FirstLine) Result += QLatin1Char('\n');
      Result += QString::fromLatin1(S.acLineText + First, std::max(0, Last - First + 1));
    } else {
      _FormatChars(Line, n, NoBytes, 0);
      // One character per byte, so the offset in the line is the index. Lines are joined without a
      // break, unlike the hex text.
      Result += QString::fromLatin1(S.acLineText + (From - Line), (qsizetype)(To - From + 1));
    }
    S.NumMarks = 0;
    if (Line == LastLine) break;
  }
  return Result;
}

QString CHexEditor::_GetSelectionHexText() {
  return _GetSelectionText(true);
}

QString CHexEditor::_GetSelectionAsciiText() {
  return _GetSelectionText(false);
}

// Returns an empty array for no selection or one that is too long; both callers take that as
// nothing to copy. The status is dropped, so a byte the read leaves unfilled comes out as 0.
QByteArray CHexEditor::_ReadSelection() {
  if (Selection.Length == 0 || Selection.Length > MAX_COPY_BYTES) return QByteArray();
  const U64 Lo = std::min(Selection.Anchor, Selection.End);
  QByteArray Data((qsizetype)Selection.Length, '\0');
  QByteArray Status((qsizetype)Selection.Length, (char)MEMCACHE_NOT_CACHED);
  ReadMem(Lo, Selection.Length, (U8*)Data.data(), (U8*)Status.data());
  return Data;
}

// sFormat goes only into the log message; the clipboard receives plain text in either case.
void CHexEditor::_CopyText(const QString& Text, const char* sFormat) {
  if (Text.isEmpty()) return; // no selection, or no bytes per line: the clipboard stays
  auto* pMime = new QMimeData();
  pMime->setText(Text);
  if (!_SetClipboard(pMime)) return;
  LogInfo(QStringLiteral("Memory selection copied to the clipboard (format=%1)")
              .arg(QLatin1String(sFormat)));
}

void CHexEditor::OnActionCopyTriggered() {
  OnActionCopyHexTriggered();
}

void CHexEditor::OnActionCopyHexTriggered() {
  _CopyText(_GetSelectionHexText(), "hex");
}

void CHexEditor::OnActionCopyTextTriggered() {
  _CopyText(_GetSelectionAsciiText(), "text");
}

void CHexEditor::OnActionCopyBinaryTriggered() {
  const QByteArray Data = _ReadSelection();
  if (Data.isEmpty()) {
    LogWarning(QStringLiteral("Copy action could not be performed: no data to copy"));
    return;
  }
  auto* pMime = new QMimeData();
  // Offered under the binary type alone, so that a paste into this editor takes the raw branch and
  // writes the bytes unchanged.
  pMime->setData(QLatin1String(_sMimeBinary), Data);
  if (!_SetClipboard(pMime)) return;
  LogInfo(QStringLiteral("Memory selection copied to the clipboard (format=binary)"));
}

void CHexEditor::OnActionCopyIntListTriggered() {
  const QByteArray Data = _ReadSelection();
  if (Data.isEmpty()) {
    LogWarning(QStringLiteral("Copy action could not be performed: no data to copy"));
    return;
  }
  const U64 s = BytesPerItem != 0 ? BytesPerItem : 1;
  // Only whole items are listed, counted from the lowest selected address: 10 bytes with 4-byte
  // items give 2 items, and the last 2 bytes are left out.
  const U64 m = (U64)Data.size() / s;
  const U64 p = GetBytesPerLine() / s; // 0: one line without breaks
  QByteArray Text;
  char ac[24];
  for (U64 i = 0; i < m; ++i) {
    U64 v = 0;
    // The lowest address becomes the lowest byte whatever BigEndian says: 78 56 34 12 gives
    // 0x12345678.
    for (U64 k = 0; k < s; ++k)
      v |= (U64)(U8)Data[(qsizetype)(i * s + k)] << (8 * k);
    snprintf(ac, sizeof(ac), "0x%.*llX", (int)(2 * s), (unsigned long long)v);
    Text += ac;
    // With p = 4, six items break after the fourth and end without a comma; eight items end in a
    // comma and a line break, which a C initializer list allows.
    if (p != 0 && (i + 1) % p == 0) {
      Text += ",\n";
    } else if (i + 1 < m) {
      Text += ", ";
    }
  }
  auto* pMime = new QMimeData();
  pMime->setData(QLatin1String(_sMimeText), Text);
  if (!_SetClipboard(pMime)) return;
  LogInfo(QStringLiteral("Memory selection copied to the clipboard (format=hex as C initializer)"));
}

//
// Paste
//

void CHexEditor::OnActionPasteTriggered() {
  if (!IsEditorEnabled()) return;
  QClipboard* pClip = QGuiApplication::clipboard();
  const QMimeData* pMime = pClip != nullptr ? pClip->mimeData(QClipboard::Clipboard) : nullptr;
  if (pMime == nullptr || pMime->formats().isEmpty()) return;
  // Text is preferred when both types are offered.
  if (pMime->hasFormat(QLatin1String(_sMimeText))) {
    const QString Text = QString::fromUtf8(pMime->data(QLatin1String(_sMimeText)));
    // The active column decides what digits mean: "4142" pasted in the hex column writes two
    // bytes, in the character column the four characters themselves. Text not in the copied form
    // is written as raw characters in both.
    if (!AsciiActive && _IsHexCopyText(Text)) {
      _PasteHexText(Text);
    } else {
      PasteData(QLatin1String(_sMimeText));
    }
  } else if (pMime->hasFormat(QLatin1String(_sMimeBinary))) {
    PasteData(QLatin1String(_sMimeBinary));
  } else {
    LogWarning(QStringLiteral("Cannot paste clipboard contents: unsupported content type"));
  }
}

void CHexEditor::OnKeyPastePressed(QKeyEvent* pEvent) {
  (void)pEvent;
  OnActionPasteTriggered();
}

void CHexEditor::_PasteHexText(const QString& Text) {
  // Groups are items as shown: with the item's width and little-endian order their bytes
  // stand reversed. "--" and ".." groups keep their bytes' places but write nothing.
  const U64 Max = _HexShared().MaxAddr;
  // Addr advances for every byte place, written or not, while RunAddr holds the address of the
  // first byte in Run.
  const U64 Start = AlignToItem(Cursor.Address);
  U64 Addr = Start;
  QByteArray Run;
  U64 RunAddr = Start;
  bool Full = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Joins neighbouring bytes into one write. "11 22 -- 44" pasted at 0x100 with 1-byte items gives
  // two writes: 11 22 at 0x100 and 44 at 0x103.
  auto Flush = [&]() {
    if (!Run.isEmpty()) WriteMem(RunAddr, (U64)Run.size(), (const U8*)Run.constData());
    Run.clear();
  };
  const QStringList Groups =
      Text.split(QRegularExpression(QStringLiteral("[ \\r\\n]+")), Qt::SkipEmptyParts);
  for (const QString& g : Groups) {
    const qsizetype Bytes = g.size() / 2;
    QByteArray b;
    // The first character speaks for the whole group, because _IsHexCopyText admitted only groups
    // of one kind. For a placeholder b stays empty, which the loop below takes as a gap.
    if (g[0] != QLatin1Char('-') && g[0] != QLatin1Char('.')) {
      b = QByteArray::fromHex(g.toLatin1());
      // Only a group as wide as the current item is reversed. With 4-byte little-endian items
      // "12345678" is written as 78 56 34 12, but "1234" as 12 34.
      if (Bytes == BytesPerItem && !BigEndian) std::reverse(b.begin(), b.end());
    }
    for (qsizetype k = 0; k < Bytes && !Full; ++k) {
      if (b.isEmpty()) {
        Flush();
      } else {
        if (Run.isEmpty()) RunAddr = Addr;
        Run.append(b[k]);
      }
      // Set before the increment, which could wrap to 0 when Max is the highest 64-bit value; the
      // flag then ends both loops.
      if (Addr == Max) Full = true; // nothing is written past the last address
      ++Addr;
    }
    if (Full) break;
  }
  // Writes the run still open when the text or the address space ends.
  Flush();
  QApplication::restoreOverrideCursor();
}
