// Source locations named by text, for every function of the firmware fixtures: an address
// gives the line arm-none-eabi-addr2line gives ("??" giving status 4), a name (with symbols)
// the declaration llvm-dwarfdump shows. Known differences are lines of srcloc_text_diffs.txt.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include "core/yfile.h"
#include "symbols/symdb.h"
#include "tests/support/test_tool.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"

namespace {

struct FUNC {
  QString Name;
  U64 Addr; // without the Thumb bit
};

// The functions arm-none-eabi-nm lists with an identifier as name.
QList<FUNC> _Funcs(const QString& Elf) {
  QList<FUNC> Funcs;
  const QString Out = QString::fromStdString(
      TEST_RunTool("arm-none-eabi-nm --defined-only '" + Elf.toStdString() + "'"));
  // Both global (T) and local (t) code symbols count. The end anchor drops names with a dot, such
  // as a compiler's "f.part.0".
  static const QRegularExpression Line(QStringLiteral("^([0-9a-f]+) [Tt] ([A-Za-z_]\\w*)$"));
  for (const QString& l : Out.split('\n')) {
    const QRegularExpressionMatch m = Line.match(l);
    // Clearing bit 0 turns a Thumb address such as 0x101 into 0x100, the form FUNC promises.
    if (m.hasMatch()) Funcs.append({m.captured(2), m.captured(1).toULongLong(nullptr, 16) & ~1ULL});
  }
  return Funcs;
}

// addr2line's "file:line" of each address, as file name and line; "" and 0 for "??".
QList<QPair<QString, U32>> _Addr2Line(const QString& Elf, const QList<FUNC>& Funcs) {
  // All addresses go into one command, and the tool answers them in the order given, so entry i of
  // the result belongs to function i.
  std::string Cmd = "arm-none-eabi-addr2line -e '" + Elf.toStdString() + "'";
  for (const FUNC& f : Funcs)
    Cmd += " 0x" + QString::number(f.Addr, 16).toStdString();
  QList<QPair<QString, U32>> Lines;
  for (const QString& l : QString::fromStdString(TEST_RunTool(Cmd)).split('\n')) {
    if (l.isEmpty()) continue;
    const QString Loc = l.section(QLatin1Char(' '), 0, 0); // without "(discriminator N)"
    // The last colon separates the line, so colons within the path do no harm: "src/a.c:42" splits
    // into "src/a.c" and 42. A line given as "?" does not convert and becomes 0.
    const qsizetype Colon = Loc.lastIndexOf(QLatin1Char(':'));
    const QString File = Loc.left(Colon);
    Lines.append({File.startsWith(QLatin1String("??")) ? QString() : YFile::GetFileName(File),
                  Loc.mid(Colon + 1).toUInt()});
  }
  return Lines;
}

// The declaration (file name, line) of every subprogram that llvm-dwarfdump names; a name
// declared at two places is left out.
QMap<QString, QPair<QString, U32>> _Decls(const QString& Elf) {
  QMap<QString, QPair<QString, U32>> Decls;
  QSet<QString> Ambiguous;
  const QString Out = QString::fromStdString(
      TEST_RunTool("llvm-dwarfdump-14 --debug-info '" + Elf.toStdString() + "'"));
  static const QRegularExpression Attr(
      QStringLiteral("^\\s+DW_AT_(name|decl_file|decl_line)\\s+\\((.*)\\)$"));
  // The dump puts a blank line between entries, so each piece holds the attributes of one entry
  // and values cannot leak from one to the next.
  for (const QString& Die : Out.split(QStringLiteral("\n\n"))) {
    if (!Die.contains(QLatin1String("DW_TAG_subprogram"))) continue;
    QString Name, File;
    U32 Line = 0;
    for (const QString& l : Die.split('\n')) {
      const QRegularExpressionMatch m = Attr.match(l);
      if (!m.hasMatch()) continue;
      QString Value = m.captured(2);
      Value.remove(QLatin1Char('"'));
      if (m.captured(1) == QLatin1String("name")) Name = Value;
      if (m.captured(1) == QLatin1String("decl_file")) File = YFile::GetFileName(Value);
      if (m.captured(1) == QLatin1String("decl_line")) Line = Value.toUInt();
    }
    // An entry without a name or line of its own offers no declaration to compare with.
    if (Name.isEmpty() || Line == 0) continue;
    const QPair<QString, U32> Decl(File, Line);
    // Repeating the same declaration is fine; only a different file or line makes the name
    // ambiguous.
    if (Decls.contains(Name) && Decls[Name] != Decl) Ambiguous.insert(Name);
    Decls[Name] = Decl;
  }
  // Removal waits until all entries are read. Removed at once, a name would be entered again by
  // its next declaration and look unique.
  for (const QString& Name : Ambiguous)
    Decls.remove(Name);
  return Decls;
}

// A failed lookup becomes "status N", so failures can be compared as text just like locations.
QString _Show(const CSrcLoc& Loc) {
  return Loc.IsValid()
             ? YFile::GetFileName(Loc.GetFilePath()) + QLatin1Char(':') + QString::number(Loc.Line)
             : QStringLiteral("status %1").arg(Loc.Status);
}

class SrcLocText : public ::testing::TestWithParam<const char*> {
protected:
  // This runs even when an ASSERT leaves the test early, so the next build does not start with the
  // previous target connected.
  void TearDown() override {
    EXPRTARGET_Disconnect();
    ELF_Close();
  }
};

// The accepted differences of one fixture: "<elf> <function> <route> <tool's> <ours>" lines.
QStringList _AcceptedDiffs(const QString& ElfName) {
  QFile f(QStringLiteral(SRCLOC_TEXT_DIFFS));
  QStringList Lines;
  // An unreadable list counts as no accepted differences, so any difference then fails the test.
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return Lines;
  for (const QString& l : QString::fromUtf8(f.readAll()).split('\n')) {
    // The blank after the name keeps a fixture from taking lines of another whose name merely
    // begins the same.
    if (l.startsWith(ElfName + QLatin1Char(' '))) Lines.append(l.trimmed());
  }
  return Lines;
}

// Each function is looked up by address and, if the dump has one clear declaration, by name.
// Mismatches are collected rather than failed one by one, and the whole set is compared with the
// accepted list at the end.
TEST_P(SrcLocText, EveryFunctionByAddressAndByName) {
  const QString Elf = ORACLE_Firmware(GetParam());
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  const QList<FUNC> Funcs = _Funcs(Elf);
  const QList<QPair<QString, U32>> Lines = _Addr2Line(Elf, Funcs);
  const QMap<QString, QPair<QString, U32>> Decls = _Decls(Elf);
  ASSERT_GT(Funcs.size(), 10);
  // The loop pairs functions and lines by index; a missing or extra answer would shift the pairs
  // or read past the end.
  ASSERT_EQ(Funcs.size(), Lines.size());
  int NumDecls = 0;
  QStringList Diffs; // differences from the tools, as lines of the accepted-differences file
  const auto Compare = [&](const QString& Func, const char* sRoute, const QString& Tool,
                           const QString& Ours) {
    if (Tool != Ours)
      Diffs.append(
          QStringLiteral("%1 %2 %3 %4 %5")
              .arg(QString::fromLatin1(GetParam()), Func, QString::fromLatin1(sRoute), Tool, Ours));
  };
  for (int i = 0; i < Funcs.size(); i++) {
    const FUNC& f = Funcs[i];
    const QString AddrText = QStringLiteral("0x%1").arg(f.Addr, 0, 16);
    const QString ByAddr = _Show(CSrcLoc::FromText(AddrText, 0));
    const QString Expected = Lines[i].first.isEmpty() ? QStringLiteral("status 4")
                                                      : Lines[i].first + QLatin1Char(':') +
                                                            QString::number(Lines[i].second);
    Compare(f.Name, "addr", Expected, ByAddr);
    const auto Decl = Decls.constFind(f.Name);
    if (Decl == Decls.constEnd()) continue;
    NumDecls++;
    const QString ByName = _Show(CSrcLoc::FromText(f.Name, 1));
    Compare(f.Name, "name", Decl->first + QLatin1Char(':') + QString::number(Decl->second), ByName);
  }
  // Names without a declaration are skipped silently, so this makes sure that the name route was
  // really exercised.
  EXPECT_GT(NumDecls, 10);
  // The texts must match line by line, so order counts: nm's order of functions, with "addr"
  // before "name" for each. An accepted line whose difference has vanished fails too, which keeps
  // the list from going stale.
  EXPECT_EQ(_AcceptedDiffs(QString::fromLatin1(GetParam())).join('\n').toStdString(),
            Diffs.join('\n').toStdString())
      << "differences from addr2line and llvm-dwarfdump changed: update " SRCLOC_TEXT_DIFFS;
}

INSTANTIATE_TEST_SUITE_P(Firmware, SrcLocText,
                         ::testing::Values("basic_m3_O0.elf", "basic_m3_O2.elf"));

} // namespace
