// Helpers of the source window tests: the application with settings of its own and the pinned
// look, white-box access to the editor, and the paint events of a widget counted.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleFactory>
#include <cstdlib>
#include <string>

#include "core/sysvar.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CSourceEditor.h"

// The application, made once: a temporary HOME and configuration folder, Fusion, DejaVu fonts.
inline void SRCTEST_App() {
  static bool s_Done = false;
  if (s_Done) return;
  s_Done = true;
  char acDir[] = "/tmp/source_test_XXXXXX";
  const char* sDir = mkdtemp(acDir);
  const std::string Dir = sDir != nullptr ? sDir : "/tmp";
  setenv("HOME", Dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
  static int Argc = 1;
  static char acName[] = "gui_source_test";
  static char* apArgv[] = {acName, nullptr};
  if (QCoreApplication::instance() == nullptr) new QApplication(Argc, apArgv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  SYSVAR_Reset();
  ResetAppearance();
}

// An instruction text as the tests compare it: lower case, objdump's "@" or ";" comment cut,
// blanks collapsed, no blank after a comma.
inline QString SRCTEST_InstText(QString Text) {
  for (const char* sCut : {"@", ";"}) {
    const qsizetype k = Text.indexOf(QLatin1String(sCut));
    if (k >= 0) Text.truncate(k);
  }
  return Text.simplified().toLower().replace(QLatin1String(", "), QLatin1String(","));
}

// The editor's internals that the tests look at.
class CSourceEditorAccess {
public:
  explicit CSourceEditorAccess(CSourceEditor& e) : m_e(e) {}
  void EnsureTextEdit() { m_e._EnsureTextEdit(); }
  QMap<I32, QRgb>& LineHighlights() { return m_e.m_LineHighlights; }
  QMap<U64, QRgb>& AddrHighlights() { return m_e.m_AddrHighlights; }
  CTimer* BlinkTimer() { return m_e.m_pBlinkTimer; }
  // An instruction row of Text below the source row Parent (as expanding a line adds one).
  void AddInstructionRow(int Parent, U64 Addr, const QString& Text) {
    m_e.m_InstTexts[Addr] = Text;
    EDITOR_ROW r;
    r.Kind = 0;
    r.TextStart = 0;
    r.TextLen = Text.size();
    r.Text = QStringView(m_e.m_InstTexts[Addr]);
    r.Line = m_e.m_Rows[Parent].Line;
    r.ParentOffset = 1;
    r.Addr = Addr;
    m_e.m_Rows[Parent].ChildCount++;
    m_e.m_Rows[Parent].Expanded = 1;
    m_e.m_Rows.insert(Parent + 1, r);
  }
  void SetRowAddrs(int Row, const QList<U64>& Addrs) { m_e.m_Rows[Row].Addrs = Addrs; }
  void SetRowExpandable(int Row, bool On) { m_e.m_Rows[Row].Expandable = On ? 1 : 0; }
  QRgb RowBackground(int Row) { return m_e._GetRowBackground(Row); }
  bool KeyPressed(QKeyEvent* pEvent) { return m_e.OnKeyPressed(pEvent); }
  EDITOR_SELECTION& Selection() { return m_e.m_Selection; }

private:
  CSourceEditor& m_e;
};

// Counts the paint events a widget receives and keeps the area of each (installed after the
// widget's own filters, so it sees every event first).
class CPaintCounter : public QObject {
public:
  explicit CPaintCounter(QWidget* pWidget) { pWidget->installEventFilter(this); }
  int Count = 0;
  QRegion Painted; // the union of the painted areas
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() != QEvent::Paint) return false;
    Count++;
    Painted += static_cast<QPaintEvent*>(pEvent)->region();
    return false;
  }
  void Reset() {
    Count = 0;
    Painted = QRegion();
  }
};
