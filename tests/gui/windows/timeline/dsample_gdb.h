// gdb's types of sampled expressions, the oracle of the Setup view's Type column.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// gdb's answers to "ptype NAME" at test_done on QEMU (typedefs resolved, as the Type column
// shows them), by name; empty when QEMU is missing. Script: qemu_reference.py.
inline QMap<QString, QString> DSAMPLE_TEST_GdbTypes(const QString& Script, const QString& Elf,
                                                    const QStringList& Names) {
  QMap<QString, QString> Types;
  QTemporaryFile Cmds;
  if (!Cmds.open()) return Types;
  for (const QString& s : Names)
    Cmds.write(("ptype " + s + "\n").toUtf8());
  Cmds.close();
  QProcess Run;
  Run.start("python3", {Script, "gdb", Elf, "test_done", Cmds.fileName()});
  if (!Run.waitForFinished(180000)) return Types;
  const QJsonArray a = QJsonDocument::fromJson(Run.readAllStandardOutput()).array();
  for (const QJsonValue& v : a) {
    const QString Out = v.toObject().value("output").toString().trimmed(); // "type = T"
    const QString Name = v.toObject().value("command").toString().mid(6);
    if (Out.startsWith("type = ")) Types[Name] = Out.mid(7);
  }
  return Types;
}
