// TEST_: running outside tools (the oracles of the tests: readelf, objdump, xmllint, ...).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <string>

// The standard output of a shell command line (standard error too where the line routes it
// there). *pStatus, when given, receives the exit status, -1 when the command did not end
// normally; a command line that cannot be started fails the running test.
std::string TEST_RunTool(const std::string& sCommand, int* pStatus = nullptr);

// A path for a scratch file of the running test program: sName in a folder of the program's
// own under the test temp folder, which goes with everything in it when the program exits, so
// that runs leave nothing behind and programs run side by side never share a file.
std::string TEST_ScratchPath(const std::string& sName);

// Removes a folder the running test program made, with everything in it, when the program
// exits.
void TEST_RemoveAtExit(const std::string& sDir);

// The text of the first element of that name in an XML file, after xmllint has found the file
// well-formed (a failing check fails the running test).
std::string TEST_XmlText(const std::string& sPath, const std::string& sElement);

// xmllint's verdict on a text: empty when well-formed, else its messages ("<failed>" after
// them; "<xmllint did not finish>" when it hung).
QString TEST_Xmllint(const QString& Text);

// The rows of a CSV file as Python's csv module reads them; empty with *pWhy set when Python
// fails.
QList<QStringList> TEST_ReadCsv(const QString& Path, QString* pWhy);
