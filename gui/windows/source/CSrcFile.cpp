/*
 * Builds a source file's record from its path, and turns a record into a line of the per-user file
 * and back. Writing walks the setting ids in order and joins key=value items; reading splits the
 * line and hands each item to one setter, and both directions use the same key table. The code
 * figures are fetched under the record's file number, so that number has to be set first.
 */
#include "gui/windows/source/CSrcFile.h"

#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/CUserFile.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "symbols/symdb.h"

namespace {

// The per-user file keys, in id order.
const char* const s_asUserKey[] = {"OpenDocument", "FilePath", "Line"};
// The table is indexed by setting id, and USER_UNKNOWN doubles as its length. The check catches a
// wrong count but not a wrong order.
static_assert(sizeof(s_asUserKey) / sizeof(s_asUserKey[0]) == CSrcFile::USER_UNKNOWN,
              "one key per setting id");

QString _Quoted(const QString& Text) {
  return USERFILE_Quote(Text);
}

QString _Unquoted(const QString& Text) {
  // A lone quote both starts and ends with one, hence the length test. Text without quotes passes
  // unchanged.
  if (Text.size() < 2 || !Text.startsWith(QLatin1Char('"')) || !Text.endsWith(QLatin1Char('"')))
    return Text;
  return USERFILE_Unquote(Text);
}

} // namespace

CSrcFile::CSrcFile(const QString& Path) {
  if (Path.isEmpty()) return;
  Exists = YFile::FileExists(Path);
  FilePath = Path;
  CleanFilePath = YFile::CleanPath(Path);
  FileNo = ELF_GetSrcFileNo(Path);
  FileName = YFile::GetFileName(Path);
  OrigFileName = YFile::GetFileName(CFileFinder::GetInstance()->GetAliasSource(Path));
  Extension = YFile::GetExtension(Path).toLower();
  TypeName = YFile::GetFileTypeName(Extension).toLower();
  FillCode();
}

void CSrcFile::FillCode() {
  const CAddrRange Range = ELF_GetSrcFileAddrRange(FileNo);
  const bool HasRange = Range.Start != ~0ull && Range.Size != 0;
  StartAddr = HasRange ? Range.Start : ~0ull;
  // Start 0x1000 with size 0x200 ends at 0x1200. Start 0xFFFFFFFFFFFFFF00 with the same size wraps
  // to 0x100, below the start, so the end becomes all ones. Without a range both addresses are all
  // ones, which HasCode() reads as no code.
  EndAddr = !HasRange || Range.Start + Range.Size < Range.Start ? ~0ull : Range.Start + Range.Size;
  NumInsts = ELF_GetSrcFileInstCount(FileNo);
  CodeBytes = ELF_GetSrcFileCodeSize(FileNo);
  // Saturates, since a plain cast of 0x100000000 would give 0.
  CodeSize = (U32)qMin<U64>(CodeBytes, 0xFFFFFFFFu);
  External = !(StartAddr < EndAddr) && !YFile::IsHeaderFile(FilePath);
}

QString CSrcFile::GetUserSettingName(I32 Id) {
  return Id >= 0 && Id < USER_UNKNOWN ? QString::fromLatin1(s_asUserKey[Id]) : QString();
}

I32 CSrcFile::GetUserSetting(const QString& Key) {
  for (I32 Id = 0; Id < USER_UNKNOWN; ++Id) {
    if (Key == QLatin1String(s_asUserKey[Id])) return Id;
  }
  return USER_UNKNOWN;
}

QStringList CSrcFile::GetUserSettingNames() {
  QStringList Names;
  for (I32 Id = 0; Id < USER_UNKNOWN; ++Id)
    Names << GetUserSettingName(Id);
  return Names;
}

QString CSrcFile::GetUserSettingValueStr(const CSrcFile* pFile, const QString& Key) {
  if (pFile == nullptr) return {};
  switch (GetUserSetting(Key)) {
  case USER_OPEN_DOCUMENT:
    return _Quoted(pFile->FileName);
  case USER_FILE_PATH:
    return _Quoted(YFile::CleanPath(pFile->FilePath));
  case USER_LINE:
    return QString::number(pFile->SliderPos);
  default:
    return {};
  }
}

// Changes only FilePath, Exists and SliderPos; the names, file number and code figures of the
// record stay as they were.
bool CSrcFile::SetUserSetting(CSrcFile* pFile, const QString& Key, const QString& Value) {
  if (pFile == nullptr) return false;
  switch (GetUserSetting(Key)) {
  case USER_FILE_PATH:
    pFile->FilePath = YFile::CleanPath(_Unquoted(Value));
    pFile->Exists = YFile::FileExists(pFile->FilePath);
    return true;
  case USER_LINE:
    pFile->SliderPos = Value.toInt(); // 0 when it is no number
    return true;
  default:
    return false;
  }
}

QString CSrcFile::GetUserConfigStr(const CSrcFile& File) {
  QStringList Parts;
  // Id order puts OpenDocument first, and ConfigureUser recognises the line by that start.
  for (const QString& Key : GetUserSettingNames()) {
    const QString Value = GetUserSettingValueStr(&File, Key);
    if (!Value.isEmpty()) Parts << Key + QLatin1Char('=') + Value;
  }
  return Parts.join(QLatin1String(", "));
}

int CSrcFile::ConfigureUser(CSrcFile* pFile, const QString& Line) {
  if (!Line.startsWith(QLatin1String(s_asUserKey[USER_OPEN_DOCUMENT]))) return 0;
  int Applied = 0;
  // Paths are quoted, so a "," or "=" inside one stays in it.
  for (const QString& Part : USERFILE_SplitItems(Line)) {
    // Cuts at the first "=": in Line=120 it is at 4, which gives the key Line and the value 120.
    const qsizetype Eq = Part.indexOf(QLatin1Char('='));
    if (Eq < 0) continue;
    // OpenDocument is refused by the setter and not counted, so a line with all three keys yields
    // 2.
    if (SetUserSetting(pFile, Part.left(Eq).trimmed(), Part.mid(Eq + 1).trimmed())) ++Applied;
  }
  return Applied;
}

int CSrcFile::GetNumLines(const CSrcFile& File) {
  const CSourceWindow* pWindow = CSourceWindow::GetIfCreated();
  if (pWindow == nullptr || File.FilePath.isEmpty()) return 0;
  // The constructor leaves NumLines at 0, so the count comes from the window's own record, looked
  // up by path.
  const CSrcFile& Open = pWindow->GetFile(CSourceEditor::GetFileNo(File.FilePath));
  return Open.TabIdx >= 0 ? Open.NumLines : 0;
}

QVariant CSrcFile::ShowToolTip(const CSrcFile& File) {
  CToolTip* pTip = CToolTip::GetInstance();
  pTip->Clear();
  pTip->SetTitle(File.FileName);
  QStringList Keys{QStringLiteral("Type"), QStringLiteral("Status")};
  // Missing outranks the rest, even for a file with code. Keys and Values must grow in step, one
  // value per key.
  QStringList Values{File.TypeName, !File.Exists      ? QStringLiteral("missing")
                                    : !File.HasCode() ? QStringLiteral("included")
                                                      : QStringLiteral("compiled")};
  const int Lines = GetNumLines(File);
  if (Lines > 0) {
    Keys << QStringLiteral("Lines");
    Values << QString::number(Lines);
  }
  if (File.HasCode()) {
    Keys << QStringLiteral("Size") << QStringLiteral("Instructions");
    Values << StrConv::HexToStr(File.CodeBytes, 0, true, true, false) + QStringLiteral(" (") +
                  QString::number(File.CodeBytes) + QLatin1Char(')')
           << StrConv::U64ToStr(File.NumInsts, true);
  }
  pTip->SetItems(Keys, Values);
  return QVariant();
}
