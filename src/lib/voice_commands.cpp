/*
 * The three commands go to the recorder that app_recorder() gives; the Call is ignored, so the
 * asking window makes no difference.
 */
#include "lib/host_commands.h"
#include "voice/voice_host.h"

namespace quillet {

Outcome HostCommands::voice_start(const Call&, const std::string& language, bool keep_pcm) {
  return voice::app_recorder().start(language, keep_pcm);
}

Outcome HostCommands::voice_stop(const Call&) { return voice::app_recorder().stop(); }

Outcome HostCommands::voice_cancel(const Call&) { return voice::app_recorder().cancel(); }

}  // namespace quillet
