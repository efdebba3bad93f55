// CFindInTraceDialog: the one modeless "Find In Trace" dialog. It holds the text to find in the
// instruction trace view, where to look (address, encoding, assembly code, source line,
// function header) and how to match, and runs Find Next / Find Previous (the nearest match
// below or above the view's selection) and Find All (every match into a new trace page of the
// find results window). The trace window's F3, Shift+F3 and Ctrl+F3 use it also while it is
// closed. Settings live under "AppData/FindInTraceDialog". GUI thread only.
//
// CFindInTraceDialog.cpp: form, settings, slots; CFindInTraceDialog_search.cpp: the
// pattern, the look-in ranges, the line walks, Find and Find All.
#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include "core/types.h"
#include "gui/widgets/CFindDialog.h"
#include "gui/widgets/triple.h"

class QTabWidget;
class CInstTraceWindow;

// The form "FindInTraceDialog".
struct Ui_FindInTraceDialog {
  QTabWidget* tabWidget = nullptr;
  QWidget* tabFind = nullptr;
  QComboBox* comboBoxFindWhat = nullptr;
  QLabel* buttonLocationOptions = nullptr;
  QLabel* buttonFindOptions = nullptr;
  QFrame* frameLocationOptions = nullptr;
  QFrame* frameFindOptions = nullptr;
  QCheckBox* checkBoxLookInAddr = nullptr;
  QCheckBox* checkBoxLookInEncoding = nullptr;
  QCheckBox* checkBoxLookInAsmCode = nullptr;
  QCheckBox* checkBoxLookInSrcLine = nullptr;
  QCheckBox* checkBoxLookInFuncHeader = nullptr;
  QCheckBox* checkBoxMatchCase = nullptr;
  QCheckBox* checkBoxMatchWholeWord = nullptr;
  QCheckBox* checkBoxUseWildcards = nullptr;
  QCheckBox* checkBoxUseRegexp = nullptr;
  QPushButton* buttonFindPrev = nullptr;
  QPushButton* buttonFindNext = nullptr;
  QPushButton* buttonFindAll = nullptr;
  QPushButton* buttonClose = nullptr;
  void setupUi(QDialog* pDialog);
};

class CFindInTraceDialog : public CFindDialog {
  Q_OBJECT
public:
  // Where to look; all bits (-1) is everywhere.
  enum LOOK_IN : int {
    LOOK_IN_ADDR = 0x01,
    LOOK_IN_ENCODING = 0x02,
    LOOK_IN_ASM_CODE = 0x04,
    LOOK_IN_SRC_LINE = 0x08,
    LOOK_IN_FUNC_HEADER = 0x10,
  };
  static constexpr int MAX_HISTORY = 30;

  // The dialog, made on the first call with the main window's widget as parent.
  static CFindInTraceDialog* GetInstance();
  static CFindInTraceDialog* GetIfCreated();
  // A Find All walks the trace (it processes events on its way).
  static bool IsFindAllRunning();
  // The trace window's results went stale: with a Find All running the walk stops at its next
  // step and the trace pages are removed when it has returned; else they go at once.
  static void OnTraceChanged();
  ~CFindInTraceDialog() override;

  // The text to find, into the controls; the find-what box gets the focus with its text selected.
  void SetFindText(const QString& Text);
  // One search from From (trace view position, the column in the searched line's text) in the
  // direction of m_Backward; a non-empty Text becomes the text to find.
  void Find(QString Text, TRIPLE From);
  void FindBackward(QString Text, TRIPLE From);
  // Every match of the trace into a new page of the find results window.
  void FindAll();
  void FindNextUnderCursor();
  QString GetFindAllTitle() const;
  QString GetLookInText() const;
  // The pattern of the text and options; invalid for a bad regular expression (matches nothing).
  QRegularExpression BuildRegExp() const;
  // The look-in ranges {start, length} of an instruction line's text, merged and ascending.
  QList<QPair<int, int>> GetLookInRanges(U64 Addr, const QString& Text, int LookIn);

  // State (the search reads it; the controls write it). m_FindText and m_ShownAt (when
  // Find.TextInTrace last showed the dialog) are the base's.
  using CFindDialog::m_Anchor;
  using CFindDialog::m_AnchorOffset;
  using CFindDialog::m_MatchCase;
  using CFindDialog::m_MatchWholeWord;
  using CFindDialog::m_UseRegexp;
  using CFindDialog::m_UseWildcards;
  int m_LookIn = 0;
  bool m_Backward = false;
  bool m_Updating = false;
  QStringList m_SearchedTexts; // texts searched with a result since the dialog was made
  bool m_FindOptionsVisible = true;
  bool m_LocationOptionsVisible = true;
  Ui_FindInTraceDialog Ui;

signals:
  void MatchFound(TRIPLE ItemPos, int MatchLen);

public slots:
  void accept() override;
  void reject() override;
  void OnComboboxFindWhatTextChanged();
  void OnComboboxFindWhatReturnPressed() override;
  void OnCheckboxLookInStateChanged();
  void OnButtonLocationOptionsClicked();
  void OnButtonFindOptionsClicked();
  void OnButtonFindNextClicked();
  void OnButtonFindPrevClicked();
  void OnButtonFindAllClicked();
  void OnButtonCloseClicked();

private:
  explicit CFindInTraceDialog(QWidget* pParent);
  void _ReadSettings();
  void _WriteSettings();
  void _UpdateControls();
  void _AddSearched(bool Guarded);

  // Search.
  static CInstTraceWindow* _ShownTraceWindow();
  TRIPLE _FromAnchor(bool Next);
  QString _GetAddrLineTextCached(U64 Addr);
  int _GetInstColumnWidthCached(U64 Addr);
  struct MATCH {
    TRIPLE Pos;
    int Len;
  };
  void _FindInRange(TRIPLE Line, const QString& Text, const QRegularExpression& Re,
                    QPair<int, int> Range, int StartCol, bool Backward, bool FirstOnly,
                    QList<MATCH>& Out);
  void _FindInLine(TRIPLE Line, const QString& Text, const QRegularExpression& Re, int StartCol,
                   bool Backward, bool FirstOnly, QList<MATCH>& Out);
  QHash<U64, QString> m_LineTexts;
  QHash<U64, int> m_InstColumnWidths;
};
