// XML documents: the lookup rule, numbers, parse failures with their reasons, the size and
// nesting checks (the walk agrees with RapidXML's tree), and printing checked by xmllint.

#include "core/xmldoc.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <string>

#include "core/xmldoc_priv.h"
#include "core/yfile.h"
#include "tests/symbols/log_capture.h"

namespace {

std::string _Nest(int Levels, const char* sInner = "") {
  std::string Text;
  for (int i = 0; i < Levels; i++)
    Text += "<a>";
  Text += sInner;
  for (int i = 0; i < Levels; i++)
    Text += "</a>";
  return Text;
}

bool _Parse(CXmlDocument& Doc, const std::string& Text) {
  return Doc.Parse(Text.data(), Text.size());
}

// xmllint's verdict on a text: empty when well-formed, else its messages.
QString _Xmllint(const QByteArray& Text) {
  QProcess Lint;
  Lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")});
  Lint.write(Text);
  Lint.closeWriteChannel();
  if (!Lint.waitForFinished(20000)) return QStringLiteral("<xmllint did not finish>");
  const QString Out = QString::fromUtf8(Lint.readAllStandardError());
  return Lint.exitCode() == 0 ? Out : Out + QStringLiteral("<failed>");
}

TEST(XmlDocTest, FindNodeSearchesDirectChildrenBeforeSubtrees) {
  struct CASE {
    const char* sText; // document
    const char* sName; // key looked up from the root
    const char* sWant; // value found, null when none
  };
  const CASE aCase[] = {
      // Directly under the root and deeper: the direct child wins.
      {"<R><A><K>deep</K></A><K>top</K></R>", "K", "top"},
      // Inside a section, a direct child of the section beats one further down in it.
      {"<R><A><B><K>deep</K></B><K>a</K></A></R>", "K", "a"},
      // Subtrees in document order.
      {"<R><A><B><K>b</K></B></A><C><K>c</K></C></R>", "K", "b"},
      {"<R><A/><C><K>c</K></C></R>", "K", "c"},
      // Twice in one section: the first.
      {"<R><A><K>1</K><K>2</K></A></R>", "K", "1"},
      // Case-sensitive; the root itself is not a match.
      {"<R><k>x</k></R>", "K", nullptr},
      {"<K><A/></K>", "K", nullptr},
      {"<R/>", "K", nullptr},
  };
  for (const CASE& c : aCase) {
    CXmlDocument Doc;
    ASSERT_TRUE(_Parse(Doc, c.sText)) << c.sText;
    const XMLDOC_NODE* p = CXmlNode::FindNode(Doc.GetRoot(), c.sName);
    if (c.sWant == nullptr) {
      EXPECT_EQ(p, nullptr) << c.sText;
    } else {
      ASSERT_NE(p, nullptr) << c.sText;
      EXPECT_EQ(CXmlNode::ToStr(p), c.sWant) << c.sText;
    }
  }
  CXmlDocument Doc;
  ASSERT_TRUE(_Parse(Doc, "<R><connectMode>2</connectMode></R>"));
  EXPECT_EQ(CXmlNode::FindNode(Doc.GetRoot(), "ConnectMode"), nullptr);
  EXPECT_NE(CXmlNode::FindNode(Doc.GetRoot(), "ConnectMode", false), nullptr);
  EXPECT_EQ(CXmlNode::FindNode(nullptr, "ConnectMode"), nullptr);
}

TEST(XmlDocTest, NumbersWithCStyleBases) {
  struct CASE {
    const char* sData; // character data of the element
    U64 Want;          // value read with the default 77
  };
  const CASE aCase[] = {
      {"0x1F", 31},
      {"010", 8},
      {"12", 12},
      {"abc", 77},
      {"0X1f", 31},
      {"017", 15},
      {"17", 17},
      {"0", 0},
      {"00", 0},
      {" \t42\n", 42},
      {"18446744073709551615", ~0ULL},
      {"0xFFFFFFFFFFFFFFFF", ~0ULL},
      {"01777777777777777777777", ~0ULL},
      {"18446744073709551616", 77}, // does not fit
      {"0x10000000000000000", 77},
      {"", 77},
      {"0x", 77},
      {"08", 77},
      {"12abc", 77},
      {"1 2", 77},
      {"-1", 77},
      {"+1", 77},
      {"Automatic", 77},
      {"&#x34;&#x32;", 42}, // character references are expanded first
  };
  for (const CASE& c : aCase) {
    const std::string Text = std::string("<R><N>") + c.sData + "</N></R>";
    CXmlDocument Doc;
    ASSERT_TRUE(_Parse(Doc, Text)) << Text;
    EXPECT_EQ(CXmlNode::ToU64(CXmlNode::FindNode(Doc.GetRoot(), "N"), 77), c.Want) << c.sData;
  }
  EXPECT_EQ(CXmlNode::ToU64(nullptr, 5), 5u);
  EXPECT_EQ(CXmlNode::ToStr(nullptr), "");
}

TEST(XmlDocTest, FailuresLeaveAnEmptyDocumentWithReasonAndOffset) {
  struct CASE {
    std::string Text;   // parsed text
    bool Ok;            // parsed
    const char* sError; // reason, when it fails
    size_t Offset;      // its byte offset
    const char* sRoot;  // name of the root element, when it parses
  };
  const std::string Deep16 = _Nest(16);
  const std::string Deep17 = _Nest(17);
  const CASE aCase[] = {
      {"", true, "", 0, nullptr},
      {" \n ", true, "", 0, nullptr},
      {"<!-- only a comment -->", true, "", 0, nullptr},
      {"\xEF\xBB\xBF<R/>", true, "", 0, "R"},
      {"<R>x</Other>", true, "", 0, "R"}, // closing names are not compared
      {"<R><A>", false, "unexpected end of data", 6, nullptr},
      {"<YelkinSettings><Speed>40", false, "unexpected end of data", 25, nullptr},
      {"hello", false, "expected <", 0, nullptr},
      {"<R a=b/>", false, "expected ' or \"", 5, nullptr},
      {"<R>&#12</R>", false, "expected ;", 7, nullptr},
      {std::string("<R/>\0<garbage", 13), true, "", 0, "R"}, // the text ends at a zero byte
      {Deep16, true, "", 0, "a"},
      {Deep17, false, "elements nested deeper than 16 levels", 48, nullptr},
      {_Nest(9000), false, "elements nested deeper than 16 levels", 48, nullptr},
      {std::string(XMLDOC_MAX_TEXT_SIZE + 1, ' '), false, "text longer than 65536 bytes",
       XMLDOC_MAX_TEXT_SIZE, nullptr},
  };
  for (const CASE& c : aCase) {
    const std::string Shown = c.Text.substr(0, 60);
    CXmlDocument Doc;
    ASSERT_TRUE(_Parse(Doc, "<Old/>"));
    EXPECT_EQ(_Parse(Doc, c.Text), c.Ok) << Shown;
    EXPECT_EQ(Doc.GetError(), c.sError) << Shown;
    if (!c.Ok) {
      EXPECT_EQ(Doc.GetErrorOffset(), c.Offset) << Shown;
    }
    if (c.sRoot == nullptr) {
      EXPECT_EQ(Doc.GetRoot(), nullptr) << Shown;
    } else {
      ASSERT_NE(Doc.GetRoot(), nullptr) << Shown;
      EXPECT_STREQ(Doc.GetRoot()->name(), c.sRoot) << Shown;
    }
  }
  CXmlDocument Doc;
  EXPECT_TRUE(Doc.Parse(nullptr, 10));
  EXPECT_EQ(Doc.GetRoot(), nullptr);
}

// The nesting walk follows RapidXML: markup that only looks like tags (in comments, CDATA,
// declarations, processing instructions and attribute values) neither opens nor closes
// elements, so that closing tags hidden there cannot make a deep text look shallow.
TEST(XmlDocTest, NestingWalkCountsWhatRapidXmlNests) {
  struct CASE {
    std::string Text; // parsed text
    I32 Depth;        // element levels of the tree; 17 when refused
  };
  const std::string Closers = "</a></a></a></a></a></a></a></a>";
  const CASE aCase[] = {
      {"<R/>", 1},
      {"<R><A/><B><C>x</C></B></R>", 3},
      {"<?xml version=\"1.0\"?><!DOCTYPE R [<!ELEMENT R (#PCDATA)> <!-- > -->]><R/>", 1},
      {_Nest(12, ("<!-- " + Closers + " -->" + _Nest(5)).c_str()), 17},
      {_Nest(12, ("<![CDATA[" + Closers + "]]>" + _Nest(5)).c_str()), 17},
      {_Nest(12, ("<?pi " + Closers + "?>" + _Nest(5)).c_str()), 17},
      {_Nest(12, ("<b x='" + Closers + "' y=\"/>\"/>" + _Nest(5)).c_str()), 17},
      {_Nest(12, ("<!other x>" + _Nest(5)).c_str()), 17},
      {"<!DOCTYPE R [ <x> " + Closers + " ]>" + _Nest(17), 17},
      {_Nest(14, "<b/><c></c>text<d/>"), 15},
      {_Nest(16, "<b/>"), 17},
      {"<a b='1'\n c = \"2\" ><b/></a >", 2},
  };
  for (const CASE& c : aCase) {
    const std::string Shown = c.Text.substr(0, 80);
    const XMLDOC_SCAN Scan = _XmlDocScan(c.Text.c_str(), XMLDOC_MAX_DEPTH);
    EXPECT_EQ(Scan.MaxDepth, c.Depth) << Shown;
    CXmlDocument Doc;
    const bool Ok = _Parse(Doc, c.Text);
    EXPECT_EQ(Ok, c.Depth <= XMLDOC_MAX_DEPTH) << Shown << " " << Doc.GetError();
    if (Ok) {
      EXPECT_TRUE(Scan.Complete) << Shown;
      EXPECT_EQ(_XmlDocTreeDepth(Doc.GetRoot()), c.Depth) << Shown;
    }
    // Without the check RapidXML builds a tree just as deep as the walk says.
    const XMLDOC_SCAN Unbounded = _XmlDocScan(c.Text.c_str(), 1000);
    rapidxml::xml_document<char> Raw;
    std::string Copy = c.Text;
    Raw.parse<0>(&Copy[0]);
    EXPECT_EQ(_XmlDocTreeDepth(&Raw), Unbounded.MaxDepth) << Shown;
  }
}

TEST(XmlDocTest, PrintsOneElementALineAndUnquotes) {
  CXmlDocument Doc;
  XMLDOC_NODE* pRoot = Doc.AddNode(nullptr, "Root");
  XMLDOC_NODE* pSection = Doc.AddNode(pRoot, "Section");
  Doc.AddNode(pSection, "Number", "0x1");
  Doc.AddNode(pSection, "Empty", "");
  Doc.AddNode(pSection, "NoValue");
  Doc.AddNode(pSection, "Quoted", "\"My Board\" & <x> 'y'");
  XMLDOC_NODE* pLoose = Doc.CreateNode("Loose", "1");
  EXPECT_EQ(pLoose->parent(), nullptr);
  const char sWant[] = "<Root>\n"
                       "\t<Section>\n"
                       "\t\t<Number>0x1</Number>\n"
                       "\t\t<Empty/>\n"
                       "\t\t<NoValue/>\n"
                       "\t\t<Quoted>\"My Board\" &amp; &lt;x&gt; &apos;y&apos;</Quoted>\n"
                       "\t</Section>\n"
                       "</Root>\n";
  char acText[512];
  ASSERT_EQ(CXmlDocument::Print(pRoot, acText, sizeof(acText)), (I32)strlen(sWant));
  EXPECT_STREQ(acText, sWant);
  EXPECT_EQ(_Xmllint(acText), QString());

  // The printed text must fit before the quotes shrink it: "&quot;" twice is 10 bytes more.
  const U32 Printed = (U32)strlen(sWant) + 10;
  EXPECT_EQ(CXmlDocument::Print(pRoot, acText, Printed + 1), (I32)strlen(sWant));
  memset(acText, 'x', sizeof(acText));
  EXPECT_EQ(CXmlDocument::Print(pRoot, acText, Printed), -1);
  EXPECT_STREQ(acText, "");
  EXPECT_EQ(CXmlDocument::Print(pRoot, nullptr, 100), -1);
  EXPECT_EQ(CXmlDocument::Print(nullptr, acText, 100), 0);

  // What is printed parses back to the same values.
  CXmlDocument Back;
  ASSERT_TRUE(Back.Parse(sWant, strlen(sWant)));
  EXPECT_EQ(CXmlNode::ToStr(CXmlNode::FindNode(Back.GetRoot(), "Quoted")),
            "\"My Board\" & <x> 'y'");
}

// The console lines so far, one a line, for readable failures; forgets them.
std::string _TakeLines(CLogCapture& Log) {
  const std::string Lines = Log.All().join(QLatin1Char('\n')).toStdString();
  Log.Clear();
  return Lines;
}

std::string _Name(const XMLDOC_NODE* p) {
  return p != nullptr ? std::string(p->name(), p->name_size()) : std::string("<none>");
}

// A file is read whole and parsed within the file bounds; a failure is one error line with
// the path, the reason and its offset, and an empty document.
TEST(XmlDocTest, LoadFileReportsFailuresWithPathAndPosition) {
  struct CASE {
    std::string Text;   // file contents
    const char* sRoot;  // name of the first node, null when the document must be empty
    const char* sError; // reason in the error line, null when none is expected
    I64 Offset;         // its position; -1: the length of the file
  };
  const CASE aCase[] = {
      {"\xEF\xBB\xBF<cpu><groups/></cpu>", "cpu", nullptr, 0},
      {"<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<device/>", "device", nullptr, 0},
      {"<device><name>x</name></device>\n<!-- not closed", nullptr, "unexpected end of data", -1},
      {"<device><name>x</device", nullptr, "expected >", 23},
      {"", nullptr, nullptr, 0},
      {_Nest(XMLDOC_MAX_FILE_DEPTH), "a", nullptr, 0},
      {_Nest(XMLDOC_MAX_FILE_DEPTH + 1), nullptr, "elements nested too deeply", 0},
      {_Nest(100000), nullptr, "elements nested too deeply", 0},
      // Deeper than a settings text may be, and longer: the file bounds hold.
      {"<r>" + std::string(XMLDOC_MAX_TEXT_SIZE, ' ') + _Nest(20) + "</r>", "r", nullptr, 0},
  };
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = Dir.filePath(QStringLiteral("a %1 file.xml"));
  CLogCapture Log;
  for (const CASE& c : aCase) {
    const std::string Shown = c.Text.substr(0, 60);
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(c.Text.data(), (qint64)c.Text.size());
    File.close();
    CXmlDocument Doc;
    ASSERT_TRUE(Doc.Parse("<Old/>", 6));
    EXPECT_EQ(Doc.LoadFile(Path), c.sError == nullptr) << Shown;
    EXPECT_EQ(_Name(Doc.GetRoot()), c.sRoot != nullptr ? c.sRoot : "<none>") << Shown;
    // A file nested too deeply names the element found too deep.
    const bool Deep = c.sError != nullptr && strstr(c.sError, "nested") != nullptr;
    EXPECT_EQ(Doc.GetDeepElement(), Deep ? "a" : "") << Shown;
    QStringList Want;
    if (c.sError != nullptr) {
      const qulonglong Offset = c.Offset < 0 ? (qulonglong)c.Text.size() : (qulonglong)c.Offset;
      Want << QStringLiteral("Error parsing xml document ") + Path + QStringLiteral(": ") +
                  QLatin1String(c.sError) + QStringLiteral(" at position ") +
                  QString::number(Offset);
    }
    EXPECT_EQ(_TakeLines(Log), Want.join(QLatin1Char('\n')).toStdString()) << Shown;
  }
  // A missing file is an empty document without a message.
  CXmlDocument Doc;
  EXPECT_TRUE(Doc.LoadFile(Dir.filePath(QStringLiteral("missing.xml"))));
  EXPECT_EQ(Doc.GetRoot(), nullptr);
  EXPECT_EQ(_TakeLines(Log), "");
  // A file beyond the size bound is refused before it is parsed (sparse: nothing is written).
  QFile Big(Path);
  ASSERT_TRUE(Big.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_TRUE(Big.resize((qint64)XMLDOC_MAX_FILE_SIZE + 1));
  Big.close();
  EXPECT_FALSE(Doc.LoadFile(Path));
  EXPECT_EQ(Doc.GetRoot(), nullptr);
  EXPECT_EQ(_TakeLines(Log), (QStringLiteral("Error parsing xml document ") + Path +
                              QStringLiteral(": file too large at position 0"))
                                 .toStdString());
  // Virtual files are read like files on disk.
  QFile Virtual;
  YFile::SetFileName(QString(), Virtual);
  ASSERT_TRUE(YFile::Open(QIODevice::WriteOnly, Virtual));
  YFile::WriteData("<cpu/>", 6, Virtual);
  Virtual.close();
  EXPECT_TRUE(Doc.LoadFile(Virtual.fileName()));
  EXPECT_EQ(_Name(Doc.GetRoot()), "cpu");
}

// A file loaded for its values only makes no data nodes: each element keeps the text before
// its first child element as its value, and its children are its elements alone.
TEST(XmlDocTest, LoadFileForValuesMakesNoDataNodes) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = Dir.filePath(QStringLiteral("values.xml"));
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("<R><A> text <B>b</B>after</A><C/><D>only</D></R>");
  File.close();
  for (XMLDOC_TEXT Text : {XMLDOC_TEXT_NODES, XMLDOC_TEXT_VALUES}) {
    SCOPED_TRACE(Text);
    CXmlDocument Doc;
    ASSERT_TRUE(Doc.LoadFile(Path, Text));
    const XMLDOC_NODE* pA = Doc.GetRoot()->first_node("A");
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(std::string(pA->value(), pA->value_size()), " text ");
    EXPECT_EQ(std::string(pA->first_node("B")->value()), "b");
    EXPECT_EQ(std::string(Doc.GetRoot()->first_node("D")->value()), "only");
    EXPECT_EQ(CXmlNode::GetChildCount(pA), Text == XMLDOC_TEXT_NODES ? 3 : 1);
  }
}

TEST(XmlDocTest, ChildCountAndFirstChildTakeTextNodes) {
  CXmlDocument Doc;
  const std::string Text = "<R><A>text<B/></A><C/><D>only</D></R>";
  ASSERT_TRUE(_Parse(Doc, Text));
  const XMLDOC_NODE* pRoot = Doc.GetRoot();
  struct CASE {
    const char* sName; // element below the root
    I32 Count;         // its child nodes
    int FirstType;     // type of its first child node, -1 when it has none
  };
  const CASE aCase[] = {
      {"A", 2, rapidxml::node_data},
      {"C", 0, -1},
      {"D", 1, rapidxml::node_data},
  };
  for (const CASE& c : aCase) {
    const XMLDOC_NODE* p = CXmlNode::FindNode(pRoot, c.sName);
    ASSERT_NE(p, nullptr) << c.sName;
    EXPECT_EQ(CXmlNode::GetChildCount(p), c.Count) << c.sName;
    const XMLDOC_NODE* pFirst = CXmlNode::FindNode(p, nullptr);
    EXPECT_EQ(pFirst != nullptr ? (int)pFirst->type() : -1, c.FirstType) << c.sName;
  }
  EXPECT_EQ(CXmlNode::GetChildCount(pRoot), 3);
  EXPECT_EQ(_Name(CXmlNode::FindNode(pRoot, nullptr)), "A");
  EXPECT_EQ(CXmlNode::GetChildCount(nullptr), 0);
  EXPECT_EQ(CXmlNode::FindNode(nullptr, nullptr), nullptr);
}

} // namespace

namespace {

// The register description files and XML fixtures of the source tree.
QStringList _FixtureFiles() {
  QStringList Files;
  const QString Root = QStringLiteral(SOURCE_DIR "/");
  for (const char* sDir : {"tests/fixtures/registers", "tests/fixtures/registers/vendor",
                           "tests/fixtures/xml", "platform/cores/arm", "platform/probe/svd"}) {
    const QDir Dir(Root + QLatin1String(sDir));
    for (const QString& Name :
         Dir.entryList({QStringLiteral("*.xml"), QStringLiteral("*.svd")}, QDir::Files))
      Files << Dir.filePath(Name);
  }
  return Files;
}

void _Write(const QString& Path, const std::string& Text) {
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  File.write(Text.data(), (qint64)Text.size());
}

// A file loaded both ways: the same verdict, reason, offset, deep element, log line and tree.
void _ExpectSameAsRapidXml(const QString& Path, const std::string& Shown, CLogCapture& Log) {
  CXmlDocument Doc;
  const bool DocOk = Doc.LoadFile(Path, XMLDOC_TEXT_VALUES);
  const std::string DocLines = _TakeLines(Log);
  CXmlTree Tree;
  EXPECT_EQ(Tree.LoadFile(Path), DocOk) << Shown;
  EXPECT_EQ(_TakeLines(Log), DocLines) << Shown;
  EXPECT_EQ(Tree.GetError(), Doc.GetError()) << Shown;
  EXPECT_EQ(Tree.GetErrorOffset(), Doc.GetErrorOffset()) << Shown;
  EXPECT_EQ(Tree.GetDeepElement(), Doc.GetDeepElement()) << Shown;
  EXPECT_EQ(Tree.GetRoot() == nullptr, Doc.GetRoot() == nullptr) << Shown;
  if (Tree.GetRoot() != nullptr && Doc.GetRoot() != nullptr) {
    EXPECT_EQ(_XmlTreeDiff(Doc.GetRoot(), Tree.GetRoot()), "") << Shown;
  }
}

U32 _CountElements(const XMLDOC_ELEM* p) {
  U32 n = 0;
  for (; p != nullptr; p = p->NextSibling())
    n += 1 + _CountElements(p->FirstChild());
  return n;
}

// xmllint's count of the elements of a file.
QString _XmllintCount(const QString& Path) {
  QProcess Lint;
  Lint.start(QStringLiteral("xmllint"),
             {QStringLiteral("--xpath"), QStringLiteral("count(//*)"), Path});
  if (!Lint.waitForFinished(20000)) return QStringLiteral("<xmllint did not finish>");
  return QString::fromUtf8(Lint.readAllStandardOutput()).trimmed();
}

} // namespace

// The compact tree of a file is RapidXML's tree without data nodes, failures included.
TEST(XmlDocTest, TreeOfAFileIsRapidXmlsWithoutDataNodes) {
  const std::string Deep = _Nest(XMLDOC_MAX_FILE_DEPTH + 1);
  const std::string aText[] = {
      // References: the predefined ones, numbers in both bases and UTF-8, unknown ones kept,
      // in values and in attributes of either quote.
      "<r a=\"&amp;&lt;&#x41;&quot;\" b='&apos;&#66;&gt;'>x &amp; y &#x20AC;&#128512; &bad; "
      "&#65&#59;</r>",
      // The value is the first run of text, comments and CDATA in between are no text; a
      // run starting with a reference to code 0 gives way to the next one.
      "<r><a>  one <!-- c --> two<b/>three</a><c><![CDATA[cd]]>after</c><d>&#0;x<e/>y<f/>z</d>"
      "<g>&#x10000000000000000;<h/>w</g><i>&#0;<j/>&#0;</i><k>  <l/>  </k></r>",
      // Names of any case, several attributes, self-closing and top-level siblings.
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x \"y\">]>\n<R  A = '1'\tb=\"2\">"
      "<Peripheral derivedFrom=\"P\"/><x/></R><second/>\n<!-- end -->",
      // End tags are not matched against their start tags.
      "<a><b>v</c></d>",
      "",
      "   ",
      // Failures: RapidXML's reason and position.
      "<a>",
      "<a><b>&#x41</b></a>",
      "<a><b>&#x110000;</b></a>",
      "<a><b>&#X41;</b></a>",
      "<a b='&#x41'/>",
      "<a b=x/>",
      "<a b='x/>",
      "<a>text",
      "text<a/>",
      "<a/>text",
      "<a></a><",
      "</a>",
      "<!-- open",
      // The nesting bound comes first, a reference failure before it notwithstanding.
      "<a>&#x41" + Deep + "</a>",
      Deep,
      _Nest(XMLDOC_MAX_FILE_DEPTH, "&lt;v&gt;"),
  };
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = Dir.filePath(QStringLiteral("tree.xml"));
  CLogCapture Log;
  for (const std::string& Text : aText) {
    _Write(Path, Text);
    _ExpectSameAsRapidXml(Path, Text.substr(0, 60), Log);
  }
  const QStringList Files = _FixtureFiles();
  ASSERT_GE(Files.size(), 20);
  for (const QString& File : Files)
    _ExpectSameAsRapidXml(File, File.toStdString(), Log);
}

// Every element xmllint finds in a fixture file is in the tree.
TEST(XmlDocTest, TreeHoldsTheElementsXmllintCounts) {
  for (const QString& File : _FixtureFiles()) {
    if (_Xmllint(YFile::ReadData(File, 0)) != QString()) continue; // not well-formed XML
    CXmlTree Tree;
    ASSERT_TRUE(Tree.LoadFile(File)) << File.toStdString();
    EXPECT_EQ(QString::number(_CountElements(Tree.GetRoot())), _XmllintCount(File))
        << File.toStdString();
  }
}
