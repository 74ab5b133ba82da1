#include "platform/jni/java_vm_service.h"

#include <string>

#include "platform/jni/java_error.h"

namespace jni {

namespace {

constexpr jint kJniVersion = JNI_VERSION_1_6;

// A thread that the bridge attached must be detached before it ends, or the VM keeps its Java thread
// object and cannot shut down; the VM's attachment is per thread, so the record is too.
struct ThreadAttachment {
  JavaVM* vm = nullptr;
  ThreadAttachment() = default;
  ThreadAttachment(const ThreadAttachment&) = delete;
  ThreadAttachment& operator=(const ThreadAttachment&) = delete;
  ~ThreadAttachment() {
    if (vm) vm->DetachCurrentThread();
  }
};

thread_local ThreadAttachment tAttachment;

// The Android NDK declares AttachCurrentThread's out parameter as JNIEnv**, the JDK as void**.
struct EnvOut {
  JNIEnv** env;
  operator JNIEnv**() const { return env; }
  operator void**() const { return reinterpret_cast<void**>(env); }
};

}  // namespace

JavaVmService::JavaVmService(engine::Engine& /*engine*/) {}

JNIEnv& JavaVmService::Env() const {
  JavaVM* vm = Vm();
  if (!vm) throw JavaError("no Java VM attached");
  void* env = nullptr;
  const jint status = vm->GetEnv(&env, kJniVersion);
  if (status == JNI_OK && env) return *static_cast<JNIEnv*>(env);
  if (status != JNI_EDETACHED) {
    throw JavaError("jni: the Java VM refused JNI version 1.6 (GetEnv returned " + std::to_string(status) +
                    ")");
  }
  JavaVMAttachArgs args{kJniVersion, const_cast<char*>("armod"), nullptr};
  JNIEnv* attached = nullptr;
  if (vm->AttachCurrentThread(EnvOut{&attached}, &args) != JNI_OK || !attached) {
    throw JavaError("jni: cannot attach this thread to the Java VM");
  }
  tAttachment.vm = vm;
  return *attached;
}

}  // namespace jni
