// The source window's export: the current document's display lines as a comma-separated
// table with the execution, breakpoint, tracepoint and expansion indicators of each line.
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/framework/viewdata.h"
#include "device/CDevice.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"

namespace {

const char* const _sExportHeader =
    "LineNo,ExecIndicator,BreakPointIndicator,TracePointIndicator,LineExpansionIndicator,"
    "Address,SrcLine";

// A source line as a CSV field: a number stays bare, anything else is quoted with its own
// double quotes doubled, also a text that already starts with one (it would not read back).
QString _CsvField(const QString& Text) {
  if (Text.startsWith(QLatin1Char('"'))) {
    QString Inner = Text;
    return StrConv::AddQuotes(Inner.replace(QLatin1String("\""), QLatin1String("\"\"")));
  }
  return StrConv::QuoteCsv(Text);
}

// The breakpoint or tracepoint indicator of a state: upper case for the line's own point,
// lower case for one set through its source line ('x' when disabled); else Other when set.
QString _Indicator(U32 State, bool FromSrc, QChar On, bool Other, QChar OtherText) {
  if (State == BP_STATE_ON) return FromSrc ? QString(On) : QString(On.toUpper());
  if (State == BP_STATE_DISABLED) return FromSrc ? QStringLiteral("x") : QStringLiteral("X");
  return Other ? QString(OtherText) : QStringLiteral(" ");
}

} // namespace

bool CSourceWindow::Export(QString FilePath, QString& OutErrorMsg) {
  const CSrcFile* pFile = GetActiveFile();
  if (pFile == nullptr || pFile->FilePath.isEmpty()) {
    OutErrorMsg = QStringLiteral("No active file selected");
    return false;
  }
  return Export(pFile->FilePath, FilePath, OutErrorMsg);
}

bool CSourceWindow::Export(QString SrcFilePath, QString CsvFilePath, QString& OutErrorMsg) {
  (void)OutErrorMsg;
  CDevice* pDevice = CDevice::GetInstance();
  // The PC first when not known yet (a PC in another file switches the document: no rows).
  const U64 DevicePc = pDevice->GetCurrentPC();
  if (m_Pc == ~0ULL && DevicePc != ~0ULL) Update(DevicePc, 0);
  const bool ExecMarks = !pDevice->IsConnected() || pDevice->IsHalted();
  // The rows are the editor's: only its current document can be exported.
  const CSrcFile& Rec = GetFile(SrcFilePath);
  if (Rec.FileNo != m_pTextEditor->GetDocFileNo()) return false;
  const I32 Frame = CViewData::GetInstance()->GetSelectedFrameIndex();
  QStringList Lines{QLatin1String(_sExportHeader)};
  for (int i = 0; i < m_pTextEditor->GetRowCount(); i++) {
    const U64 Addr = m_pTextEditor->GetRowAddr(i);
    const bool IsSrc = m_pTextEditor->GetRow(i).Kind == 1;
    const bool HasCode = m_pTextEditor->IsRowExpandable(i);
    const EDITOR_ROW& Row = m_pTextEditor->GetRow(i);
    const SRC_LINE_MARKS m = _GetLineMarks(i, Frame);
    QString Exec = QStringLiteral("  ");
    if (ExecMarks && (m & SRC_MARK_PC_HERE) && Frame <= 0)
      Exec = QStringLiteral("->");
    else if (ExecMarks && (m & SRC_MARK_FRAME_HERE))
      Exec = QStringLiteral(" >");
    const QString AddrText = Addr == ~0ULL
                                 ? QString(10, QLatin1Char(' '))
                                 : QStringLiteral("0x%1").arg(Addr, 8, 16, QLatin1Char('0'));
    const QStringList Fields{
        IsSrc ? QString::number(Row.Line) : QStringLiteral("  "),
        Exec,
        _Indicator(SRC_MARK_BPState(m), m & SRC_MARK_FROM_SRC_BP, 'b', m & SRC_MARK_ADDR_BP_IN_LINE,
                   'b'),
        _Indicator(SRC_MARK_TPState(m), m & SRC_MARK_FROM_SRC_TP, 't', m & SRC_MARK_TP_NO_LOC, 'x'),
        HasCode ? (Row.Expanded ? QStringLiteral("-") : QStringLiteral("+")) : QStringLiteral(" "),
        AddrText,
        _CsvField(Row.Text.toString()),
    };
    Lines.append(Fields.join(QLatin1Char(',')));
  }
  return YFile::ReplaceText(CsvFilePath, Lines.join(QLatin1Char('\n')), nullptr, true) >= 0;
}
