#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/bridge/commands.h"
#include "core/result.h"

namespace quillet {

namespace shell {
class ShellOperations;
}

// The reply channel of one call. It answers exactly once: a second answer is dropped, and a
// reply that goes away unanswered (a body that forgot, or one that threw) answers a failure.
class Reply {
 public:
  using Send = std::function<void(const std::string& envelope)>;
  explicit Reply(Send send);
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&& other) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void operator()(const Outcome& outcome);
  bool answered() const { return !send_; }

  static constexpr const char* kNoAnswer = "the command gave no answer";

 private:
  Send send_;
};

// Runs task commands away from the main thread. The replies it is handed may be answered from
// the worker; the GTK side's reply hands the answer back to the main thread.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void run(std::function<void()> task) = 0;
};

// Turns one bridge message {key, cmd, args} from a window's page into exactly one answer:
// app commands through the command table, "group|operation" names through the shell
// operations. Pure: no GTK, so tests drive it with any message.
//
// Every message is bounded before it is parsed: larger than kMaxMessageBytes or nested deeper
// than kMaxJsonDepth, it is refused at once. File operations ("fs|…", "notes|…") and in-order
// commands run on `files`, one at a time in arrival order, so a large write or a slow keyring
// never stalls the windows; a message larger than kMainThreadMessageBytes is also parsed there,
// and only a file operation may be that large.
class BridgeDispatcher {
 public:
  BridgeDispatcher(std::string invoke_key, CommandBodies& bodies, shell::ShellOperations& shell,
                   TaskRunner& tasks, TaskRunner& files);

  void handle(const std::string& window, std::string_view message_json, Reply reply);

  // A file operation whose one large text argument came apart from its message: the message is
  // {key, cmd, args, body} with `body` naming the argument, and `text` is its value (UTF-8). Runs
  // wholly on `files`, so turning the page's text into JSON never happens on either side.
  void handle_with_body(const std::string& window, std::string message_json, std::string text,
                        Reply reply);

  // Main-thread calls waiting behind a synchronous command that answers later.
  std::size_t waiting() const { return waiting_.size(); }

  static constexpr const char* kMalformed = "malformed bridge message";
  static constexpr const char* kBadKey = "invalid invoke key";
  static constexpr const char* kTooLarge = "bridge message too large";
  static constexpr const char* kTooDeep = "bridge message nested too deeply";
  static constexpr const char* kLargeNotAFile = "only file operations may carry this much data";
  static constexpr const char* kBadBody = "malformed bridge message body";

  // A 50 MB note, escaped, or a 64 MB attachment in base64 fits; larger is no note's.
  static constexpr std::size_t kMaxMessageBytes = 128u << 20;
  // What may be parsed on the main thread: a few milliseconds of work at most.
  static constexpr std::size_t kMainThreadMessageBytes = 1u << 20;

  // True for the operations that run on the file runner.
  static bool is_file_operation(std::string_view name);

 private:
  struct Waiting {
    const CommandSpec* spec;  // null for a shell operation
    Call call;
    Reply reply;
  };
  class Hold;

  // Runs a call that belongs to the main thread now, or queues it behind a held call.
  void run_on_main(const CommandSpec* spec, Call call, Reply reply);
  void release();

  std::string key_;
  CommandBodies& bodies_;
  shell::ShellOperations& shell_;
  TaskRunner& tasks_;
  TaskRunner& files_;
  bool held_ = false;
  std::deque<Waiting> waiting_;
  // Lets an answer that outlives the dispatcher see that it is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Runs a body and turns an escaping exception into a failure answer.
Outcome run_guarded(const std::function<Outcome()>& body);

}  // namespace quillet
