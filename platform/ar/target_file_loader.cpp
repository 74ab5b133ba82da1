#include "platform/ar/target_file_loader.h"

#include <chrono>

#include "platform/ar/target_file.h"

namespace ar {

void TargetFileLoader::Load(const std::string& path, Done done) {
  // The file service only reads here, which is safe beside the main thread; the engine stops its workers
  // before the file service goes.
  const engine::FileService& files = engine_.Files();
  auto decoded = std::make_shared<std::promise<std::shared_ptr<Target>>>();
  pending_.push_back({decoded->get_future(), std::move(done)});
  engine_.Workers().Submit([this, &files, path, decoded] {
    try {
      decoded->set_value(DecodeTargetFile(files.ReadAllBytes(path)));
    } catch (...) {
      decoded->set_exception(std::current_exception());
    }
    // Told after the result is there, so the answer never waits for it.
    engine_.PostToMainThread([this] { Answer(); });
  });
}

void TargetFileLoader::Answer() {
  while (!pending_.empty() &&
         pending_.front().target.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    std::shared_ptr<Target> target;
    std::exception_ptr error;
    try {
      target = next.target.get();
    } catch (...) {
      error = std::current_exception();
    }
    engine_.Protected([&] { next.done(std::move(target), error); });
  }
}

void TargetFileLoader::OnShutdown() {
  pending_.clear();
}

}  // namespace ar
