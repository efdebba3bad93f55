// CFontSizeWidget: the source window's font-size popup. A slider with scale-down and scale-up
// buttons changes the source code font's size while the user turns the wheel with Control held;
// Save keeps the size, Reset returns to the saved or default size.
#pragma once

#include "core/types.h"
#include "gui/widgets/CDockablePopup.h"

class QSlider;

class CFontSizeWidget : public CDockablePopup {
  Q_OBJECT
public:
  explicit CFontSizeWidget(QWidget* pParent = nullptr);
  ~CFontSizeWidget() override;

  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  int GetSize() const;
  QPoint GetRememberedPos() const { return m_RememberedPos; }

signals:
  void FontSizeChanged(int PointSize);

public slots:
  void OnButtonSavePressed();
  void OnButtonResetPressed();
  void OnButtonScaleUpPressed();
  void OnButtonScaleDownPressed();
  void OnSliderValueChanged(int Value);
  void LoadSettingsFromRegistry();
  void SaveSettingsToRegistry();

private:
  void _OnWheel(int Delta);
  void _SetSize(int Size);
  QPoint _CentredPos() const; // in the reference widget's coordinates
  QWidget* _Reference() const { return GetOwner(); }

  QSlider* m_pSlider = nullptr;
  I32 m_FontId;
  QPoint m_RememberedPos{0, 0};
};
