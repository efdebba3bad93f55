// CWelcomeScreen: the small modal chooser shown once at start-up, offering four ways to begin:
// an empty project, a new project, an existing project file or a recent project (the most
// recent one, or one of the drop-down menu). It only reports the choice and, for a recent
// project, its path; the caller acts on it.
//
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "gui/widgets/CDialog.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// The choices, as the screen reports them.
enum WELCOME_CHOICE : int {
  WELCOME_NONE = -1,         // closed without a choice (Escape, the close button)
  WELCOME_START_EMPTY = 0,   // start with an empty project
  WELCOME_CREATE_NEW = 1,    // create a new project with the wizard
  WELCOME_OPEN_EXISTING = 2, // choose a project file
  WELCOME_OPEN_RECENT = 3,   // open the project of GetProjectPath
};

class CWelcomeScreen : public CDialog {
  Q_OBJECT
public:
  explicit CWelcomeScreen(QWidget* pParent);
  ~CWelcomeScreen() override;

  // One menu entry per path, in list order; the drop-down is enabled when there is one. Called
  // once.
  void SetRecentProjects(const QStringList& Paths);
  // Runs the dialog modally, every widget in it given the current application font with its
  // own bold setting kept; the dialog's exec result.
  static int ExecWithAppFont(QDialog* pDialog);

  // The choice made, WELCOME_NONE until one is made.
  int GetChoice() const { return m_Choice; }
  // The chosen recent project; empty unless the choice is WELCOME_OPEN_RECENT.
  QString GetProjectPath() const { return m_ProjectPath; }

private slots:
  void OnButtonLoadRecentDropDownIndicatorClicked();
  void OnMenuItemRecentProjectClicked(QAction* pAction);
  void OnButtonStartEmptyClicked();
  void OnButtonCreateNewClicked();
  void OnButtonLoadExistingClicked();
  void OnButtonLoadRecentClicked();

protected:
  void keyPressEvent(QKeyEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

private:
  void _BuildForm();
  QPushButton* _AddChoice(QFrame* pPanel, const char* sName, const char* sText, const char* sKey,
                          const char* sIcon);
  void _Choose(int Choice, const QString& Path = QString());

  QLabel* m_pLabelTitle = nullptr;
  QFrame* m_pFrameButtons = nullptr;
  QPushButton* m_pButtonStartEmpty = nullptr;
  QPushButton* m_pButtonCreateNew = nullptr;
  QPushButton* m_pButtonLoadExisting = nullptr;
  QPushButton* m_pButtonLoadRecent = nullptr;
  QToolButton* m_pButtonDropDown = nullptr;
  QMenu* m_pMenuRecent = nullptr; // the recent projects; child of the screen
  int m_Choice = WELCOME_NONE;    // WELCOME_CHOICE
  QString m_ProjectPath;          // the chosen recent project
};
