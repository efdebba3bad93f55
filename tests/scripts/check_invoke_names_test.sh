#!/usr/bin/env bash
# The invoke-by-name check passes the project as it stands, and fails on a planted misspelt
# slot and a planted misspelt invoked method, naming each with its receiver's class; a Qt
# signal and a correctly spelt slot pass.
set -euo pipefail
check="$1"
root="$2"
"$check" "$root"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/gui"
cat >"$tree/gui/CFooWindow.h" <<'SRC'
class CFooWindow : public QObject {
  Q_OBJECT
public slots:
  void OnReal();
private:
  void Helper();
};
SRC
cat >"$tree/gui/CFooWindow.cpp" <<'SRC'
void CFooWindow::Wire(QObject* p) {
  connect(p, SIGNAL(destroyed()), this, SLOT(OnReal()));
  connect(p, SIGNAL(destroyed()), this, SLOT(OnReall()));
  QMetaObject::invokeMethod(m_FooWindow, "Helper");
}
SRC
set +e
out=$("$check" "$tree")
status=$?
set -e
echo "$out"
[ $status -eq 1 ]
[ "$(echo "$out" | wc -l)" -eq 2 ]
grep -q '^gui/CFooWindow.cpp:3: CFooWindow has no signal, slot or invokable method named OnReall' <<< "$out"
grep -q '^gui/CFooWindow.cpp:4: CFooWindow has no signal, slot or invokable method named Helper' <<< "$out"
