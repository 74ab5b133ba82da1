// ar-cloud's service under load: 16 clients on loopback for 30 s (ARMOD_CLOUD_BENCH_SECONDS) sending camera
// frames to POST /v1/recognize against 1,000 and 10,000 stored targets, beside GET /healthz as the baseline
// of the HTTP layer alone. Counters: requests a second, latency percentiles in ms, the share of frames whose
// target was found, and the memory the recognition index takes a target. The libraries are built once in
// the temporary folder (ARMOD_CLOUD_BENCH_DIR) and kept for later runs.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "cloud/pictures.h"
#include "cloud/service.h"
#include "cloud/storage.h"
#include "platform/io/request_signature.h"
#include "tests/cloud/cloud_test_support.h"

namespace {

// The client count is also the stride with which each client walks the frames: client 3 sends
// frames 3, 19, 35 and 51, then 67 % 64 = 3 again, so together the clients cover all 64.
constexpr int kClients = 16;
constexpr int kFrames = 64;

// Unset gives 30 s. Text that is no number reads as 0 in atof and is raised to the minimum of 1 s,
// so a load never runs for no time.
double Seconds() {
  const char* text = std::getenv("ARMOD_CLOUD_BENCH_SECONDS");
  return text ? std::max(1.0, std::atof(text)) : 30.0;
}

std::filesystem::path Folder() {
  const char* text = std::getenv("ARMOD_CLOUD_BENCH_DIR");
  const std::filesystem::path folder =
      text ? std::filesystem::path(text) : std::filesystem::temp_directory_path() / "armod-cloud-bench";
  std::filesystem::create_directories(folder);
  return folder;
}

// Resident memory of this process in bytes.
double ResidentBytes() {
  // The first two numbers of statm are the total and the resident size, both in pages, hence the
  // multiplication by the page size. Without a readable /proc both stay 0 and so does the result.
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// A library of `count` texture pictures, seeds 0 to count-1, made once.
std::string Library(int count) {
  // The count is part of the file name, so the libraries of 1,000 and 10,000 targets are kept
  // apart.
  const std::string url = "sqlite:" + (Folder() / ("library-" + std::to_string(count) + ".db")).string();
  auto storage = cloud::OpenStorage(url);
  // Seeds go on from the number of targets already stored: a full library starts at `count`, and
  // the threads below end without adding one.
  const int have = static_cast<int>(storage->ListTargets().size());
  std::atomic<int> next{have};
  std::vector<std::thread> makers;
  // hardware_concurrency may return 0 when it does not know; the lower bound still gives two
  // threads. With 8 cores there are 4.
  for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency() / 2); ++t) {
    makers.emplace_back([&] {
      // The atomic counter hands each seed to one thread only. No lock is held around AddTarget,
      // so the storage must bear calls from several threads at once.
      for (int seed = next++; seed < count; seed = next++) {
        storage->AddTarget(cloud::NewTarget("texture " + std::to_string(seed), 0.2, "{}",
                                            cloudtest::TexturePicture(seed), 0));
      }
    });
  }
  for (std::thread& maker : makers) maker.join();
  return url;
}

// What one run of Drive measured. `milliseconds` has an entry for each request, failed ones too,
// and is sorted ascending before it is returned; Report's percentiles depend on that order.
struct Load {
  std::vector<double> milliseconds;
  int found = 0;
  int failed = 0;
  double seconds = 0;
};

// kClients clients, each sending the next of `frames` (or GET /healthz without frames) until the time is up.
Load Drive(int port, const std::vector<std::string>& frames) {
  const double seconds = Seconds();
  std::mutex mutex;
  Load load;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // `c` is copied because the loop changes it while the threads run. The rest is taken by
    // reference and outlives the threads, as they are joined before Drive returns.
    clients.emplace_back([&, c] {
      cloudtest::SignedClient client(port, cloudtest::App());
      httplib::Client health("127.0.0.1", port);
      std::vector<double> own;
      int found = 0, failed = 0;
      // The clock is checked only before a request, so the last one may end after `end`. That is
      // why the rate is later divided by the measured time and not by the time asked for.
      for (int i = c; std::chrono::steady_clock::now() < end; i += kClients) {
        const auto before = std::chrono::steady_clock::now();
        // Status 0 stands for a health request without any reply, which the check against 200
        // below counts as failed.
        int status = 0;
        if (frames.empty()) {
          const auto result = health.Get("/healthz");
          status = result ? result->status : 0;
        } else {
          const cloudtest::Reply reply = client.Send(
              "POST", "/v1/recognize", frames[static_cast<std::size_t>(i) % frames.size()], "image/jpeg");
          status = reply.status;
          if (reply.body.find("FoundTarget") != std::string::npos) ++found;
        }
        own.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        if (status != 200) ++failed;
      }
      // Each client collects its own figures and merges them once at the end, so the lock costs
      // nothing between requests.
      std::lock_guard lock(mutex);
      load.milliseconds.insert(load.milliseconds.end(), own.begin(), own.end());
      load.found += found;
      load.failed += failed;
    });
  }
  for (std::thread& client : clients) client.join();
  load.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::sort(load.milliseconds.begin(), load.milliseconds.end());
  return load;
}

void Report(benchmark::State& state, const Load& load) {
  // The position is rounded down to a stored sample, without interpolation: with 100 samples, p99
  // is index 0.99 * 99 = 98 and p50 is index 49. The empty case must return first, because size()
  // - 1 would wrap around.
  const auto percentile = [&](double p) {
    if (load.milliseconds.empty()) return 0.0;
    return load.milliseconds[static_cast<std::size_t>(p * static_cast<double>(load.milliseconds.size() - 1))];
  };
  state.counters["requests_per_s"] = static_cast<double>(load.milliseconds.size()) / load.seconds;
  state.counters["p50_ms"] = percentile(0.5);
  state.counters["p90_ms"] = percentile(0.9);
  state.counters["p99_ms"] = percentile(0.99);
  state.counters["max_ms"] = percentile(1.0);
  state.counters["failed"] = load.failed;
  state.counters["found_share"] =
      load.milliseconds.empty()
          ? 0
          : static_cast<double>(load.found) / static_cast<double>(load.milliseconds.size());
}

void BM_Healthz(benchmark::State& state) {
  // Locals go in reverse order, so the folder must be declared before the storage whose file lies
  // in it, and the storage before the service built on it.
  cloudtest::TempFolder folder;
  auto storage = cloud::OpenStorage("sqlite:" + (folder.Path() / "empty.db").string());
  cloud::Service service(*storage, cloudtest::Keys());
  // Port 0 lets the system pick a free port; the clients must use the one Bind returns.
  const int port = service.Bind("127.0.0.1", 0);
  service.Start();
  for (auto _ : state) Report(state, Drive(port, {}));
}

void BM_Recognize(benchmark::State& state) {
  const int targets = static_cast<int>(state.range(0));
  const std::string url = Library(targets);
  auto storage = cloud::OpenStorage(url);
  // Frames of targets spread over the library, and every eighth of no target.
  std::vector<std::string> frames;
  // Of the 64 frames, 8 show no target and 56 show one. The step is a whole-number division: 1,000
  // targets give 15, so the seeds run from 0 to 62 * 15 = 930 and all lie within the library.
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(i % 8 == 7
                         ? cloudtest::EmptyFrame()
                         : cloudtest::FrameShowing(cloudtest::TexturePicture(i * (targets / kFrames))));
  }
  // Read after the frames are made and the storage is open, so that their memory is not counted as
  // the index's. The growth while the service is constructed is taken as the index.
  const double before = ResidentBytes();
  const auto loadStart = std::chrono::steady_clock::now();
  cloud::Service service(*storage, cloudtest::Keys());
  const double loadSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
  const double indexBytes = ResidentBytes() - before;
  const int port = service.Bind("127.0.0.1", 0);
  service.Start();
  for (auto _ : state) Report(state, Drive(port, frames));
  state.counters["index_kb_per_target"] = indexBytes / 1024.0 / targets;
  state.counters["index_load_s"] = loadSeconds;
  // Brings the share over all frames to the 7 in 8 that show a target: 0.875 becomes 1. Report
  // sets the counter it reads, so this must follow the loop.
  state.counters["found_share_of_target_frames"] = state.counters["found_share"] * 8.0 / 7.0;
}

// Drive keeps its own time, so one iteration is a whole load. Real time is used because the work
// is done on other threads than the benchmark's.
BENCHMARK(BM_Healthz)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Recognize)->Arg(1000)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
