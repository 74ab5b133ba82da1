// A small C++ host: the module on the installed sample content, started, stepped until its events say the
// models have loaded, then closed.
//   cpp-host SHIPPED_DATA_FOLDER APP_DATA_FOLDER
#include <armod/module.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: cpp-host SHIPPED_DATA_FOLDER APP_DATA_FOLDER\n";
    return 2;
  }
  try {
    armod::Config config;
    config.shippedDataFolder = argv[1];
    config.appDataFolder = argv[2];
    armod::Module module(config);
    int loaded = 0;
    module.SetEventCallback([&loaded](const armod::Event& event) {
      if (event.kind != armod::Event::Kind::ModelLoaded) return;
      ++loaded;
      std::cout << "cpp-host: model " << event.name << (event.code == 0 ? " loaded\n" : " failed to load\n");
    });
    module.SendMessage("NativeMessageBridge", "StartAR");
    // The models load on the module's own threads: waiting for them before each frame makes the run the
    // same on any machine.
    for (int frame = 0; frame < 600 && loaded < 3; ++frame) {
      if (!module.WaitIdle(std::chrono::minutes(1))) throw std::runtime_error("the module's work hangs");
      module.Step(1.0f / 60.0f);
    }
    if (loaded < 3) throw std::runtime_error("only " + std::to_string(loaded) + " models loaded");
    module.SendMessage("NativeMessageBridge", "CloseAR");
    for (int frame = 0; frame < 3; ++frame) module.Step(1.0f / 60.0f);
  } catch (const std::exception& error) {
    std::cerr << "cpp-host: " << error.what() << "\n";
    return 1;
  }
  std::cout << "cpp-host: done\n";
  return 0;
}
