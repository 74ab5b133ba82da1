// Target data files: decode; what decodes encodes and decodes again to the same target.

#include "platform/ar/target_file.h"
#include "tests/fuzz/fuzz_support.h"

// Decodes fuzzed bytes as a target file, then encodes the target and decodes it once more. Input
// refused the first time ends quietly, while a refusal the second time or a changed id, name,
// scale or picture aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using armod::fuzz::FuzzCheck;
  std::shared_ptr<ar::Target> first;
  try {
    first = ar::DecodeTargetFile(armod::fuzz::Bytes(data, size));
  } catch (const ar::TargetFileError&) {
    return 0;
  }
  std::shared_ptr<ar::Target> second;
  try {
    second = ar::DecodeTargetFile(ar::EncodeTargetFile(*first));
  } catch (const ar::TargetFileError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    FuzzCheck(false, "a decoded target encodes and decodes again");
  }
  // FuzzCheck aborts in the handler above, so second was assigned whenever this point is reached.
  FuzzCheck(second->UniqueId() == first->UniqueId(), "the unique id round-trips");
  FuzzCheck(second->Name() == first->Name(), "the name round-trips");
  FuzzCheck(second->Scale() == first->Scale(), "the scale round-trips");
  FuzzCheck(second->Picture().Buffer() == first->Picture().Buffer(), "the picture round-trips");
  return 0;
}
