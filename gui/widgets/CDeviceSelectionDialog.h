// The target device settings dialog: the user picks the target device from the offered list,
// with the byte order and the core. Reached through SelectDevice, which may preset the choice
// by a device name or by the device section of a probe settings text and rewrites that text
// with the choice.
#pragma once

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

#include "core/types.h"
#include "gui/widgets/CDeviceDataModel.h"

class QComboBox;
class QLabel;
class QPushButton;
class UtilFilterHeader;

// The result of the device selection.
struct DEVICE_SELECTION {
  U8 Accepted;        // 1 on OK, 0 on cancel
  U8 BigEndian;       // 1 when the byte-order box's index is not 0
  I32 Reserved;       // the device's reserved value; -1 without a device
  I32 CoreIndex;      // index of the core box; -1 when it shows nothing
  I32 CoreId;         // the device's core id; -1 without a device
  I32 DeviceIndex;    // position of the device in the caller's array; -1 without a device
  QString DeviceName; // empty without a device
};

class CDeviceSelectionDialog : public QDialog {
  Q_OBJECT
  friend class CDeviceDataModel;
  friend class CDeviceDataProxyModel;

public:
  // Runs the dialog over the items. A non-empty settings text presets the choice and, on OK,
  // is replaced by the dialog's device section; otherwise a non-zero BigEndianDefault
  // preselects big endian.
  static DEVICE_SELECTION SelectDevice(QWidget* pParent, const DEVICE_LIST_ITEM* paItem, int Count,
                                       QString* pSettingsText, int BigEndianDefault,
                                       const QString& DeviceName);

  CDeviceSelectionDialog(QWidget* pParent, const DEVICE_LIST_ITEM* paItem, int Count,
                         const QString& DeviceName);
  ~CDeviceSelectionDialog() override;

  DEVICE_SELECTION GetSelection() const;
  // The five-line device section of the current choice.
  QString GetSettingsText() const;
  // Sets the boxes and the current device from a device section.
  void ApplySettingsText(const QString& Text);

  void SetCurrentDevice(int Item);
  void ScrollToDevice(int Item);
  int GetCurrentDevice() const;
  QString GetDeviceName(int Item) const;

  CDeviceDataModel* GetModel() const { return _pModel; }
  CDeviceDataProxyModel* GetProxy() const { return _pProxy; }
  UtilFilterHeader* GetFilterHeader() const { return _pHeader; }

  // Sorted without regard to case; of names equal apart from case the later one is kept.
  static QStringList _SortStringsNoCase(const QStringList& aString);
  static void _AppendTagLine(QString* pText, const QString& Tag, const QString& Value,
                             bool Opening);
  // Text between the first opening and the first closing tag of the name; empty when either
  // is missing or the closing tag does not follow the opening one.
  static QString _GetTagValue(const QString& Text, const QString& Tag);

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void keyPressEvent(QKeyEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

public slots:
  void accept() override;
  void reject() override;
  void OnTableSelectionChanged(const QModelIndex& Current, const QModelIndex& Previous);
  void OnTableCellActivated();
  void OnLabelSelectedDeviceClicked();

private:
  void _BuildForm();
  void LoadDeviceList(const DEVICE_LIST_ITEM* paItem, unsigned Count);

  // The device tables, read by the model and the proxy; the rows by item index, read on every
  // comparison of a sort and every row of a filter pass.
  std::vector<DEVICE_ROW> _DeviceRows;
  QMap<int, QString> _CoreNames;
  QStringList _Manufacturers;

  QLabel* _pLabelSelectedDeviceText = nullptr;
  QLabel* _pLabelSelectedDevice = nullptr;
  QComboBox* _pComboEndian = nullptr;
  QComboBox* _pComboCore = nullptr;
  CTableViewDeviceSelection* _pTable = nullptr;
  QPushButton* _pButtonOk = nullptr;
  QPushButton* _pButtonCancel = nullptr;
  CDeviceDataModel* _pModel = nullptr;
  CDeviceDataProxyModel* _pProxy = nullptr;
  UtilFilterHeader* _pHeader = nullptr;

  // The recorded selection.
  bool _Accepted = false;
  bool _BigEndian = false;
  I32 _Reserved = -1;
  I32 _CoreIndex = -1;
  I32 _CoreId = -1;
  I32 _ItemIndex = -1;
  QString _DeviceName;
};
