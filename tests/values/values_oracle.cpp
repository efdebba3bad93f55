/*
 * Starts external tools as child processes and turns their text output into values the tests
 * compare against. Questions that need a running target go through the Python script, whose
 * standard output is parsed as a JSON reply list or as space-separated lines; section and symbol
 * lookups start readelf and nm directly. Breakpoint lookup is itself a two-command gdb run.
 * Script-based calls explain a failure through pWhy, while the direct lookups only return an empty
 * range or 0.
 */
#include "tests/values/values_oracle.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>

namespace {

const int SCRIPT_TIMEOUT_MS = 400 * 1000; // the script bounds its own waits below this
const char* const INSPECT_MARKER = "/* inspect here */";

// Runs the reference script: its standard output, or false with the reason.
bool _RunScript(const QStringList& Args, QByteArray* pOut, QString* pWhy) {
  QProcess Script;
  Script.start(QStringLiteral("python3"),
               QStringList{QStringLiteral(QEMU_REFERENCE_SCRIPT)} + Args);
  // Also false when python3 could not be started, so that case reports the same reason as a
  // time-out.
  if (!Script.waitForFinished(SCRIPT_TIMEOUT_MS)) {
    Script.kill();
    // kill() does not wait for the child, so this gives it a bounded time to end before Script is
    // destroyed.
    Script.waitForFinished(10000);
    *pWhy = QStringLiteral("qemu_reference.py did not finish");
    return false;
  }
  if (Script.exitStatus() != QProcess::NormalExit || Script.exitCode() != 0) {
    *pWhy = QStringLiteral("qemu_reference.py failed: ") +
            QString::fromUtf8(Script.readAllStandardError());
    return false;
  }
  *pOut = Script.readAllStandardOutput();
  return true;
}

bool _ParseReplies(const QByteArray& Out, QList<ORACLE_REPLY>* pReplies, QString* pWhy) {
  QJsonParseError Error;
  const QJsonDocument Doc = QJsonDocument::fromJson(Out, &Error);
  // Rejects both malformed JSON and valid JSON whose top level is not an array.
  if (!Doc.isArray()) {
    *pWhy = QStringLiteral("unreadable reply list: ") + Error.errorString();
    return false;
  }
  pReplies->clear();
  for (const QJsonValue& Item : Doc.array()) {
    const QJsonObject Reply = Item.toObject();
    // The presence of the "error" key alone marks a refusal, even if its text is empty.
    const bool Failed = Reply.contains(QStringLiteral("error"));
    pReplies->append(
        {Reply.value(QStringLiteral("command")).toString(),
         Reply.value(Failed ? QStringLiteral("error") : QStringLiteral("output")).toString(),
         Failed});
  }
  return true;
}

} // namespace

QString ORACLE_MissingTools() {
  QStringList Missing;
  for (const char* sTool : {"python3", "qemu-system-arm", "gdb-multiarch"}) {
    if (QStandardPaths::findExecutable(QLatin1String(sTool)).isEmpty()) {
      Missing.append(QLatin1String(sTool));
    }
  }
  return Missing.join(QStringLiteral(", "));
}

QString ORACLE_Firmware(const char* sName) {
  return QStringLiteral(TAVIO_FIRMWARE_DIR "/") + QLatin1String(sName);
}

QString ORACLE_InspectLocation() {
  QFile Source(ORACLE_Firmware("values.c"));
  if (!Source.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  QTextStream In(&Source);
  // Counts from 1 as gdb numbers lines: a marker on the third line read gives "values.c:3".
  for (int Line = 1; !In.atEnd(); ++Line) {
    if (In.readLine().contains(QLatin1String(INSPECT_MARKER))) {
      return QStringLiteral("values.c:%1").arg(Line);
    }
  }
  return QString();
}

bool ORACLE_RunGdb(const QString& ElfPath, const QString& Location, const QStringList& Commands,
                   QList<ORACLE_REPLY>* pReplies, QString* pWhy) {
  QTemporaryFile CmdFile;
  if (!CmdFile.open()) {
    *pWhy = QStringLiteral("cannot write the command file");
    return false;
  }
  for (const QString& Command : Commands) {
    // The file holds one command per line, so an embedded newline would turn one list entry into
    // two lines and break the pairing of replies with commands.
    if (Command.trimmed().isEmpty() || Command.contains('\n')) {
      *pWhy = QStringLiteral("not a single gdb command: ") + Command;
      return false;
    }
    CmdFile.write(Command.toUtf8() + '\n');
  }
  // The script opens the file by name, so buffered writes must reach it first. CmdFile must also
  // outlive the run, because its destructor deletes the file.
  CmdFile.flush();
  QByteArray Out;
  if (!_RunScript({QStringLiteral("gdb"), ElfPath, Location, CmdFile.fileName()}, &Out, pWhy)) {
    return false;
  }
  if (!_ParseReplies(Out, pReplies, pWhy)) return false;
  // Callers index replies by command position, so a differing count fails the whole run.
  if (pReplies->size() != Commands.size()) {
    *pWhy = QStringLiteral("%1 replies to %2 commands").arg(pReplies->size()).arg(Commands.size());
    return false;
  }
  return true;
}

CAddrRange ORACLE_Section(const QString& ElfPath, const QString& Name) {
  QProcess p;
  p.start(QStringLiteral("readelf"), {QStringLiteral("-SW"), ElfPath});
  if (!p.waitForFinished(30000)) return {};
  // Matching starts at the "]" that closes the section number, then captures name, address and
  // size, skipping type and file offset: "[ 1] .text PROGBITS 00000000 010000 001234" gives
  // address 0 and size 0x1234.
  static const QRegularExpression Row(
      QStringLiteral("\\]\\s+(\\S+)\\s+\\S+\\s+([0-9a-f]+)\\s+[0-9a-f]+\\s+([0-9a-f]+)"));
  for (const QString& Line : QString::fromLatin1(p.readAllStandardOutput()).split('\n')) {
    const QRegularExpressionMatch m = Row.match(Line);
    if (m.hasMatch() && m.captured(1) == Name)
      return {m.captured(2).toULongLong(nullptr, 16), m.captured(3).toULongLong(nullptr, 16)};
  }
  return {};
}

U64 ORACLE_SymbolAddr(const QString& ElfPath, const char* sName) {
  QProcess p;
  p.start(QStringLiteral("arm-none-eabi-nm"), {ElfPath});
  if (!p.waitForFinished(30000)) return 0;
  for (const QString& Line : QString::fromLatin1(p.readAllStandardOutput()).split('\n')) {
    const QStringList f = Line.split(' ', Qt::SkipEmptyParts);
    // Undefined symbols have no address column and so fail the three-field test. "000001a5 T main"
    // gives 0x1a4.
    if (f.size() == 3 && f[2] == QLatin1String(sName)) return f[0].toULongLong(nullptr, 16) & ~1ull;
  }
  return 0;
}

QList<U64> ORACLE_GdbBreakAddrs(const QString& ElfPath, const QString& Location, QString* pWhy) {
  QList<ORACLE_REPLY> Replies;
  QList<U64> Addrs;
  const QStringList Commands = {QStringLiteral("break ") + Location,
                                QStringLiteral("info breakpoints $bpnum")};
  if (!ORACLE_RunGdb(ElfPath, QStringLiteral("main"), Commands, &Replies, pWhy) ||
      Replies.size() != 2) {
    return Addrs;
  }
  // Picks the address out of each listed location, so a breakpoint with several locations yields
  // several: "0x000001a4 in main at basic.c:150" gives 0x1a4.
  static const QRegularExpression Row(QStringLiteral("(0x[0-9a-f]+) in \\S+ at \\S+:(\\d+)"));
  auto It = Row.globalMatch(Replies[1].Output);
  while (It.hasNext())
    Addrs << It.next().captured(1).toULongLong(nullptr, 16);
  return Addrs;
}

bool ORACLE_RunGlobals(const QString& ElfPath, U64* pStopPc, QList<ORACLE_GLOBAL>* pGlobals,
                       QString* pWhy) {
  QByteArray Out;
  if (!_RunScript({QStringLiteral("globals"), ElfPath}, &Out, pWhy)) return false;
  pGlobals->clear();
  *pStopPc = 0;
  // "$pc ADDR", then "NAME ADDR SIZE HEXBYTES VALUE..." per variable.
  for (const QString& Line : QString::fromUtf8(Out).split('\n', Qt::SkipEmptyParts)) {
    const QStringList Fields = Line.split(' ');
    bool Ok = false;
    // value(1) is empty when the field is absent, so a short line fails the conversion and is
    // reported as unreadable. Variables appended before it stay in the list.
    const U64 Addr = Fields.value(1).toULongLong(&Ok, 16);
    if (!Ok) {
      *pWhy = QStringLiteral("unreadable line: ") + Line;
      return false;
    }
    if (Fields[0] == QLatin1String("$pc")) {
      *pStopPc = Addr;
      continue;
    }
    // The value may contain spaces itself: "{x = 1, y = 2}" is split into six fields, and joining
    // from the fifth field on restores it.
    pGlobals->append({Fields[0], Addr, QByteArray::fromHex(Fields.value(3).toLatin1()),
                      Fields.mid(4).join(' ')});
  }
  return true;
}

QString ORACLE_PrintValue(const QString& Output) {
  // Anchored at the start, so only a leading history number is removed and a later "$1 = " inside
  // the text stays.
  static const QRegularExpression History(QStringLiteral("^\\$\\d+ = "));
  QString Text = Output;
  while (Text.endsWith('\n'))
    Text.chop(1);
  return Text.remove(History);
}
