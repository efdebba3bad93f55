// The parts of an install folder that a test's project reaches: the ARM core plug-in linked
// into Plugins/Core and the cores' CPU register files into Config/CPU, which the project's load
// checks look for. Links to the build folder's own copies (sBuildDir, the test's
// TEST_INSTALL_DIR).
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

inline void TEST_LinkInstallParts(const QString& InstallDir, const char* sBuildDir) {
  const QString Build = QString::fromUtf8(sBuildDir);
  QDir(InstallDir).mkpath("Plugins/Core");
  QFile::link(Build + "/Plugins/Core/CorePluginARM.so",
              InstallDir + "/Plugins/Core/CorePluginARM.so");
  QDir(InstallDir).mkpath("Config/CPU");
  for (const char* sName : {"cpu_armv6m.xml", "cpu_armv7m.xml"})
    QFile::link(Build + "/Config/CPU/" + sName, InstallDir + "/Config/CPU/" + sName);
}
