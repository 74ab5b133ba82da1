// The main thread's worst frame in each scene's own script, as ar-player plays it with --frame-stats:
// a change that stalls a frame shows here. Each run is one whole player run; frames that build a scene
// are left out, as the player's summary leaves them. Unpaced (as fast as the frames run, each drained
// first) and paced at 60 frames a second (nothing waits for other threads).

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

namespace fs = std::filesystem;

// One player run to measure. A field that does not apply is an empty string and never null, since
// BM_WorstFrame reads the first character to decide whether to add the option.
struct SceneScript {
  const char* name;
  const char* scene;   // none for the model viewer's tour
  const char* script;  // none for the built-in tour
  // Put into the command line as it stands, so the shell splits it into arguments: "--clock
  // 2024-03-05T14:07" becomes two.
  const char* options;
};

// The folder macros must expand to string literals, as they are joined with the file names at
// compile time. Each name becomes part of a benchmark's name and should stay unique.
const SceneScript kScripts[] = {
    {"Tour", "", "", ""},
    {"ImageTracking_Video", "ImageTracking_Video", TARGET_PLAYER_SCRIPTS "/ImageTracking_Video.play", ""},
    {"ImageTracking_CloudRecognition", "ImageTracking_CloudRecognition",
     TARGET_PLAYER_SCRIPTS "/ImageTracking_CloudRecognition.play", ""},
    {"ImageTracking_TargetOnTheFly", "ImageTracking_TargetOnTheFly",
     TARGET_PLAYER_SCRIPTS "/ImageTracking_TargetOnTheFly.play", ""},
    {"Launcher", "AllSamplesLauncher", TARGET_PLAYER_SCRIPTS "/Launcher.play", ""},
    {"MotionTracking", "MotionTracking", TRACKING_PLAYER_SCRIPTS "/MotionTracking.play", ""},
    {"MotionTracking_ImageTarget", "MotionTracking_ImageTarget",
     TRACKING_PLAYER_SCRIPTS "/MotionTracking_ImageTarget.play", ""},
    {"SurfaceTracking", "SurfaceTracking", TRACKING_PLAYER_SCRIPTS "/SurfaceTracking.play", ""},
    {"SurfaceTracking_ImageTarget", "SurfaceTracking_ImageTarget",
     TRACKING_PLAYER_SCRIPTS "/SurfaceTracking_ImageTarget.play", ""},
    {"MapBuilding_Sparse", "MapBuilding_Sparse", TRACKING_PLAYER_SCRIPTS "/MapBuilding_Sparse.play", ""},
    {"MapBuilding_Sparse_Dense", "MapBuilding_Sparse_Dense",
     TRACKING_PLAYER_SCRIPTS "/MapBuilding_Sparse_Dense.play", ""},
    {"SpatialMap_Dense_BallGame", "SpatialMap_Dense_BallGame",
     TRACKING_PLAYER_SCRIPTS "/SpatialMap_Dense_BallGame.play", ""},
    {"SparseMapEditor", "SpatialMap_SparseSpatialMap", EDITOR_TOURS "/sparse_map_editor.txt",
     "--clock 2024-03-05T14:07"},
    {"SparseMapEditor_Props", "SpatialMap_SparseSpatialMap", EDITOR_TOURS "/sparse_map_editor_props.txt",
     "--clock 2024-03-05T14:07"},
};

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X's in place, so it needs a writable string, and that string is the
    // folder's path afterwards.
    std::string pattern = (fs::temp_directory_path() / "bench-player-frames-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~TempFolder() {
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void BM_WorstFrame(benchmark::State& state, const SceneScript& s) {
  const bool paced = state.range(0) != 0;
  // Declared outside the loop because the stats file goes with its folder at the end of each
  // iteration. It stays null until a summary line is read.
  nlohmann::json summary;
  for (auto _ : state) {
    // A new folder for each run: the player starts without app data from an earlier run, and no
    // old stats file can be taken for this one's.
    TempFolder temp;
    const fs::path stats = temp.Path() / "frames.jsonl";
    // The options are joined with single spaces and no quotes, so the paths must not contain
    // spaces. An entry without scene and script, such as Tour, ends up with neither option.
    std::string command = std::string(AR_PLAYER) + " --no-render --app-data " +
                          (temp.Path() / "app").string() + " --shipped-data " + SHIPPED_DATA_DIR +
                          " --frame-stats " + stats.string() + " " + s.options + (paced ? " --realtime" : "");
    if (*s.scene) command += std::string(" --scene ") + s.scene;
    if (*s.script) command += std::string(" --script ") + s.script;
    // Standard output is dropped; the error output is kept in a file so that a failed run can be
    // reported with its own text.
    command += " >/dev/null 2>" + (temp.Path() / "err.txt").string();
    const int raw = std::system(command.c_str());
    // system returns a wait status, not the exit code. A player ended by a signal has no exit
    // code, so WIFEXITED has to be asked first.
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
      std::ifstream err(temp.Path() / "err.txt");
      std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
      state.SkipWithError(("the player run failed: " + text).c_str());
      return;
    }
    std::ifstream in(stats);
    std::string line;
    while (std::getline(in, line)) {
      nlohmann::json record = nlohmann::json::parse(line);
      // Every line is a JSON record of its own. One without a "summary" key counts as false and is
      // passed over; if several have it, the last is kept.
      if (record.value("summary", false)) summary = std::move(record);
    }
  }
  if (summary.is_null()) {
    state.SkipWithError("no summary line");
    return;
  }
  // These keys must be in the summary: a missing one reads as null, and get<double> throws on
  // null.
  state.counters["worst_main_cpu_ms"] = summary["worst_main_cpu_ms"].get<double>();
  state.counters["p99_main_cpu_ms"] = summary["p99_main_cpu_ms"].get<double>();
  state.counters["worst_frame"] = summary["worst_frame"].get<double>();
  state.counters["frames"] = summary["frames"].get<double>();
}

// Initialising this constant registers the benchmarks before main runs, so the table above is the
// only place to add a scene. Each entry gives two benchmarks, paced 0 and paced 1, of one player
// run each.
const bool kRegistered = [] {
  for (const SceneScript& s : kScripts) {
    benchmark::RegisterBenchmark((std::string("BM_WorstFrame/") + s.name).c_str(), BM_WorstFrame, s)
        ->ArgName("paced")
        ->Arg(0)
        ->Arg(1)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
