// The Edit commands that change the application's colours and fonts and copy to the
// clipboard; the Help commands that open the application's documents.
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>

#include "app/CMainWindow.h"
#include "app/cmdframe.h"
#include "core/appinfo.h"
#include "core/yfile.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/colors.h"
#include "gui/windows/symbols/windowcmd.h"
#include "gui/windows/source/CFileFinder.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

enum : int {
  EDITCMD_COPY = ACTION_ID("Edit.Copy"),
  EDITCMD_COLOR = ACTION_ID("Edit.Color"),
  EDITCMD_FONT = ACTION_ID("Edit.Font"),
  EDITCMD_DISPLAY_FORMAT = ACTION_ID("Edit.DisplayFormat"),
  EDITCMD_MEM_ZONE = ACTION_ID("Edit.MemZone"),
  HELPCMD_USER_GUIDE = ACTION_ID("Help.UserGuide"),
  HELPCMD_RELEASE_NOTES = ACTION_ID("Help.ReleaseNotes"),
};

// Colour and font texts longer than this are no colour or font: nothing reads them further.
const int _EDIT_MAX_STYLE_TEXT = 256;

// A colour name or "#" digits as Qt reads them, else an ARGB number in C notation.
bool _ParseEditColor(const QString& Text, QColor* pColor) {
  if (Text.isEmpty() || Text.size() > _EDIT_MAX_STYLE_TEXT) return false;
  const QColor Named = QColor::fromString(Text);
  if (Named.isValid()) {
    *pColor = Named;
    return true;
  }
  U64 Argb = 0;
  if (!CMDFRAME_ParseAuto(Text, &Argb) || Argb > 0xFFFFFFFFull) return false;
  *pColor = QColor::fromRgba((QRgb)Argb);
  return true;
}

// Help.UserGuide and Help.ReleaseNotes: the document among the application's documents, asked
// of the desktop even when missing (its viewer says so too).
void _RunOpenHelpDocument(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Name = Id == HELPCMD_USER_GUIDE ? QStringLiteral("TavioUserGuide.html")
                                                : QStringLiteral("ReleaseTavio.html");
  // Only the application's own documents are opened: a file of that name elsewhere on the
  // search paths is not.
  const QString DocDir = QFileInfo(APP_GetDocDir()).absoluteFilePath();
  QString Path = QFileInfo(CFileFinder::GetInstance()->FindFile(Name, false)).absoluteFilePath();
  if (!Path.startsWith(DocDir + QLatin1Char('/'))) Path = DocDir + QLatin1Char('/') + Name;
  if (YFile::FindVirtualFile(Path) == nullptr && !QFileInfo(Path).isFile())
    ACTION_SetResult(Id, QStringLiteral("file not found: ") + Name);
  QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
}

void _ShowWindowForEdit(CWindow* pWindow, bool Focus) {
  if (CMainWindow* pMain = CMainWindow::GetIfCreated()) pMain->ShowDebugWindow(pWindow, Focus);
}

} // namespace

QModelIndex CMainWindow::_FindRegisterItem(const QString& Name) const {
  CModelViewWindow* pRegs = qobject_cast<CModelViewWindow*>(m_RegisterWindows.value(0));
  if (pRegs == nullptr || Name.isEmpty()) return QModelIndex();
  return pRegs->FindItem(Name, Qt::CaseInsensitive);
}

// Edit.DisplayFormat (name, format): a name found nowhere else may be a register, whose own
// row takes the format.
void CMainWindow::_RunEditDisplayFormat(int Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  _CreateWindowsNamed(Args.value(0));
  if (WINDOWCMD_DisplayFormat(WINDOWCMD_HOST{this, m_Windows, _ShowWindowForEdit}) == 0) return;
  if (!ACTION_GetResultText(Id).startsWith(CMDFRAME_Text(MSG_UNKNOWN_SYMBOL))) return;
  const QModelIndex Item = _FindRegisterItem(StrConv::RemoveQuotes(Args.value(0)));
  CModelViewWindow* pRegs = qobject_cast<CModelViewWindow*>(m_RegisterWindows.value(0));
  if (!Item.isValid() || pRegs == nullptr || pRegs->GetDataModel() == nullptr) return;
  const I64 Format = CMDFRAME_GetConstValue(Args.value(1).trimmed());
  pRegs->GetDataModel()->setData(Item, (U32)Format, ROLE_DISPLAY_FORMAT);
  pRegs->GetDataModel()->NotifyDataChanged(Item, Item);
  ACTION_SetResult(Id, QString());
}

// Edit.MemZone (name, zone): a name no watched item has may be a register.
void CMainWindow::_RunEditMemZone(int Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  _CreateWindowsNamed(Args.value(0));
  const QString Name = StrConv::RemoveQuotes(Args.value(0));
  CWindow* pWatch = GetActiveWatchWindow();
  CModelViewWindow* pWatchView = qobject_cast<CModelViewWindow*>(pWatch);
  const bool Watched =
      pWatchView != nullptr && pWatchView->FindItem(Name, Qt::CaseSensitive).isValid();
  CModelViewWindow* pRegs = qobject_cast<CModelViewWindow*>(m_RegisterWindows.value(0));
  const QModelIndex Item = Watched ? QModelIndex() : _FindRegisterItem(Name);
  if (Args.size() != 2 || !Item.isValid() || pRegs == nullptr || pRegs->GetDataModel() == nullptr) {
    WINDOWCMD_MemZone(WINDOWCMD_HOST{this, m_Windows, _ShowWindowForEdit}, pWatch);
    return;
  }
  pRegs->GetDataModel()->setData(Item, Args[1], ROLE_MEMORY_ZONE);
  pRegs->GetDataModel()->NotifyDataChanged(Item, Item);
}

// Edit.Color (id, colour): every window repaints in the new colour.
void CMainWindow::_RunEditColor(int Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = ACTION_GetArgs(Id);
  const QString IdText = StrConv::RemoveQuotes(Args.value(0).trimmed());
  const QString ColorText = StrConv::RemoveQuotes(Args.value(1).trimmed());
  const I32 ColorId = ParseColorId(IdText);
  if (ColorId < 0) return CMDFRAME_SetError(Id, MSG_UNKNOWN_COLOR, StrConv::QuoteIfBlanks(IdText));
  QColor Color;
  if (!_ParseEditColor(ColorText, &Color))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, StrConv::QuoteIfBlanks(ColorText));
  SetAppColor(ColorId, Color, false);
  for (CWindow* pWindow : QList<CWindow*>(m_Windows)) {
    if (pWindow == nullptr) continue;
    pWindow->SetColor(ColorId, Color);
    pWindow->Repaint();
  }
  ACTION_SetArgVariants(Id, GetAppColorItem(ColorId).sName,
                        QStringLiteral("0x") + QString::number(Color.rgba(), 16).toUpper());
}

// Edit.Font (id, "family, size, style" [, save]): the windows get the new fonts.
void CMainWindow::_RunEditFont(int Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  const QString IdText = StrConv::RemoveQuotes(Args.value(0).trimmed());
  const QString FontText = StrConv::RemoveQuotes(Args.value(1).trimmed());
  const I32 FontId = ParseFontId(IdText);
  if (FontId < 0) return CMDFRAME_SetError(Id, MSG_UNKNOWN_FONT, StrConv::QuoteIfBlanks(IdText));
  bool Valid = false;
  const QFont Font =
      FontText.size() > _EDIT_MAX_STYLE_TEXT ? QFont() : ParseFontDescription(FontText, &Valid);
  if (!Valid) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, "\"" + FontText.left(100) + "\"");
  bool Ok = false;
  const bool Save = Args.value(2).trimmed().toInt(&Ok, 10) != 0 && Ok;
  SetAppFont(FontId, Font, Save);
  ApplyGUIFontsToDebugWindows();
  ACTION_SetArgVariants(Id, QString::fromLatin1(STYLEIDS_GetFontName((U32)FontId)),
                        GetAppFontDescription(FontId));
}

// Edit.Copy (text): the text, else the focused window's selection or its word under the
// cursor; a focused line edit copies by itself.
void CMainWindow::_RunEditCopy(int Id) {
  const QString Text = ACTION_GetArgs(Id).value(0);
  if (!Text.isEmpty()) {
    QApplication::clipboard()->setText(Text);
    return ACTION_SetResultValue(Id, 0);
  }
  CWindow* pWindow = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr
                         ? nullptr
                         : _GetFocusWindow();
  if (pWindow == nullptr) return ACTION_SetResultValue(Id, -1);
  QString Copied = pWindow->GetSelectedText();
  if (Copied.isEmpty()) Copied = pWindow->GetWordUnderCursor();
  ACTION_SetArgVariants(Id, Copied);
  QApplication::clipboard()->setText(Copied);
  ACTION_SetResultValue(Id, 0);
}

void CMainWindow::ApplyGUIFontsToDebugWindows() {
  ApplyGUIFontsToDebugWindow(this);
  for (CWindow* pWindow : QList<CWindow*>(m_Windows)) {
    if (pWindow != this) ApplyGUIFontsToDebugWindow(pWindow);
  }
}

void CMainWindow::_RegisterEditCommandBodies() {
  static const struct {
    int Id;
    void (CMainWindow::*pfBody)(int);
  } _aBodies[] = {
      {EDITCMD_COPY, &CMainWindow::_RunEditCopy},
      {EDITCMD_COLOR, &CMainWindow::_RunEditColor},
      {EDITCMD_FONT, &CMainWindow::_RunEditFont},
      {EDITCMD_DISPLAY_FORMAT, &CMainWindow::_RunEditDisplayFormat},
      {EDITCMD_MEM_ZONE, &CMainWindow::_RunEditMemZone},
  };
  CMDBODY_Register(HELPCMD_USER_GUIDE, &_RunOpenHelpDocument);
  CMDBODY_Register(HELPCMD_RELEASE_NOTES, &_RunOpenHelpDocument);
  for (const auto& Row : _aBodies)
    CMDFRAME_RegisterMember(Row.Id, Row.pfBody);
}
