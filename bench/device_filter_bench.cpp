// The device selection's Device filter typed key by key over 20,000 devices, beside a plain
// QSortFilterProxyModel with a case-insensitive fixed-string filter over a QStandardItemModel of
// the same rows. Each benchmark times one keystroke: the filter goes from the text before it
// to the text with it. The ratio lines give ours / plain Qt per keystroke.
#include <QApplication>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "gui/framework/UtilFilterHeader.h"
#include "gui/widgets/CDeviceSelectionDialog.h"

namespace {

// Each index doubles as a starting point: key k is timed as the change from entry k-1 to entry k,
// so reordering or inserting texts changes what the neighbouring benchmark measures.
const int NUM_DEVICES = 20000;
const char* const _asKeys[] = {"s", "si", "sim", "sim*", "*256K"};

std::vector<DEVICE_LIST_ITEM> _Items() {
  static const char* const asManu[] = {"Tavio Sim", "Made Up", "Unspecified", "Other Maker"};
  static const U32 aCore[] = {0x06000010u, 0x03000030u, 0x03000040u};
  static const char* const asFlash[] = {"64 KB", "256 KB", "512 KB + 512 KB"};
  std::vector<DEVICE_LIST_ITEM> a(NUM_DEVICES);
  for (int i = 0; i < NUM_DEVICES; i++) {
    DEVICE_LIST_ITEM& Item = a[i];
    memset(&Item, 0, sizeof(Item));
    // The two remainders are independent, so prefix and suffix mix: 0 gives SIM00000-256K, 1 gives
    // DEV00001-64K, 3 gives SIM00003-64K and 5 gives DEV00005-256K. Of the 20,000 names, 6,667
    // start with SIM and 4,000 end in 256K.
    snprintf(Item.acName, sizeof(Item.acName), "%s%05d-%sK", (i % 3) == 0 ? "SIM" : "DEV", i,
             (i % 5) == 0 ? "256" : "64");
    snprintf(Item.acManu, sizeof(Item.acManu), "%s", asManu[i % 4]);
    snprintf(Item.acFlashSize, sizeof(Item.acFlashSize), "%s", asFlash[i % 3]);
    Item.CoreId = aCore[i % 3];
    Item.FlashTotal = 65536u << (i % 3);
  }
  return a;
}

// Member order matters: aItem is built before the dialog that receives its data pointer and
// destroyed after it, and PlainProxy goes before its source model Plain.
struct SUBJECT {
  std::vector<DEVICE_LIST_ITEM> aItem = _Items();
  std::unique_ptr<CDeviceSelectionDialog> pDialog;
  QLineEdit* pDeviceFilter = nullptr;
  QStandardItemModel Plain;
  QSortFilterProxyModel PlainProxy;

  SUBJECT() {
    pDialog =
        std::make_unique<CDeviceSelectionDialog>(nullptr, aItem.data(), NUM_DEVICES, QString());
    // Editor 1 belongs to the same column that PlainProxy filters below. The cast gives null if
    // that editor is not a QLineEdit, and _Ours uses the pointer unchecked.
    pDeviceFilter = qobject_cast<QLineEdit*>(pDialog->GetFilterHeader()->GetEditor(1));
    const CDeviceDataModel* pModel = pDialog->GetModel();
    Plain.setColumnCount(5);
    // Rows come from the dialog's source model, not its proxy, so both sides filter the same
    // texts.
    for (int r = 0; r < pModel->rowCount(); r++) {
      QList<QStandardItem*> Row;
      for (int c = 0; c < 5; c++)
        Row.append(new QStandardItem(pModel->index(r, c).data().toString()));
      Plain.appendRow(Row);
    }
    PlainProxy.setSourceModel(&Plain);
    PlainProxy.setFilterKeyColumn(1);
    PlainProxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  }
};

// Set in main before the benchmarks run; the object it points to lives there until they are done.
SUBJECT* _pSubject;

void _Ours(benchmark::State& State, int Key) {
  // Key 0 starts from an empty filter; key 2 goes from "si" to "sim".
  const QString Before = Key > 0 ? QString::fromLatin1(_asKeys[Key - 1]) : QString();
  const QString After = QString::fromLatin1(_asKeys[Key]);
  int Rows = 0;
  for (auto _ : State) {
    State.PauseTiming();
    // Going back to the earlier text, untimed, makes every iteration a real change: QLineEdit
    // emits no textChanged when the text stays the same.
    _pSubject->pDeviceFilter->setText(Before);
    State.ResumeTiming();
    _pSubject->pDeviceFilter->setText(After);
    Rows = _pSubject->pDialog->GetProxy()->rowCount();
  }
  State.counters["rows"] = Rows;
}

void _Plain(benchmark::State& State, int Key) {
  const QString Before = Key > 0 ? QString::fromLatin1(_asKeys[Key - 1]) : QString();
  const QString After = QString::fromLatin1(_asKeys[Key]);
  int Rows = 0;
  for (auto _ : State) {
    State.PauseTiming();
    _pSubject->PlainProxy.setFilterFixedString(Before);
    State.ResumeTiming();
    _pSubject->PlainProxy.setFilterFixedString(After);
    // QSortFilterProxyModel builds its row mapping on demand, so the count is asked for inside the
    // timed part to include the filtering.
    Rows = _pSubject->PlainProxy.rowCount();
  }
  State.counters["rows"] = Rows;
}

} // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform plugin when constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  BENCH_ARGS Args = BENCH_Init(argc, argv, "DEVICE_FILTER_BENCH_DATA");
  // Declared after App because its widgets need a live QApplication both when created and when
  // destroyed.
  SUBJECT Subject;
  _pSubject = &Subject;
  const int NumKeys = (int)(sizeof(_asKeys) / sizeof(_asKeys[0]));
  for (int k = 0; k < NumKeys; k++) {
    benchmark::RegisterBenchmark((std::string("Ours/") + _asKeys[k]).c_str(), _Ours, k)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("QtProxy/") + _asKeys[k]).c_str(), _Plain, k)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  BENCH_RATIO_REPORTER Reporter(
      "Time ratios per keystroke (ours / plain Qt proxy, goal: within 1.5):",
      [](const std::string& Name) {
        std::vector<std::pair<std::string, std::string>> Refs;
        // Pairs by name prefix: "Ours/sim" is compared with "QtProxy/sim", while the QtProxy runs
        // get no reference. The prefixes must match the registered names, and 5 is the length of
        // "Ours/".
        if (Name.rfind("Ours/", 0) == 0) {
          const std::string Key = Name.substr(5);
          Refs.push_back({"\"" + Key + "\"", "QtProxy/" + Key});
        }
        return Refs;
      });
  BENCH_Run(Args, &Reporter);
  return 0;
}
