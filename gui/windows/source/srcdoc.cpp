// Source documents: decoding a file's bytes and splitting the text into lines with the
// comment state carried into each.
#include "gui/windows/source/srcdoc.h"

#include "core/strconv.h"
#include "gui/widgets/syntax.h"

QString SRCDOC_DecodeText(const QByteArray& Bytes) {
  return StrConv::ConvertLineEndings(StrConv::DecodeText(Bytes), StrConv::LINE_ENDING_LF);
}

QList<SRCDOC_LINE> SRCDOC_GetLines(QStringView Text) {
  QList<SRCDOC_LINE> Lines;
  if (Text.isEmpty()) return Lines;
  const QList<I32> States = SYNTAX_GetLineStartStates(Text);
  for (qsizetype Start = 0;;) {
    qsizetype End = Text.indexOf(QLatin1Char('\n'), Start);
    const bool Last = End < 0;
    if (Last) End = Text.size();
    const qsizetype k = Lines.size();
    Lines.append({(I32)Start, (I32)(End - Start), k < States.size() ? States[k] : 0});
    if (Last) break;
    Start = End + 1;
  }
  return Lines;
}
