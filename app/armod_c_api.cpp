// The C interface over armod::Module.

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>

#include "include/armod/armod.h"
#include "include/armod/module.h"
#include "platform/engine/engine.h"
#include "platform/jni/java_vm_service.h"
#include "platform/render/renderer.h"

// The handle owns the module, so deleting it destroys the module. armod_create hands one out only
// with module filled in, which is why the entry points test the handle alone.
struct armod_module {
  std::unique_ptr<armod::Module> module;
};

namespace {

// Per thread, as the host may call from several threads (messages come from any thread).
thread_local std::string tLastError;

// Copies at most size - 1 characters and then ends the text itself, as strncpy does not when it
// cuts: size 5 turns "armod_create" into "armo". Without the zero check, size - 1 would wrap to a
// huge count.
void WriteError(char* error, size_t size, const char* text) {
  if (!error || size == 0) return;
  std::strncpy(error, text, size - 1);
  error[size - 1] = '\0';
}

int Fail(int status, std::string message) {
  tLastError = std::move(message);
  return status;
}

// Runs one entry point: nothing it throws crosses into the host's C code.
template <class F>
int Guarded(const char* function, F&& body) noexcept {
  try {
    // Cleared first, so a call that succeeds leaves an empty message. This also ends the life of
    // the text armod_last_error returned earlier on this thread.
    tLastError.clear();
    return body();
  } catch (const std::exception& e) {
    return Fail(ARMOD_FAILED, std::string(function) + ": " + e.what());
  } catch (...) {
    return Fail(ARMOD_FAILED, std::string(function) + ": unknown exception");
  }
}

// The host may hand any bits in an enum's place; only its raw value may be looked at, read from where the
// argument lies without loading it as the enum.
template <class E>
int RawEnum(const E* value) {
  static_assert(sizeof(E) == sizeof(int));
  int raw = 0;
  std::memcpy(&raw, value, sizeof raw);
  return raw;
}

}  // namespace

extern "C" {

// Not run through Guarded, which would clear the message before it could be returned.
const char* armod_last_error(void) {
  return tLastError.c_str();
}

// created stays null until the module is fully built, so an early return or an exception yields
// NULL. The status from Guarded is dropped here; the reason is taken from tLastError.
armod_module* armod_create(const armod_config* config, char* error, size_t error_size) {
  armod_module* created = nullptr;
  Guarded("armod_create", [&] {
    if (!config || !config->app_data_folder || !config->shipped_data_folder)
      return Fail(ARMOD_BAD_ARGUMENT, "armod_create: the config and both folders are required");
    if (!std::filesystem::is_directory(config->shipped_data_folder))
      return Fail(ARMOD_BAD_ARGUMENT, std::string("armod_create: the shipped data folder \"") +
                                          config->shipped_data_folder + "\" does not exist");
    armod::Config c;
    c.appDataFolder = config->app_data_folder;
    c.shippedDataFolder = config->shipped_data_folder;
    // The host may hand any bits in the enum's place; only its raw value may be looked at.
    static_assert(sizeof(armod_platform) == sizeof(int));
    int platform = 0;
    std::memcpy(&platform, &config->platform, sizeof platform);
    switch (platform) {
      case ARMOD_PLATFORM_DESKTOP:
        c.platform = armod::Platform::Desktop;
        break;
      case ARMOD_PLATFORM_EDITOR:
        c.platform = armod::Platform::Editor;
        break;
      case ARMOD_PLATFORM_ANDROID:
        c.platform = armod::Platform::Android;
        break;
      case ARMOD_PLATFORM_IOS:
        c.platform = armod::Platform::Ios;
        break;
      default:
        return Fail(ARMOD_BAD_ARGUMENT,
                    "armod_create: the platform " + std::to_string(platform) + " is none of armod_platform");
    }
    // Zero or a negative size keeps the default of armod::Config: width 0 and height 800 give
    // 1080x800.
    if (config->screen_width > 0) c.screenWidth = config->screen_width;
    if (config->screen_height > 0) c.screenHeight = config->screen_height;
    // The unique_ptr frees the handle if the Module constructor throws. Only after that does
    // release pass ownership to the host, which gives it back through armod_destroy.
    auto handle = std::make_unique<armod_module>();
    handle->module = std::make_unique<armod::Module>(c);
    created = handle.release();
    // Fail returns int and a lambda's return statements must agree on one type, hence the cast.
    return static_cast<int>(ARMOD_OK);
  });
  if (!created) WriteError(error, error_size, tLastError.c_str());
  return created;
}

int armod_send_message(armod_module* module, const char* object, const char* operation,
                       const char* argument) {
  return Guarded("armod_send_message", [&] {
    if (!module || !object || !operation)
      return Fail(ARMOD_BAD_ARGUMENT, "armod_send_message: the module, object and operation are required");
    // SendMessage takes its strings by value, so the host may reuse its buffers once this returns.
    // A NULL argument arrives as no argument, which differs from an empty string.
    module->module->SendMessage(object, operation,
                                argument ? std::optional<std::string>(argument) : std::nullopt);
    return static_cast<int>(ARMOD_OK);
  });
}

int armod_step(armod_module* module, float delta_seconds) {
  return Guarded("armod_step", [&] {
    if (!module) return Fail(ARMOD_BAD_ARGUMENT, "armod_step: the module is NULL");
    // NaN is tested first because comparisons with it are false, and the last check would report
    // it as too large. Positive infinity passes this check and the next and is caught by the last;
    // 0 and 3600 are both accepted.
    if (std::isnan(delta_seconds))
      return Fail(ARMOD_BAD_ARGUMENT, "armod_step: the time step is not a number");
    if (delta_seconds < 0) return Fail(ARMOD_BAD_ARGUMENT, "armod_step: the time step is negative");
    if (!(delta_seconds <= ARMOD_MAX_STEP_SECONDS))
      return Fail(ARMOD_BAD_ARGUMENT, "armod_step: the time step " + std::to_string(delta_seconds) +
                                          " s is above " + std::to_string(ARMOD_MAX_STEP_SECONDS) + " s");
    module->module->Step(delta_seconds);
    return static_cast<int>(ARMOD_OK);
  });
}

int armod_attach_java_vm(armod_module* module, void* java_vm) {
  return Guarded("armod_attach_java_vm", [&] {
    if (!module) return Fail(ARMOD_BAD_ARGUMENT, "armod_attach_java_vm: the module is NULL");
    module->module->Engine().Service<jni::JavaVmService>().AttachVm(static_cast<JavaVM*>(java_vm));
    return static_cast<int>(ARMOD_OK);
  });
}

int armod_set_log_callback(armod_module* module, armod_log_callback callback, void* user) {
  return Guarded("armod_set_log_callback", [&] {
    if (!module) return Fail(ARMOD_BAD_ARGUMENT, "armod_set_log_callback: the module is NULL");
    engine::Log& log = module->module->Engine().GetLog();
    if (!callback) {
      log.SetSink(nullptr);
      return static_cast<int>(ARMOD_OK);
    }
    // The sink keeps copies of callback and user, so what user points to must stay alive until
    // another call replaces the sink or the module is destroyed. The text is lent for the call
    // only; the host must copy what it keeps.
    log.SetSink([callback, user](engine::LogLevel level, const std::string& text) {
      const armod_log_level l = level == engine::LogLevel::Error     ? ARMOD_LOG_ERROR
                                : level == engine::LogLevel::Warning ? ARMOD_LOG_WARNING
                                                                     : ARMOD_LOG_INFO;
      callback(user, l, text.c_str());
    });
    return static_cast<int>(ARMOD_OK);
  });
}

int armod_wait_idle(armod_module* module, int timeout_ms) {
  return Guarded("armod_wait_idle", [&] {
    if (!module) return Fail(ARMOD_BAD_ARGUMENT, "armod_wait_idle: the module is NULL");
    if (timeout_ms < 0) return Fail(ARMOD_BAD_ARGUMENT, "armod_wait_idle: the timeout is negative");
    // A timeout gives ARMOD_FAILED, as an exception does, so only the message tells them apart.
    if (!module->module->WaitIdle(std::chrono::milliseconds(timeout_ms)))
      return Fail(ARMOD_FAILED,
                  "armod_wait_idle: work was still running after " + std::to_string(timeout_ms) + " ms");
    return static_cast<int>(ARMOD_OK);
  });
}

int armod_set_event_callback(armod_module* module, armod_event_callback callback, void* user) {
  return Guarded("armod_set_event_callback", [&] {
    if (!module) return Fail(ARMOD_BAD_ARGUMENT, "armod_set_event_callback: the module is NULL");
    if (!callback) {
      module->module->SetEventCallback({});
      return static_cast<int>(ARMOD_OK);
    }
    module->module->SetEventCallback([callback, user](const armod::Event& e) {
      armod_event event{};
      // The cast relies on armod_event_kind and Event::Kind having the same order: Lost is 3 in
      // both. A kind added to one must go at the same place in the other.
      event.kind = static_cast<armod_event_kind>(static_cast<int>(e.kind));
      // Points into e.name without a copy, so the host must not keep the pointer after callback
      // returns.
      event.name = e.name.c_str();
      event.code = e.code;
      event.locked = e.locked ? 1 : 0;
      callback(user, &event);
    });
    return static_cast<int>(ARMOD_OK);
  });
}

int armod_touch(armod_module* module, int finger, armod_touch_phase phase, float x, float y) {
  return Guarded("armod_touch", [&] {
    if (!module) return Fail(ARMOD_BAD_ARGUMENT, "armod_touch: the module is NULL");
    const int raw = RawEnum(&phase);
    // The range test works because the phases run from 0 to 4 without a gap. The cast to
    // armod::TouchPhase needs the same order there: 3 is Ended in both.
    if (raw < ARMOD_TOUCH_BEGAN || raw > ARMOD_TOUCH_CANCELED)
      return Fail(ARMOD_BAD_ARGUMENT,
                  "armod_touch: the phase " + std::to_string(raw) + " is none of armod_touch_phase");
    if (!std::isfinite(x) || !std::isfinite(y))
      return Fail(ARMOD_BAD_ARGUMENT, "armod_touch: the position is not a finite point");
    module->module->Touch(finger, static_cast<armod::TouchPhase>(raw), x, y);
    return static_cast<int>(ARMOD_OK);
  });
}

int armod_camera_frame(armod_module* module, const void* pixels, int width, int height, int stride,
                       armod_pixel_format format, const armod_intrinsics* intrinsics, double timestamp) {
  return Guarded("armod_camera_frame", [&] {
    if (!module) return Fail(ARMOD_BAD_ARGUMENT, "armod_camera_frame: the module is NULL");
    const int raw = RawEnum(&format);
    // As with touch phases, both enums must keep one order: 2 is ARMOD_PIXELS_BGRA8 here and Bgra8
    // in armod::PixelFormat.
    if (raw < ARMOD_PIXELS_RGB8 || raw > ARMOD_PIXELS_GREY8)
      return Fail(ARMOD_BAD_ARGUMENT,
                  "armod_camera_frame: the format " + std::to_string(raw) + " is none of armod_pixel_format");
    armod::CameraIntrinsics k;
    // Without intrinsics k stays all zero, and a zero fy stands for a 60 degree vertical field of
    // view.
    if (intrinsics) k = {intrinsics->fx, intrinsics->fy, intrinsics->cx, intrinsics->cy};
    // CameraFrame throws std::invalid_argument for a bad buffer, size or stride. Caught here it
    // becomes ARMOD_BAD_ARGUMENT; left to Guarded it would be ARMOD_FAILED.
    try {
      module->module->CameraFrame(static_cast<const std::uint8_t*>(pixels), width, height, stride,
                                  static_cast<armod::PixelFormat>(raw), k, timestamp);
    } catch (const std::invalid_argument& e) {
      return Fail(ARMOD_BAD_ARGUMENT, std::string("armod_camera_frame: ") + e.what());
    }
    return static_cast<int>(ARMOD_OK);
  });
}

int armod_start_rendering(armod_module* module, armod_make_current_callback make_current, void* user) {
  return Guarded("armod_start_rendering", [&] {
    if (!module) return Fail(ARMOD_BAD_ARGUMENT, "armod_start_rendering: the module is NULL");
    bool drawing;
    // Both NULL draws headless. A make_current is wrapped together with its user. A user alone
    // gives an empty function, meaning the host keeps its context current; user is then only a
    // marker and is passed on to nothing.
    if (!make_current && !user) {
      drawing = module->module->StartRendering();
    } else {
      drawing = module->module->StartRenderingWith(
          make_current ? std::function<void()>([make_current, user] { make_current(user); })
                       : std::function<void()>());
    }
    // Failing to draw is a false result and not an exception, so the reason has to be fetched from
    // the renderer, which may be absent.
    if (!drawing) {
      const auto* renderer = module->module->Engine().FindService<render::Renderer>();
      return Fail(ARMOD_FAILED, "armod_start_rendering: " +
                                    (renderer ? renderer->OffReason() : std::string("no renderer")));
    }
    return static_cast<int>(ARMOD_OK);
  });
}

int armod_stop_rendering(armod_module* module) {
  return Guarded("armod_stop_rendering", [&] {
    if (!module) return Fail(ARMOD_BAD_ARGUMENT, "armod_stop_rendering: the module is NULL");
    module->module->StopRendering();
    return static_cast<int>(ARMOD_OK);
  });
}

// Deleting NULL does nothing, so a NULL handle is accepted. A log callback may still be set while
// the module goes down, so its user data must stay valid until this returns.
void armod_destroy(armod_module* module) {
  Guarded("armod_destroy", [&] {
    delete module;
    return static_cast<int>(ARMOD_OK);
  });
}

}  // extern "C"
