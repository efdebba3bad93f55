// exprctl: evaluates expressions and prints what the value objects make of the results, one
// JSON line per expression: status (the byte count of the value, or the negative status with
// its error text), address, location text, value texts, type, size, expression text and the
// first level of children.
//
//   exprctl ELF [--sim] [--at FILE:LINE] [--ignore N] EXPR...
//   exprctl [--run-to LOCATION] [--ignore N] ELF EXPR...
//
// Without --sim only the ELF is open (no target: only constants have values); with it the
// simulated target runs from reset to the --at location (main without one) first, passing N
// hits of it with --ignore N (it stops at hit N + 1, as gdb's "ignore"). The --at location is
// also the scope that picks among same-named variables; --run-to is --sim --at. A file is
// named as a user writes it ("calc.c:90"), not only by the path the debug information holds.
#include <cstdio>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "core/hostif.h"
#include "device/CCallStack.h"
#include "symbols/symdb.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

const char* const USAGE = "usage: exprctl ELF [--sim] [--at FILE:LINE] [--ignore N] EXPR...\n";
enum { MAX_CHILDREN = 16 }; // children printed per symbol

QString _Hex(U64 v) {
  return v == ~0ull ? QString() : QStringLiteral("0x") + QString::number(v, 16);
}

// The texts of one symbol, its value read first.
QJsonObject _Describe(CSymbol& Sym) {
  Sym.SetData(Sym.ReadData());
  const bool Texts = Sym.Kind == TYPE_KIND_POINTER || Sym.Kind == TYPE_KIND_ARRAY;
  if (Texts && Sym.ShowAsText()) Sym.SetTextData(Sym.ReadTextData());
  QJsonObject o;
  o.insert("name", Sym.GetName());
  o.insert("expr", Sym.GetExpression());
  o.insert("address", _Hex(Sym.GetAddress()));
  o.insert("location", Sym.GetLocationText(false, true));
  o.insert("type", Sym.GetTypeName());
  o.insert("size", Sym.GetSizeText(true, false));
  const bool Aggregate = Sym.Kind == TYPE_KIND_ARRAY || Sym.Kind == TYPE_KIND_STRUCT;
  if (Aggregate) {
    o.insert("value", CSymbol::GetSummaryText(Sym, 0, MAX_CHILDREN));
  } else if (Sym.HasValue()) {
    o.insert("value", Sym.GetValueText(0, true, true, false, true));
    o.insert("dec", Sym.GetValueText(10, false, false, false, false));
    o.insert("hex", Sym.GetValueText(16, true, false, false, false));
  } else if (Sym.HasDataLocation() && Sym.Kind != TYPE_KIND_UNION) {
    o.insert("value", QStringLiteral("could not be read"));
  }
  return o;
}

QJsonObject _DescribeTree(CSymbol& Sym) {
  QJsonObject o = _Describe(Sym);
  QJsonArray aChild;
  const U32 n = Sym.Kind == TYPE_KIND_POINTER ? 1 : Sym.NumMembers + Sym.NumBases;
  for (U32 i = 0; i < n && i < MAX_CHILDREN; ++i) {
    CSymbol& Child = Sym.GetChild((int)i, false);
    if (Child.IsValid()) aChild.append(_Describe(Child));
  }
  if (!aChild.isEmpty()) o.insert("children", aChild);
  return o;
}

// The result of an expression at the scope, described.
QJsonObject _Evaluate(const QString& Text, const CSrcLoc& Scope) {
  CExpression Expr(Text);
  const I32 Status = Expr.Evaluate(Scope);
  QJsonObject o = {{"text", Text}, {"status", Status}};
  if (Status < 0) {
    o.insert("error", Expr.GetErrorText());
    return o;
  }
  CSymbol Result = Expr.GetResult();
  const QJsonObject Described = _DescribeTree(Result);
  for (auto It = Described.begin(); It != Described.end(); ++It)
    o.insert(It.key(), It.value());
  return o;
}

// The command line: options anywhere, the ELF first of the rest.
struct ARGS {
  bool Sim = false;   // run the simulated target
  QString At;         // stop location and scope
  U32 Ignore = 0;     // hits of the stop location passed before the stop
  bool Ok = true;     // every option was readable
  QStringList aValue; // the ELF, then the expressions
};

ARGS _ParseArgs(const QStringList& aArg) {
  ARGS a;
  for (int i = 0; i < aArg.size(); ++i) {
    const bool HasNext = i + 1 < aArg.size();
    if (aArg[i] == QLatin1String("--sim")) {
      a.Sim = true;
    } else if ((aArg[i] == QLatin1String("--at") || aArg[i] == QLatin1String("--run-to")) &&
               HasNext) {
      a.Sim = a.Sim || aArg[i] == QLatin1String("--run-to");
      a.At = aArg[++i];
    } else if (aArg[i] == QLatin1String("--ignore") && HasNext) {
      a.Ignore = aArg[++i].toUInt(&a.Ok, 10);
    } else {
      a.aValue.append(aArg[i]);
    }
  }
  return a;
}

void _Print(const QJsonObject& o) {
  const QByteArray Line = QJsonDocument(o).toJson(QJsonDocument::Compact);
  fwrite(Line.constData(), 1, (size_t)Line.size(), stdout);
  fputc('\n', stdout);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  APP_SetGuiThread();
  const ARGS a = _ParseArgs(App.arguments().mid(1));
  if (a.aValue.size() < 2 || !a.Ok) {
    fputs(USAGE, stderr);
    return 2;
  }
  QString Why;
  CCallStack::GetInstance();
  const QString RunTo = a.At.isEmpty() ? QStringLiteral("main") : a.At;
  if (!EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), a.aValue[0], &Why) ||
      (a.Sim && !EXPRTARGET_RunTo(RunTo, &Why, a.Ignore))) {
    fprintf(stderr, "exprctl: %s\n", Why.toUtf8().constData());
    return 1;
  }
  const CSrcLoc Scope = a.At.isEmpty() ? CSrcLoc() : CSrcLoc::FromText(a.At);
  for (const QString& Text : a.aValue.mid(1))
    _Print(_Evaluate(Text, Scope));
  EXPRTARGET_Disconnect();
  return 0;
}
