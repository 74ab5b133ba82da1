// Memory over repeated model changes: 100 ModelChanged of the sample engine (the largest sample archive),
// with the archives loaded and the resident memory before and after.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/include/armod/module.h"
#include "platform/assets/archive_store.h"
#include "platform/engine/engine.h"

namespace {

// Runs the module without a host: it sends the bridge messages, steps frames by hand and counts
// load reports in the log to know when a model is in. Archive count and resident memory are read
// before and after the changes and published as counters.
constexpr int kChanges = 100;

// The second field of statm is resident memory in pages, hence the page size: 25600 pages of 4096
// bytes give 100 MB. An unreadable file gives 0.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Frames until the log has received `count` load reports in all.
void StepUntilReports(armod::Module& module, const int& reports, int count) {
  // The count is taken by reference because the log sink raises it during Step; the frame cap ends
  // the wait if a report never comes.
  for (int frame = 0; reports < count && frame < 100000; ++frame) module.Step(1 / 60.0f);
}

void HundredModelChanges(benchmark::State& state) {
  const std::string appData = "/tmp/armod-bench-changes-" + std::to_string(getpid());
  for (auto _ : state) {
    armod::Config config;
    config.appDataFolder = appData;
    config.shippedDataFolder = ARMOD_SHIPPED_DATA_DIR;
    armod::Module module(config);
    int reports = 0;
    module.Engine().GetLog().SetSink([&](engine::LogLevel, const std::string& text) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (text.rfind("===== Zu3DModelLoadFinish:", 0) == 0) ++reports;
    });
    module.SendMessage("NativeMessageBridge", "StartAR");
    StepUntilReports(module, reports, 3);
    for (int i = 0; i < 3; ++i) module.Step(1 / 60.0f);
    auto& store = module.Engine().Service<assets::ArchiveStore>();
    const double archivesBefore = static_cast<double>(store.Archives().size());
    const double residentBefore = ResidentMegabytes();
    for (int i = 0; i < kChanges; ++i) {
      module.SendMessage("NativeMessageBridge", "ModelChanged", std::string("engine"));
      // The total includes the 3 reports from StartAR: the first change waits for 4, the last for
      // 103.
      StepUntilReports(module, reports, 4 + i);
    }
    for (int i = 0; i < 3; ++i) module.Step(1 / 60.0f);
    state.counters["archives_before"] = archivesBefore;
    state.counters["archives_after"] = static_cast<double>(store.Archives().size());
    state.counters["resident_MB_before"] = residentBefore;
    state.counters["resident_MB_after"] = ResidentMegabytes();
  }
  std::error_code ignored;
  std::filesystem::remove_all(appData, ignored);
}
BENCHMARK(HundredModelChanges)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
