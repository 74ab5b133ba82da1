/* The AR module's C interface for a native host: create the module with its folders and platform, send it
 * host messages from any thread, step its frames on the thread that created it, destroy it.
 * No exception ever leaves these functions: a failure is a status code, and armod_last_error() says why. */
#ifndef ARMOD_ARMOD_H
#define ARMOD_ARMOD_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct armod_module armod_module;

typedef enum armod_status {
  ARMOD_OK = 0,
  ARMOD_BAD_ARGUMENT = -1, /* a NULL module or required string, a missing folder, a bad platform or delta */
  ARMOD_FAILED = -2        /* the module failed inside; armod_last_error() has its message */
} armod_status;

typedef enum armod_platform {
  ARMOD_PLATFORM_DESKTOP = 0, /* call-outs become log lines */
  ARMOD_PLATFORM_EDITOR = 1,  /* likewise, as in an editor */
  ARMOD_PLATFORM_ANDROID = 2, /* call-outs go to the host's Java class; needs an attached Java VM */
  ARMOD_PLATFORM_IOS = 3      /* call-outs do nothing */
} armod_platform;

typedef enum armod_log_level {
  ARMOD_LOG_INFO = 0,
  ARMOD_LOG_WARNING = 1,
  ARMOD_LOG_ERROR = 2
} armod_log_level;

typedef struct armod_config {
  const char* app_data_folder;     /* where the host puts content; required */
  const char* shipped_data_folder; /* the read-only content shipped with the app; required, must exist */
  armod_platform platform;         /* one of the values above */
  int screen_width;                /* pixels; 0 for 1080 */
  int screen_height;               /* pixels; 0 for 1920 */
} armod_config;

/* Called for every engine log message, on the thread that wrote it. */
typedef void (*armod_log_callback)(void* user, armod_log_level level, const char* text);

/* The message of the last call on this thread that failed (returned NULL or a status other than ARMOD_OK),
 * or "" when the last call succeeded. Valid until the next call on the same thread. */
const char* armod_last_error(void);

/* Returns NULL on failure and writes the reason into `error` (when given) and armod_last_error(). */
armod_module* armod_create(const armod_config* config, char* error, size_t error_size);
/* Safe from any thread. `argument` may be NULL. Returns an armod_status; ARMOD_BAD_ARGUMENT for a NULL
 * module, object or operation. */
int armod_send_message(armod_module* module, const char* object, const char* operation, const char* argument);
/* Runs one frame of `delta_seconds`. Returns an armod_status; ARMOD_BAD_ARGUMENT for a NULL module or a
 * delta that is not a finite number of seconds from 0 to ARMOD_MAX_STEP_SECONDS. */
#define ARMOD_MAX_STEP_SECONDS 3600
int armod_step(armod_module* module, float delta_seconds);
/* On Android: the host's Java VM (a JavaVM*), through which the call-outs reach the host's Java class.
 * Call it on the module's thread before the first frame. Returns an armod_status. */
int armod_attach_java_vm(armod_module* module, void* java_vm);
/* A NULL callback stops the calls. Returns an armod_status. */
int armod_set_log_callback(armod_module* module, armod_log_callback callback, void* user);
void armod_destroy(armod_module* module);

#ifdef __cplusplus
}
#endif

#endif
