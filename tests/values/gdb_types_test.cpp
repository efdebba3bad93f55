// Type texts of the values firmware's globals, as the ELF parser gives them from the debug
// information, taken apart by the type descriptors: names, sizes (from the Cortex-M plug-in's
// base-type entry) and array dimensions equal gdb-multiarch's answers, but for the
// differences listed in gdb_types_accepted.txt. What gdb knows from the debug information
// beyond the text (structure and enumeration sizes) is the symbol database's part; the list
// says where the text alone cannot tell.
#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "elf/elfp_handle.h"
#include "tests/values/type_test_util.h"
#include "values/CTypeDesc.h"

namespace {

// Runs a tool and returns its standard output; empty when it fails.
QString _Run(const QString& Program, const QStringList& Args) {
  QProcess p;
  p.start(Program, Args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Names of the data objects the fixture's own code defines (v_*, b_*, count).
QStringList _Globals(const QString& Elf) {
  QStringList Names;
  static const QRegularExpression Row(QStringLiteral("\\sOBJECT\\s.*\\s(v_\\w+|b_\\w+|count)$"));
  for (const QString& Line : _Run(QStringLiteral("readelf"), {"-sW", Elf}).split('\n')) {
    QRegularExpressionMatch m = Row.match(Line.trimmed());
    if (m.hasMatch() && !Names.contains(m.captured(1))) Names.append(m.captured(1));
  }
  return Names;
}

// Answers of gdb-multiarch -batch to the commands, one "type = " or "$n = " line each.
QStringList _GdbAnswers(const QString& Elf, const QStringList& Commands) {
  QStringList Args = {"-batch", "-nx"};
  for (const QString& Command : Commands)
    Args << "-ex" << Command;
  Args << Elf;
  QStringList Answers;
  static const QRegularExpression Answer(QStringLiteral("^(type|\\$\\d+) = (.*)$"));
  for (const QString& Line : _Run(QStringLiteral("gdb-multiarch"), Args).split('\n')) {
    QRegularExpressionMatch m = Answer.match(Line);
    if (m.hasMatch()) Answers.append(m.captured(2));
  }
  return Answers;
}

// The parser's type text of each global, by name (the first of two with one name).
QMap<QString, QString> _ParserTexts(const QString& Elf) {
  QMap<QString, QString> Texts;
  ELF_FILE* pFile = ELFP_Open(Elf.toUtf8().constData(), true);
  EXPECT_NE(pFile, nullptr);
  if (pFile == nullptr) return Texts;
  for (U32 i = 0; i < ELFP_GetNumGlobalVars(pFile); ++i) {
    ELF_SYM_HANDLE h = ELFP_GetGlobalVar(pFile, i);
    QString Name = QString::fromUtf8(ELFP_GetSymName(h)); // a buffer the next call reuses
    const char* sType = ELFP_GetDieTypeName(ELFP_GetDie(h));
    if (sType && !Texts.contains(Name)) Texts.insert(Name, QString::fromUtf8(sType));
  }
  ELFP_Close(pFile);
  return Texts;
}

class GdbTypes : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("gdb-multiarch")).isEmpty()) {
      GTEST_SKIP() << "gdb-multiarch is missing";
    }
    ASSERT_TRUE(TEST_InstallArmBaseTypes());
  }
  void TearDown() override { TEST_RestorePlugin(); }
};

TEST_P(GdbTypes, TextsSizesAndDimensions) {
  QString Elf = TEST_ValuesFirmware(GetParam());
  QStringList Names = _Globals(Elf);
  ASSERT_GE(Names.size(), 40);
  QStringList Commands;
  for (const QString& Name : Names)
    Commands << "whatis " + Name << "print sizeof(" + Name + ")";
  QStringList Answers = _GdbAnswers(Elf, Commands);
  ASSERT_EQ(2 * Names.size(), Answers.size());
  QMap<QString, QString> Parsed = _ParserTexts(Elf); // the open empties the type cache
  QMap<QString, QString> Accepted = TEST_ReadAccepted(QStringLiteral(TYPES_ACCEPTED_FILE));
  QStringList DimCommands;
  QList<CTypeDesc> Arrays;
  for (int i = 0; i < Names.size(); ++i) {
    const QString& Name = Names[i];
    ASSERT_TRUE(Parsed.contains(Name)) << Name.toStdString();
    QString Text = Parsed.value(Name);
    CTypeDesc t(1, Text);
    QString WantName = Accepted.value(Name + " name", TEST_TightGdbText(Answers[2 * i]));
    QString WantSize = Accepted.value(Name + " size", Answers[2 * i + 1]);
    EXPECT_EQ(WantName.toStdString(), t.GetTypeName().toStdString()) << Name.toStdString();
    EXPECT_EQ(WantSize.toStdString(), std::to_string(t.Size))
        << Name.toStdString() << ": " << Text.toStdString();
    if (t.GetKind() != TYPE_KIND_ARRAY || t.NumDims == 0) continue;
    if (Accepted.value(Name + " dims") == QLatin1String("none")) continue;
    // Each dimension as gdb counts it: sizeof(x[0]..) / sizeof(x[0]..[0]).
    QString Sub = Name;
    for (U64 d = 0; d < t.NumDims; ++d) {
      DimCommands << "print sizeof(" + Sub + ")/sizeof(" + Sub + "[0])";
      Sub += "[0]";
    }
    Arrays.append(t);
  }
  QStringList Dims = _GdbAnswers(Elf, DimCommands);
  int k = 0;
  for (const CTypeDesc& t : Arrays) {
    for (U64 d = 0; d < t.NumDims && k < Dims.size(); ++d, ++k) {
      EXPECT_EQ(Dims[k].toStdString(), std::to_string(t.aDim[d]))
          << t.GetTypeName().toStdString() << " dimension " << d;
    }
  }
  EXPECT_EQ(DimCommands.size(), k);
  EXPECT_GE(Arrays.size(), 6);
}

INSTANTIATE_TEST_SUITE_P(Builds, GdbTypes,
                         ::testing::Values("values_m3_O0.elf", "values_m3_O2_dw4.elf"));

} // namespace
