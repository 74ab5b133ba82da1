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

/* A report to the host, as data: one for each call-out the platform gets, in the same order. */
typedef enum armod_event_kind {
  ARMOD_EVENT_STARTED = 0,       /* the AR view drew its first frame; the models start loading */
  ARMOD_EVENT_MODEL_LOADED = 1,  /* `name` the model, `code` 0 loaded or -1 failed */
  ARMOD_EVENT_RECOGNIZED = 2,    /* `name` the model whose picture is recognised, `locked` 1 when locked */
  ARMOD_EVENT_LOST = 3,          /* the recognised picture is lost */
  ARMOD_EVENT_MODEL_TAPPED = 4,  /* `name` the tapped model */
  ARMOD_EVENT_SNAPSHOT_SAVED = 5 /* `name` the path of the whole snapshot file */
} armod_event_kind;

typedef struct armod_event {
  armod_event_kind kind;
  const char* name; /* never NULL; "" where the kind has no name; valid during the call only */
  int code;
  int locked;
} armod_event;

/* Called for every event during armod_step, on the module's thread. */
typedef void (*armod_event_callback)(void* user, const armod_event* event);

typedef enum armod_touch_phase {
  ARMOD_TOUCH_BEGAN = 0,
  ARMOD_TOUCH_MOVED = 1,
  ARMOD_TOUCH_STATIONARY = 2,
  ARMOD_TOUCH_ENDED = 3,
  ARMOD_TOUCH_CANCELED = 4
} armod_touch_phase;

typedef enum armod_pixel_format {
  ARMOD_PIXELS_RGB8 = 0,
  ARMOD_PIXELS_RGBA8 = 1,
  ARMOD_PIXELS_BGRA8 = 2,
  ARMOD_PIXELS_GREY8 = 3
} armod_pixel_format;

/* The camera's pinhole model in pixels of its picture; fy 0 for a 60 degree vertical field of view. */
typedef struct armod_intrinsics {
  float fx, fy, cx, cy;
} armod_intrinsics;

/* Makes the host's GL context current on the module's thread. */
typedef void (*armod_make_current_callback)(void* user);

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
/* Blocks until the work the module runs on its own threads (archive reads, picture preparation, image
 * searches) is done, so that the next armod_step sees its results: for a host that steps frames without a
 * clock, as tests do. Call it on the module's thread. Returns ARMOD_OK, or ARMOD_FAILED when work was still
 * running after `timeout_ms` milliseconds. */
int armod_wait_idle(armod_module* module, int timeout_ms);
/* A NULL callback stops the events. Returns an armod_status. */
int armod_set_event_callback(armod_module* module, armod_event_callback callback, void* user);
/* A finger at (x, y) screen pixels from the lower left corner; on the module's thread, between steps.
 * Returns an armod_status; ARMOD_BAD_ARGUMENT for a phase outside armod_touch_phase or a coordinate that is
 * not finite. */
int armod_touch(armod_module* module, int finger, armod_touch_phase phase, float x, float y);
/* A picture from the host's camera, rows from the top, `stride` bytes apart; copied, so the buffer may be
 * reused at once. Safe from any thread. The newest picture is the camera's from the next step on; one with
 * an earlier `timestamp` (seconds) than the newest is dropped. `intrinsics` may be NULL. Returns an
 * armod_status; ARMOD_BAD_ARGUMENT for NULL pixels, a size of zero or over 16384 a side, a stride shorter
 * than a row, or a format outside armod_pixel_format. */
int armod_camera_frame(armod_module* module, const void* pixels, int width, int height, int stride,
                       armod_pixel_format format, const armod_intrinsics* intrinsics, double timestamp);
/* Starts drawing every frame: headless when `make_current` is NULL and `user` is NULL, else with the host's
 * GL context (GLES 3), made current through `make_current` before the module draws (NULL with a non-NULL
 * `user`: the host keeps its context current while it steps). Returns ARMOD_OK when drawing,
 * ARMOD_FAILED with the reason in armod_last_error() when no context can draw. */
int armod_start_rendering(armod_module* module, armod_make_current_callback make_current, void* user);
/* Stops drawing and lets go of every GL object. Returns an armod_status. */
int armod_stop_rendering(armod_module* module);
void armod_destroy(armod_module* module);

#ifdef __cplusplus
}
#endif

#endif
