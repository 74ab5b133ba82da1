/* A small C host: creates the module on the installed sample content, starts AR, steps frames until every
 * model has reported its load (events, not log text), prints what it reported and closes it.
 *   c-host SHIPPED_DATA_FOLDER APP_DATA_FOLDER */
#include <armod/armod.h>
#include <stdio.h>
#include <string.h>

static int loads = 0;

static void OnEvent(void* user, const armod_event* event) {
  (void)user;
  if (event->kind == ARMOD_EVENT_STARTED) printf("c-host: the module started\n");
  if (event->kind == ARMOD_EVENT_MODEL_LOADED) {
    ++loads;
    printf("c-host: model %s %s\n", event->name, event->code == 0 ? "loaded" : "failed to load");
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: c-host SHIPPED_DATA_FOLDER APP_DATA_FOLDER\n");
    return 2;
  }
  armod_config config;
  memset(&config, 0, sizeof config);
  config.shipped_data_folder = argv[1];
  config.app_data_folder = argv[2];
  config.platform = ARMOD_PLATFORM_DESKTOP;
  char error[512];
  armod_module* module = armod_create(&config, error, sizeof error);
  if (!module) {
    fprintf(stderr, "c-host: %s\n", error);
    return 1;
  }
  armod_set_event_callback(module, OnEvent, NULL);
  armod_send_message(module, "NativeMessageBridge", "StartAR", NULL);
  /* The models load on the module's own threads: waiting for them before each frame makes the run the same
   * on any machine; the bound only keeps a broken load from running for ever. */
  for (int frame = 0; frame < 600 && loads < 3; ++frame) {
    if (armod_wait_idle(module, 60000) != ARMOD_OK || armod_step(module, 1.0f / 60.0f) != ARMOD_OK) {
      fprintf(stderr, "c-host: %s\n", armod_last_error());
      armod_destroy(module);
      return 1;
    }
  }
  armod_destroy(module);
  printf("c-host: %d models reported\n", loads);
  return loads == 3 ? 0 : 1;
}
