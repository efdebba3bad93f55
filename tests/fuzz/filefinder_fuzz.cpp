// Fuzz target: a path as source records, project settings and script commands give it to the
// file finder: path macros and environment references expanded, collapsed again, and the path
// looked for through the finder's substitutes, aliases and search folders. The input's first
// line configures the finder (a root, a substitute and an alias), the rest is the path.

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "gui/windows/source/CFileFinder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  static const bool s_bEnv = [] {
    setenv("TAVIO_FUZZ_DIR", "/tmp", 1);
    setenv("TAVIO_FUZZ_LOOP", "$(TAVIO_FUZZ_LOOP)%TAVIO_FUZZ_LOOP%", 1);
    return true;
  }();
  (void)s_bEnv;
  const QString Input = QString::fromUtf8((const char*)pData, (qsizetype)Size);
  const qsizetype Cut = Input.indexOf(QLatin1Char('\n'));
  const QString Config = Cut < 0 ? QString() : Input.left(Cut);
  const QString Path = Cut < 0 ? Input : Input.mid(Cut + 1);
  CFileFinder::ExpandMacros(Path);
  CFileFinder::ExpandEnvVars(Path);
  const QString Expanded = CFileFinder::ExpandPath(Path);
  CFileFinder::CollapsePath(Expanded, QStringLiteral("$(ProjectDir)"));
  CFileFinder::CollapsePath(Path, Config);
  CFileFinder::GetMacroValue(Path);
  CFileFinder* pFinder = CFileFinder::GetInstance();
  pFinder->Reset();
  pFinder->SetReportResults(false);
  const QStringList Parts = Config.split(QLatin1Char('|'));
  if (Parts.size() >= 1) pFinder->AddRootPath(Parts[0]);
  if (Parts.size() >= 3) pFinder->AddPathSubstitute(Parts[1], Parts[2]);
  if (Parts.size() >= 5) pFinder->AddFileAlias(Parts[3], Parts[4]);
  pFinder->ApplyPathSubstitutes(Expanded);
  pFinder->ApplyFileAliases(Expanded);
  pFinder->GetAliasSource(Expanded);
  pFinder->ResolveRelativePath(Expanded);
  pFinder->FindFile(Expanded, false);
  pFinder->Reset();
  return 0;
}
