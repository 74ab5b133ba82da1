// Linked into the programs of the sanitizer builds only (armod_sanitized_program): a library opened at
// run time stays mapped to the end of the process. Mesa closes its EGL/GLX driver when a display ends,
// unmapping the globals that still point at the driver's own allocations; the leak checker, which runs at
// exit, would report those as leaks of unknown origin, and ThreadSanitizer stops when a library it leaves
// out goes away. With the driver kept, nothing is reported for it, while a leak of ours still is.
extern "C" int dlclose(void*) {
  return 0;
}
