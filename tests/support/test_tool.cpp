// Running outside tools from the tests.

#include "tests/support/test_tool.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// Folders to remove at exit, with the process that made them (a forked child that exits
// normally leaves them to its parent). Function statics: namespace-scope initialisers of
// other files ask before this file's own would be made.
struct REMOVE_AT_EXIT {
  std::vector<std::string> aDirs; // folders, in the order given
  pid_t Owner = 0;                // the process that asked first
};

REMOVE_AT_EXIT& _RemoveAtExit() {
  static REMOVE_AT_EXIT s_Remove;
  return s_Remove;
}

void _RemoveFolders() {
  if (getpid() != _RemoveAtExit().Owner) return;
  for (const std::string& sDir : _RemoveAtExit().aDirs) {
    // With an error code remove_all reports a failed removal instead of throwing; an exception
    // leaving an exit handler would terminate the process.
    std::error_code Ec;
    std::filesystem::remove_all(sDir, Ec);
  }
}

} // namespace

void TEST_RemoveAtExit(const std::string& sDir) {
  REMOVE_AT_EXIT& Remove = _RemoveAtExit();
  // An empty list marks the first request, so the handler is registered once and the owner is not
  // changed by later requests.
  if (Remove.aDirs.empty()) {
    Remove.Owner = getpid();
    // Registered after the static list has been built by the call above. Exit handlers and static
    // destructors run in reverse order, so the handler still finds the list alive.
    std::atexit(_RemoveFolders);
  }
  Remove.aDirs.push_back(sDir);
}

std::string TEST_ScratchPath(const std::string& sName) {
  static std::string s_ScratchDir;
  // Made on the first call and shared by later ones. After a failure the name stays empty, so the
  // next call tries again.
  if (s_ScratchDir.empty()) {
    std::string Template = testing::TempDir() + "/tavio_test_XXXXXX";
    // mkdtemp replaces the X characters in place, hence the writable copy.
    if (mkdtemp(Template.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a scratch folder under " << testing::TempDir();
      // The process id in front of the name keeps programs running side by side apart in the
      // shared temp folder.
      return testing::TempDir() + "/" + std::to_string(getpid()) + "_" + sName;
    }
    s_ScratchDir = Template;
    TEST_RemoveAtExit(s_ScratchDir);
  }
  return s_ScratchDir + "/" + sName;
}

std::string TEST_RunTool(const std::string& sCommand, int* pStatus) {
  std::string sOut;
  // Set before anything can fail, so that an early return leaves -1.
  if (pStatus != nullptr) *pStatus = -1;
  FILE* p = popen(sCommand.c_str(), "r");
  if (p == nullptr) {
    ADD_FAILURE() << "cannot run " << sCommand;
    return sOut;
  }
  char ac[4096];
  size_t n;
  // Read to the end before pclose, which waits for the command: a command still writing into a
  // full pipe could not finish normally.
  while ((n = fread(ac, 1, sizeof(ac), p)) > 0)
    sOut.append(ac, n);
  const int Status = pclose(p);
  // pclose gives a wait status, not the exit code: an exit with 3 arrives as 768 and is unpacked
  // to 3. A shell ended by a signal leaves -1.
  if (pStatus != nullptr && Status != -1 && WIFEXITED(Status)) *pStatus = WEXITSTATUS(Status);
  return sOut;
}

std::string TEST_XmlText(const std::string& sPath, const std::string& sElement) {
  int Status = -1;
  // Standard error is routed into the result, so a complaint from xmllint shows up in the failure
  // message.
  EXPECT_EQ(TEST_RunTool("xmllint --noout '" + sPath + "' 2>&1", &Status), "") << sPath;
  EXPECT_EQ(Status, 0) << sPath;
  std::string sText =
      TEST_RunTool("xmllint --xpath 'string(//" + sElement + ")' '" + sPath + "'", &Status);
  EXPECT_EQ(Status, 0) << sPath << " " << sElement;
  // At most one newline is taken off the output: "abc" with two newlines keeps one.
  if (!sText.empty() && sText.back() == '\n') sText.pop_back();
  return sText;
}

QString TEST_Xmllint(const QString& Text) {
  QProcess Lint;
  Lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")});
  Lint.write(Text.toUtf8());
  // Gives xmllint the end of its input; without it the tool would go on waiting for more text
  // until the time limit.
  Lint.closeWriteChannel();
  if (!Lint.waitForFinished(20000)) return QStringLiteral("<xmllint did not finish>");
  const QString Out = QString::fromUtf8(Lint.readAllStandardError());
  // Messages that come with exit code 0 are returned without the failure mark, so only an empty
  // result means that there was nothing to report.
  return Lint.exitCode() == 0 ? Out : Out + QStringLiteral("<failed>");
}

QList<QStringList> TEST_ReadCsv(const QString& Path, QString* pWhy) {
  QProcess Python;
  // The path travels as an argument of its own, so quotes or spaces in it need no escaping.
  Python.start("python3", {"-c",
                           "import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "    print(json.dumps(list(csv.reader(f))))\n",
                           Path});
  QList<QStringList> Rows;
  if (!Python.waitForFinished(30000) || Python.exitCode() != 0) {
    *pWhy = QString::fromUtf8(Python.readAllStandardError());
    return Rows;
  }
  // JSON keeps the field borders: the CSV line "a,b",c arrives as two fields, a,b and c.
  for (const QJsonValue& Row : QJsonDocument::fromJson(Python.readAllStandardOutput()).array()) {
    QStringList Fields;
    for (const QJsonValue& Field : Row.toArray())
      Fields << Field.toString();
    Rows << Fields;
  }
  return Rows;
}
