// Arbitrary bytes as the settings file: an error or a record, never a crash.
// A record that decodes must also survive being written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cfg = halvex::config::Decode(text);
  if (!cfg) {
    if (cfg.error().message().empty()) std::abort();
    return 0;
  }
  const auto again = halvex::config::Decode(halvex::config::Encode(*cfg));
  if (!again || !(*again == *cfg)) std::abort();
  (void)cfg->EngineTuning();
  (void)cfg->Ignored(text);
  return 0;
}
