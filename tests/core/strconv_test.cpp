// Tests of the StrConv text helpers and the number-text checks they rely on.
#include <gtest/gtest.h>

#include "thread_util.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/strconv.h"

namespace {

using namespace StrConv;

// Shows texts with their control characters in gtest messages.
std::string Show(const QString& Text) {
  // CR and LF are spelled out; a tab or other control character passes through raw. Characters are
  // converted one UTF-16 unit at a time, so a surrogate pair would not survive, which matters if a
  // case ever uses text beyond the basic plane.
  std::string Out;
  for (const QChar c : Text) {
    if (c == QLatin1Char('\r')) {
      Out += "\\r";
    } else if (c == QLatin1Char('\n')) {
      Out += "\\n";
    } else {
      Out += QString(c).toStdString();
    }
  }
  return Out;
}

// One row for a function that maps a text to a text. The pointer type fixes the signature, so a
// helper with more parameters, such as Surround, has to be checked outside the table.
struct TEXT_CASE {
  const char* sName;
  QString (*pfFunc)(const QString&);
  QString Input;
  QString Expected;
};

// RemoveQuotes treats the two ends independently, and a lone quote mark must not be taken off
// twice. QuoteIfBlanks leaves a text alone only when both ends are quoted: "my dir with just an
// opening mark gets a full pair added and so starts with two marks.
TEST(StrConvQuoteTest, QuotingAndSmallDecorations) {
  const TEXT_CASE aCases[] = {
      {"AddQuotes", AddQuotes, "a b", "\"a b\""},
      {"AddQuotes keeps quotes", AddQuotes, "\"a\"", "\"\"a\"\""},
      {"RemoveQuotes", RemoveQuotes, "\"a b\"", "a b"},
      {"RemoveQuotes start only", RemoveQuotes, "\"a", "a"},
      {"RemoveQuotes end only", RemoveQuotes, "a\"", "a"},
      {"RemoveQuotes lone quote", RemoveQuotes, "\"", ""},
      {"QuoteIfBlanks blank", QuoteIfBlanks, "C:/my dir/a.c", "\"C:/my dir/a.c\""},
      {"QuoteIfBlanks none", QuoteIfBlanks, "C:/dir/a.c", "C:/dir/a.c"},
      {"QuoteIfBlanks enclosed", QuoteIfBlanks, "\"C:/my dir/a.c\"", "\"C:/my dir/a.c\""},
      {"QuoteIfBlanks half enclosed", QuoteIfBlanks, "\"my dir", "\"\"my dir\""},
      {"QuoteIfBlanks empty", QuoteIfBlanks, "", ""},
      {"AppendPeriod", AppendPeriod, "Done", "Done."},
      {"AppendPeriod has one", AppendPeriod, "Done.", "Done."},
      {"AppendPeriod empty", AppendPeriod, "", "."},
      {"AddParens", AddParens, "x", "(x)"},
      {"AddParens empty", AddParens, "", ""},
  };
  for (const TEXT_CASE& Case : aCases) {
    EXPECT_EQ(Case.pfFunc(Case.Input), Case.Expected) << Case.sName;
  }
  EXPECT_EQ(Surround("b", "<", ">"), "<b>");
}

// Number texts, empty texts and texts already enclosed in quotes stay as they are; other texts are
// enclosed and their inner quote marks doubled. So say "hi" ends in three marks: the doubled inner
// one and the closing one.
TEST(StrConvQuoteTest, QuoteCsvLeavesNumbersAndQuotedTextsBare) {
  const std::pair<QString, QString> aCases[] = {
      {"12", "12"},
      {"-3", "-3"},
      {"0x1F", "0x1F"},
      {"2.5k", "2.5k"}, // a number after normalizing
      {"10UL", "10UL"},
      {"", ""},
      {"\"already\"", "\"already\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"abc", "\"abc\""},
      {"\"open", "\"\"\"open\""},
      {"a,b", "\"a,b\""},
      {"1,5", "\"1,5\""}, // a number, but its comma would split the field
      {"line1\nline2", "\"line1\nline2\""},
  };
  for (const auto& [Input, Expected] : aCases) {
    EXPECT_EQ(QuoteCsv(Input), Expected) << Show(Input);
    // Appended after earlier cells, the field is the same.
    QString Row = QStringLiteral("a,\"b\",");
    // The row already holds a comma and quote marks, so an append that quoted or doubled anything
    // beyond the new field would change the prefix and fail the comparison.
    AppendQuoteCsv(Row, Input);
    EXPECT_EQ(Row, QStringLiteral("a,\"b\",") + Expected) << Show(Input);
  }
}

// The byte counts are passed explicitly because some inputs contain a zero byte, where a plain C
// string would end.
TEST(StrConvTextTest, ByteAndCharacterFilters) {
  EXPECT_EQ(BytesToHexStr(QByteArray("\xDE\xAD\xBE\xEF", 4)), "DE AD BE EF");
  EXPECT_EQ(BytesToHexStr(QByteArray()), "");

  // Escapes are three octal digits, so 0x7F becomes \177 and 0x1F becomes \037, while tab, CR and
  // LF stay raw. In the first row the conversion ends at the zero byte, which is why the 0x42
  // after it is missing from the answer.
  const std::pair<QByteArray, QString> aEscapes[] = {
      {QByteArray("\x41\x07\x0A\x00\x42", 5), "A\\007\n"},
      {QByteArray("\t\r~\x7F\xFF\x1F", 6), "\t\r~\\177\\377\\037"},
      {QByteArray(" ", 1), " "},
      {QByteArray(), ""},
  };
  for (const auto& [Bytes, Expected] : aEscapes) {
    // The message shows the bytes in hex since they include zero and control bytes that would not
    // print.
    EXPECT_EQ(BytesToEscapedStr(Bytes), Expected) << Bytes.toHex().toStdString();
  }

  // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
  // the b would become part of it. Tab, CR and LF are kept although they are control characters.
  EXPECT_EQ(RemoveControlChars(QString::fromUtf8("a\x01"
                                                 "b\tc\r\n\xC3\xA9\xE2\x82\xAC~")),
            "ab\tc\r\n?~"); // é is dropped, € becomes '?'
  // DEL (0x7F) stays because it is still ASCII; this filter goes by the code range, not by whether
  // a character prints. Unlike in RemoveControlChars, the euro sign vanishes without a '?'.
  EXPECT_EQ(RemoveNonAscii(QString::fromUtf8("a\xC3\xA9"
                                             "b\xE2\x82\xAC\x7F")),
            "ab\x7F");
}

// --- UTF-8 ring ---

TEST(StrConvUtf8Test, RingKeepsSixteenTextsAndReusesTheOldestSlot) {
  // The returned pointers are kept without copying the texts, which is what makes a reused slot
  // visible later. A pointer is good until sixteen more non-empty texts have been converted on the
  // same thread.
  std::vector<const char*> Ptrs;
  for (int i = 0; i < 16; ++i) {
    Ptrs.push_back(ToUtf8(QString("text%1").arg(i, 2, 10, QLatin1Char('0'))));
  }
  // Sixteen different addresses prove that no slot was handed out twice within one round.
  EXPECT_EQ(std::set<const char*>(Ptrs.begin(), Ptrs.end()).size(), 16u);

  // Empty texts take no slot.
  EXPECT_STREQ(ToUtf8(QString()), "");
  EXPECT_STREQ(ToUtf8(""), "");
  // With the second argument true, an empty text gives a null pointer instead of an empty string,
  // so such a caller has to be ready for null.
  EXPECT_EQ(ToUtf8("", true), nullptr);
  // Had the three empty conversions used slots, they would have overwritten text00 to text02, and
  // this comparison would show it.
  for (int i = 0; i < 16; ++i) {
    EXPECT_STREQ(Ptrs[i], QString("text%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData());
  }

  // The seventeenth text lands in the first slot: the old pointer now reads text16, while its
  // neighbour text01 is untouched.
  const char* sSeventeenth = ToUtf8("text16");
  EXPECT_EQ(sSeventeenth, Ptrs[0]);
  EXPECT_STREQ(Ptrs[0], "text16");
  EXPECT_STREQ(Ptrs[1], "text01");

  EXPECT_STREQ(ToUtf8(QString::fromUtf8("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC")),
               "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
  // A text far longer than the earlier ones must come back whole, so a slot cannot be a small
  // fixed buffer.
  const char* sLong = ToUtf8(QString(1000, QLatin1Char('x')));
  EXPECT_EQ(strlen(sLong), 1000u);
}

TEST(StrConvUtf8Test, EachThreadHasItsOwnRing) {
  std::vector<const char*> MainPtrs;
  // Filling the whole ring first means that a ring shared between threads would have to hand the
  // worker one of these addresses.
  for (int i = 0; i < 16; ++i) {
    MainPtrs.push_back(ToUtf8(QString("main%1").arg(i)));
  }
  const std::set<const char*> MainSet(MainPtrs.begin(), MainPtrs.end());

  // Both results are plain variables written by the worker. That is sound because the main thread
  // reads them after join(), which orders the writes before the reads.
  int NumShared = 0;
  bool ThreadTextsKept = true;
  std::thread Worker([&] {
    std::vector<const char*> Ptrs;
    for (int i = 0; i < 16; ++i) {
      Ptrs.push_back(ToUtf8(QString("worker%1").arg(i)));
      NumShared += MainSet.count(Ptrs.back()) ? 1 : 0;
    }
    // The check runs after all sixteen conversions, so it also catches a later text overwriting an
    // earlier one in the worker's ring.
    for (int i = 0; i < 16; ++i) {
      ThreadTextsKept &= strcmp(Ptrs[i], QString("worker%1").arg(i).toUtf8().constData()) == 0;
    }
  });
  Worker.join();

  EXPECT_EQ(NumShared, 0);
  EXPECT_TRUE(ThreadTextsKept);
  // The main thread's texts are compared again after the worker has finished, since sixteen
  // conversions into a common ring would have replaced every one of them.
  for (int i = 0; i < 16; ++i) {
    EXPECT_STREQ(MainPtrs[i], QString("main%1").arg(i).toUtf8().constData());
  }
}

// Threads convert at once: each ring keeps its own thread's texts.
TEST(StrConvUtf8Test, ThreadsConvertAtOnce) {
  // The text carries both lambda arguments, so a text left by another call differs in at least one
  // number. Expected owns its bytes and is not held in the ring, which keeps the comparison
  // independent of what is being tested.
  int Wrong = RunInThreads(4, 2000, [](int t, int i) {
    QByteArray Expected = QString("thread%1 text%2").arg(t).arg(i).toUtf8();
    return strcmp(ToUtf8(QString::fromUtf8(Expected)), Expected.constData()) == 0;
  });
  EXPECT_EQ(Wrong, 0);
}

// --- Decoding and encoding ---

// UTF-16 bytes with a byte-order mark, packed by hand.
QByteArray Utf16WithBom(const QString& Text, bool BigEndian) {
  QByteArray Bytes;
  // Splits one UTF-16 unit into two bytes and appends them in the chosen order. The euro sign
  // 0x20AC becomes AC 20 in little endian and 20 AC in big endian.
  auto Put = [&](char16_t u) {
    const char Lo = static_cast<char>(u & 0xFF);
    const char Hi = static_cast<char>(u >> 8);
    Bytes += BigEndian ? Hi : Lo;
    Bytes += BigEndian ? Lo : Hi;
  };
  // The mark goes through the same packing as the text, giving FF FE or FE FF, and that difference
  // tells a decoder the byte order.
  Put(0xFEFF);
  for (const QChar c : Text) {
    Put(c.unicode());
  }
  return Bytes;
}

// The fields follow the path of a file: Bytes are decoded to Text, the reported CodecName goes
// into the encoder, and Reencoded is what would be written back. Bytes and Reencoded differ where
// a byte-order mark is dropped.
struct CODEC_CASE {
  const char* sName;
  QByteArray Bytes;     // file contents
  QString Text;         // decoded text
  QString CodecName;    // codec reported by DecodeText
  QByteArray Reencoded; // EncodeText with that codec
};

// Latin-1 is reported for bytes that are not valid UTF-8. 0xE9 would start a three-byte sequence,
// so a blank after it breaks the sequence, and so does the end of the text in the last row.
TEST(StrConvCodecTest, DecodeThenEncodeRoundTrips) {
  // The sample mixes one-, two- and three-byte UTF-8 characters with a CR+LF, so it also shows
  // that decoding leaves line ends alone.
  const QString Sample = QString::fromUtf8("gr\xC3\xBC\xC3\x9F\r\n\xE2\x82\xAC");
  const QByteArray Utf8 = Sample.toUtf8();
  const CODEC_CASE aCases[] = {
      {"UTF-8", Utf8, Sample, "Locale", Utf8},
      // The mark is read but not written back: UTF-8 is saved without it.
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + Utf8, Sample, "Locale", Utf8},
      {"UTF-16LE with BOM", Utf16WithBom(Sample, false), Sample, "UTF-16LE",
       Utf16WithBom(Sample, false)},
      {"UTF-16BE with BOM", Utf16WithBom(Sample, true), Sample, "UTF-16BE",
       Utf16WithBom(Sample, true)},
      {"Latin-1", "caf\xE9 cr\xE8me", QString::fromUtf8("caf\xC3\xA9 cr\xC3\xA8me"), "ISO-8859-1",
       "caf\xE9 cr\xE8me"},
      {"Latin-1 cut sequence", "caf\xE9", QString::fromUtf8("caf\xC3\xA9"), "ISO-8859-1",
       "caf\xE9"},
  };
  for (const CODEC_CASE& Case : aCases) {
    QString CodecName;
    const QString Text = DecodeText(Case.Bytes, &CodecName);
    EXPECT_EQ(Text, Case.Text) << Case.sName;
    EXPECT_EQ(CodecName, Case.CodecName) << Case.sName;
    // The temporary from toLatin1() lives until the end of the full expression, so the pointer
    // stays valid for the duration of the call.
    const QByteArray Bytes = EncodeText(Text, CodecName.toLatin1().constData());
    EXPECT_EQ(Bytes, Case.Reencoded) << Case.sName;
    // Decoding the written bytes must give the text again even where they differ from the original
    // file. The codec pointer is left out here, so it is optional.
    EXPECT_EQ(DecodeText(Bytes), Case.Text) << Case.sName;
  }
}

// A null, empty or unknown codec name does not fail but encodes as the locale codec, which the
// expectations take to be UTF-8. With a known codec, a character it lacks becomes '?', as the euro
// sign does in Latin-1.
TEST(StrConvCodecTest, EncodeFallsBackToTheLocaleCodec) {
  const QString Text = QString::fromUtf8("\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(EncodeText(Text, nullptr), Text.toUtf8());
  EXPECT_EQ(EncodeText(Text, ""), Text.toUtf8());
  EXPECT_EQ(EncodeText(Text, "no-such-codec"), Text.toUtf8());
  EXPECT_EQ(EncodeText(Text, "ISO-8859-1"), QByteArray("\xE9?"));
}

// --- Lines ---

TEST(StrConvLineTest, ConvertLineEndings) {
  // Holds one line end of each kind: CR+LF, LF and a lone CR. The NONE style still converts to LF,
  // whereas MIXED and an unknown value return the text unchanged.
  const QString Mixed = "a\r\nb\nc\rd";
  const std::pair<I32, QString> aCases[] = {
      {LINE_ENDING_CRLF, "a\r\nb\r\nc\r\nd"},
      {LINE_ENDING_LF, "a\nb\nc\nd"},
      {LINE_ENDING_NONE, "a\nb\nc\nd"},
      {LINE_ENDING_MIXED, Mixed},
      {-1, Mixed},
  };
  for (const auto& [Style, Expected] : aCases) {
    EXPECT_EQ(ConvertLineEndings(Mixed, Style), Expected) << "style " << Style;
  }
  // This text has four line ends: CR, CR+LF, LF and CR. A CR followed by LF must count once;
  // replacing the characters one by one would give five.
  EXPECT_EQ(ConvertLineEndings("\r\r\n\n\r", LINE_ENDING_CRLF), "\r\n\r\n\r\n\r\n");
  EXPECT_EQ(ConvertLineEndings("\r\r\n\n\r", LINE_ENDING_LF), "\n\n\n\n");
  EXPECT_EQ(ConvertLineEndings("", LINE_ENDING_CRLF), "");
}

// Builds Count lines that each end with sEnding, the last one included, so Count is also the
// number of line feeds that DetectLineEnding can find.
QString Lines(int Count, const char* sEnding) {
  QString Text;
  for (int i = 0; i < Count; ++i) {
    Text += QString("line %1").arg(i) + QLatin1String(sEnding);
  }
  return Text;
}

// The style is decided by whether a CR stands before each of the first ten line feeds. Nine LF
// lines and one CR+LF line are mixed because the tenth still counts, but LF lines after ten CR+LF
// lines are not noticed.
TEST(StrConvLineTest, DetectLineEnding) {
  const std::pair<QString, I32> aCases[] = {
      {Lines(10, "\r\n"), LINE_ENDING_CRLF},
      {Lines(25, "\r\n"), LINE_ENDING_CRLF},
      {Lines(10, "\n"), LINE_ENDING_LF},
      {Lines(3, "\r\n"), LINE_ENDING_CRLF}, // few line feeds of one kind still decide
      {"one line\n", LINE_ENDING_LF},
      {Lines(4, "\r\n") + Lines(1, "\n"), LINE_ENDING_MIXED},
      {Lines(9, "\n") + Lines(1, "\r\n"), LINE_ENDING_MIXED},
      {Lines(10, "\r\n") + Lines(5, "\n"), LINE_ENDING_CRLF}, // only ten are looked at
      {"no line feed", LINE_ENDING_NONE},
      {"", LINE_ENDING_NONE},
      {"\nabc", LINE_ENDING_NONE}, // the search starts at the second character
      {"\r\n", LINE_ENDING_CRLF},
  };
  for (const auto& [Text, Expected] : aCases) {
    EXPECT_EQ(DetectLineEnding(Text), Expected) << Show(Text.left(40));
  }
}

// A CR+LF file is read, edited with LF line ends and saved in its own style again.
TEST(StrConvLineTest, CrLfFileKeepsItsStyleThroughAnEdit) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = QDir(Dir.path()).filePath("main.c");
  const QByteArray Original = "int a;\r\nint b;\r\nint c;\r\n";
  {
    // The inner scope closes the file, and so flushes it, before it is opened again for reading.
    // Neither open uses the Text flag, which on some platforms would translate line ends and hide
    // what is being tested.
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    ASSERT_EQ(File.write(Original), Original.size());
  }
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  QString CodecName;
  const QString Text = DecodeText(File.readAll(), &CodecName);

  // The style has to be taken before the conversion to LF, as the edited text no longer shows it.
  const I32 Style = DetectLineEnding(Text);
  EXPECT_EQ(Style, LINE_ENDING_CRLF);
  QString Edited = ConvertLineEndings(Text, LINE_ENDING_LF);
  EXPECT_EQ(Edited, "int a;\nint b;\nint c;\n");
  Edited.replace("int b;", "long b;");

  // Style and codec name are both remembered from reading; saving needs the two together to
  // restore the form of the file.
  EXPECT_EQ(EncodeText(ConvertLineEndings(Edited, Style), CodecName.toLatin1().constData()),
            QByteArray("int a;\r\nlong b;\r\nint c;\r\n"));
}

// Each entry is the index of the line feed before a line, so the line itself begins one further
// on. For "ab\ncd\n" the entries -1, 2 and 5 mean lines at 0, 3 and 6, the last one empty. An
// empty text gives no entry at all, not even -1.
TEST(StrConvLineTest, FindLineStarts) {
  EXPECT_EQ(FindLineStarts("ab\ncd\n"), QList<I32>({-1, 2, 5}));
  EXPECT_EQ(FindLineStarts("abc"), QList<I32>({-1}));
  EXPECT_EQ(FindLineStarts("\n\n"), QList<I32>({-1, 0, 1}));
  EXPECT_TRUE(FindLineStarts("").isEmpty());
}

// Tab expansion and the two column conversions, as one table of lines, widths and answers.
TEST(StrConvTabTest, ExpandTabsAndColumnConversions) {
  // A tab fills up to the next multiple of Width, counted from StartCol. With width 4 and start 2,
  // "a\t\tb" has a in column 2, then one blank to column 4 and four more to column 8. Width 0
  // makes tabs vanish.
  struct EXPAND_CASE {
    QString Text;
    int Width, StartCol;
    QString Expected;
  };
  const EXPAND_CASE Expands[] = {
      {"\tx", 4, 0, "    x"},     {"\tx", 4, 1, "   x"},       {"\tx", 0, 0, "x"},
      {"a\tb", 2, 0, "a b"},      {"ab\tc", 2, 0, "ab  c"},    {"no tab", 0, 3, "no tab"},
      {"\t\t", 4, 0, "        "}, {"a\t\tb", 4, 2, "a     b"}, {"", 4, 0, ""},
  };
  for (const EXPAND_CASE& c : Expands) {
    EXPECT_EQ(ExpandTabs(c.Text, c.Width, c.StartCol), c.Expected)
        << Show(c.Text) << " width " << c.Width << " from " << c.StartCol;
  }
  // Index is limited to the ends of the line: in "\tab" with width 4, index 99 counts as 3 and
  // gives column 6, and -1 gives column 0.
  struct COLUMN_CASE {
    QString Line;
    int Width, Index, Column; // IndexToColumn(Index) == Column
  };
  const COLUMN_CASE Columns[] = {
      {"\tab", 4, 2, 5}, {"\tab", 4, 3, 6}, {"\tab", 4, 99, 6}, {"\tab", 4, -1, 0},
      {"\tab", 2, 2, 3}, {"\tab", 0, 2, 1}, {"a\tb", 4, 2, 4},  {"", 4, 3, 0},
  };
  for (const COLUMN_CASE& c : Columns) {
    EXPECT_EQ(IndexToColumn(c.Line, c.Index, c.Width), c.Column)
        << Show(c.Line) << " width " << c.Width << " index " << c.Index;
  }
  // A column inside a tab goes to the index after the tab: in "\tab" with width 4, columns 1 to 4
  // all give index 1, and just column 0 gives index 0. So converting an index to a column and back
  // is exact, but a column need not survive the reverse trip.
  struct INDEX_CASE {
    QString Line;
    int Width, Column, Index; // ColumnToIndex(Column) == Index
  };
  const INDEX_CASE Indexes[] = {
      {"\tab", 4, 3, 1},  {"\tab", 4, 5, 2}, {"\tab", 4, 9, 3}, {"\tab", 4, 0, 0},
      {"\tab", 4, -2, 0}, {"\tab", 4, 1, 1}, {"\tab", 4, 4, 1}, {"\tab", 0, 1, 2},
      {"\tab", 2, 2, 1},  {"abc", 0, 2, 2},  {"", 4, 1, 0},
  };
  for (const INDEX_CASE& c : Indexes) {
    EXPECT_EQ(ColumnToIndex(c.Line, c.Column, c.Width), c.Index)
        << Show(c.Line) << " width " << c.Width << " column " << c.Column;
  }
  // A part of a larger text counts only within itself.
  const QString Whole = "x\t\ty";
  // The view holds the two tabs alone. An index or column beyond it stops at its end; reading on
  // into the y would give 9 and 3 instead of 8 and 2.
  EXPECT_EQ(IndexToColumn(QStringView(Whole).mid(1, 2), 9, 4), 8);
  EXPECT_EQ(ColumnToIndex(QStringView(Whole).mid(1, 2), 99, 4), 2);
}

// The word and the quoted name around a position, as "text@start" of what they find ("@-1"
// for no quoted name). Rows cover each end of the text, a line feed at the position and marks
// on other lines than the position's, which must not count.
TEST(StrConvWordTest, WordBoundsAndQuotedNames) {
  // One text and position with the expected answers of both searches. The number after the @ is
  // the returned start, so an empty find still shows where it was reported.
  struct CASE {
    QString Text;
    int Pos;
    const char* sWord;
    const char* sQuoted;
  };
  const CASE Cases[] = {
      {"#include", 3, "#include@0", "@-1"},
      {"a_b1 c", 2, "a_b1@0", "@-1"},
      {"abc", 3, "@3", "@-1"}, // the text's length: nothing even right after a word
      {"abc", 0, "abc@0", "@-1"},
      {"abc", -1, "@-1", "@-1"},
      {"abc", 9, "@9", "@-1"},
      {"", 0, "@0", "@-1"},
      {"x.y", 1, "x@0", "@-1"},
      {"a b", 1, "a@0", "@-1"}, // back over the word before a blank, none after it
      {"#include <stdio.h>", 0, "#include@0", "stdio.h@10"},
      {"#include <stdio.h>", 12, "stdio@10", "stdio.h@10"},
      {"#include <stdio.h>", 17, "h@16", "stdio.h@10"},
      {"#include \"app.h\"", 4, "#include@0", "app.h@10"},
      {"#include \"a.h>", 4, "#include@0", "a.h@10"}, // either closing mark closes
      {"#include <x", 3, "#include@0", "@-1"},        // no closing mark on the line
      {"f(<>)", 0, "f@0", "@3"},                      // an empty name
      // Marks on later or earlier lines are not the position's line's.
      {"int a;\n#include <b.h>", 2, "int@0", "@-1"},
      {"#include <b.h>\nint a;", 17, "int@15", "@-1"},
      {"x\n#include <b.h>\ny", 6, "#include@2", "b.h@12"},
      {"#include <b.h>\nint a;", 14, "@14", "b.h@10"}, // the line feed ends the first line
      {"a \"q\" b\n", 7, "b@6", "q@3"},
  };
  for (const CASE& c : Cases) {
    // Starting from -5, a value no row expects, shows that the search sets both outputs on every
    // path, including when it finds nothing.
    int Start = -5, Len = -5;
    FindWordBounds(c.Text, c.Pos, Start, Len);
    // Start can be -1 when the position is -1, so it is limited to 0 before cutting out the text;
    // the number appended afterwards is the unchanged one.
    const QString Word = c.Text.mid(std::max(Start, 0), Len) + "@" + QString::number(Start);
    EXPECT_EQ(Word, QString::fromLatin1(c.sWord)) << Show(c.Text) << " at " << c.Pos;
    // The same two variables are used again, so the word has to be turned into text before this
    // call. A negative start means no name, while an empty name such as <> has a valid start and
    // length 0.
    FindQuotedName(c.Text, c.Pos, Start, Len);
    const QString Name =
        (Start < 0 ? QString() : c.Text.mid(Start, Len)) + "@" + QString::number(Start);
    EXPECT_EQ(Name, QString::fromLatin1(c.sQuoted)) << Show(c.Text) << " at " << c.Pos;
    // When no name is found, the length must be 0 too, so that a caller who looks at the length
    // alone does not select anything.
    EXPECT_TRUE(Start >= 0 || Len == 0);
  }
}

TEST(StrConvLineTest, LineListEdits) {
  // IndentLines puts two blanks before the trimmed text, so "  b  " loses its trailing blanks and
  // is not indented further. An empty line stays empty, but a line holding a blank becomes the
  // bare indent.
  QStringList List = {"a", "", "  b  ", " "};
  IndentLines(List);
  EXPECT_EQ(List, QStringList({"  a", "", "  b", "  "}));

  List = {"c"};
  PrependLines(List, {"a", "b"});
  EXPECT_EQ(List, QStringList({"a", "b", "c"}));
}

// Equal texts come out in the reverse of their input order, so replacing this with a plain stable
// sort would change the result: it would put alpha before Alpha and Beta before beta. Comparing in
// upper case would also move '_' behind the letters.
TEST(StrConvLineTest, SortCaseInsensitiveOrdersByLowerCaseLaterFirst) {
  QStringList List = {"Beta", "alpha", "BETA", "Zed", "_under", "beta", "Alpha"};
  SortCaseInsensitive(List);
  // '_' (0x5F) sorts before the lower-case letters; equal texts keep the later one first.
  EXPECT_EQ(List, QStringList({"_under", "Alpha", "alpha", "beta", "BETA", "Beta", "Zed"}));

  QStringList Empty;
  SortCaseInsensitive(Empty);
  EXPECT_TRUE(Empty.isEmpty());
}

// Plain patterns are case-sensitive substrings: "drop" leaves "Drop", and "^#" hits just "a^#b".
// As an expression, "^#" also removes the indented comment, so matching ignores the blanks at the
// start of a line. Lines that are kept retain their blanks.
TEST(StrConvLineTest, RemoveMatchingLines) {
  const QStringList Input = {"# comment", "  #indented  ", "code 12", "code 123",
                             "a^#b",      "Drop",          "drop me"};
  struct {
    QStringList Patterns;
    bool RegExp;
    QStringList Kept;
  } aCases[] = {
      {{"drop"}, false, {"# comment", "  #indented  ", "code 12", "code 123", "a^#b", "Drop"}},
      {{"^#", "123"}, false, {"# comment", "  #indented  ", "code 12", "Drop", "drop me"}},
      {{"^#", "\\d{3}"}, true, {"code 12", "a^#b", "Drop", "drop me"}},
      {{"(unclosed"}, true, Input}, // an invalid expression matches nothing
      {{}, false, Input},
  };
  for (const auto& Case : aCases) {
    // The lines are removed in place, so every case needs a fresh copy of the input. Inside this
    // loop the name hides the Lines() helper above.
    QStringList Lines = Input;
    RemoveMatchingLines(Lines, Case.Patterns, Case.RegExp);
    EXPECT_EQ(Lines, Case.Kept) << Case.Patterns.join(" | ").toStdString();
  }
}

// --- Words ---

TEST(StrConvWordTest, FirstWordSplitWordsIndexOfAny) {
  EXPECT_EQ(FirstWord("  \tfoo bar"), "foo");
  EXPECT_EQ(FirstWord("single"), "single");
  EXPECT_EQ(FirstWord("   "), "");
  EXPECT_EQ(SplitWords("  a \t b\nc  "), QStringList({"a", "b", "c"}));
  EXPECT_TRUE(SplitWords(" \n ").isEmpty());

  // The third argument is where the search begins, so a later start passes over earlier hits. An
  // empty set of characters matches nothing and gives -1.
  EXPECT_EQ(IndexOfAny("a[b]c", "[]", 0), 1);
  EXPECT_EQ(IndexOfAny("a[b]c", "[]", 2), 3);
  EXPECT_EQ(IndexOfAny("a[b]c", "[]", 4), -1);
  EXPECT_EQ(IndexOfAny("a[b]c", "", 0), -1);
}

// Eleven words of three letters and ten blanks make 43 characters; a twelfth would make 47, over
// the limit of 46. Fifty words therefore fill four lines of eleven and leave six for the fifth.
TEST(StrConvWordTest, WrapWordsFillsLinesOfAtMost46) {
  const QStringList Fifty(50, "abc");
  const QStringList Wrapped = WrapWords(Fifty.join(' '));
  // An assertion that ends the test is needed here because the lines are then accessed by index.
  ASSERT_EQ(Wrapped.size(), 5);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Wrapped[i], QStringList(11, "abc").join(' ')); // 43 characters
  }
  EXPECT_EQ(Wrapped[4], QStringList(6, "abc").join(' '));

  // 22 letters, a blank and 23 letters make exactly 46, so the limit itself is still allowed.
  const QString Fits = QString(22, 'a') + " " + QString(23, 'b'); // exactly 46
  EXPECT_EQ(WrapWords(Fits), QStringList({Fits}));
  // A word longer than the limit is not cut but gets a line of its own, and filling starts afresh
  // after it. An empty text gives one empty line, not an empty list.
  const QString Long(50, 'L');
  EXPECT_EQ(WrapWords("x " + Long + " y z"), QStringList({"x", Long, "y z"}));
  EXPECT_EQ(WrapWords(""), QStringList({""}));
}

// The delimiters go along with the text between them, but blanks outside stay, hence the trailing
// blank of "Task ". An opening delimiter without a partner leaves the text unchanged.
TEST(StrConvWordTest, RemoveDelimited) {
  const struct {
    QString Text;
    QString Delimiters;
    QString Expected;
  } aCases[] = {
      {"a[b]c[d]e", "[]", "ace"}, {"Task (0x2000)", "()", "Task "},
      {"a[b", "[]", "a[b"},       {"a]b[c", "[]", "ac"}, // any delimiter opens and closes
      {"abc", "[]", "abc"},
  };
  for (const auto& Case : aCases) {
    EXPECT_EQ(RemoveDelimited(Case.Text, Case.Delimiters), Case.Expected)
        << Case.Text.toStdString();
  }
}

// --- Number texts ---

// Restores the default separators after each test.
class StrConvTextNumberTest : public ::testing::Test {
protected:
  // The separators are set through free functions and outlast a test. Without this reset, a test
  // that expects the defaults would depend on which tests ran before it.
  void TearDown() override {
    SetDecBlockSeparator(-1);
    SetHexBlockSeparator(-1);
    SetBinBlockSeparator(-1);
  }
};

TEST_F(StrConvTextNumberTest, SeparatorsFollowThePreferenceValue) {
  const QChar HalfSpace(0x2008);
  EXPECT_EQ(DecBlockSeparator(), HalfSpace);
  EXPECT_EQ(HexBlockSeparator(), HalfSpace);
  EXPECT_EQ(BinBlockSeparator(), HalfSpace);

  // Value 0 gives the null character, and values outside 0 to 6 fall back to the default, which is
  // also why -1 can serve as the reset value.
  const std::pair<I32, QChar> aCases[] = {
      {0, QChar(0)},          {1, HalfSpace},        {2, QLatin1Char(' ')},
      {3, QLatin1Char(',')},  {4, QLatin1Char(':')}, {5, QLatin1Char('_')},
      {6, QLatin1Char('\'')}, {7, HalfSpace},        {-1, HalfSpace},
  };
  for (const auto& [Value, Expected] : aCases) {
    SetDecBlockSeparator(Value);
    SetHexBlockSeparator(Value);
    SetBinBlockSeparator(Value);
    EXPECT_EQ(DecBlockSeparator(), Expected) << Value;
    EXPECT_EQ(HexBlockSeparator(), Expected) << Value;
    EXPECT_EQ(BinBlockSeparator(), Expected) << Value;
  }
  // The loop ended with -1 for all three, so the hexadecimal separator is at its default here and
  // would reveal a change made through the decimal setter.
  SetDecBlockSeparator(3);
  EXPECT_EQ(HexBlockSeparator(), HalfSpace); // each separator is set on its own
}

// The number test as the conversions alone answer it: the text, then its normalized form.
bool _ConvertsAsNumberText(const QString& Text) {
  // Base 0 picks the base from the prefix, so 0x1F is read as hexadecimal and 017 as octal. Texts
  // that are no unsigned integer, such as 2.5, get a second try as a floating-point number.
  const auto Converts = [](const QString& t) {
    bool Ok = false;
    t.toULongLong(&Ok, 0);
    if (!Ok) t.toDouble(&Ok);
    return Ok;
  };
  const auto Starts = [](const QString& t) {
    if (t.isEmpty()) return false;
    const char16_t u = t.front().unicode();
    return t.front().isDigit() || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f') || u == 'X' ||
           u == 'x' || u == '-';
  };
  // The start is tested again after normalizing, since that can change the front of the text, as
  // b'1010 becomes 1010, or leave nothing. The text is tried unchanged first, so a valid number
  // does not lose a suffix-like ending.
  if (!Starts(Text)) return false;
  if (Converts(Text)) return true;
  QString Normalized = Text;
  NormalizeNumber(Normalized, UNIT_TABLE_METRIC, true);
  return Starts(Normalized) && Converts(Normalized);
}

// The early refusal of texts with letters or brackets no number has gives the conversions'
// answer, and QuoteCsv leaves exactly the numbers bare, under every separator choice.
TEST_F(StrConvTextNumberTest, NumberTestAgreesWithTheConversions) {
  const QString HalfSpace(QChar(0x2008));
  const struct {
    QString Text;
    I32 Separator; // preference value of all three separators
    bool Number;
  } aCases[] = {
      {"12", 1, true},
      {"-3", 1, true},
      {"+4", 1, false}, // no number start
      {"-2.5e+3", 1, true},
      {"1E-5", 1, true},
      {"1e", 1, false},
      {"0x1F", 1, true},
      {"0X1f", 1, true},
      {"0x1G", 1, true}, // G, the giga suffix, is cut off
      {"0x1r", 1, false},
      {"0b101", 1, true},
      {"017", 1, true},
      {"inf", 1, false}, // i is no number start
      {"-inf", 1, true},
      {"nan", 1, false},
      {"12 ", 1, true},
      {"1 2", 1, false},
      {"1 2", 2, true}, // the blank is the separator
      {"1" + HalfSpace + "000", 1, true},
      {"1_000", 5, true},
      {"1_000", 1, false},
      {"1:000", 4, true},
      {"1'000", 6, true},
      {"b'1010", 1, true},
      {"2.5k", 1, true},
      {"4p", 1, true},
      {"5T", 1, true},
      {"1 k", 1, true}, // the suffix cut off leaves a trailing blank
      {"10UL", 1, true},
      {"7ull", 1, true},
      {"3h", 1, false},
      {"1.5s", 1, false},
      {"bx lr", 1, false},
      {"nop", 1, false},
      {"b.n 8000 <main+0x10>", 1, false},
      {"udf #0", 1, false},
      {"pop {pc}", 1, false},
      {"bkpt 0x0000", 1, false},
      {"bkpt 0x0000", 2, false},
      {"add", 1, false},
      {"dead", 1, false}, // hex only after 0x
      {"[1]", 1, false},
      {"1Ø", 1, false}, // a letter outside ASCII
  };
  // The expected answer is checked against both IsNumberStr and the slower reference, so a wrong
  // reference cannot go unnoticed in the sweep below. QuoteCsv can be compared with AddQuotes
  // because no row is empty, holds a quote mark or is a number with a comma.
  for (const auto& Case : aCases) {
    SetDecBlockSeparator(Case.Separator);
    SetHexBlockSeparator(Case.Separator);
    SetBinBlockSeparator(Case.Separator);
    EXPECT_EQ(IsNumberStr(Case.Text, true), Case.Number) << Show(Case.Text) << Case.Separator;
    EXPECT_EQ(_ConvertsAsNumberText(Case.Text), Case.Number) << Show(Case.Text);
    EXPECT_EQ(QuoteCsv(Case.Text), Case.Number ? Case.Text : AddQuotes(Case.Text))
        << Show(Case.Text);
    QString Row;
    AppendQuoteCsv(Row, Case.Text);
    EXPECT_EQ(Row, QuoteCsv(Case.Text)) << Show(Case.Text);
  }
  // Every printable ASCII character in the places a number text gives it.
  const char* const asShapes[] = {"@",   "1@",  "@1",  "0x@", "1e@",  "-@",
                                  "1 @", "@ 1", "1@2", "0@",  "1.5@", "-1@"};
  // Seven separators, 95 characters and twelve shapes give 7980 texts. No answers are listed for
  // them; the early refusal is compared with the plain conversions, so a letter wrongly refused
  // shows up here.
  for (I32 Separator = 0; Separator <= 6; Separator++) {
    SetDecBlockSeparator(Separator);
    SetHexBlockSeparator(Separator);
    SetBinBlockSeparator(Separator);
    for (char16_t c = 0x20; c < 0x7F; c++) {
      for (const char* sShape : asShapes) {
        const QString Text = QString::fromLatin1(sShape).replace(QLatin1Char('@'), QChar(c));
        EXPECT_EQ(IsNumberStr(Text, true), _ConvertsAsNumberText(Text))
            << Show(Text) << " separator " << Separator;
      }
    }
  }
}

// A scale of 0 means that no unit was found, and in those rows the text must also stay as it is.
// The table decides what a suffix means: m is a million in the metric table but a minute, in
// nanoseconds, in the time table.
TEST_F(StrConvTextNumberTest, GetUnitScaleAndRemoveUnitSuffix) {
  const struct {
    QString Text;
    I32 Table;
    U64 Scale;
    QString Stripped;
  } aCases[] = {
      {"2.5k", UNIT_TABLE_METRIC, 1000, "2.5"},
      {"2M", UNIT_TABLE_METRIC, 1000000, "2"},
      {"2m", UNIT_TABLE_METRIC, 1000000, "2"}, // suffixes ignore case
      {"1P", UNIT_TABLE_METRIC, 1000000000000000ull, "1"},
      {"5ns", UNIT_TABLE_TIME, 1, "5"},
      {"5ms", UNIT_TABLE_TIME, 1000000, "5"},
      {"5s", UNIT_TABLE_TIME, 1000000000, "5"},
      {"1min", UNIT_TABLE_TIME, 60000000000ull, "1"},
      {"1m", UNIT_TABLE_TIME, 60000000000ull, "1"},
      {"2h", UNIT_TABLE_TIME, 3600000000000ull, "2"},
      {"1TSec", UNIT_TABLE_TIME, 1000000000000000000ull, "1"},
      {"4MHz", UNIT_TABLE_FREQ, 1000000, "4"},
      {"50Hz", UNIT_TABLE_FREQ, 1, "50"},
      {"10bytes", UNIT_TABLE_SIZE, 1, "10"},
      {"1byte", UNIT_TABLE_SIZE, 1, "1"},
      {"3kB", UNIT_TABLE_SIZE, 1000, "3"},
      {"12", UNIT_TABLE_METRIC, 0, "12"},
      {"2k ", UNIT_TABLE_METRIC, 0, "2k "}, // the last character must be a letter
      {"0x1F", UNIT_TABLE_METRIC, 0, "0x1F"},
      {"2k", UNIT_TABLE_TIME, 0, "2k"},
      {"2k", 99, 0, "2k"},
      {"", UNIT_TABLE_METRIC, 0, ""},
  };
  for (const auto& Case : aCases) {
    EXPECT_EQ(GetUnitScale(Case.Text, Case.Table), Case.Scale) << Case.Text.toStdString();
    // The suffix is cut off in place, so the case's text is copied to keep it for the message.
    QString Text = Case.Text;
    _RemoveUnitSuffix(Text, Case.Table);
    EXPECT_EQ(Text, Case.Stripped) << Case.Text.toStdString();
  }
}

// At most three letters go, so 10uuuu keeps one u. The F of 0xFul stays because it is a digit and
// not one of the suffix letters.
TEST_F(StrConvTextNumberTest, RemoveIntSuffixTakesUpToThreeLetters) {
  const std::pair<QString, QString> aCases[] = {
      {"10ULL", "10"}, {"10u", "10"}, {"10uuuu", "10u"}, {"0xFul", "0xF"}, {"abc", "abc"}, {"", ""},
  };
  for (const auto& [Input, Expected] : aCases) {
    QString Text = Input;
    _RemoveIntSuffix(Text);
    EXPECT_EQ(Text, Expected) << Input.toStdString();
  }
}

TEST_F(StrConvTextNumberTest, NormalizeNumber) {
  // Three different separators show that the one belonging to the number's base is removed: the
  // comma from 1,000, the underscore from the hexadecimal text and the blank from the binary one.
  SetDecBlockSeparator(3); // Comma
  SetHexBlockSeparator(5); // Underscore
  SetBinBlockSeparator(2); // Space
  const struct {
    QString Text;
    I32 Table;
    bool CommaIsPoint;
    QString Expected;
  } aCases[] = {
      {"1,000", UNIT_TABLE_METRIC, false, "1000"},
      {"1,5", UNIT_TABLE_METRIC, true, "1.5"},
      {"0x1234_5678", UNIT_TABLE_METRIC, false, "0x12345678"},
      {"b'0000 0101", UNIT_TABLE_METRIC, false, "00000101"},
      {"2.5k", UNIT_TABLE_METRIC, true, "2.5"},
      {"1.5ms", UNIT_TABLE_TIME, true, "1.5"},
      {"7ull", UNIT_TABLE_METRIC, false, "7"},
      {"", UNIT_TABLE_METRIC, false, ""},
  };
  // With CommaIsPoint the comma becomes a decimal point even though it is also the decimal
  // separator here, so 1,5 gives 1.5 and not 15.
  for (const auto& Case : aCases) {
    QString Text = Case.Text;
    NormalizeNumber(Text, Case.Table, Case.CommaIsPoint);
    EXPECT_EQ(Text, Case.Expected) << Case.Text.toStdString();
  }

  // The prefix b' contains the separator itself. Removing separators first would turn the text
  // into b00000101, whose prefix could no longer be recognized.
  SetBinBlockSeparator(6); // Tick: the prefix still goes first
  QString Bin = "b'0000'0101";
  NormalizeNumber(Bin, UNIT_TABLE_METRIC, false);
  EXPECT_EQ(Bin, "00000101");
}

// Normalizing reads a comma as a decimal point, so 1,5 is a number, but 1,000,000 becomes a text
// with two points and is refused.
TEST_F(StrConvTextNumberTest, IsNumberStr) {
  const struct {
    QString Text;
    bool Plain;      // without normalizing
    bool Normalized; // with normalizing
  } aCases[] = {
      {"12", true, true},       {"-7", true, true},          {"0x1F", true, true},
      {"017", true, true},      {"1.5e3", true, true},       {"1,5", false, true},
      {"2.5k", false, true},    {"10UL", false, true},       {"abc", false, false},
      {"say hi", false, false}, {"", false, false},          {"+5", false, false},
      {"k", false, false},      {"1,000,000", false, false},
  };
  for (const auto& Case : aCases) {
    EXPECT_EQ(IsNumberStr(Case.Text, false), Case.Plain) << Case.Text.toStdString();
    EXPECT_EQ(IsNumberStr(Case.Text, true), Case.Normalized) << Case.Text.toStdString();
  }

  // With the matching separator the grouped number is accepted, because the underscores are
  // removed before the conversion.
  SetDecBlockSeparator(5); // Underscore
  EXPECT_TRUE(IsNumberStr("1_000_000", true));
}

} // namespace
