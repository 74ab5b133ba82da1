// The C interface over armod::Module.

#include <cstring>
#include <exception>
#include <mutex>

#include "include/armod/armod.h"
#include "include/armod/module.h"
#include "platform/jni/java_vm_service.h"

struct armod_module {
  std::unique_ptr<armod::Module> module;
};

namespace {
void WriteError(char* error, size_t size, const char* text) {
  if (!error || size == 0) return;
  std::strncpy(error, text, size - 1);
  error[size - 1] = '\0';
}
}  // namespace

extern "C" {

armod_module* armod_create(const armod_config* config, char* error, size_t error_size) {
  if (!config || !config->app_data_folder || !config->shipped_data_folder) {
    WriteError(error, error_size, "armod_create: the config and both folders are required");
    return nullptr;
  }
  try {
    armod::Config c;
    c.appDataFolder = config->app_data_folder;
    c.shippedDataFolder = config->shipped_data_folder;
    switch (config->platform) {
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
        c.platform = armod::Platform::Desktop;
        break;
    }
    if (config->screen_width > 0) c.screenWidth = config->screen_width;
    if (config->screen_height > 0) c.screenHeight = config->screen_height;
    auto handle = std::make_unique<armod_module>();
    handle->module = std::make_unique<armod::Module>(c);
    return handle.release();
  } catch (const std::exception& e) {
    WriteError(error, error_size, e.what());
    return nullptr;
  }
}

int armod_send_message(armod_module* module, const char* object, const char* operation,
                       const char* argument) {
  if (!module || !object || !operation) return -1;
  module->module->SendMessage(object, operation,
                              argument ? std::optional<std::string>(argument) : std::nullopt);
  return 0;
}

int armod_step(armod_module* module, float delta_seconds) {
  if (!module || !(delta_seconds >= 0)) return -1;
  module->module->Step(delta_seconds);
  return 0;
}

int armod_attach_java_vm(armod_module* module, void* java_vm) {
  if (!module) return -1;
  module->module->Engine().Service<jni::JavaVmService>().AttachVm(static_cast<JavaVM*>(java_vm));
  return 0;
}

void armod_set_log_callback(armod_module* module, armod_log_callback callback, void* user) {
  if (!module) return;
  engine::Log& log = module->module->Engine().GetLog();
  if (!callback) {
    log.SetSink(nullptr);
    return;
  }
  log.SetSink([callback, user](engine::LogLevel level, const std::string& text) {
    const armod_log_level l = level == engine::LogLevel::Error     ? ARMOD_LOG_ERROR
                              : level == engine::LogLevel::Warning ? ARMOD_LOG_WARNING
                                                                   : ARMOD_LOG_INFO;
    callback(user, l, text.c_str());
  });
}

void armod_destroy(armod_module* module) {
  delete module;
}

}  // extern "C"
