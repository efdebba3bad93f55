// A log file of the test's own, set up in place of the application's for the test's lifetime:
// its text, the messages of the lines written since the last look, or the new text after a
// flush.
#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "core/hostif.h"
#include "core/log.h"
#include "core/yfile.h"

class CPluginTestLog {
public:
  CPluginTestLog() {
    CMD_LINE_PARAS Paras;
    Paras.sLogFile = m_Dir.path() + "/app.log";
    Paras.sLogInterval = "0";
    APP_SetCmdLine(Paras);
    LOG_Reset();
    m_Open = YFile::OpenLogFile(YFile::LOG_FILE_APP, APP_GetLogFilePath());
    m_Path = Paras.sLogFile;
  }
  ~CPluginTestLog() {
    LOG_Close();
    APP_SetCmdLine(CMD_LINE_PARAS());
    LOG_Reset();
  }
  bool IsOpen() const { return m_Open; }
  // The whole file as written so far (the log capitalises a line's first letter).
  QString Text() const {
    QFile File(m_Path);
    if (!File.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(File.readAll());
  }
  int Count(const QString& Part) const { return Text().count(Part); }
  // The messages of the lines written since the last look, without the kind, source and time
  // fields before them.
  QStringList NewLines() {
    static const QRegularExpression Fields(QStringLiteral("^\\[.\\]\\s+\\S+\\s+\\S+\\s+"));
    QStringList Lines;
    for (QString Line : _Unseen().split('\n', Qt::SkipEmptyParts))
      Lines << Line.remove(Fields);
    return Lines;
  }
  // Every line written since the last look, the log closed first so that nothing is held back,
  // then opened again.
  QString NewText() {
    LOG_Close();
    const QString New = _Unseen();
    m_Open = YFile::OpenLogFile(YFile::LOG_FILE_APP, APP_GetLogFilePath());
    return New;
  }

private:
  QString _Unseen() {
    const QString All = Text();
    const QString New = All.mid(m_Seen);
    m_Seen = All.size();
    return New;
  }

  QTemporaryDir m_Dir;
  QString m_Path;
  bool m_Open = false;
  qsizetype m_Seen = 0;
};
