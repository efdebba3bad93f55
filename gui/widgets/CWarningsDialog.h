// CWarningsDialog: a modal list of warnings and, beneath it, the fix-ups that the message
// catalogue suggests for them, with check boxes and a button that applies the checked ones.
// Every row keeps its catalogue id under ROLE_MSG_ID; the last fix-up row is always "Do not
// show these diagnostics again.". Three fix-ups are carried out by the program: the two RTOS
// plug-in lines (written into the project file through the installed settings writer, then run)
// and the preference that hides the project diagnostics.
//
// GUI thread only.
#pragma once

#include <QDialogButtonBox>
#include <QStringList>

#include <functional>

#include "core/types.h"
#include "gui/widgets/CDialog.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;

class CWarningsDialog : public CDialog {
  Q_OBJECT
public:
  enum : I32 { FIXUP_HIDE_DIAGNOSTICS = 0x7FFFFFFE }; // id of the "Do not show" row
  enum : int { ROLE_MSG_ID = Qt::UserRole + 1 };      // item data role of a row's catalogue id

  // Writes settings lines at the front of their sections of the project file, after removing
  // the lines that the keys (regular expressions) match; a PROJEDIT result. The project layer
  // installs it; uninstalled (null) a fix-up writes nothing and still runs its command.
  using WRITE_SETTINGS_FUNC = std::function<I32(const QStringList& Lines, const QStringList& Keys)>;
  static void SetSettingsWriter(WRITE_SETTINGS_FUNC pfWrite);

  // The standard buttons are those of the box; users may set others afterwards.
  explicit CWarningsDialog(QWidget* pParent,
                           QDialogButtonBox::StandardButtons Buttons = QDialogButtonBox::Cancel |
                                                                       QDialogButtonBox::Ignore |
                                                                       QDialogButtonBox::Retry);
  // A warning row, and the fix-up row of the catalogue entry that best matches the text when
  // that entry has a remedy (checked when the program can carry it out).
  void AddWarning(const QString& Text);
  QStringList GetWarnings() const;
  // Empties the warning and fix-up lists.
  void ClearWarnings();
  // Hides the fix-up section for good (a report without fix-ups).
  void SetFixUpHidden(bool Hidden);
  bool IsFixUpHidden() const { return m_FixUpHidden; }
  QDialogButtonBox* GetButtons() const { return m_pButtonBox; }
  // The standard button the user clicked; NoButton until one is clicked.
  QDialogButtonBox::StandardButton GetClickedButton() const { return m_Clicked; }
  // The captions of Ignore, Open and Retry (" Continue ", " Edit Project File ",
  // " Reload Project "); the apply button is enabled while a fix-up row is.
  void UpdateButtons();
  QString GetHeader() const;
  // Runs the dialog modally, centred on the active window, with the title (every "..." and
  // "&" removed) and the label; CDialog::GetResult.
  static int Exec(CWarningsDialog* pDialog, const QString& Title, const QString& Label);

  // The fix-ups the program carries out.
  static void FixupSetZintraPlugin();
  static void FixupSetFreeRTOSPlugin();
  static void FixupHideDiagnostics();

private slots:
  void OnButtonClicked(QAbstractButton* pButton);
  void OnButtonApplyFixupsPressed();

private:
  void _BuildForm();
  void _UpdateFixupFrame();

  QSplitter* m_pSplitter = nullptr;
  QLabel* m_pLabelWarnings = nullptr;
  QListWidget* m_pListWarnings = nullptr;
  QFrame* m_pFrameActions = nullptr;
  QListWidget* m_pListActions = nullptr;
  QPushButton* m_pButtonApply = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
  QDialogButtonBox::StandardButton m_Clicked = QDialogButtonBox::NoButton; // last clicked
  bool m_FixUpHidden = false; // the fix-up section stays hidden
};
