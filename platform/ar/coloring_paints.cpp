#include "platform/ar/coloring_paints.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/engine/worker_pool.h"

namespace ar {

namespace {
// What the threads of one frame's paints share. A worker that starts after the last paint was taken finds
// nothing left and ends; it keeps this alive, so it never reaches into a finished frame.
struct Batch {
  explicit Batch(std::vector<ColoringPaint> all) : paints(std::move(all)) {}

  // Takes paints until none is left.
  void Work() {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= paints.size()) return;
      PaintTexels(paints[i]);
      std::lock_guard lock(mutex);
      if (++done == paints.size()) allDone.notify_all();
    }
  }
  void WaitAllDone() {
    std::unique_lock lock(mutex);
    allDone.wait(lock, [this] { return done == paints.size(); });
  }

  const std::vector<ColoringPaint> paints;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable allDone;
  std::size_t done = 0;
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
  if (paints.size() == 1 || helpers_ == 0) {
    for (const ColoringPaint& paint : paints) PaintTexels(paint);
  } else {
    auto batch = std::make_shared<Batch>(std::move(paints));
    engine::WorkerPool& workers = engine_.Workers();
    // The main thread paints too, so one fewer helper than paints is enough.
    const std::size_t helpers =
        std::min(helpers_.value_or(workers.ThreadCount()), batch->paints.size() - 1);
    // A helper still queued behind other work when the paints are done finds none left; its future is
    // not waited for.
    for (std::size_t h = 0; h < helpers; ++h) (void)workers.Submit([batch] { batch->Work(); });
    batch->Work();
    batch->WaitAllDone();
  }
  // Nothing else ran while the texels were written, so every colouring painted is still there.
  for (const Queued& q : queued) q.coloring->FinishPaint();
}

}  // namespace ar
