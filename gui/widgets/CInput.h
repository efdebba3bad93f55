// CInput: one program-wide watcher of the application's input events that remembers what kind
// of input came last (wheel, key, mouse button), and the test whether a key press would change
// the text of a text editor. The source editor chooses between its editing and viewing keys by
// it; the plot input asks whether the last input came from the wheel.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QKeyEvent;

// The kind of the last input event.
enum INPUT_KIND : int {
  INPUT_NONE = 0,         // nothing yet
  INPUT_WHEEL = 1,        // wheel event
  INPUT_KEY = 2,          // key press or release
  INPUT_MOUSE_BUTTON = 3, // mouse button press or release
};

class CInput : public QObject {
  Q_OBJECT
public:
  // The one object; the first call creates it and installs it on the application.
  static CInput* GetInstance();

  // Records the kind of the event; never consumes it.
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  INPUT_KIND GetLastInputKind() const { return _LastInputKind; }

  // Whether an event is given and the modifier is held.
  static bool IsCtrlPressed(const QKeyEvent* pEvent);
  static bool IsShiftPressed(const QKeyEvent* pEvent);
  static bool IsAltPressed(const QKeyEvent* pEvent);
  // The toolkit's standard keys that edit text, in a fixed order.
  static QList<QKeySequence::StandardKey> GetEditStandardKeys();
  // Whether the key press would change the text of a text editor.
  static bool IsTextModifyingKey(const QKeyEvent* pEvent);

private:
  CInput() = default;

  INPUT_KIND _LastInputKind = INPUT_NONE; // kind of the last recorded event
};
