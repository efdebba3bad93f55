// Runs AppSettings operations given on the command line, in order, so that a test can check
// what one process leaves in the settings store for the next.
//
//   load | save | set KEY VALUE | remove KEY | get KEY | children GROUP | prefs-set | prefs-get
//   | put KEY TYPE VALUE | take KEY TYPE
//
// "get" prints "KEY=VALUE" or "KEY absent"; "children" prints "GROUP:" and the child names
// separated by blanks. "prefs-set" gives every saved preference a value other than its default
// (as the preferences dialog does) and saves them into the settings; "prefs-get" loads them
// from the settings and prints "NAME=VALUE" for each. "put" stores a value of a type the
// program stores (TYPE: text, list, bytes, bool, int, u64, point, pointf; VALUE as "take"
// prints it) and "take" reads it back with the conversion the program reads it with and prints
// "KEY=VALUE": a list's items apart by line feeds, bytes in hexadecimal, points as "X,Y".
// Exit code 2 on a bad command line.
#include <cstdio>
#include <cstring>

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

#include "core/appsettings.h"
#include "core/sysvar.h"
#include "core/sysvar_priv.h"

namespace {

void _Print(const QString& Line) {
  printf("%s\n", Line.toUtf8().constData());
}

void _PrintValue(const QString& Key) {
  if (!AppSettings::Contains(QStringList(), Key)) {
    _Print(Key + QStringLiteral(" absent"));
    return;
  }
  _Print(Key + QLatin1Char('=') + AppSettings::Value(QStringList(), Key).toString());
}

// A valid value other than the default; 64-bit ones above 2^32.
I64 _OtherValue(const SYSVAR* p) {
  const I64 Default = SYSVAR_GetDefaultValue(p);
  if (SYSVAR_Is64(p)) return 0x100000000LL + 17 * p->Id;
  const QList<I64> aValues = SYSVAR_GetChoiceValues(p);
  for (I64 v : aValues) {
    if (v != Default) return v;
  }
  return Default;
}

void _SetPrefs() {
  for (I32 Id = SYSVAR_FIRST_PERSISTENT; Id < SYSVAR_COUNT; Id++) {
    const SYSVAR* p = SYSVAR_GetEntry(Id);
    SYSVAR_SetValue(p, _OtherValue(p), true);
  }
  SYSVAR_SavePreferences();
}

void _PrintPrefs() {
  SYSVAR_LoadPreferences();
  for (I32 Id = SYSVAR_FIRST_PERSISTENT; Id < SYSVAR_COUNT; Id++) {
    printf("%s=%lld\n", SYSVAR_GetName((SYSVAR_ID)Id), (long long)SYSVAR_GetInt((SYSVAR_ID)Id));
  }
}

// The value of a stored type from its text; invalid for an unknown type.
QVariant _Typed(const QString& Type, const QString& Text) {
  const QStringList Xy = Text.split(QLatin1Char(','));
  if (Type == QLatin1String("text")) return Text;
  if (Type == QLatin1String("list")) return Text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
  if (Type == QLatin1String("bytes")) return QByteArray::fromHex(Text.toLatin1());
  if (Type == QLatin1String("bool")) return Text == QLatin1String("true");
  if (Type == QLatin1String("int")) return Text.toInt();
  if (Type == QLatin1String("u64")) return QVariant::fromValue(Text.toULongLong());
  if (Type == QLatin1String("point") && Xy.size() == 2) return QPoint(Xy[0].toInt(), Xy[1].toInt());
  if (Type == QLatin1String("pointf") && Xy.size() == 2)
    return QPointF(Xy[0].toDouble(), Xy[1].toDouble());
  return QVariant();
}

// The text of a stored value read as the program reads a value of that type.
QString _TypedText(const QString& Type, const QVariant& Value) {
  if (Type == QLatin1String("list")) return Value.toStringList().join(QLatin1Char('\n'));
  if (Type == QLatin1String("bytes")) return QString::fromLatin1(Value.toByteArray().toHex());
  if (Type == QLatin1String("bool"))
    return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (Type == QLatin1String("int")) return QString::number(Value.toInt());
  if (Type == QLatin1String("u64")) return QString::number(Value.toULongLong());
  if (Type == QLatin1String("point"))
    return QStringLiteral("%1,%2").arg(Value.toPoint().x()).arg(Value.toPoint().y());
  if (Type == QLatin1String("pointf"))
    return QStringLiteral("%1,%2").arg(Value.toPointF().x()).arg(Value.toPointF().y());
  return Value.toString();
}

// Runs the command at apArgs[0]; returns the number of arguments it used, 0 when it is bad.
int _RunCommand(char** apArgs, int NumArgs) {
  const char* sCmd = apArgs[0];
  if (strcmp(sCmd, "load") == 0) {
    AppSettings::Load();
    return 1;
  }
  if (strcmp(sCmd, "save") == 0) {
    AppSettings::Save();
    return 1;
  }
  if (strcmp(sCmd, "prefs-set") == 0) {
    _SetPrefs();
    return 1;
  }
  if (strcmp(sCmd, "prefs-get") == 0) {
    _PrintPrefs();
    return 1;
  }
  if (strcmp(sCmd, "set") == 0 && NumArgs >= 3) {
    AppSettings::SetValue(QStringList(), QString::fromUtf8(apArgs[1]),
                          QString::fromUtf8(apArgs[2]));
    return 3;
  }
  if (strcmp(sCmd, "put") == 0 && NumArgs >= 4) {
    const QVariant Value = _Typed(QString::fromUtf8(apArgs[2]), QString::fromUtf8(apArgs[3]));
    if (!Value.isValid()) return 0;
    AppSettings::SetValue(QStringList(), QString::fromUtf8(apArgs[1]), Value);
    return 4;
  }
  if (strcmp(sCmd, "take") == 0 && NumArgs >= 3) {
    const QString Key = QString::fromUtf8(apArgs[1]);
    if (!AppSettings::Contains(QStringList(), Key)) {
      _Print(Key + QStringLiteral(" absent"));
    } else {
      _Print(Key + QLatin1Char('=') +
             _TypedText(QString::fromUtf8(apArgs[2]), AppSettings::Value(QStringList(), Key)));
    }
    return 3;
  }
  if (strcmp(sCmd, "remove") == 0 && NumArgs >= 2) {
    AppSettings::Remove(QString::fromUtf8(apArgs[1]));
    return 2;
  }
  if (strcmp(sCmd, "get") == 0 && NumArgs >= 2) {
    _PrintValue(QString::fromUtf8(apArgs[1]));
    return 2;
  }
  if (strcmp(sCmd, "children") == 0 && NumArgs >= 2) {
    const QString Group = QString::fromUtf8(apArgs[1]);
    _Print(Group + QLatin1Char(':') + AppSettings::ChildKeys(QStringList(Group)).join(' '));
    return 2;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  SYSVAR_Reset();
  for (int i = 1; i < argc;) {
    const int Used = _RunCommand(argv + i, argc - i);
    if (Used == 0) {
      fprintf(stderr, "settings_helper: bad command at \"%s\"\n", argv[i]);
      return 2;
    }
    i += Used;
  }
  return 0;
}
