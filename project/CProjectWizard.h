// CProjectWizard: the modal "New Project Wizard". Four pages gather the target device with its
// register set, instruction set extension, peripherals file and flash loaders; the target and
// host interfaces with the probe; the program file; and the initial PC and stack pointer with
// the probe script and log files. Finish turns them into the new project's command texts and
// its start-up record and hands both on through Finished; the wizard writes no file.
//
// The inputs are kept between runs under "AppData/ProjectWizard". The probe library is called
// directly on the GUI thread, as the other connection dialogs do; the core support plug-in is
// loaded through the loader the main window installs.
//
// GUI thread only.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/types.h"
#include "device/CDeviceEventListener.h"
#include "gui/widgets/CDialog.h"

class CComboBox;
class CTableIconPosWidget;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QStackedWidget;
class QStandardItemModel;
class QTableWidget;
class QToolButton;
struct CORE_SCRIPT_FUNC_PARAS;

class CProjectWizard : public CDialog, public CDeviceEventListener {
  Q_OBJECT
public:
  // Loads or reconfigures the core support plug-in for a core id (the main window's
  // LoadCorePlugin); installed by the main window, null until then.
  using CORE_PLUGIN_LOADER = std::function<int(int CoreId, bool AllowDialogs)>;
  static void SetCorePluginLoader(CORE_PLUGIN_LOADER pfLoad);
  // Runs the installed loader; -1 without one.
  static int LoadCorePlugin(int CoreId, bool AllowDialogs);

  enum : int {
    PAGE_TARGET = 0,
    PAGE_CONNECTION = 1,
    PAGE_PROGRAM = 2,
    PAGE_ADDITIONAL = 3,
    MAX_PROBES = 100,         // probe records asked of the probe library
    MAX_LOCATION_BYTES = 511, // bytes of a location text in the start-up record
    FORM_WIDTH = 640,         // the form's size, from which the table columns are set
    FORM_HEIGHT = 480
  };
  // Values of the PC and SP groups, as the start-up record takes them.
  enum : int {
    INIT_NOT_SET = 0,
    INIT_ENTRY_POINT = 1,
    INIT_VECTOR_TABLE = 2,
    INIT_READ_FROM = 3,
    INIT_SET_TO = 4
  };

  explicit CProjectWizard(QWidget* pParent = nullptr);
  ~CProjectWizard() override;

  // The device of the device box without its byte order, and the core id of that device.
  QString _GetDeviceName() const;
  U32 _GetCoreId() const;

  // The per-row lists of the flash bank table.
  const QList<U64>& GetBankAddrs() const { return _aBankAddr; }
  const QStringList& GetChosenLoaders() const { return _aChosenLoader; }
  const QStringList& GetDefaultLoaders() const { return _aDefaultLoader; }
  CComboBox* GetFlashBanksDropDown() const { return _pFlashDropDown; }
  bool IsDropDownOpen() const { return _DropDownFlag; }
  bool IsSPChosenByUser() const { return _SPChosenByUser; }

  // The command texts and record of the inputs, as finish builds them; false with the field
  // named in *pField when a text would break the project's syntax.
  bool BuildProject(const QString& DeviceName, QStringList* pCommands,
                    CORE_SCRIPT_FUNC_PARAS* pParas, QString* pField) const;
  // Whether the typed values of a page (-1: of every page) can be written as they stand;
  // else false with the first refused one's field and the reason, which names it.
  bool CheckPage(int Page, const QString& DeviceName, QString* pField, QString* pReason) const;

  // Adds the entries of the extension query of the loaded core plug-in.
  void _FillInstSetExtensionList();
  bool _SelectCpuSvdFile(const QString& Path);
  void _AddCpuSvdFile(const QString& Path);

  void OnDeviceGetDeviceInfoDone(const char* sDevice, U32 CoreId) override;
  void OnDeviceGetDeviceInfoFailed(const char* sDevice) override;

signals:
  void Finished(void* pParas, QStringList ProjectCmds);

public slots:
  void ValidatePageTargetSettings();
  void ValidatePageConnectionSettings() {}
  void ValidatePageProgramFile() {}
  void ValidatePageAdditionalSettings() {}
  void UpdateFlashBanksList();
  void UpdateEmulatorList();
  void UpdateEmulatorList_IP();
  void UpdateEmulatorList_USB();
  void finish(const char* sDeviceName, U32 YelkinCoreID);
  void OnCurrentPageChanged(int NewPage);
  void OnButtonSelectDevicePressed();
  void OnButtonSelectProgramFilePressed();
  void OnButtonSelectCpuSvdFilePressed();
  void OnButtonSelectPeripheralsPressed();
  void OnFlashBanksCellClicked(int Row, int Col);
  void OnFlashBanksDropDownMenuRequested(QRect Rect, QString Loader, QStringList Loaders);
  void OnFlashBanksComboBoxItemSelected(QString ItemText);
  void OnButtonSelectYelkinScriptFilePressed();
  void OnButtonSelectYelkinLogFilePressed();
  void OnRadioButtonPCRegInitStateChanged();
  void OnRadioButtonSPRegInitStateChanged();
  void OnComboBoxHostInterfaceItemChanged();
  void OnButtonNextPressed();
  void OnButtonBackPressed();
  void OnButtonFinishPressed();
  void OnButtonCancelPressed();
  void OnEditBoxHostOptionTextChanged(QString Text);
  void OnTableWidgetIPCellChanged(int Row, int Col);
  void OnTableWidgetUSBCellChanged(int Row, int Col);
  void OnCoreSelectionChanged(int YelkinCoreID);

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void _BuildForm();
  QWidget* _BuildPageTarget();
  QWidget* _BuildPageConnection();
  QWidget* _BuildPageProgram();
  QWidget* _BuildPageAdditional();
  void _SetupTables();
  void _Connect();
  void _RestoreInputs();
  void _SaveInputs();
  void _FillCpuSvdFileList();
  void _InitSPDefault();
  void _UpdateLocationBoxes();
  // Shows what is missing when the start-up choices need the program and there is none.
  void _UpdateProgramNote();
  // One typed value the project gets: its page, field, text and kind (how it is written).
  struct TYPED_VALUE {
    int Page;
    const char* sField;
    QString Text;
    int Kind;
  };
  QList<TYPED_VALUE> _TypedValues(const QString& DeviceName) const;
  // Refuses the page's values with a message naming the field: true when refused.
  bool _RefusePage(int Page);
  void _FillProbeTable(QTableWidget* pTable, int Mask);
  QString _ChooseOpenFile(const QString& Caption, const QString& Dir, const QString& Filter);

  // Form
  QLabel* _pLabelTitle = nullptr;
  QLabel* _pLabelSubTitle = nullptr;
  QStackedWidget* _pStack = nullptr;
  QLineEdit* _pEditDevice = nullptr;
  QToolButton* _pButtonDevice = nullptr;
  QComboBox* _pComboCpuSvd = nullptr;
  QToolButton* _pButtonCpuSvd = nullptr;
  QFrame* _pFrameInstSet = nullptr;
  QComboBox* _pComboInstSet = nullptr;
  QLineEdit* _pEditPeripherals = nullptr;
  QToolButton* _pButtonPeripherals = nullptr;
  CTableIconPosWidget* _pTableBanks = nullptr;
  QComboBox* _pComboTIF = nullptr;
  QComboBox* _pComboSpeed = nullptr;
  QComboBox* _pComboHostIF = nullptr;
  QLabel* _pLabelHostOption = nullptr;
  QLineEdit* _pEditHostOption = nullptr;
  QFrame* _pFrameUSB = nullptr;
  QTableWidget* _pTableUSB = nullptr;
  QFrame* _pFrameIP = nullptr;
  QTableWidget* _pTableIP = nullptr;
  QLineEdit* _pEditProgram = nullptr;
  QToolButton* _pButtonProgram = nullptr;
  // Positions of the buttons in their groups; each button's group id is its INIT_ mode.
  enum { PC_NOT_SET, PC_READ_FROM, PC_VECTOR_TABLE, PC_ENTRY_POINT, PC_SET_TO, NUM_PC_BUTTONS };
  enum { SP_NOT_SET, SP_READ_FROM, SP_VECTOR_TABLE, SP_SET_TO, NUM_SP_BUTTONS };
  QRadioButton* _apPC[NUM_PC_BUTTONS] = {}; // in the PC group's order
  QRadioButton* _apSP[NUM_SP_BUTTONS] = {}; // in the SP group's order
  QLineEdit* _pEditReadPC = nullptr;
  QLineEdit* _pEditSetPC = nullptr;
  QLineEdit* _pEditReadSP = nullptr;
  QLineEdit* _pEditSetSP = nullptr;
  QLabel* _pLabelProgramNote = nullptr; // what the start-up choices miss
  QLineEdit* _pEditScript = nullptr;
  QToolButton* _pButtonScript = nullptr;
  QLineEdit* _pEditLog = nullptr;
  QToolButton* _pButtonLog = nullptr;
  QPushButton* _pButtonBack = nullptr;
  QPushButton* _pButtonNext = nullptr;
  QPushButton* _pButtonCancel = nullptr;
  QButtonGroup* _pGroupPC = nullptr;
  QButtonGroup* _pGroupSP = nullptr;
  QStandardItemModel* _pCpuSvdModel = nullptr;
  QSortFilterProxyModel* _pCpuSvdProxy = nullptr;

  // State
  bool _SPChosenByUser = false; // an SP button was clicked since the last core choice
  CComboBox* _pFlashDropDown = nullptr;
  int _EditedRow = -1;         // the bank row whose loader the drop-down chooses
  bool _DropDownFlag = false;  // a drop-down opened by a click is taken to be open
  QList<U64> _aBankAddr;       // per bank row: base address
  QStringList _aChosenLoader;  // per bank row: loader chosen
  QStringList _aDefaultLoader; // per bank row: loader first offered
};
