/*
 * Runs gdb-multiarch once over a whole list of commands and cuts the merged output into one text
 * per command, which the number helper can then reduce to a plain value text. A separate search
 * turns a marker in a source file into a FILE:LINE text.
 */
#include "tests/values/expr_test_util.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const char* const MARK = "@@answer";

} // namespace

QStringList EXPRTEST_GdbBatch(const QString& Elf, const QStringList& Commands) {
  if (QStandardPaths::findExecutable(QStringLiteral("gdb-multiarch")).isEmpty()) return {};
  QStringList Args = {"-batch", "-nx"};
  for (const QString& Command : Commands)
    Args << "-ex" << QStringLiteral("echo %1\\n").arg(QLatin1String(MARK)) << "-ex" << Command;
  Args << Elf;
  QProcess p;
  // Error messages must land in the same stream as the markers, or a refused command would have an
  // empty block.
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("gdb-multiarch"), Args);
  p.waitForFinished(60000);
  const QStringList Blocks = QString::fromUtf8(p.readAll()).split(QLatin1String(MARK));
  // Whatever gdb prints before the first marker belongs to no command, so dropping it makes block
  // i answer command i.
  return Blocks.mid(1);
}

QString EXPRTEST_Number(const QString& Answer) {
  static const QRegularExpression Value(QStringLiteral("^\\$\\d+ = (\\([^)]*\\) )?(\\S+)"),
                                        QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = Value.match(Answer);
  if (!m.hasMatch()) return QStringLiteral("error");
  const QString v = m.captured(2);
  return v.startsWith(QLatin1String("0x")) ? QString::number(v.toULongLong(nullptr, 16)) : v;
}

QString EXPRTEST_MarkedLine(const char* sFile, const char* sMarker) {
  QFile File(QStringLiteral(TAVIO_FIRMWARE_DIR "/") + QLatin1String(sFile));
  if (!File.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  const QList<QByteArray> Lines = File.readAll().split('\n');
  for (int i = 0; i < Lines.size(); ++i) {
    if (Lines[i].contains(sMarker))
      return QLatin1String(sFile) + QLatin1Char(':') + QString::number(i + 1);
  }
  return QString();
}
