// exprctl: prints what the value objects make of symbols, one JSON line per name: address,
// location text, value texts, type, size, expression text and the first level of children.
//
//   exprctl [--run-to LOCATION] ELF NAME...
//
// Without --run-to only the ELF is open (no target: values cannot be read); with it the
// simulated target runs from reset to the location first. A NAME may go on with a member path
// ("v_shape.origin.x").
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
#include "values/CSymbol.h"

namespace {

const char* const USAGE = "usage: exprctl [--run-to LOCATION] ELF NAME...\n";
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

// The symbol a name gives: locals first, then globals; a member path after the first dot.
QJsonObject _Lookup(const QString& Text) {
  const QString Root = Text.section(QLatin1Char('.'), 0, 0);
  const QString Path = Text.section(QLatin1Char('.'), 1);
  const QSymList Found = ELF_FindSymsByName(Root, true, true, false, true, true);
  if (Found.isEmpty()) return {{"name", Text}, {"error", "unknown symbol"}};
  CSymbol Sym(Found.first(), ~0ull, 0, nullptr);
  if (Path.isEmpty()) return _DescribeTree(Sym);
  CSymbol& Member = Sym.GetChildByPath(Path);
  if (!Member.IsValid()) return {{"name", Text}, {"error", "unknown member"}};
  return _DescribeTree(Member);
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
  QStringList aArg = App.arguments().mid(1);
  QString RunTo;
  if (aArg.size() >= 2 && aArg[0] == QLatin1String("--run-to")) {
    RunTo = aArg[1];
    aArg = aArg.mid(2);
  }
  if (aArg.size() < 2) {
    fputs(USAGE, stderr);
    return 2;
  }
  QString Why;
  CCallStack::GetInstance();
  if (!EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), aArg[0], &Why) ||
      (!RunTo.isEmpty() && !EXPRTARGET_RunTo(RunTo, &Why))) {
    fprintf(stderr, "exprctl: %s\n", Why.toUtf8().constData());
    return 1;
  }
  for (const QString& Name : aArg.mid(1))
    _Print(_Lookup(Name));
  EXPRTARGET_Disconnect();
  return 0;
}
