#include "capture/debug_test.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <variant>

#include "capture/taken_file_names.h"
#include "platform/engine/engine.h"
#include "platform/engine/float_text.h"
#include "platform/engine/local_clock.h"
#include "platform/ui/immediate_gui.h"

namespace {

std::string ValueText(const engine::Value& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "";
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "True" : "False";
        } else if constexpr (std::is_same_v<T, int>) {
          return std::to_string(v);
        } else if constexpr (std::is_same_v<T, float>) {
          return engine::FloatToText(v);
        } else {
          return v;
        }
      },
      value);
}

}  // namespace

void DebugTest::Log(const std::vector<engine::Value>& objs) {
  std::string text;
  for (std::size_t i = 0; i < objs.size(); ++i) {
    if (i > 0) text += ", ";
    text += ValueText(objs[i]);
  }
  std::shared_ptr<SharedLists> lists = shared_.Get();
  if (!lists) {
    // The lists of the engine whose frame runs start with its first line; with no engine there is no screen.
    engine::Engine* running = engine::Engine::Running();
    if (!running) return;
    lists = std::make_shared<SharedLists>();
    if (!shared_.Set(*running, lists)) return;
  }
  AddLine(*lists, std::move(text), shared_.OwnerEngine());
}

void DebugTest::AddLine(SharedLists& lists, std::string text, engine::Engine* engine) {
  // Outside play mode nothing is shown. Another thread cannot read the engine's flag safely; its lines are
  // kept.
  if (engine && engine->IsMainThread() && !engine->Platform().IsPlaying()) return;
  std::lock_guard lock(lists.mutex);
  if (lists.mLines.size() >= kMaxLines) lists.mLines.pop_front();
  lists.mLines.push_back(std::move(text));
}

std::vector<std::string> DebugTest::Lines() {
  std::shared_ptr<SharedLists> lists = shared_.Get();
  if (!lists) return {};
  std::lock_guard lock(lists->mutex);
  return {lists->mLines.begin(), lists->mLines.end()};
}

std::vector<std::string> DebugTest::WaitingEntries() {
  std::shared_ptr<SharedLists> lists = shared_.Get();
  if (!lists) return {};
  std::lock_guard lock(lists->mutex);
  std::vector<std::string> entries;
  for (const WaitingEntry& e : lists->mWriteTxt) entries.push_back(e.line);
  return entries;
}

void DebugTest::OnCreated() {
  engine::Engine& engine = GetEngine();
  lists_ = shared_.Get(engine);
  if (!lists_) {
    lists_ = std::make_shared<SharedLists>();
    // Refused while another engine holds the lists: this instance then keeps lists of its own.
    shared_.Set(engine, lists_);
  }
  if (!writer_) {
    writer_ = [&files = engine.Files()](const std::string& path, std::string_view text,
                                        std::size_t& written) { files.AppendAllText(path, text, &written); };
  }
  const std::string folder = engine.AppDataFolder();
  const std::string stem = engine::FileService::Combine(
      folder, engine::LocalClock::Format(engine.Clock().NowLocal(), "yyyyMMddHHmmss"));
  outpath = engine.Service<TakenFileNames>().Take(
      stem, ".txt", [&](const std::string& path) { return engine.Files().Exists(path); });
  listener_ = engine.GetLog().AddListener([this](const std::string& text, const std::string& stack,
                                                 engine::LogLevel level) { HandleLog(text, stack, level); },
                                          engine::LogThreads::Any);
  listening_ = true;
  // Created empty now, so the file is there even before anything is logged; a failure is the first of a row.
  std::size_t written = 0;
  failing_ = true;
  writer_(outpath, "", written);
  failing_ = false;
}

void DebugTest::OnBeforeFirstFrame() {
  GetEngine().GetLog().Info(outpath);
}

void DebugTest::HandleLog(const std::string& logString, const std::string& stackTrace,
                          engine::LogLevel type) {
  Queue(logString);
  Queue(stackTrace);
  if (type == engine::LogLevel::Info) AddLine(*lists_, logString, &GetEngine());
}

void DebugTest::Queue(std::string_view entry) {
  std::string line(entry);
  line += GetEngine().Platform().LineBreak();
  SharedLists& lists = *lists_;
  std::lock_guard lock(lists.mutex);
  auto& waiting = lists.mWriteTxt;
  while (waiting.size() >= kMaxWaiting) {
    // A line already begun in the file stays, so the file never holds half an entry.
    const auto oldest = waiting.begin() + (lists.frontWritten > 0 ? 1 : 0);
    lists.dropped += oldest->droppedCount > 0 ? oldest->droppedCount : 1;
    waiting.erase(oldest);
  }
  waiting.push_back({std::move(line), 0});
}

void DebugTest::OnFrame() {
  WriteWaiting();
}

void DebugTest::WriteWaiting() {
  SharedLists& lists = *lists_;
  std::string text;
  {
    std::lock_guard lock(lists.mutex);
    auto& waiting = lists.mWriteTxt;
    if (lists.dropped > 0) {
      std::string line = std::to_string(lists.dropped) + " log entries were dropped";
      line += GetEngine().Platform().LineBreak();
      waiting.insert(waiting.begin() + (lists.frontWritten > 0 ? 1 : 0), {std::move(line), lists.dropped});
      lists.dropped = 0;
    }
    if (waiting.empty()) return;
    std::size_t size = 0;
    for (const WaitingEntry& e : waiting) size += e.line.size();
    text.reserve(size - lists.frontWritten);
    text.append(waiting.front().line, lists.frontWritten);
    for (auto it = waiting.begin() + 1; it != waiting.end(); ++it) text += it->line;
  }
  std::size_t written = 0;
  std::exception_ptr error;
  try {
    writer_(outpath, text, written);
  } catch (...) {
    error = std::current_exception();
  }
  {
    // Only the main thread takes entries out, so the lines written are still the first ones.
    std::lock_guard lock(lists.mutex);
    auto& waiting = lists.mWriteTxt;
    std::size_t left = written;
    while (!waiting.empty() && left > 0) {
      const std::size_t rest = waiting.front().line.size() - lists.frontWritten;
      if (left < rest) {
        lists.frontWritten += left;
        break;
      }
      left -= rest;
      lists.frontWritten = 0;
      waiting.pop_front();
    }
  }
  if (!error) {
    failing_ = false;
    return;
  }
  // A disk that stays full would otherwise add its own error to the file every frame.
  if (failing_) return;
  failing_ = true;
  std::rethrow_exception(error);
}

void DebugTest::OnGui() {
  auto& gui = GetEngine().Service<ui::ImmediateGui>();
  gui.SetColor(engine::kRed);
  const engine::Screen& screen = GetEngine().GetScreen();
  const float width = static_cast<float>(screen.Width());
  ui::GuiStyle style;
  style.textColor = engine::kRed;
  style.fontSize = std::max(10, static_cast<int>(std::lround(kFontSize * width / 1080)));
  // A line too long for the screen shrinks, then ends in an ellipsis.
  style.layout.fit = true;
  style.backdrop = kBandColor;
  std::vector<std::string> lines;
  {
    std::lock_guard lock(lists_->mutex);
    lines.assign(lists_->mLines.begin(), lists_->mLines.end());
  }
  // The newest line on the band's lower edge, the oldest on top.
  const float lineHeight = ui::ImmediateGui::LineHeight(style.fontSize);
  float top = kBandBottom + lineHeight * static_cast<float>(lines.size());
  for (std::string& line : lines) {
    top -= lineHeight;
    gui.Label({0, top, width, lineHeight}, std::move(line), style);
  }
}

void DebugTest::OnAppQuit() {
  GetEngine().GetLog().Info("Quit");
  // No frame follows the quit, so what waits is written now.
  GetEngine().Protected([&] { WriteWaiting(); });
}

void DebugTest::OnDestroyed() {
  GetEngine().Protected([&] { WriteWaiting(); });
  StopListening();
}

void DebugTest::StopListening() {
  if (!listening_) return;
  listening_ = false;
  GetEngine().GetLog().RemoveListener(listener_);
}
