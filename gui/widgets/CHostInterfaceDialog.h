// CHostInterfaceDialog: the "Host Interface Settings" dialog. It says how the debugger reaches
// the probe: over USB, optionally by the probe's serial number, or over TCP/IP by host name or
// address, and lists the probes found on USB and on the network so that a row can be picked.
// It reads the HostInterface element of the probe settings text and on OK prints a new one for
// its opener to put in place of the old one; it writes nothing itself.
//
// The opener builds it, runs SetSettings, the modal run, and GetSettings when Result is 1.
//
// GUI thread only; the probe library is called directly, as the device layer's completion of
// the USB records wants.
#pragma once

#include <QDialog>
#include <QString>

#include "core/types.h"

class QButtonGroup;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

class CHostInterfaceDialog : public QDialog {
  Q_OBJECT
public:
  enum : I32 {
    MAX_PROBES = 100,      // records asked of the probe library
    SAVE_TEXT_SIZE = 1024, // bytes of the printed element, terminator included
    HOSTIF_MASK_USB = 1,   // interface masks of the probe list
    HOSTIF_MASK_IP = 2,
  };

  explicit CHostInterfaceDialog(QWidget* pParent = nullptr);

  // Mode and boxes from the first HostInterface element of the text.
  void SetSettings(const QString& Xml);
  // The new HostInterface element, at most 1023 bytes; empty when it does not fit.
  QString GetSettings() const;
  // Fills the probe table of the interface mask (1 USB, 2 TCP/IP) from the probe library.
  void FillProbeList(int Mask);
  // Fills a probe table from the probe list of the interface mask, at most 100 records with
  // their names read within their fields; a table of four columns also shows the IP address.
  // A list that finds nothing leaves the rows as they are.
  static void FillProbeTable(QTableWidget* pTable, int Mask);
  // A probe row's key: its serial number, or its IP address in a TCP/IP table; empty when the
  // cell is missing.
  static QString GetProbeRowKey(const QTableWidget* pTable, int Row, bool IP);
  // Selects the first row whose key reads Text; no row when none does.
  static void SelectProbeRow(QTableWidget* pTable, bool IP, const QString& Text);

  int Result = 0; // 1 confirmed with OK, 0 cancelled

protected:
  void showEvent(QShowEvent* pEvent) override;

public slots:
  void OnTextBoxSerialNoEdited();
  void OnTextBoxHostNameEdited();
  void OnCheckboxUseSerialNoClicked();
  void OnRadioButtonHostIFClicked();
  void OnTableWidgetIPCellSelected(int Row, int Col);
  void OnTableWidgetUSBCellSelected(int Row, int Col);
  void OnEditBoxHostOptionTextChanged(const QString& Text);
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

private:
  void _Init();
  void _UpdateControls();
  bool _IsInputValid() const;
  QPoint _GetShowPos();
  void _FillProbeListIfAllowed();

  QGroupBox* m_pGroupHostIF = nullptr;
  QFrame* m_pFrameUSB = nullptr;
  QFrame* m_pFrameIP = nullptr;
  QRadioButton* m_pRadioUSB = nullptr;
  QRadioButton* m_pRadioIP = nullptr;
  QLabel* m_pLabelSerialNo = nullptr;
  QLineEdit* m_pEditSerialNo = nullptr;
  QLabel* m_pLabelHostName = nullptr;
  QLineEdit* m_pEditHostName = nullptr;
  QGroupBox* m_pGroupUSB = nullptr;
  QTableWidget* m_pTableUSB = nullptr;
  QGroupBox* m_pGroupIP = nullptr;
  QTableWidget* m_pTableIP = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
  QButtonGroup* m_pModeGroup = nullptr;
};
