// CSrcFile: the record the source window and the Source Files window keep per source file: its
// identity (file number, paths, names), what the symbol database says of its code, whether it
// exists, and the view state of its document. QSrcFiles carries lists of them. The record also
// writes and reads the per-user file's line of an open document and fills the file's tool tip.
// GUI thread only.
#pragma once

#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/types.h"

class CSrcFile {
public:
  // The per-user file keys of an open document, by id.
  enum USER_SETTING : I32 {
    USER_OPEN_DOCUMENT = 0, // "OpenDocument": the file name, quoted; ignored when read
    USER_FILE_PATH = 1,     // "FilePath": the cleaned path, quoted
    USER_LINE = 2,          // "Line": the scroll position
    USER_UNKNOWN = 3,       // any other key
  };

  CSrcFile() = default;
  // The record of a path, filled from the disk, the file finder and the symbol database; an
  // empty path gives the empty record.
  explicit CSrcFile(const QString& Path);

  static QString GetUserSettingName(I32 Id); // empty for an unknown id
  static I32 GetUserSetting(const QString& Key);
  static QStringList GetUserSettingNames(); // the three keys in id order
  // The value text of a key for the record; empty for another key or without a record.
  static QString GetUserSettingValueStr(const CSrcFile* pFile, const QString& Key);
  // Applies one setting: true for "FilePath" and "Line".
  static bool SetUserSetting(CSrcFile* pFile, const QString& Key, const QString& Value);
  // The per-user file line of the record; ConfigureUser applies such a line and says how many
  // settings it applied (0 for a line of another kind).
  static QString GetUserConfigStr(const CSrcFile& File);
  static int ConfigureUser(CSrcFile* pFile, const QString& Line);
  // NumLines of the source window's record of the same path while it has a tab, else 0.
  static int GetNumLines(const CSrcFile& File);
  // Fills the shared tool tip with the record's rows (it is not shown here).
  static QVariant ShowToolTip(const CSrcFile& File);

  bool HasCode() const { return StartAddr != EndAddr; }
  // The code figures of the file (range, sizes, instruction count, External) as the symbol
  // database knows them now.
  void FillCode();

  U32 FileNo = 0;          // file number of the path in the symbol database
  I32 NumLines = 0;        // lines of the document while it has a tab
  U64 StartAddr = ~0ull;   // start of the file's code
  U64 EndAddr = ~0ull;     // start plus size; all ones when the sum overflows
  U64 CodeBytes = 0;       // bytes of the file's code
  U64 NumInsts = 0;        // instructions in the file's code; 0 unknown
  U32 CodeSize = 0;        // code size summed over the file's address ranges
  I32 SliderPos = 0;       // scroll position; "Line" in the per-user file
  I32 TabIdx = -1;         // the document's tab; -1 without one
  I32 LineEndingStyle = 1; // StrConv line-ending style of the loaded text
  U32 ContentHash = 0;     // qHash of the file's bytes when the text was loaded
  I64 LoadedSize = -1;     // the file's size when the text was loaded; -1 none was
  I64 LoadedTimeMs = 0;    // the file's modification time then, ms since the epoch
  QList<I32> LineStarts;   // offset of every line of Text
  QString CodecName;       // the codec that decoded the file
  QPoint CursorPos;        // text cursor position
  QString TypeName;        // descriptive type of the extension, lower case
  QString Extension;       // extension of the path, lower case
  QString Text;            // the document's text, loaded by the source window
  QString FileName;        // file name of the path; the tab text
  QString OrigFileName;    // file name of the alias that maps to the path, else FileName
  QString FilePath;        // the path the record was made from
  QString CleanFilePath;   // the path cleaned
  QString SelectedSymbol;  // last entry of the symbol box for this document
  QString SelectedScope;   // last entry of the scope box for this document
  bool Exists = false;     // the path named an existing file when it was set
  bool Modified = false;   // unsaved changes
  bool External = false;   // no code and no header file
  bool HasBom = false;     // the file began with a UTF-8 byte-order mark
};

using QSrcFiles = QList<CSrcFile>;

Q_DECLARE_METATYPE(CSrcFile)
Q_DECLARE_METATYPE(QSrcFiles)
