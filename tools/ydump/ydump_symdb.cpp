// ydump symdb FILE: the symbol database's answers as text, one section after the other, so that
// two builds of the database can be compared byte for byte. The sections of answers sort their
// lists; the last section gives the lists in the database's own order, which must be the same
// in every process. Handles are printed as they are (they name DIE offsets and symbol table
// indexes, the same in every process).
#include "tools/ydump/ydump_symdb.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "symbols/symdb_priv.h"

namespace {

void _QuietHandler(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
  if (Type == QtWarningMsg || Type == QtCriticalMsg || Type == QtFatalMsg) {
    fprintf(stderr, "ydump: %s\n", Text.toUtf8().constData());
  }
}

const char* _Utf8(const QString& s, QByteArray& Buf) {
  Buf = s.toUtf8();
  return Buf.constData();
}

QString _Loc(const CSrcLoc& l) {
  return QString("%1:%2:%3").arg(l.FileNo, 8, 16, QChar('0')).arg(l.Line).arg(l.Column);
}

QString _Addr(U64 a) {
  return a == ~0ull ? QString("-") : QString::number((qulonglong)a, 16);
}

QString _Range(const CAddrRange& r) {
  return _Addr(r.Start) + "+" + QString::number((qulonglong)r.Size, 16);
}

QString _Ranges(const QAddrRanges& List) {
  QString s;
  for (const CAddrRange& r : List)
    s += " " + _Range(r);
  return s;
}

QString _Handles(QSymList List, bool Sort) {
  if (Sort) std::sort(List.begin(), List.end());
  QString s;
  for (ELF_SYM_HANDLE h : List)
    s += " " + QString::number((qulonglong)h, 16);
  return s;
}

QString _Sym(ELF_SYM_HANDLE h) {
  return QString("%1 %2 %3")
      .arg((qulonglong)h, 0, 16)
      .arg(ELF_GetSymKind(h), 0, 16)
      .arg(ELF_GetSymName(h));
}

void _Line(const QString& s) {
  QByteArray Buf;
  printf("%s\n", _Utf8(s, Buf));
}

void _DumpFiles() {
  QList<U32> Nos = ELF_GetSrcFileNos();
  std::sort(Nos.begin(), Nos.end());
  for (U32 No : Nos) {
    _Line(QString("file %1 %2 range %3 ranges%4 funcs%5 lines %6")
              .arg(No, 8, 16, QChar('0'))
              .arg(ELF_GetSrcFilePath(No))
              .arg(_Range(ELF_GetSrcFileAddrRange(No)))
              .arg(_Ranges(ELF_GetSrcFileAddrRanges(No)))
              .arg(_Handles(ELF_GetSrcFileFuncs(No), true))
              .arg(ELF_GetSrcFileLineCount(No)));
  }
}

// Every line address from the lowest on, with its locations; the distinct lines into Lines.
void _DumpLineAddrs(std::map<std::pair<U32, U32>, CSrcLoc>& Lines) {
  for (U64 a = ELF_GetNextLineAddr(0); a != ~0ull; a = ELF_GetNextLineAddr(a)) {
    QString s = QString("addr %1 prev %2 start %3 file %4 locs")
                    .arg(_Addr(a))
                    .arg(_Addr(ELF_GetPrevLineAddr(a)))
                    .arg(ELF_IsLineStartAddr(a))
                    .arg(ELF_GetAddrFileNo(a), 8, 16, QChar('0'));
    for (const CSrcLoc& l : ELF_GetSrcLocs(a)) {
      s += " " + _Loc(l);
      Lines[{l.FileNo, l.Line}] = CSrcLoc(l.FileNo, l.Line);
    }
    _Line(s);
    if (a == ~0ull - 1) break;
  }
}

void _DumpLines(const std::map<std::pair<U32, U32>, CSrcLoc>& Lines) {
  for (const auto& [Key, l] : Lines) {
    QString s = QString("line %1 first %2 stmt %3 func %4 prev %5 next %6 addrs")
                    .arg(_Loc(l))
                    .arg(_Addr(ELF_GetSrcLocAddr(l)))
                    .arg(ELF_SrcLocHasStatementAddr(l))
                    .arg((qulonglong)ELF_GetSrcLocFunc(l), 0, 16)
                    .arg(_Loc(ELF_GetPrevCodeSrcLoc(l)))
                    .arg(_Loc(ELF_GetNextCodeSrcLoc(l)));
    for (U64 a : ELF_GetSrcLocAddrs(l))
      s += " " + _Addr(a);
    _Line(s);
  }
}

// The answers about one address that the line and function queries give.
QString _AddrAnswers(U64 a) {
  QString s;
  for (const CSrcLoc& l : ELF_GetSrcLocs(a))
    s += _Loc(l) + " ";
  return s + QString("has %1 func %2 outer %3")
                 .arg(ELF_HasSrcLoc(a))
                 .arg((qulonglong)ELF_GetFuncAtAddr(a, false), 0, 16)
                 .arg((qulonglong)ELF_GetFuncAtAddr(a, true), 0, 16);
}

// Every address from below the lowest function or line to past the highest, in runs of equal
// answers.
void _DumpCode(const QSymList& Funcs) {
  U64 Low = ELF_GetNextLineAddr(0), High = 0;
  for (U64 a = Low; a != ~0ull; a = ELF_GetNextLineAddr(a))
    High = a;
  for (ELF_SYM_HANDLE h : Funcs) {
    const CAddrRange r = ELF_GetFuncAddrRange(h);
    if (r.Size == 0) continue;
    Low = std::min(Low, r.Start);
    High = std::max(High, r.Start + r.Size);
  }
  if (Low == ~0ull || High < Low || High - Low > 4 * 1024 * 1024) return;
  Low = Low >= 16 ? Low - 16 : 0;
  High += 16;
  U64 RunStart = Low;
  QString Run = _AddrAnswers(Low);
  for (U64 a = Low + 1; a <= High; a++) {
    const QString s = _AddrAnswers(a);
    if (s == Run) continue;
    _Line("code " + _Addr(RunStart) + "-" + _Addr(a - 1) + " " + Run);
    RunStart = a;
    Run = s;
  }
  _Line("code " + _Addr(RunStart) + "-" + _Addr(High) + " " + Run);
}

void _DumpFuncs(QSymList Funcs) {
  std::sort(Funcs.begin(), Funcs.end());
  for (ELF_SYM_HANDLE h : Funcs) {
    const ELF_FUNC_SRC_RANGE Src = ELF_GetFuncSrcRange(h);
    _Line(QString("func %1 range %2 at %3 src %4 first %5 last %6 inlined%7")
              .arg(_Sym(h))
              .arg(_Range(ELF_GetFuncAddrRange(h)))
              .arg(_Addr(ELF_GetSymAddr(h, true)))
              .arg(_Loc(ELF_GetFuncSrcLoc(h)))
              .arg(_Loc(Src.First))
              .arg(_Loc(Src.Last))
              .arg(_Handles(ELF_GetInlineExpansions(h), true)));
    for (ELF_SYM_HANDLE i : ELF_GetInlineExpansions(h)) {
      _Line(QString("  inlined %1 range %2 use %3")
                .arg(_Sym(i))
                .arg(_Range(ELF_GetFuncAddrRange(i)))
                .arg(_Loc(ELF_GetSymSrcLoc(i))));
    }
  }
}

void _DumpSyms(const char* sLabel, QSymList List) {
  std::sort(List.begin(), List.end());
  for (ELF_SYM_HANDLE h : List) {
    _Line(QString("%1 %2 addr %3 size %4 local %5 decl %6 scope %7")
              .arg(sLabel)
              .arg(_Sym(h))
              .arg(_Addr(ELF_GetSymAddr(h, true)))
              .arg(ELF_GetSymSize(h))
              .arg(ELF_IsLocalSym(h))
              .arg(_Loc(ELF_GetSymDeclSrcLoc(h)))
              .arg(ELF_GetSymScopeName(h)));
  }
}

// The locals of each function with code, as the variable windows load them at its start.
void _DumpLocals(QSymList Funcs) {
  std::sort(Funcs.begin(), Funcs.end());
  for (ELF_SYM_HANDLE f : Funcs) {
    const CAddrRange r = ELF_GetFuncAddrRange(f);
    if (r.Size == 0) continue;
    ELF_SetLocalScope(r.Start);
    _Line(QString("locals of %1:%2")
              .arg((qulonglong)f, 0, 16)
              .arg(_Handles(ELF_GetLocalSyms(true), false)));
  }
}

// The lists as the database hands them out, unsorted: their order is fixed by the program file,
// and with it what a name of several definitions resolves to (the first of its answers).
void _DumpOrders(const QSymList& Funcs) {
  _Line("order funcs" + _Handles(Funcs, false));
  _Line("order without-src" + _Handles(ELF_GetFuncsWithoutSrc(), false));
  _Line("order globals" + _Handles(ELF_GetGlobalVars(), false));
  QString Nos;
  for (U32 No : ELF_GetSrcFileNos())
    Nos += QString(" %1").arg(No, 8, 16, QChar('0'));
  _Line("order files" + Nos);
  _Line("order paths " + ELF_GetSrcFilePaths().join(' '));
  for (U32 No : ELF_GetSrcFileNos())
    _Line(QString("order funcs of %1:").arg(No, 8, 16, QChar('0')) +
          _Handles(ELF_GetSrcFileFuncs(No), false));
  std::vector<QString> Names;
  for (const QSymList& List : {Funcs, ELF_GetGlobalVars()}) {
    for (ELF_SYM_HANDLE h : List)
      Names.push_back(ELF_GetSymName(h));
  }
  std::sort(Names.begin(), Names.end());
  Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
  for (const QString& Name : Names) {
    if (Name.isEmpty()) continue;
    _Line("order name " + Name + ":" +
          _Handles(ELF_FindSymsByName(Name, true, false, false, false, false), false));
  }
}

} // namespace

int YDUMP_SymDb(int argc, char** argv) {
  qInstallMessageHandler(_QuietHandler);
  if (argc != 1) {
    fprintf(stderr, "usage: ydump symdb FILE\n");
    return 2;
  }
  if (ELF_Open(QString::fromLocal8Bit(argv[0])) != 0) return 1;
  const QSymList Funcs = ELF_GetFuncs();
  std::map<std::pair<U32, U32>, CSrcLoc> Lines;
  _DumpFiles();
  _DumpLineAddrs(Lines);
  _DumpLines(Lines);
  _DumpCode(Funcs);
  _DumpFuncs(Funcs);
  _DumpSyms("global", ELF_GetGlobalVars());
  _DumpSyms("without-src", ELF_GetFuncsWithoutSrc());
  QMutexLocker Lock(&ELF_Mutex());
  _DumpSyms("type", g_SymDb.Types);
  _DumpSyms("namespace", g_SymDb.Namespaces);
  _DumpSyms("unit", g_SymDb.CompileUnits);
  _DumpSyms("elfsym", g_SymDb.ElfSyms);
  _DumpLocals(Funcs);
  _DumpOrders(Funcs);
  fflush(stdout);
  return 0;
}
