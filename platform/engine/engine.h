#pragma once
// One engine instance: its scenes and objects, the frame loop, and the services scripts reach through it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/engine_service.h"
#include "platform/engine/file_service.h"
#include "platform/engine/input.h"
#include "platform/engine/local_clock.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/platform_info.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/task_scheduler.h"
#include "platform/engine/transform.h"
#include "platform/engine/worker_pool.h"

namespace engine {

class Camera;
class Script;

// Where the main-thread queue runs an action posted to it (docs/ENGINE_CONTRACT.md).
enum class FlushPoint {
  // Step (1), after host messages: everything posted before the flush began.
  FrameStart,
  // The end of step (4), once every service brought in the device's frame: what other threads posted, and
  // what the main thread posted in an earlier frame; never in the frame that posted it.
  DeviceUpdate,
};

struct FrameTime {
  double time = 0;      // engine seconds since start, at the start of this frame
  float deltaTime = 0;  // seconds since the previous frame
  std::int64_t frameCount = 0;
};

class Engine {
 public:
  Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // --- services ---
  Log& GetLog() { return log_; }
  FileService& Files() { return files_; }
  PlatformInfo& Platform() { return platform_; }
  LocalClock& Clock() { return clock_; }
  Input& GetInput() { return input_; }
  Screen& GetScreen() { return screen_; }
  TaskScheduler& Tasks() { return tasks_; }
  // The engine's worker threads, for jobs that need no main thread; stopped before the services shut down.
  WorkerPool& Workers() { return workers_; }
  const FrameTime& Time() const { return time_; }

  const std::string& AppDataFolder() const { return appDataFolder_; }
  void SetAppDataFolder(std::string folder) { appDataFolder_ = std::move(folder); }
  const std::string& ShippedDataFolder() const { return shippedDataFolder_; }
  void SetShippedDataFolder(std::string folder) { shippedDataFolder_ = std::move(folder); }

  // A module's per-engine state, made on first use with `T(Engine&)`; its frame hooks run from then on, in
  // the place its `T::kServiceOrder` gives it (ServiceOrder).
  template <class T>
  T& Service() {
    auto it = services_.find(typeid(T));
    if (it != services_.end()) return static_cast<T&>(*it->second);
    auto service = std::make_unique<T>(*this);
    T& ref = *service;
    ServiceOrder order = ServiceOrder::Default;
    if constexpr (requires { T::kServiceOrder; }) order = T::kServiceOrder;
    AddService(service.get(), order, typeid(T).name());
    services_.emplace(typeid(T), std::move(service));
    return ref;
  }
  template <class T>
  T* FindService() const {
    auto it = services_.find(typeid(T));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // --- objects ---
  // A new object at the root of the active scene, or under `parent` (keeping its local values).
  SceneObject& CreateObject(std::string name, Transform* parent = nullptr);
  // An object outside every scene: a template to copy from. Its scripts get no callbacks.
  std::unique_ptr<SceneObject> CreateTemplate(std::string name);

  // Copies an object with its hierarchy and components; the root's name gets "(Clone)", references into
  // the original are re-aimed at the copy, and the copy's callbacks see the original's values.
  SceneObject& Instantiate(const SceneObject& original);
  SceneObject& Instantiate(const SceneObject& original, Vector3 position, Quaternion rotation);
  SceneObject& Instantiate(const SceneObject& original, Transform* parent, bool worldPositionStays = false);
  template <class T>
  T& Instantiate(const T& component, Transform* parent = nullptr) {
    const std::size_t index = ComponentIndex(component);
    SceneObject& copy = Instantiate(component.Owner(), parent, false);
    return static_cast<T&>(*copy.Components()[index]);
  }

  // Requests destruction at the end of the frame; until then the object lives. A second request does nothing.
  void Destroy(SceneObject& object);
  void Destroy(Component& component);
  void Destroy(Object* object);

  // Moves a root object to the kept objects that survive scene loads.
  void KeepAcrossLoads(SceneObject& object);

  // An active object by name (anywhere) or by a path of names joined by "/" from a root object.
  SceneObject* Find(std::string_view nameOrPath) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    T* found = nullptr;
    ForEachRoot([&](const SceneObject& root) {
      found = root.GetComponentInChildren<T>(includeInactive);
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> found;
    ForEachRoot([&](const SceneObject& root) {
      for (T* t : root.GetComponentsInChildren<T>(includeInactive)) found.push_back(t);
      return true;
    });
    return found;
  }

  // --- scenes ---
  int AddSceneToBuild(std::string name, SceneBuilder build);
  int SceneCountInBuild() const { return static_cast<int>(buildList_.size()); }
  // Throws std::out_of_range for an index outside [0, SceneCountInBuild()).
  const std::string& SceneNameInBuild(int buildIndex) const {
    return buildList_.at(static_cast<std::size_t>(buildIndex)).name;
  }
  // The load completes at step (2) of the next frame; an unknown scene logs an error and returns none.
  std::shared_ptr<SceneLoad> LoadScene(int buildIndex);
  std::shared_ptr<SceneLoad> LoadScene(std::string_view name);
  // The scene loaded last; new objects join it.
  Scene& ActiveScene() const { return *scenes_.back(); }
  std::vector<Scene*> LoadedScenes() const;
  Scene& KeptScene() const { return *kept_; }
  // Scenes built so far: a frame that moves it on built one.
  std::int64_t ScenesBuilt() const { return scenesBuilt_; }

  // --- host messages and the main thread ---
  // Safe from any thread; delivered at the start of the next frame to the scripts of the active object
  // of that name that declare the operation.
  void SendMessage(std::string objectName, std::string operation, std::optional<std::string> argument = {});
  // Safe from any thread; runs on the main thread at the flush point, in the order posted (by default at
  // the start of the next frame, after host messages).
  void PostToMainThread(std::function<void()> action, FlushPoint point = FlushPoint::FrameStart);
  // Runs `action` on the main thread at the start of the next frame: the way to re-parent, add components
  // or instantiate from a callback of the destroy pass, or to re-parent from one of the activation pass,
  // where the object tree is locked.
  void Defer(std::function<void()> action) { PostToMainThread(std::move(action)); }
  // A destroy or activation pass holds the object tree now: what would re-parent goes through Defer.
  bool TreeLocked() const { return lockedBy_ != nullptr; }
  bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

  // Blocks until no service and no worker has work queued or running on another thread, so that the next
  // frame sees every result it posted; false when work was still running after `timeout`. A drain never
  // counts frames or reads the clock for its answer: the timeout only guards against a worker that hangs.
  bool WaitIdle(std::chrono::steady_clock::duration timeout = std::chrono::seconds(30));

  // --- frames ---
  // Runs one frame of `deltaSeconds` through every step of the frame order.
  void Step(float deltaSeconds);
  // App quit callbacks, then every object is destroyed with its callbacks. Runs once.
  void Shutdown();
  // Runs when the engine goes away, for modules that keep statics tied to it.
  void OnShutdown(std::function<void()> action) { shutdownActions_.push_back(std::move(action)); }
  std::size_t ShutdownActionCount() const { return shutdownActions_.size(); }
  // The engine whose frame or shutdown runs on this thread, if any.
  static Engine* Running();

  // The first enabled camera tagged "MainCamera", if any.
  Camera* MainCamera() const;
  const std::vector<Camera*>& EnabledCameras() const { return cameras_; }

  // Goes up whenever, anywhere, an object gains or loses a component or a child, or its children change
  // order: lists kept of the components below an object are made again when it moved on.
  std::uint64_t HierarchyVersion() const { return hierarchyVersion_; }

  // Runs `call`, writing an escaping exception to the log as an error with its message as the stack trace.
  template <class F>
  void Protected(F&& call) noexcept {
    try {
      call();
    } catch (const std::exception& e) {
      LogException(e.what());
    } catch (...) {
      LogException("unknown exception");
    }
  }
  void LogException(std::string_view message) noexcept;

 private:
  friend class SceneObject;
  friend class Transform;
  friend class Script;
  friend class Camera;

  // Makes this engine the running one on this thread for the scope's life.
  class RunningScope {
   public:
    explicit RunningScope(Engine* engine);
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
    ~RunningScope();

   private:
    Engine* previous_;
  };

  struct HostMessage {
    std::string objectName;
    std::string operation;
    std::optional<std::string> argument;
  };
  struct SceneEntry {
    std::string name;
    SceneBuilder build;
  };

  template <class F>
  void ForEachRoot(F&& visit) const {
    for (const auto& scene : scenes_) {
      for (const auto& root : scene->roots_) {
        if (!visit(*root)) return;
      }
    }
    for (const auto& root : kept_->roots_) {
      if (!visit(*root)) return;
    }
  }
  static std::size_t ComponentIndex(const Component& component);
  // A hook may make a new service, which then joins from the next hook on.
  template <class F>
  void ForEachService(F&& call) {
    ++servicesRunning_;
    for (EngineService* service : serviceOrder_) Protected([&] { call(service); });
    if (--servicesRunning_ == 0) JoinNewServices();
  }
  struct OrderedService {
    EngineService* service;
    ServiceOrder order;
    const char* typeName;
  };
  void AddService(EngineService* service, ServiceOrder order, const char* typeName);
  void InsertOrdered(const OrderedService& entry);
  void JoinNewServices();

  // The destroy and activation passes walk the tree; their callbacks may not change its shape. The destroy
  // pass also refuses new components and copies, which would join objects on their way out; scripts that
  // wake may build what they need.
  class TreeLock {
   public:
    TreeLock(Engine& engine, const char* pass, bool reparentOnly);
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;
    ~TreeLock();

   private:
    Engine& engine_;
    const char* previous_;
    bool previousReparentOnly_;
  };
  // Throws, naming the deferred way, while a pass holds the tree.
  void CheckTreeUnlocked(std::string_view operation, const SceneObject& object) const;

  // Object lifecycle.
  bool IsLive(const SceneObject& object) const;
  void RegisterScript(Script& script);
  void UnregisterScript(Script& script);
  void RefreshActivation(SceneObject& root);
  void RefreshScript(Script& script);
  void ActivateBuiltScene(Scene& scene);
  void StopTasksBelow(SceneObject& root);

  // Frame steps.
  void DeliverHostMessages();
  void FlushMainThreadQueue(FlushPoint point);
  void CompleteSceneLoads();
  void RunBeforeFirstFrame();
  void RunEveryFrame();
  void RunLateFrame();
  void RenderCameras();
  void RunGui();
  void RunDestructionPass();
  void DestroyNow(SceneObject& object);
  void DestroyComponentNow(Component& component);
  void HierarchyChanged() { ++hierarchyVersion_; }
  void DisableForDestruction(Object& object);

  std::unique_ptr<SceneObject> DetachFromOwner(SceneObject& object);
  void AttachRoot(std::unique_ptr<SceneObject> object, Scene& scene);
  static void SetSceneRecursive(SceneObject& object, Scene* scene);
  std::unique_ptr<SceneObject> CloneHierarchy(const SceneObject& original);
  // A copy named with "(Clone)" at the root of the active scene or under `parent`, not yet activated.
  SceneObject& AttachCopy(const SceneObject& original, Transform* parent);

  Log log_;
  FileService files_;
  PlatformInfo platform_;
  LocalClock clock_;
  Input input_;
  Screen screen_;
  TaskScheduler tasks_{*this};
  FrameTime time_;
  std::string appDataFolder_;
  std::string shippedDataFolder_;
  std::thread::id mainThread_;

  std::vector<SceneEntry> buildList_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  std::unique_ptr<Scene> kept_;
  std::vector<std::pair<std::shared_ptr<SceneLoad>, int>> loadRequests_;
  std::int64_t scenesBuilt_ = 0;

  // Scripts in creation order; destroyed ones leave a null until the list is compacted.
  struct ScriptList {
    std::vector<Script*> items;
    std::size_t dead = 0;
  };
  enum ListIndex : std::size_t { kAllScripts, kFrameScripts, kLateFrameScripts, kGuiScripts, kListCount };
  ScriptList lists_[kListCount];
  template <class F>
  void ForEachUpdating(ListIndex list, F&& call);
  std::vector<Ref<Script>> startQueue_;
  std::vector<Camera*> cameras_;

  std::vector<Ref<Object>> destroyQueue_;
  const char* lockedBy_ = nullptr;  // the pass that holds the tree, if any
  bool reparentOnly_ = false;

  std::mutex messageMutex_;
  std::vector<HostMessage> hostMessages_;
  struct PostedAction {
    FlushPoint point;
    // The frame the main thread posted it in; -1 from other threads.
    std::int64_t frame;
    std::function<void()> action;
  };
  std::vector<PostedAction> mainThreadQueue_;

  std::unordered_map<std::type_index, std::unique_ptr<EngineService>> services_;
  // In hook order; in the order of their making, for the shutdown; made during a hook, until it ends.
  std::vector<EngineService*> serviceOrder_;
  std::vector<OrderedService> orderedServices_;
  std::vector<EngineService*> madeServices_;
  std::vector<OrderedService> joining_;
  int servicesRunning_ = 0;
  std::vector<std::function<void()>> shutdownActions_;
  bool shutDown_ = false;
  std::uint64_t hierarchyVersion_ = 0;
  // Last, so its threads are gone before anything they might read.
  WorkerPool workers_;
};

}  // namespace engine
