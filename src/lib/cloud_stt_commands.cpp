#include "cloud_stt/cloud_stt.h"
#include "lib/host_commands.h"
#include "shell/app_paths.h"
#include "shell/test_hooks.h"

namespace quillet {

namespace {

const cloud_stt::SttEndpoint& speech_endpoint() {
  static const cloud_stt::SttEndpoint endpoint = [] {
    auto e = cloud_stt::builtin_endpoint();
    shell::apply_test_stt_endpoint(e);
    return e;
  }();
  return endpoint;
}

}  // namespace

// Runs on a task worker: the session blocks it for as long as it lasts (its time limits bound
// that, and quitting ends it at once), never the main thread.
Outcome HostCommands::cloud_stt(const Call&, const CloudSttArgs& args) {
  cloud_stt::SttFolders folders;
  if (const std::string cache = shell::app_cache_dir(); !cache.empty())
    folders.cache = cache + "/voice";
  // Attachments live in the notes folder's ".files".
  if (const std::string notes = shell::notes_dir(); !notes.empty())
    folders.attachment = notes + "/.files";
  return cloud_stt::run_cloud_stt(args, folders, speech_endpoint(), {}, quitting_);
}

}  // namespace quillet
