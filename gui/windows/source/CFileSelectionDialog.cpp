// The file selection dialog: its form, the remembered path and the host's selection function.
#include "gui/windows/source/CFileSelectionDialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/appsettings.h"
#include "core/hostif.h"
#include "core/yfile.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"

namespace {

// Asks the user for one file in a modal dialog and remembers the confirmed path per kind of file.
// The host reaches it through the function InstallAsHostDialog registers, which builds a dialog,
// runs it and hands back the path. The object name doubles as the settings group, so it has to be
// set before a path is loaded or saved. Loading fills m_LastInputFilePath and the box, the "..."
// button changes only the box, and OK copies the box to the member and the store.
const char _sSettingsKey[] = "LastInputFilePath";

// The host's question: the dialog with the caller's title, icon and message; the path on OK.
bool _SelectFile(const QString& Title, const QString& Text, const QString& Icon, QString* pPath) {
  // The dialog has no parent that would free it, so this function deletes it itself; exec() blocks
  // until the user answers.
  CFileSelectionDialog* pDialog = new CFileSelectionDialog(nullptr);
  pDialog->setWindowTitle(Title);
  if (!Icon.isEmpty()) pDialog->setWindowIcon(GetIcon(Icon));
  pDialog->m_Ui.label->setText(Text);
  const bool Accepted = pDialog->exec() == QDialog::Accepted;
  // The path is read before the dialog and its box are deleted. On Cancel *pPath keeps its old
  // value. OK with an empty box still returns true, with an empty path, so a caller that needs a
  // file has to test the text too.
  if (Accepted && pPath != nullptr) *pPath = pDialog->GetFilePath();
  delete pDialog;
  return Accepted;
}

} // namespace

void Ui_FileSelectionDialog::setupUi(QDialog* pDialog) {
  // A name given beforehand is kept; otherwise this one becomes the settings group the constructor
  // loads from.
  if (pDialog->objectName().isEmpty()) pDialog->setObjectName("FileSelectionDialog");
  pDialog->resize(329, 104);
  pDialog->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  pDialog->setModal(true);
  pDialog->setWindowTitle("Select File");
  QVBoxLayout* pLayout = new QVBoxLayout(pDialog);
  pLayout->setObjectName("verticalLayout");
  pLayout->setSpacing(7);
  pLayout->setContentsMargins(9, 9, 6, 7);
  frame = new QFrame(pDialog);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::NoFrame);
  frame->setFrameShadow(QFrame::Sunken);
  QVBoxLayout* pFrameLayout = new QVBoxLayout(frame);
  pFrameLayout->setObjectName("verticalLayout_2");
  pFrameLayout->setSpacing(9);
  pFrameLayout->setContentsMargins(0, 0, 0, 0);
  label = new QLabel("Select a file:", frame);
  label->setObjectName("label");
  pFrameLayout->addWidget(label);
  frameFileOuter = new QFrame(frame);
  frameFileOuter->setObjectName("frameFileOuter");
  frameFileOuter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QGridLayout* pGrid = new QGridLayout(frameFileOuter);
  pGrid->setObjectName("gridLayout");
  pGrid->setContentsMargins(0, 0, 0, 0);
  pGrid->setHorizontalSpacing(7);
  pGrid->setVerticalSpacing(6);
  frameFile = new QFrame(frameFileOuter);
  frameFile->setObjectName("frameFile");
  frameFile->setEnabled(true);
  frameFile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  frameFile->setFrameShape(QFrame::StyledPanel);
  frameFile->setFrameShadow(QFrame::Sunken);
  frameFile->setLineWidth(1);
  frameFile->setMidLineWidth(0);
  QHBoxLayout* pFileLayout = new QHBoxLayout(frameFile);
  pFileLayout->setObjectName("horizontalLayout_5");
  pFileLayout->setSpacing(0);
  pFileLayout->setContentsMargins(0, 0, 0, 0);
  editBoxFile = new QLineEdit(frameFile);
  editBoxFile->setObjectName("editBoxFile");
  editBoxFile->setFrame(false);
  editBoxFile->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  editBoxFile->setReadOnly(true);
  editBoxFile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  pFileLayout->addWidget(editBoxFile);
  buttonSelectFile = new QToolButton(frameFile);
  buttonSelectFile->setObjectName("buttonSelectFile");
  buttonSelectFile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  buttonSelectFile->setToolButtonStyle(Qt::ToolButtonTextOnly);
  buttonSelectFile->setText("...");
  buttonSelectFile->setToolTip("Choose via Dialog");
  pFileLayout->addWidget(buttonSelectFile);
  pGrid->addWidget(frameFile, 1, 0, 1, 2);
  pFrameLayout->addWidget(frameFileOuter);
  pLayout->addWidget(frame);
  pLayout->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
  buttonBox = new QDialogButtonBox(pDialog);
  buttonBox->setObjectName("buttonBox");
  buttonBox->setOrientation(Qt::Horizontal);
  buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  pLayout->addWidget(buttonBox);
}

CFileSelectionDialog::CFileSelectionDialog(QWidget* pParent, Qt::WindowFlags Flags)
    : QDialog(pParent, Flags) {
  m_Ui.setupUi(this);
  ACTION_LinkWidgetActions(this);
  InitDialogAppearance(this);
  connect(m_Ui.buttonSelectFile, &QToolButton::clicked, this,
          &CFileSelectionDialog::OnButtonSelectFileClicked);
  if (m_Ui.buttonBox != nullptr) {
    connect(m_Ui.buttonBox, &QDialogButtonBox::accepted, this,
            &CFileSelectionDialog::OnAcceptButtonClicked);
    connect(m_Ui.buttonBox, &QDialogButtonBox::rejected, this,
            &CFileSelectionDialog::OnRejectButtonClicked);
  }
  // Comes after setupUi, which creates the box and sets the object name this call uses.
  _LoadLastInputFilePath();
}

CFileSelectionDialog::~CFileSelectionDialog() = default;

QString CFileSelectionDialog::GetFilePath() const {
  return m_Ui.editBoxFile->text();
}

// The order matters: the new object name selects the settings group to load from, and loading
// fills the box, so the box is cleared last. m_LastInputFilePath keeps the loaded path.
void CFileSelectionDialog::SetFileKind(const QString& Filter, const QString& SettingsName) {
  m_Filter = Filter;
  setObjectName(SettingsName);
  _LoadLastInputFilePath();
  m_Ui.editBoxFile->clear();
}

void CFileSelectionDialog::InstallAsHostDialog() {
  FILEDLG_SetSelectFunc(&_SelectFile);
}

// A cancelled file dialog empties the box, as the choice of nothing.
void CFileSelectionDialog::OnButtonSelectFileClicked() {
  QWidget* pParent = parentWidget();
  // The folder comes from the last confirmed path, not from the box, so a file picked but not yet
  // confirmed does not move the starting folder.
  const QString Folder =
      m_LastInputFilePath.isEmpty() ? QString() : YFile::GetDirPath(m_LastInputFilePath);
  // A filter from SetFileKind replaces the library filter as a whole. Without one, an extension of
  // "so" would give the entry "Library Files (*.so)", followed by what AllFilesFilter returns.
  const QString Filter = !m_Filter.isEmpty() ? m_Filter
                                             : " Library Files (*." + YFile::DllExtension() +
                                                   ");;" + YFile::AllFilesFilter();
  m_Ui.editBoxFile->setText(ShowOpenFileDialog(pParent, pParent, "Open File", Folder, Filter));
}

// Saves before accept() ends exec(). The box is stored as it is, so confirming an empty box also
// replaces the remembered path with an empty one.
void CFileSelectionDialog::OnAcceptButtonClicked() {
  m_LastInputFilePath = m_Ui.editBoxFile->text();
  _SaveLastInputFilePath();
  accept();
}

// Nothing is saved, so a file picked before Cancel is not remembered.
void CFileSelectionDialog::OnRejectButtonClicked() {
  reject();
}

// A kind without a stored path yields an empty string, which also empties the box.
void CFileSelectionDialog::_LoadLastInputFilePath() {
  m_LastInputFilePath =
      AppSettings::Value({QStringLiteral("AppData"), objectName()}, _sSettingsKey, QString())
          .toString();
  m_Ui.editBoxFile->setText(m_LastInputFilePath);
}

void CFileSelectionDialog::_SaveLastInputFilePath() {
  AppSettings::SetValue({QStringLiteral("AppData"), objectName()}, _sSettingsKey,
                        m_LastInputFilePath);
}
