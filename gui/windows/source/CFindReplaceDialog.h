// CFindReplaceDialog: the one "Find In Files" tool window. It holds what text searches in
// source documents share: the search text and its options, the documents to search (the
// look-in choice), the history of search texts and the dialog's place relative to the main
// window. Find All lists every match in a new page of the find results window; Find steps
// to the next or previous match and has the source window select it. Settings live under
// "AppData/FindReplaceDialog". GUI thread only.
//
// CFindReplaceDialog.cpp: form, settings, slots; CFindReplaceDialog_search.cpp:
// the pattern, Find Next / Find Previous and Find All.
#pragma once

#include <QPoint>
#include <QRegularExpression>
#include <QStringList>

#include "core/types.h"
#include "gui/widgets/CFindDialog.h"

class QTabWidget;

// The form "FindReplaceDialog".
struct Ui_FindReplaceDialog {
  QTabWidget* tabWidget = nullptr;
  QWidget* tabFind = nullptr;
  QWidget* tabReplace = nullptr;
  QComboBox* comboBoxFindWhat = nullptr;
  QComboBox* comboBoxLookIn = nullptr;
  QLabel* buttonFindOptions = nullptr;
  QLabel* buttonResultOptions = nullptr;
  QFrame* frameFindOptions = nullptr;
  QFrame* frameResultOptions = nullptr;
  QCheckBox* checkBoxSearchAsmCode = nullptr;
  QCheckBox* checkBoxMatchCase = nullptr;
  QCheckBox* checkBoxMatchWholeWord = nullptr;
  QCheckBox* checkBoxUseWildcards = nullptr;
  QCheckBox* checkBoxUseRegexp = nullptr;
  QCheckBox* checkBoxShowFilePaths = nullptr;
  QPushButton* buttonFindPrev = nullptr;
  QPushButton* buttonFindNext = nullptr;
  QPushButton* buttonFindAll = nullptr;
  QPushButton* buttonClose = nullptr;
  void setupUi(QDialog* pDialog);
  void retranslateUi(QDialog* pDialog);
};

class CFindReplaceDialog : public CFindDialog {
  Q_OBJECT
public:
  // The look-in choices, the indexes of the look-in box.
  enum LOOK_IN : I32 { LOOK_IN_CURRENT_DOC = 0, LOOK_IN_OPEN_DOCS = 1, LOOK_IN_PROJECT = 2 };
  // The most texts the find-what box keeps.
  static constexpr int MAX_HISTORY = 20;

  // The dialog, made on the first call with the main window's widget as parent.
  static CFindReplaceDialog* GetInstance();
  static CFindReplaceDialog* GetIfCreated();
  // The program's source files, asked for when the dialog is first made (installed by the
  // main window, which also keeps a made dialog's list current); null: none.
  static void SetProjectFilesFunc(QStringList (*pfFiles)());
  ~CFindReplaceDialog() override;

  void SetCurrentDocument(const QString& Path);
  QString GetFindText() const { return m_FindText; }
  // Copies the stored state into the widgets.
  void UpdateControls();
  // One Find Next / Find Previous step from the position in the document of the path.
  void Find(QString Text, QString Path, QPoint& TextPos);
  // The pattern of the search text and options; invalid (and logged once) for a bad regular
  // expression.
  QRegularExpression CreateRegExp() const;
  QStringList GetScopeFiles() const;
  QString GetFindAllTitle() const;
  // Find All into a new page of the find results window; the number of matches.
  int FindAll();

  // Written by the callers (the main window's command, the source window), with the base's
  // m_FindText and m_ShownAt.
  QStringList m_OpenDocs;     // look-in 1
  QStringList m_ProjectFiles; // look-in 2
  QStringList m_CurrentDoc;   // look-in 0
  bool m_SearchBackward = false;
  Ui_FindReplaceDialog Ui;

signals:
  void MatchFound(U32 FileNo, QPoint TextPos, int MatchLen);

public slots:
  void reject() override;

private slots:
  void OnComboboxFindWhatTextChanged();
  void OnComboboxLookInTextChanged();
  void OnCheckboxSearchAsmCodeStateChanged();
  void OnCheckboxShowFilePathsStateChanged();
  void OnButtonFindOptionsClicked();
  void OnButtonResultOptionsClicked();
  void OnButtonFindNextClicked();
  void OnButtonFindPrevClicked();
  void OnButtonFindAllClicked();
  void OnComboboxFindWhatReturnPressed() override;
  void OnButtonCloseClicked();

private:
  friend class CFindReplaceDialogAccess; // white-box tests
  explicit CFindReplaceDialog(QWidget* pParent);
  void _InitDialog();
  void _ConnectSignals();
  void _RestoreSettings();
  void _SaveSettings();
  void _AddToHistory(const QString& Text);
  int _FindInScope(const QRegularExpression& Re);
  void _NextDocument();
  U32 _GetFileNo(const QString& Path) const;

  QStringList m_SessionHistory; // searched since start, each once, in first-search order
  QString m_LastSearched;       // the text searched last; a close keeps it as the find text
  QPoint m_TextPos;             // Find Next / Find Previous position (column, row)
  I32 m_LookIn = 0;             // LOOK_IN
  I32 m_FileIdx = -1;           // index in the scope list of the Find step's document
  bool m_IsUpdatingHistory = false;
  bool m_SearchInlineAsmCode = false;
  bool m_FindOptionsVisible = false;
  bool m_ResultOptionsVisible = false;
  bool m_ShowFilePaths = true;
};
