// The semihosting policy's parts that reach the user and the project file: asking whether a
// file operation may run, and writing the configuration into the project.
#include <QVariant>

#include "core/log.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// Decides whether the target may carry out a file operation, and stores the semihosting
// configuration in the project file. CheckFileOpPermission first takes the answer from the
// settings list and asks the user only if the list leaves it open. A remembered answer goes into
// the list and then through SaveToProject to the installed writer.
enum : int {
  ACTION_ID_CONFIG_SEMIHOSTING = ACTION_ID("Project.ConfigSemihosting"),
};

CSemihostSettingsDialog::PROJECT_WRITER _pfWriter; // installed by the project

// The open mode of a denial: removal and rename have none.
const char* _ModeText(U32 Op, U32 Flags) {
  if (Op != SEMIHOST_OP_OPEN) return "unspecified";
  const bool Read = (Flags & SEMIHOST_OPEN_READ) != 0;
  const bool Write = (Flags & SEMIHOST_OPEN_WRITE) != 0;
  if (Read && Write) return "read/write";
  if (Write) return "write only";
  return Read ? "read only" : "unspecified";
}

} // namespace

void CSemihostSettingsDialog::SetProjectWriter(PROJECT_WRITER pfWriter) {
  _pfWriter = std::move(pfWriter);
}

void CSemihostSettingsDialog::SaveToProject() {
  const QString Text = GetConfigText();
  ACTION_SetArgVariants(ACTION_ID_CONFIG_SEMIHOSTING, Text);
  const QStringList Lines = {ACTION_FormatCall(ACTION_ID_CONFIG_SEMIHOSTING)};
  // Without an installed writer nothing is written. An empty settings list gives an empty text,
  // which turns the call into a removal of the line.
  if (_pfWriter) _pfWriter(Lines, Text.isEmpty());
}

int CSemihostSettingsDialog::CheckFileOpPermission(U32 Op, U32 Flags, const QString& FileName,
                                                   const QString& SecondFileName) {
  const QString OpName = QString::fromLatin1(GetOpName(Op));
  switch (GetFileOpPermission(Op, Flags)) {
  case SEMIHOST_DENY:
    LOG_Error(QStringLiteral("Command ") + OpName + QStringLiteral(" with mode ") +
              QString::fromLatin1(_ModeText(Op, Flags)) + QStringLiteral(" not permitted."));
    return SEMIHOST_DENY;
  case SEMIHOST_ALLOW:
    return SEMIHOST_ALLOW;
  default:
    break;
  }
  // Only open, remove and rename get this far, since GetFileOpPermission allows every other
  // operation. The size is the 100 bytes that GetFileOpDescription expects.
  char acDescription[100];
  GetFileOpDescription(Op, Flags, acDescription);
  bool Remember = false;
  const bool Yes = AskAllowSemihostingFileOp(FileName, SecondFileName,
                                             QString::fromLatin1(acDescription), &Remember) == 1;
  if (Remember) {
    // The list has to change first, because SaveToProject builds its line from the list.
    RememberFileOpDecision(Op, Flags, Yes ? SEMIHOST_ALLOW : SEMIHOST_DENY);
    SaveToProject();
  }
  if (Yes) return SEMIHOST_ALLOW;
  LOG_Error(QStringLiteral("Command ") + OpName +
            QStringLiteral(" not executed: rejected by user."));
  return SEMIHOST_DENY;
}
