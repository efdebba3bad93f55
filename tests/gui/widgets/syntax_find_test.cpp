// Comments, words, expressions and closing braces found in source text: tables of cases, then
// the firmware fixtures' C sources with their comments masked, compiled by arm-none-eabi-gcc
// to the same code and constant bytes as the originals.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <iostream>

#include "gui/widgets/syntax.h"

namespace {

// A range as its text, so that a failure shows what was found.
std::string _Text(const QString& Text, I32 Start, I32 Len) {
  return QStringLiteral("%1@%2")
      .arg(Len > 0 ? Text.mid(Start, Len) : QString())
      .arg(Start)
      .toStdString();
}

TEST(SyntaxFindTest, ExpressionAndWordAtAPosition) {
  struct CASE {
    const char* sText;
    I32 Pos;
    const char* sExpression; // "text@start"; "@0" for none
    const char* sWord;
  };
  const CASE aCase[] = {
      {"x = a[i].b;", 4, "a@4", "a@4"},
      {"x = a[i].b;", 6, "a[i]@4", "i@6"},
      {"x = a[i].b;", 9, "a[i].b@4", ".b@8"},
      {"x = a[i].b;", 0, "x@0", "x@0"},
      {"a; ", 2, "@0", "@2"},
      {"p->next->val + 1", 3, "p->next@0", "next@3"},
      {"p->next->val + 1", 10, "p->next->val@0", "val@9"},
      {"ns::cls::member", 5, "ns::cls@0", "ns::cls@0"},
      {"arr[ idx ].f", 6, "arr[ idx ]@0", "idx@5"},
      {"s.m[k].n", 7, "s.m[k].n@0", ".n@6"},
      {"f(a.b)", 4, "a.b@2", "a.b@2"},
      {"  value", 4, "value@2", "value@2"},
      {"", 0, "@0", "@0"},
      {"abc", 3, "@0", "@3"},         // the position after the text
      {"abc", 7, "@0", "@7"},         // beyond the text
      {"abc", -1, "@0", "@-1"},       // before the text
      {"a.b:c", 4, "c@4", "a.b:c@0"}, // ":" extends a word backwards only
  };
  for (const CASE& c : aCase) {
    const QString Text = QString::fromLatin1(c.sText);
    I32 Start = -5, Len = -5;
    SYNTAX_GetExpressionAt(Text, c.Pos, Start, Len);
    EXPECT_EQ(std::string(c.sExpression), _Text(Text, Start, Len)) << c.sText << " at " << c.Pos;
    SYNTAX_GetWordAt(Text, c.Pos, Start, Len);
    EXPECT_EQ(std::string(c.sWord), _Text(Text, Start, Len)) << c.sText << " at " << c.Pos;
  }
}

TEST(SyntaxFindTest, LongChainsEndWithoutHanging) {
  // 100 KB of subscripts and members: the pattern's matcher may give up on such a text (no
  // expression then), but it must neither hang nor crash, and a result lies inside the text.
  for (const char* sPiece : {"[b]", ".b", "->b"}) {
    const QString Text = QStringLiteral("a") + QString::fromLatin1(sPiece).repeated(30000);
    for (I32 Pos : {0, 1, I32(Text.size()) / 2, I32(Text.size()) - 1}) {
      I32 Start = -1, Len = -1;
      SYNTAX_GetExpressionAt(Text, Pos, Start, Len);
      EXPECT_GE(Start, 0) << sPiece;
      EXPECT_GE(Len, 0) << sPiece;
      EXPECT_LE(Start + Len, Text.size()) << sPiece;
    }
  }
}

TEST(SyntaxFindTest, ClosingBrace) {
  struct CASE {
    const char* sText;
    I32 From;
    I32 Expected;
  };
  const CASE aCase[] = {
      {"{ a { b } c } d", 1, 12},
      {"{ a { b } c } d", 5, 8},
      {"{ a { b c", 1, -1},
      {"}", 0, 0},
      {"x", -1, -1},
      {"x", 2, -1},
      {"x", 1, -1},
      {"{ /* } */ }", 1, 5}, // comments count: callers mask first
  };
  for (const CASE& c : aCase)
    EXPECT_EQ(c.Expected, SYNTAX_FindClosingBrace(QString::fromLatin1(c.sText), c.From))
        << c.sText << " from " << c.From;
}

TEST(SyntaxFindTest, CommentRangesAndMasking) {
  struct CASE {
    const char* sText;
    QStringList Comments;
    const char* sMasked;
  };
  const CASE aCase[] = {
      {"a /* b */ c", {"/* b */"}, "a ....... c"},
      {"a // b\nc", {"// b\n"}, "a ....\nc"},
      {"x /* 1\r\n 2 */ y", {"/* 1\r\n 2 */"}, "x ....\r\n..... y"},
      {"s = \"// no\"; // yes", {"// yes"}, "s = \"// no\"; ......"},
      {"c = '/'; /*/ x */", {"/*/"}, "c = '/'; ... x */"}, // "/*/" is a whole comment
      {"a /* open", {"/* open"}, "a ......."},
      {"; not in plain mode", {}, "; not in plain mode"},
      {"", {}, ""},
  };
  for (const CASE& c : aCase) {
    const QString Text = QString::fromLatin1(c.sText);
    QStringList Found;
    for (const SYNTAX_RANGE& r : SYNTAX_GetCommentRanges(Text))
      Found.append(Text.mid(r.Start, r.Len));
    EXPECT_EQ(c.Comments, Found) << c.sText;
    QString Masked = Text;
    SYNTAX_MaskComments(Masked, QLatin1Char('.'));
    EXPECT_EQ(QString::fromLatin1(c.sMasked), Masked) << c.sText;
  }
}

// The bytes of one section of an object file; empty when objcopy fails.
QByteArray _Section(const QString& Object, const char* sSection, const QString& Dir) {
  const QString Out = Dir + QStringLiteral("/section.bin");
  QFile::remove(Out);
  QProcess p;
  p.start(QStringLiteral("arm-none-eabi-objcopy"),
          {QStringLiteral("-O"), QStringLiteral("binary"), QStringLiteral("-j"),
           QString::fromLatin1(sSection), Object, Out});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return QByteArray("objcopy failed");
  QFile f(Out);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compiles Source as Path and gives the .text and .rodata bytes; the same path for the
// original and the masked text keeps __FILE__ equal.
QByteArray _Compile(const QString& Path, const QByteArray& Source, const QString& IncludeDir,
                    const QString& Dir, QString* pError) {
  QFile f(Path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Source) != Source.size())
    return QByteArray();
  f.close();
  const QString Object = Dir + QStringLiteral("/out.o");
  QProcess p;
  p.start(QStringLiteral("arm-none-eabi-gcc"),
          {QStringLiteral("-std=c11"), QStringLiteral("-mthumb"), QStringLiteral("-mcpu=cortex-m3"),
           QStringLiteral("-O1"), QStringLiteral("-ffreestanding"), QStringLiteral("-fno-common"),
           QStringLiteral("-I") + IncludeDir, QStringLiteral("-c"), Path, QStringLiteral("-o"),
           Object});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    *pError = QString::fromLocal8Bit(p.readAllStandardError());
    return QByteArray();
  }
  return _Section(Object, ".text", Dir) + "|" + _Section(Object, ".rodata", Dir);
}

TEST(SyntaxFindTest, MaskedFirmwareSourcesCompileToTheSameBytes) {
  QProcess Probe;
  Probe.start(QStringLiteral("arm-none-eabi-gcc"), {QStringLiteral("--version")});
  if (!Probe.waitForFinished(30000) || Probe.exitCode() != 0)
    GTEST_SKIP() << "arm-none-eabi-gcc is not installed";
  QTemporaryDir Tmp;
  ASSERT_TRUE(Tmp.isValid());
  int NumFiles = 0;
  QStringList Skipped; // files that need a system header the toolchain lacks
  QDirIterator It(QStringLiteral(FIRMWARE_DIR), {QStringLiteral("*.c")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (It.hasNext()) {
    const QString Source = It.next();
    QFile f(Source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << Source.toStdString();
    const QByteArray Original = f.readAll();
    QString Text = QString::fromLatin1(Original);
    SYNTAX_MaskComments(Text, QLatin1Char(' '));
    const QByteArray Masked = Text.toLatin1();
    EXPECT_EQ(Original.count('\n'), Masked.count('\n')) << Source.toStdString();
    if (Original.contains("/*") || Original.contains("//")) {
      EXPECT_NE(Original, Masked);
    }
    const QString Path = Tmp.path() + QLatin1Char('/') + QFileInfo(Source).fileName();
    QString Error;
    const QByteArray Before =
        _Compile(Path, Original, QFileInfo(Source).path(), Tmp.path(), &Error);
    // A C library header this machine's toolchain lacks (newlib not installed): the file
    // cannot be compiled here at all, masked or not.
    static const QRegularExpression MissingHeader(R"(fatal error: ([\w/.]+\.h): No such file)");
    const QRegularExpressionMatch m = MissingHeader.match(Error);
    if (Before.isEmpty() && m.hasMatch() &&
        !QFileInfo::exists(QFileInfo(Source).path() + QLatin1Char('/') + m.captured(1))) {
      Skipped << QFileInfo(Source).fileName() + QLatin1String(" (") + m.captured(1) + ')';
      continue;
    }
    ASSERT_FALSE(Before.isEmpty()) << Source.toStdString() << "\n" << Error.toStdString();
    const QByteArray After = _Compile(Path, Masked, QFileInfo(Source).path(), Tmp.path(), &Error);
    EXPECT_EQ(Before, After) << Source.toStdString() << "\n" << Error.toStdString();
    NumFiles++;
  }
  EXPECT_GT(NumFiles, 10); // the fixtures were found
  if (!Skipped.isEmpty())
    std::cout << "Not compiled here: " << Skipped.join(", ").toStdString() << "\n";
  EXPECT_LE(Skipped.size(), 2);
}

} // namespace
