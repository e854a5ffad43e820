#pragma once

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace quillet {

using json = nlohmann::json;
// For JSON whose member order is part of its form (a json object sorts its keys).
using ordered_json = nlohmann::ordered_json;

// Why something failed. `message` is the English text; `code` names the condition for callers
// that act on it (snake_case, "name_taken", "changed_on_disk", …), and `fields` carries what they
// need besides (the name that is taken, …). A failure whose wire form is a bare text (the app
// commands' refusals) has no code.
struct Error {
  std::string code;
  std::string message;
  json fields = json::object();

  // The page's form of a coded failure: {"code", "message", …fields}.
  json to_json() const;
};

// Compares the message: what a person reads.
inline bool operator==(const Error& error, std::string_view message) {
  return error.message == message;
}
std::ostream& operator<<(std::ostream& out, const Error& error);

// A bare failure text.
inline Error error_text(std::string message) {
  return Error{{}, std::move(message), json::object()};
}
// A failure with a code, for a caller that tells conditions apart.
inline Error coded_error(std::string code, std::string message, json fields = json::object()) {
  return Error{std::move(code), std::move(message), std::move(fields)};
}

struct Unit {};

// The one result type of the host: a value, or the failure that stopped it. Built from either,
// so a body simply returns its value or its `Error`.
template <typename T = Unit>
struct Result {
  bool ok = true;
  T value{};
  Error error;

  Result() = default;
  Result(T v) : value(std::move(v)) {}                 // NOLINT: a value is a success
  Result(Error e) : ok(false), error(std::move(e)) {}  // NOLINT: an error is a failure

  explicit operator bool() const { return ok; }
  const T& operator*() const { return value; }
  const T* operator->() const { return &value; }
};

// The answer of one bridge call: a JSON value, or the failure the page's promise rejects with.
using Outcome = Result<json>;

inline Outcome success(json value = nullptr) { return Outcome(std::move(value)); }
inline Outcome failure(std::string text) { return Outcome(error_text(std::move(text))); }
inline Outcome failure(Error error) { return Outcome(std::move(error)); }
// A success whose JSON text is sent exactly as it stands, for a result whose key order is part
// of its form (a JSON object would sort its keys). The text must be valid JSON.
Outcome success_text(std::string json_text);

// The answer's wire form: {"ok":true,"value":…}, {"ok":false,"error":"…"} for a bare failure,
// {"ok":false,"error":{"code":…,"message":…,…}} for a coded one. Texts that are not valid UTF-8
// are repaired rather than thrown over, so every call still gets its answer.
std::string envelope_text(const Outcome& outcome);

// Dumps JSON without ever throwing on invalid UTF-8 inside strings.
std::string dump_json(const json& value);
std::string dump_ordered_json(const ordered_json& value);

// The failure of every command and operation whose body is not built yet.
inline constexpr const char* kNotAvailable = "not available";

}  // namespace quillet
