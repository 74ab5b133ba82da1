// engine-demo: builds a small scene in code and runs it for a number of frames, printing what happens.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/engine/engine.h"
#include "platform/engine/float_text.h"
#include "platform/engine/script.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: engine-demo [--frames N] [--help]\n"
    "\n"
    "Runs a small scene on the engine at a fixed step of 1/60 s and prints the engine log:\n"
    "a spinning object, a frame task that reports every half second, and a host message\n"
    "sent from another thread.\n"
    "\n"
    "  --frames N   frames to run (default 120)\n"
    "  --help       show this text\n";

// Turns its object every frame while a task reads the angle back at intervals; both work on the
// same transform.
class Spinner : public engine::Script {
 public:
  float degreesPerSecond = 90;

  void Announce(const std::string& text) { GetEngine().GetLog().Info("Spinner got a host message: " + text); }
  engine::OperationList Operations() const override {
    // Static, so the table still exists after the call that returns it.
    static const engine::Operation kOps[] = {engine::MakeOperation("Announce", &Spinner::Announce)};
    return kOps;
  }

 protected:
  void OnBeforeFirstFrame() override { StartTask(Report()); }
  void OnFrame() override {
    // Scaling by the frame time keeps the speed independent of the step: 90 degrees a second at
    // 1/60 s is 1.5 degrees a frame.
    GetTransform().Rotate(engine::kUp, degreesPerSecond * GetEngine().Time().deltaTime, engine::Space::World);
  }

 private:
  engine::Task Report() {
    // Endless but not blocking, as the task gives way at the wait. Half a second is about 30
    // frames, or 45 degrees between reports.
    for (;;) {
      co_await engine::WaitSeconds{0.5f};
      const float yaw = GetTransform().EulerAngles().y;
      GetEngine().GetLog().Info("frame " + std::to_string(GetEngine().Time().frameCount) + ": yaw " +
                                engine::FloatToText(yaw));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  int frames = 120;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      // A leftover character such as the x in 12x is refused, and the range is checked while the
      // value is still a long, before it is narrowed to int.
      if (*end != '\0' || value < 0 || value > 1000000) {
        std::cerr << "engine-demo: --frames takes a whole number from 0 to 1000000\n";
        return 2;
      }
      frames = static_cast<int>(value);
      continue;
    }
    std::cerr << "engine-demo: unknown argument '" << arg << "'\n\n" << kUsage;
    return 2;
  }

  engine::Engine engine;
  // Set before the scene loads, so messages from loading are printed too.
  engine.GetLog().SetSink([](engine::LogLevel level, const std::string& text) {
    std::cout << "[" << engine::LogLevelName(level) << "] " << text << "\n";
  });
  engine.AddSceneToBuild(
      "Demo", [](engine::Engine& e, engine::Scene&) { e.CreateObject("Spinner").AddComponent<Spinner>(); });
  // Index 0 is the scene just added, the only one in the build list.
  engine.LoadScene(0);
  for (int frame = 0; frame < frames; ++frame) {
    // The names must match the object and the operation registered above. Counting starts at 0, so
    // this needs at least 31 frames.
    if (frame == 30) engine.SendMessage("Spinner", "Announce", "hello from the host");
    engine.Step(1.0f / 60.0f);
  }
  engine.GetLog().Info("ran " + std::to_string(frames) + " frames");
  return 0;
}
