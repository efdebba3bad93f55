// Small XML reader: trees compared with those of Python's ElementTree, the dialect's own
// rules, line counting, bad input and very deep nesting.

#include "core/xml.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <string>

#include "core/util.h"

namespace {

// Prints a file's element tree in the canonical form of _DumpTree, or ERROR when it does not
// parse. Mode "full" parses the whole file; "partial" shows the elements started so far in a
// text that may end early (ElementTree's incremental parser); "prefixes" does "partial" for
// every prefix of the file, each after a line "#<length>". A cut other than 0 keeps that many
// characters of names and values.
const char _sOracle[] = R"PY(
import sys
import xml.etree.ElementTree as ET

def dump(root, cut):
    def t(s):
        return s[:cut] if cut else s
    lines = []
    stack = [(root, 0)]
    while stack:
        e, d = stack.pop()
        attrs = "".join(' %s="%s"' % (t(k), t(v)) for k, v in e.attrib.items())
        lines.append("%d %s%s" % (d, t(e.tag), attrs))
        stack.extend((c, d + 1) for c in reversed(list(e)))
    return "\n".join(lines)

def partial(data, cut):
    p = ET.XMLPullParser(["start"])
    try:
        p.feed(data)
        starts = [e for _, e in p.read_events()]
    except ET.ParseError:
        return "ERROR"
    return dump(starts[0], cut) if starts else "NONE"

mode, cut, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = open(path, "rb").read()
if mode == "full":
    try:
        print(dump(ET.fromstring(data), cut))
    except ET.ParseError:
        print("ERROR")
elif mode == "partial":
    print(partial(data, cut))
else:
    for n in range(1, len(data) + 1):
        print("#%d" % n)
        print(partial(data[:n], cut))
)PY";

const char _sFixtureDir[] = XML_FIXTURE_DIR;

// The links and lengths of one node agree with its neighbours.
bool _NodeIsConsistent(const XML_NODE* p) {
  bool Ok = p->NameLen == (int)strlen(p->sName) && p->NameLen <= XML_MAX_TEXT_LEN;
  if (p->pFirstChild) Ok &= p->pFirstChild->pParent == p && !p->pFirstChild->pPrevSibling;
  if (p->pNextSibling)
    Ok &= p->pNextSibling->pPrevSibling == p && p->pNextSibling->pParent == p->pParent;
  for (const XML_ATTR* a = p->pAttrList; a; a = a->pNext) {
    Ok &= a->NameLen == (int)strlen(a->sName) && a->ValueLen == (int)strlen(a->sValue);
    Ok &= a->NameLen <= XML_MAX_TEXT_LEN && a->ValueLen <= XML_MAX_TEXT_LEN;
    if (a->pNext) Ok &= a->pNext->pPrev == a;
  }
  return Ok;
}

// Canonical text of a tree: one line per element, depth first: the depth, the name, and each
// attribute as name="value" in text order.
std::string _DumpTree(const XML_NODE* pRoot) {
  std::string Out;
  int Depth = 0;
  for (const XML_NODE* p = pRoot; p;) {
    EXPECT_TRUE(_NodeIsConsistent(p)) << "at element " << p->sName;
    Out += (Out.empty() ? "" : "\n") + std::to_string(Depth) + " " + p->sName;
    for (const XML_ATTR* a = p->pAttrList; a; a = a->pNext) {
      Out += std::string(" ") + a->sName + "=\"" + a->sValue + "\"";
    }
    if (p->pFirstChild) {
      p = p->pFirstChild;
      Depth++;
      continue;
    }
    while (p && !p->pNextSibling) {
      p = p->pParent;
      Depth--;
    }
    if (p) p = p->pNextSibling;
  }
  return Out;
}

void _FreeDoc(XML_DOC* pDoc) {
  XML_FreeNode(pDoc->pRoot);
  OSUTIL_Free(pDoc);
}

// Our tree of a file: "NO DOCUMENT", "ERROR" for a document without root, else _DumpTree.
std::string _ParseFile(const QString& Path, int* pNumLines = nullptr) {
  XML_DOC* pDoc = XML_LoadFile(Path.toLocal8Bit().constData());
  if (!pDoc) return "NO DOCUMENT";
  std::string Tree = pDoc->pRoot ? _DumpTree(pDoc->pRoot) : "ERROR";
  if (pNumLines) *pNumLines = pDoc->NumLines;
  _FreeDoc(pDoc);
  return Tree;
}

// A nest of Depth elements <g n="i">, each but the outermost followed by a sibling <s/> when
// Siblings is set; the innermost holds a self-closing <leaf/>. One element per line.
QByteArray _MakeDeepText(int Depth, bool Siblings) {
  QByteArray Text;
  for (int i = 0; i < Depth; i++)
    Text += "<g n=\"" + QByteArray::number(i) + "\">\n";
  Text += "<leaf/>\n";
  for (int i = Depth - 1; i >= 0; i--)
    Text += (Siblings && i > 0) ? "</g><s/>\n" : "</g>\n";
  return Text;
}

// A name of Len characters that starts with Letter.
QByteArray _LongName(char Letter, int Len) {
  QByteArray Name(1, Letter);
  for (int i = 1; i < Len; i++)
    Name += (char)('a' + i % 26);
  return Name;
}

// Elements, attribute names and values of 126, 127, 128 and 200 characters.
QByteArray _MakeLongNamesText() {
  QByteArray Text = "<Root>\n";
  for (int Len : {126, 127, 128, 200}) {
    QByteArray Value(Len, 'v');
    Text += "<" + _LongName('E', Len) + " " + _LongName('A', Len) + "=\"" + Value + "\"/>\n";
  }
  QByteArray Outer = _LongName('O', 200);
  Text += "<" + Outer + "><Inner/></" + Outer + ">\n</Root>\n";
  return Text;
}

class XmlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    _pDir = new QTemporaryDir();
    ASSERT_TRUE(_pDir->isValid());
    _OraclePath = WriteFile("oracle.py", _sOracle);
  }
  static void TearDownTestSuite() {
    delete _pDir;
    _pDir = nullptr;
  }

  static QString WriteFile(const QString& Name, const QByteArray& Data) {
    QString Path = _pDir->filePath(Name);
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Data);
    return Path;
  }

  static QString FixturePath(const char* sName) {
    return QString::fromUtf8(_sFixtureDir) + "/" + sName;
  }

  // The oracle's output for a file, without the final line feed.
  static std::string Oracle(const char* sMode, int Cut, const QString& Path) {
    QProcess Python;
    Python.start("python3", {_OraclePath, sMode, QString::number(Cut), Path});
    bool Done = Python.waitForFinished(120000);
    EXPECT_TRUE(Done && Python.exitCode() == 0)
        << "python3 failed: " << Python.readAllStandardError().toStdString();
    return Python.readAllStandardOutput().trimmed().toStdString();
  }

  static QTemporaryDir* _pDir;
  static QString _OraclePath;
};

QTemporaryDir* XmlTest::_pDir = nullptr;
QString XmlTest::_OraclePath;

TEST_F(XmlTest, TreesEqualElementTree) {
  QString LongNames = WriteFile("long_names.xml", _MakeLongNamesText());
  QString Deep = WriteFile("deep.xml", _MakeDeepText(2000, true));
  struct SAMPLE {
    QString Path;
    int Cut;          // characters of names and values kept by the oracle; 0 all
    const char* sWhy; // the expected difference, if any
  };
  const SAMPLE aSamples[] = {
      {FixturePath("memmap.xml"), 0, "none"},
      {FixturePath("groups.xml"), 0, "none"},
      {FixturePath("comments.xml"), 0, "none"},
      {FixturePath("truncated_value.xml"), 0, "none: a value that runs to the end fails both"},
      {LongNames, XML_MAX_TEXT_LEN, "our reader keeps 127 characters of names and values"},
      {Deep, 0, "none"},
  };
  for (const SAMPLE& s : aSamples) {
    SCOPED_TRACE(s.Path.toStdString() + ", difference: " + s.sWhy);
    std::string Ours = _ParseFile(s.Path);
    EXPECT_EQ(Ours, Oracle("full", s.Cut, s.Path));
  }
  EXPECT_EQ(_ParseFile(FixturePath("truncated_value.xml")), "ERROR");
}

// A text that ends with elements still open: ElementTree fails, while our reader keeps the
// tree built so far, the same tree as ElementTree's incremental parser has seen.
TEST_F(XmlTest, TextEndingWithOpenElementsKeepsTheTreeSoFar) {
  QString Path = FixturePath("truncated_open.xml");
  EXPECT_EQ(Oracle("full", 0, Path), "ERROR");
  std::string Ours = _ParseFile(Path);
  EXPECT_EQ(Ours, Oracle("partial", 0, Path));
  EXPECT_NE(Ours, "ERROR");
}

// Every prefix of a memory-map file: where ours parses, its tree is the one ElementTree has
// seen so far; a prefix that ends after a complete tag always parses.
TEST_F(XmlTest, EveryPrefixParsesOrFailsCleanly) {
  QFile File(FixturePath("memmap.xml"));
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  QByteArray Text = File.readAll();
  QString Expected = QString::fromStdString(Oracle("prefixes", 0, File.fileName()));
  QStringList Blocks = Expected.split(QRegularExpression("(^|\n)#"), Qt::SkipEmptyParts);
  ASSERT_EQ(Blocks.size(), Text.size());
  for (int n = 1; n <= Text.size(); n++) {
    QByteArray Prefix = Text.left(n);
    std::string Theirs = Blocks[n - 1].section('\n', 1).toStdString();
    std::string Ours = _ParseFile(WriteFile("prefix.xml", Prefix));
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes: " + Prefix.toStdString());
    if (Ours != "ERROR") {
      EXPECT_EQ(Ours, Theirs);
    }
    if (Prefix.trimmed().endsWith('>')) {
      EXPECT_NE(Ours, "ERROR");
    }
  }
}

TEST_F(XmlTest, DialectRules) {
  struct ROW {
    const char* sText;
    const char* sTree; // our tree, ERROR when the text gives no root
    int NumLines;      // -1 not checked
  };
  const ROW aRows[] = {
      {"  \n<!-- only a comment -->\n", "ERROR", 2},
      {"<r><a/><b/></r>", "0 r\n1 a\n1 b", 0},
      {"<Root><a/></ROOT>", "0 Root\n1 a", 0},
      {"< r!x / >", "0 r!x", 0},
      {"<r><a/>", "0 r\n1 a", 0}, // open elements at the end are not an error
      {"<a_b/>", "ERROR", -1},
      {"<a-b/>", "ERROR", -1},
      {"<r a/>", "0 r", 0},         // a name without '=' drops the attributes...
      {"<r a=\"1\" b/>", "0 r", 0}, // ...those before it too
      {"<r a=\"&amp;&#65;\"/>", "0 r a=\"&amp;&#65;\"", 0}, // no entity decoding
      // The XML declaration opens a text (after a byte-order mark, if any); elsewhere, or any
      // other processing instruction, fails.
      {"<?xml version=\"1.0\"?>\n<r/>", "0 r", 1},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><a/></r>", "0 r\n1 a", 0},
      {"<!-- c --><?xml version=\"1.0\"?><r/>", "ERROR", -1},
      {"<?xml-stylesheet href=\"a\"?><r/>", "ERROR", -1},
      {"<r><?xml version=\"1.0\"?></r>", "ERROR", -1},
      {"<r>text<a/></r>", "ERROR", -1},
      {"<r><a></a></r>", "ERROR", -1}, // an element without children must be self-closing
      {"<r a='1'/>", "ERROR", -1},     // single quotes delimit nothing
      {"<r x=\"unterminated", "ERROR", -1},
      {"<r><a/></r></r>", "ERROR", -1},
      {"</r>", "ERROR", -1},
      {"<r></ r>", "ERROR", -1},
      // After its end tag r is complete: b follows it and a stays r's child.
      {"<r><a></r><b/>", "0 r\n1 a\n0 b", 0},
      // Line feeds: comment 1, between attributes 1, inside a value 0, between tags 1.
      {"<!-- one\ntwo --><r a=\"1\"\nb=\"x\ny\">\n<s/></r>", "0 r a=\"1\" b=\"x\ny\"\n1 s", 3},
      // Comments may follow declarations; line feeds in declarations count.
      {"<!DOCTYPE r\n>\n<!-- c -->\n<!DOCTYPE again>\n<r/>", "0 r", 4},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sText);
    int NumLines = -1;
    EXPECT_EQ(_ParseFile(WriteFile("rule.xml", r.sText), &NumLines), r.sTree);
    if (r.NumLines >= 0) {
      EXPECT_EQ(NumLines, r.NumLines);
    }
  }
}

TEST_F(XmlTest, FilesWithoutTextGiveNoDocument) {
  EXPECT_EQ(XML_LoadFile(nullptr), nullptr);
  EXPECT_EQ(_ParseFile(_pDir->filePath("missing.xml")), "NO DOCUMENT");
  EXPECT_EQ(_ParseFile(WriteFile("empty.xml", "")), "NO DOCUMENT");
  EXPECT_EQ(_ParseFile(_pDir->path()), "NO DOCUMENT");
  // The text ends at a zero byte.
  EXPECT_EQ(_ParseFile(WriteFile("zero.xml", QByteArray("<r/>\0<junk", 10))), "0 r");
}

// 100,000 levels parsed and freed on a thread with a 256 KiB stack: neither may recurse.
TEST_F(XmlTest, DeepNestingNeedsNoStack) {
  const int Depth = 100000;
  QString Path = WriteFile("deep100k.xml", _MakeDeepText(Depth, false));
  QByteArray Path8 = Path.toLocal8Bit();
  int Levels = -1, NumLines = -1;
  QThread* pThread = QThread::create([&] {
    XML_DOC* pDoc = XML_LoadFile(Path8.constData());
    if (!pDoc) return;
    NumLines = pDoc->NumLines;
    Levels = 0;
    for (const XML_NODE* p = pDoc->pRoot; p; p = p->pFirstChild)
      Levels++;
    _FreeDoc(pDoc);
  });
  pThread->setStackSize(256 * 1024);
  pThread->start();
  pThread->wait();
  delete pThread;
  EXPECT_EQ(Levels, Depth + 1); // the nest and its leaf
  EXPECT_EQ(NumLines, 2 * Depth + 1);
}

} // namespace
