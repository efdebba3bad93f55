// CMessageBox: the one message box (icon, plain or rich message, standard buttons, an optional
// "do not show again" check box), and the prompts of the program built on it. A message whose
// box was ticked is answered from the settings store ("AppData/MessageTimeouts") without
// showing the box until ClearTimeouts.
//
// Results of the prompts and of CDialog::GetResult: 1 Yes or OK, 0 No, 2 Cancel or Escape.
// Prompts that insert outside texts (file names, script and target messages) choose plain or
// rich text from their own fixed wording and HTML-escape the inserted texts in rich ones.
// GUI thread only.
#pragma once

#include <QDialogButtonBox>
#include <QString>
#include <QStringList>

#include "gui/widgets/CDialog.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;

class CMessageBox : public CDialog {
  Q_OBJECT
public:
  explicit CMessageBox(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());

  // Window title: three spaces and the trimmed text without "&".
  void SetTitle(const QString& Text);
  // The icon of that file name; the icon label is hidden when there is none.
  void SetIcon(const QString& sFileName);
  void SetButtons(QDialogButtonBox::StandardButtons Buttons);
  // 0 none, -1 or -2 for ever, 24 today, N hours; shows the check box for a non-zero mode
  // unless the preference PREF_DIALOG_SHOW_DNSA is 0.
  void SetDoNotShowAgainHours(int Mode);
  int GetDoNotShowAgainHours() const { return _Mode; }
  // The remembered answer's button without showing, else runs the box; the clicked button
  // (NoButton when closed without one).
  int Exec();

  // Removes every remembered answer.
  static void ClearTimeouts();

public slots:
  void OnButtonClicked(QAbstractButton* pButton);

private:
  void _BuildForm();

  int _Mode = 0;                                   // do-not-show-again mode
  int _ClickedButton = QDialogButtonBox::NoButton; // standard button that closed the box
  QLabel* _pLabelIcon = nullptr;                   // "labelIcon"
  QLabel* _pLabelMessage = nullptr;                // "labelMessage"
  QDialogButtonBox* _pButtonBox = nullptr;         // "buttonBox"
  QFrame* _pLineBottom = nullptr;                  // "lineBottom"
  QCheckBox* _pCheckBox = nullptr;                 // "checkBoxDoNotShowAgain"
};

// A new box with the main window as parent. Format AutoText lets Qt guess whether the text is
// rich; rich text gets clickable links that open outside.
CMessageBox* CreateMessageBox(const QString& Title, const QString& Text, int Mode,
                              const QString& Icon, QDialogButtonBox::StandardButtons Buttons,
                              Qt::TextFormat Format = Qt::AutoText);
// Shows a box and answers its result. While another of these boxes is open it answers at once
// without a box: 2 when Buttons hold Cancel, else 0. *pPermanent (when given) tells whether
// the message now has a for-ever entry, Yes or No (the answer is the result).
int ShowMessageBox(const QString& Title, const QString& Text, int Mode, const QString& Icon,
                   QDialogButtonBox::StandardButtons Buttons, bool* pPermanent = nullptr,
                   Qt::TextFormat Format = Qt::AutoText);
// A box whose Yes and No may be renamed and whose RestoreDefaults button reads "Yes and do not
// show again" (stores Yes for ever): 1 Yes, 0 No, 2 anything else, 0 when no box was made.
int ShowMessageBoxEx(const QString& Title, const QString& Text, int Mode, const QString& Icon,
                     QDialogButtonBox::StandardButtons Buttons, const QString& YesText,
                     const QString& NoText, Qt::TextFormat Format = Qt::AutoText);
// A notice with OK only.
int ShowMessage(const QString& Title, const QString& Text);

// The prompts.
int AskResetCodeProfile();
int AskClearSamplingData();
int AskResetAllData();
int WarnInstCacheNotInitialized();
int ShowSettingLockedWhileDebugging(const QString& SettingName);
int AskReloadProgramFile();
int AskStopDebugging();
int ShowSourceFileChanged();
int AskDownloadProgram();
int AskStartWithModifiedSources();
int AskEditDocument();
int AskAbortOnConnectionLost();
int AskSaveProjectChanges();
int AskReloadProject();
int AskSaveDocument(const QString& FileName);
int AskSaveModifiedDocuments(const QStringList& Names);
int AskConfirmOverwrite(const QString& FileName);
int AskReloadDocument(const QString& FileName, bool AlsoChangedOutside);
// Kind 1 asks whether to stop the session, kind 2 tells it stopped.
int ShowUtilError(const QString& Text, int Kind);
int ShowProjectSaveError(const QString& Reason);
int ShowUnknownBreakSymbol();
// 1 source file, 0 binary file, 2 cancel.
int AskOpenFileAs(const QString& Path);
int AskClear(const QString& ActionText, const QString& Postfix);
// 1 disable semihosting, 0 continue.
int AskDisableSemihosting(const QString& Message);
int AskAllowSemihostingFileOp(const QString& FileName, const QString& SourceFileName,
                              const QString& Operation, bool* pPermanent = nullptr);

// AskClear with the action's text and the clear postfix of the debug window that holds it.
int AskClearForAction(QAction* pAction);
