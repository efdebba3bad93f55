// CFindDialog: what the modeless find dialogs share (the source window's find in files, the
// trace's find in trace). The dialog keeps its place relative to the nearest anchor of its
// parent, the main window (arithmetic in finddlg.h): it goes back there when shown and when the
// parent moves, and a move of its own later than a moment after the command showed it is the
// user's and is stored. It keeps its settings under "AppData/<name>": the search history, the
// anchor. Return or Enter in the dialog runs Find All; a press on a panel header folds its panel;
// of the match options, whole word, wildcards and regular expressions exclude each other. GUI
// thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "core/types.h"
#include "gui/widgets/CDialog.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

class CFindDialog : public CDialog {
  Q_OBJECT
public:
  // The millisecond clock of the placement rule (tests); null restores the system clock.
  static void SetClock(I64 (*pfNowMs)());
  static I64 NowMs();
  // Form pieces: a sunken horizontal line; a frame, without a border unless asked.
  static QFrame* NewLine(QWidget* pParent, const char* sName);
  static QFrame* NewFrame(QWidget* pParent, const char* sName, bool Border = false);

  QString m_FindText; // the text to find
  I64 m_ShownAt = 0;  // ms since the epoch when the command last showed the dialog

protected:
  // sName names the settings group under "AppData".
  CFindDialog(QWidget* pParent, const char* sName);
  // After the form is set up: the find-what box (its Return and the focus when shown), the
  // buttons made equally wide, the parent's moves watched.
  void InitFindDialog(QComboBox* pFindWhat, const QList<QPushButton*>& Buttons);
  // The three exclusive options and match case keep their members here through the slots.
  void ConnectMatchOptions(QCheckBox* pWholeWord, QCheckBox* pCase, QCheckBox* pWildcards,
                           QCheckBox* pRegexp);
  // A folding panel: its header label, its frame and the member saying it is shown; a press on
  // the header runs pfClicked.
  void AddPanel(QLabel* pHeader, QFrame* pFrame, const bool* pVisible,
                std::function<void()> pfClicked);
  // Every panel's frame and header picture as its member says.
  void ShowPanels();

  // Settings of the dialog's group; a value of the wrong type reads as the default.
  QVariant Setting(const char* sKey, const QVariant& Default) const;
  bool BoolSetting(const char* sKey, bool Default) const;
  int IntSetting(const char* sKey, int Default) const;
  void SetSetting(const char* sKey, const QVariant& Value) const;
  // The search history into the find-what box (each text once, at most Max); back out of it.
  void ReadHistory(int Max);
  void WriteHistory() const;
  // The anchor and its offset; a stored value out of range reads as the top-left corner and a
  // zero offset (the dialog centred).
  void ReadAnchor();
  void WriteAnchor() const;

  // The pattern of the text to find and the match options; invalid for a bad regular
  // expression (matches nothing).
  QRegularExpression MatchPattern() const;

  // Placement.
  void StoreAnchor();
  QPoint GetAnchoredPos() const;

  // Return or Enter in the dialog.
  virtual void OnComboboxFindWhatReturnPressed() = 0;

  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void moveEvent(QMoveEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

  QPointF m_AnchorOffset = QPointF(0, 0); // fractions of the parent's size; (0, 0): centred
  int m_Anchor = 0; // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 centre
  bool m_MatchWholeWord = false;
  bool m_MatchCase = false;
  bool m_UseWildcards = false;
  bool m_UseRegexp = false;

protected slots:
  void OnCheckboxMatchWholeWordStateChanged();
  void OnCheckboxMatchCaseStateChanged();
  void OnCheckboxUseWildcardsStateChanged();
  void OnCheckboxUseRegexpStateChanged();

private:
  void _OnParentMoved();

  struct PANEL {
    QFrame* pFrame;                  // the folding part
    const bool* pVisible;            // the member saying it is shown
    std::function<void()> pfClicked; // what a press on the header does
  };
  QStringList m_Group;               // the settings group
  QComboBox* m_pFindWhat = nullptr;  // the find-what box
  QHash<QLabel*, PANEL> m_Panels;    // by header
  QCheckBox* m_pWholeWord = nullptr; // the match option boxes
  QCheckBox* m_pCase = nullptr;
  QCheckBox* m_pWildcards = nullptr;
  QCheckBox* m_pRegexp = nullptr;
};
