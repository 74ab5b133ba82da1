#include "platform/ar/coloring_paints.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/engine/worker_pool.h"

namespace ar {

namespace {
// Paints are shared out in bands of this many rows, so the threads finish at about the same time.
constexpr int kBandRows = 64;
// How long the main thread looks for the last bands to finish before it sleeps.
constexpr std::chrono::microseconds kSpin{300};

// A hint to the processor that this thread is waiting in a loop.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// What the threads of one frame's paints share. A worker that starts after the last band was taken finds
// nothing left and ends; it keeps this alive, so it never reaches into a finished frame.
struct Batch {
  struct Band {
    std::size_t paint;
    int firstRow;
  };

  explicit Batch(std::vector<ColoringPaint> all) : paints(std::move(all)) {
    for (std::size_t p = 0; p < paints.size(); ++p) {
      for (int row = 0; row < paints[p].height; row += kBandRows) bands.push_back({p, row});
    }
  }

  // Takes bands until none is left.
  void Work() {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= bands.size()) return;
      PaintTexels(paints[bands[i].paint], bands[i].firstRow, bands[i].firstRow + kBandRows);
      if (done.fetch_add(1) + 1 == bands.size()) {
        // Under the lock, so the main thread cannot miss it between its look and its wait.
        std::lock_guard lock(mutex);
        allDone.notify_all();
      }
    }
  }
  // The last bands are short: the main thread first keeps its processor for a while, as a sleep on a busy
  // machine may lose it for much longer than they take, then sleeps.
  void WaitAllDone() {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    while (done.load() != bands.size() && std::chrono::steady_clock::now() < until) Relax();
    std::unique_lock lock(mutex);
    allDone.wait(lock, [this] { return done.load() == bands.size(); });
  }

  const std::vector<ColoringPaint> paints;
  std::vector<Band> bands;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::mutex mutex;
  std::condition_variable allDone;
};
}  // namespace

void ColoringPaints::Queue(PictureColoring& coloring, const ColoringPaint& paint) {
  queued_.push_back({engine::Ref<PictureColoring>(&coloring), paint});
}

void ColoringPaints::OnLateFrameDone() {
  if (queued_.empty()) return;
  std::vector<Queued> queued = std::move(queued_);
  queued_.clear();
  // A colouring gone since it queued is not painted: its texture went with it.
  std::erase_if(queued, [](const Queued& q) { return !q.coloring; });
  if (queued.empty()) return;
  std::vector<ColoringPaint> paints;
  paints.reserve(queued.size());
  for (const Queued& q : queued) paints.push_back(q.paint);
  if (helpers_ == 0) {
    for (const ColoringPaint& paint : paints) PaintTexels(paint);
  } else {
    auto batch = std::make_shared<Batch>(std::move(paints));
    engine::WorkerPool& workers = engine_.Workers();
    // The main thread paints too, so one fewer helper than bands is enough.
    const std::size_t helpers = std::min(helpers_.value_or(workers.ThreadCount()), batch->bands.size() - 1);
    // A helper still queued behind other work when the bands are done finds none left; its future is
    // not waited for.
    for (std::size_t h = 0; h < helpers; ++h) (void)workers.Submit([batch] { batch->Work(); });
    batch->Work();
    batch->WaitAllDone();
  }
  // Nothing else ran while the texels were written, so every colouring painted is still there.
  for (const Queued& q : queued) q.coloring->FinishPaint();
}

}  // namespace ar
