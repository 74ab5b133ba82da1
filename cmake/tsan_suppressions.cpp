// Linked into the programs of the ThreadSanitizer build only (armod_sanitized_program). Libraries built
// without the sanitizer synchronise in ways it cannot see, so what they do among their own threads shows as
// races. Their own calls are left out (called_from_lib); our code, also where their threads run it, is
// still checked.
extern "C" const char* __tsan_default_suppressions() {
  return
      // OpenCV's thread pool (TBB).
      "called_from_lib:libtbb.so\n"
      // Mesa's software rasteriser and its threads (llvmpipe), behind headless EGL and the GLFW window.
      "called_from_lib:_dri.so\n"
      // glibc's time zone state, which glibc guards with a lock of its own (libzip reads file times).
      "race:tzset_internal\n"
      // The reference count of a thrown exception, kept by libstdc++'s exception support: an exception
      // handed from a worker to the main thread through a future is freed by whichever drops it last.
      "race:std::__exception_ptr::exception_ptr::_M_release\n";
}
