// CColorBox and CFontBox: the choosers of the appearance pages. Each lists colour slots or
// font roles, shows the current value, opens Qt's colour or font dialog and resets a value to
// its default. A change is applied at once (current and saved) and then run as the command
// "Edit.Color" or "Edit.Font", so that every window follows and the console echoes it.
#pragma once

#include <QGroupBox>
#include <QList>

#include "core/types.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QToolButton;

// The form shared by both boxes: combo, swatch or description, select and reset buttons.
class CColorBox : public QGroupBox {
  Q_OBJECT
public:
  explicit CColorBox(QWidget* pParent = nullptr);

  // The colour ids, listed by display name (one item per distinct name).
  void SetColorIds(const QList<I32>& aId);
  // The id of the current item; -1 when there is none.
  int GetCurrentId() const;
  // The outer frame's height: the larger of the application font's line height + 10 and the
  // combo's height + 2.
  void FixFrameHeight();
  // Bold items for colours that differ from their defaults.
  void UpdateItemFonts();
  // Sets the colour (current and saved), refreshes the box and runs Edit.Color.
  void ApplyColor(I32 Id, const QColor& Color);

private slots:
  void OnButtonSelectColorClicked();
  void OnButtonResetColorClicked();
  void OnCurrentColorChanged();

protected:
  // Builds the form with the given names; the font box passes its own.
  CColorBox(QWidget* pParent, bool FontForm);

  QFrame* m_pFrameOuter = nullptr;   // "frameOuter"
  QComboBox* m_pCombo = nullptr;     // "comboBoxColor" / "comboBoxFont"
  QFrame* m_pFrameChooser = nullptr; // "frameColorChooser" / "frameFontChooser"
  QLineEdit* m_pEdit = nullptr;      // "editBoxColor" / "editBoxFont"
  QToolButton* m_pSelect = nullptr;  // "buttonSelectColor" / "buttonSelectFont"
  QToolButton* m_pReset = nullptr;   // "buttonResetColor" / "buttonResetFont"
};

class CFontBox : public CColorBox {
  Q_OBJECT
public:
  explicit CFontBox(QWidget* pParent = nullptr);

  // The font ids, listed in the given order.
  void SetFontIds(const QList<I32>& aId);
  // Heavier items for fonts that differ from their defaults.
  void UpdateItemFonts();
  // Sets the font (current and saved), refreshes the box and runs Edit.Font.
  void ApplyFont(I32 Id, const QFont& Font);

private slots:
  void OnButtonSelectFontClicked();
  void OnButtonResetFontClicked();
  void OnCurrentFontChanged();
};

// The font's description as the command takes it: simplified and in double quotes.
QString COLORBOX_QuotedFontDescription(I32 Id);
