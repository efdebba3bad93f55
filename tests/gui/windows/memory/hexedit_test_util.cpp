// Shared set-up of the hex editor tests.
#include "tests/gui/windows/memory/hexedit_test_util.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/memcache.h"

namespace {

// Answers the hex editor's callbacks from a byte array and records what the editor asks for. The
// callback signatures carry no context argument, so the functions keep their state in this one
// host, which tests change and inspect through the reference HEXTEST_Reset returns. Until
// HEXTEST_Reset has run, Memory and Status are empty and every byte reads as failed.
HEXTEST_HOST _Host;

int _Read(const HEX_EDITOR_MEM_ACCESS* pReq, U8* pData, U8* pStatus) {
  ++_Host.NumReads;
  _Host.LastRead = *pReq;
  for (U64 i = 0; i < pReq->NumBytes; ++i) {
    const U64 a = pReq->Addr + i;
    // Base is compared first because the unsigned subtraction would wrap for lower addresses. With
    // 4096 bytes at 0x20000000, the last address inside is 0x20000FFF.
    const bool In = a >= _Host.Base && a - _Host.Base < (U64)_Host.Memory.size();
    pData[i] = In ? (U8)_Host.Memory[(qsizetype)(a - _Host.Base)] : 0;
    pStatus[i] = In ? (U8)_Host.Status[(qsizetype)(a - _Host.Base)] : (U8)MEMCACHE_FAILED;
  }
  return (int)pReq->NumBytes;
}

int _Write(const HEX_EDITOR_MEM_ACCESS* pReq, const U8* pData) {
  if (_Host.FailWrites) return -1;
  // The write is only recorded: Memory stays unchanged, so a later read still returns the old
  // bytes.
  _Host.aWrites.push_back({pReq->Addr, QByteArray((const char*)pData, (qsizetype)pReq->NumBytes)});
  return 0;
}

void _Log(const QString& Text, int Level) {
  _Host.Logs << QStringLiteral("%1: %2").arg(Level).arg(Text);
}

bool _HasSource(U64 Addr) {
  return Addr == 0x08000100;
}

const HEX_EDITOR_CALLBACKS _Callbacks = {
    &_Read,  &_Write, nullptr, &_Log,   nullptr, nullptr, &_HasSource,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

} // namespace

void HEXTEST_App() {
  static bool s_Done = false;
  if (s_Done) return;
  s_Done = true;
  char acDir[] = "/tmp/hexedit_test_XXXXXX";
  const char* sDir = mkdtemp(acDir);
  const std::string Dir = sDir != nullptr ? sDir : "/tmp";
  setenv("HOME", Dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
  // QApplication keeps a reference to the argument count, so it and the array must live as long as
  // the application.
  static int Argc = 1;
  static char acName[] = "gui_memory_test";
  static char* apArgv[] = {acName, nullptr};
  if (QCoreApplication::instance() == nullptr) new QApplication(Argc, apArgv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
}

HEXTEST_HOST& HEXTEST_Reset() {
  _Host = HEXTEST_HOST();
  _Host.Memory = QByteArray(4096, '\0');
  // Steps of 7 make neighbouring bytes differ: 1, 8, 15 and so on, repeating after 256 bytes.
  for (int i = 0; i < _Host.Memory.size(); ++i)
    _Host.Memory[i] = (char)(i * 7 + 1);
  _Host.Status = QByteArray(4096, (char)MEMCACHE_VALID);
  return _Host;
}

const HEX_EDITOR_CALLBACKS* HEXTEST_Callbacks() {
  return &_Callbacks;
}

int HEXTEST_ParseAddress(const QString& Text, U64* pAddr, U32* pSize) {
  if (Text == QLatin1String("buf")) {
    *pAddr = 0x20000020;
    *pSize = 8;
    return 0;
  }
  QString Digits = Text;
  if (Digits.startsWith(QLatin1String("0x"))) Digits = Digits.mid(2);
  bool Ok = false;
  *pAddr = Digits.toULongLong(&Ok, 16);
  *pSize = 0;
  return Ok ? 0 : -1;
}
