// veldra-bridge: the command bridge without a window, for tests, benchmarks and scripts.
// Reads one JSON object per line, {"id": ANY, "cmd": NAME, "args": {...}}, and writes one line per
// call, {"id": SAME, "ok": RESULT} or {"id": SAME, "err": TEXT}, and one line per event the core
// sends, {"event": NAME, "payload": VALUE}, between them. Calls run one after the other unless
// --concurrent is given; `cancel_work` is passed on at once either way. With --clipboard FILE the
// clipboard commands read and write that file as the system clipboard. With --pace MS every long
// command shows progress from its first checkpoint and pauses MS milliseconds at each, so tests
// can watch long work and stop it whatever the machine's speed.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/arguments.hpp"
#include "core/bridge.hpp"

namespace {

using veldra::Json;

// Answers the dialogs from a script: a string is the chosen path (a URL when it holds "://"),
// null a cancel, true/false the message box's answer. When the script runs out, every dialog is
// cancelled.
class ScriptedDialogs : public veldra::Dialogs {
 public:
  ScriptedDialogs(Json answers, std::string log_path) : answers_(std::move(answers)), log_path_(std::move(log_path)) {}

  std::optional<veldra::DialogChoice> choose_open_file(const std::vector<veldra::FileFilter>& filters) override {
    log({{"kind", "open"}, {"filters", filters_json(filters)}});
    return choice(next());
  }
  std::optional<veldra::DialogChoice> choose_save_file(const std::vector<veldra::FileFilter>& filters,
                                                       const std::string& default_name) override {
    log({{"kind", "save"}, {"filters", filters_json(filters)}, {"default_name", default_name}});
    return choice(next());
  }
  bool ask(const veldra::MessageBox& box) override {
    log({{"kind", "message"},
         {"title", box.title},
         {"text", box.text},
         {"buttons", Json::array({box.affirmative, box.negative})}});
    const Json answer = next();
    return answer.is_boolean() && answer.get<bool>();
  }

 private:
  static Json filters_json(const std::vector<veldra::FileFilter>& filters) {
    Json list = Json::array();
    for (const auto& filter : filters) list.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
    return list;
  }
  static std::optional<veldra::DialogChoice> choice(const Json& answer) {
    if (!answer.is_string()) return std::nullopt;
    std::string text = answer.get<std::string>();
    const auto kind = text.find("://") != std::string::npos ? veldra::DialogChoice::Kind::Url
                                                           : veldra::DialogChoice::Kind::Path;
    return veldra::DialogChoice{kind, std::move(text)};
  }
  Json next() {
    std::lock_guard lock(mutex_);
    if (!answers_.is_array() || used_ >= answers_.size()) return nullptr;
    return answers_[used_++];
  }
  void log(const Json& entry) {
    if (log_path_.empty()) return;
    std::lock_guard lock(mutex_);
    std::ofstream(log_path_, std::ios::app) << entry.dump() << '\n';
  }

  std::mutex mutex_;
  Json answers_;
  size_t used_ = 0;
  std::string log_path_;
};

// The system clipboard as a file that the caller reads and writes: the browser tests' stand-in for
// the desktop's clipboard. A missing file is an empty clipboard.
class FileClipboard : public veldra::ClipboardService {
 public:
  explicit FileClipboard(std::string path) : path_(std::move(path)) {}

  veldra::Status write(veldra::SharedText text) override {
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    const std::string_view bytes = text->view();
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) return veldra::Error{"Cannot write the clipboard file " + path_};
    return veldra::Done{};
  }
  veldra::Result<veldra::SharedText> read() override {
    std::ifstream file(path_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return veldra::ClipboardText::copy_of(bytes);
  }

 private:
  std::string path_;
};

struct Options {
  bool concurrent = false;
  bool timing = false;
  std::string dialogs_path;
  std::string dialog_log_path;
  std::string clipboard_path;
  int pace_ms = 0;
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--concurrent") {
      options.concurrent = true;
    } else if (arg == "--timing") {
      options.timing = true;
    } else if (arg == "--dialogs" && i + 1 < argc) {
      options.dialogs_path = argv[++i];
    } else if (arg == "--dialog-log" && i + 1 < argc) {
      options.dialog_log_path = argv[++i];
    } else if (arg == "--clipboard" && i + 1 < argc) {
      options.clipboard_path = argv[++i];
    } else if (arg == "--pace" && i + 1 < argc) {
      options.pace_ms = std::atoi(argv[++i]);
    } else {
      std::cerr << "usage: veldra-bridge [--concurrent] [--timing] [--dialogs FILE] [--dialog-log FILE] "
                   "[--clipboard FILE] [--pace MS]\n";
      return false;
    }
  }
  return true;
}

// Writes reply and event lines whole, one at a time, and tracks the calls still unanswered.
class Output {
 public:
  explicit Output(bool timing) : timing_(timing) {}

  void started() {
    std::lock_guard lock(mutex_);
    ++pending_;
  }
  void answer(const Json& id, const std::string& name, const veldra::Reply& reply,
              std::chrono::steady_clock::time_point start) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // An answer can be hundreds of megabytes: it is written as it is, never copied into a line.
    const std::string head = "{\"id\":" + id.dump() + (reply.ok ? ",\"ok\":" : ",\"err\":");
    const std::string error = reply.ok ? std::string() : Json(reply.text).dump(-1, ' ', false, Json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    write({head, reply.ok ? reply.text : error, "}\n"});
    if (timing_) std::fprintf(stderr, "%s %s %.3f ms\n", id.dump().c_str(), name.c_str(), ms);
    --pending_;
    idle_.notify_all();
  }
  void event(const std::string& name, const std::string& payload_json) {
    std::lock_guard lock(mutex_);
    write({"{\"event\":" + Json(name).dump() + ",\"payload\":", payload_json, "}\n"});
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  // Writes the pieces of one line and sends it.
  static void write(std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fflush(stdout);
  }

  bool timing_;
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t pending_ = 0;
};

// One request line, read without building its arguments: they go to the bridge as the text they
// were, so the bridge's own reading checks them and a bad argument still keeps the caller's id.
struct Request {
  Json id;                // null until it could be read
  std::string cmd;
  std::string_view args;  // the JSON text of "args", empty when absent
  std::string error;      // why the line is not a request; empty when it is one
};

size_t skip_space(std::string_view text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  return i;
}

// Where the JSON value that starts at `i` ends: only its extent, found by brackets and quotes;
// whether it is valid JSON is checked when it is read.
size_t value_end(std::string_view text, size_t i) {
  size_t depth = 0;
  bool in_string = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      if (!in_string && depth == 0) return i + 1;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      return i;
    }
  }
  return text.size();
}

bool is_at(std::string_view text, size_t i, char c) { return i < text.size() && text[i] == c; }

// Reads the members of the request object; stops at the first fault, keeping what it read.
void read_members(std::string_view line, Request& request) {
  constexpr std::string_view kNotARequest = "expected a JSON object with a \"cmd\" text";
  size_t i = skip_space(line, 0);
  if (!is_at(line, i, '{')) {
    request.error = kNotARequest;
    return;
  }
  bool has_cmd = false;
  i = skip_space(line, i + 1);
  while (!is_at(line, i, '}')) {
    const size_t key_end = value_end(line, i);
    veldra::Result<Json> key = veldra::parse_json(line.substr(i, key_end - i));
    i = skip_space(line, key_end);
    if (!key || !key->is_string() || !is_at(line, i, ':')) {
      request.error = "invalid JSON";
      return;
    }
    i = skip_space(line, i + 1);
    const size_t end = value_end(line, i);
    const std::string_view value = line.substr(i, end - i);
    if (*key == "args" && !value.empty()) {
      request.args = value;
    } else if (veldra::Result<Json> read = veldra::parse_json(value); !read) {
      request.error = read.error();
      return;
    } else if (*key == "id") {
      request.id = std::move(read).value();
    } else if (*key == "cmd" && read->is_string()) {
      request.cmd = read->get<std::string>();
      has_cmd = true;
    }
    i = skip_space(line, end);
    if (is_at(line, i, ',') && !is_at(line, skip_space(line, i + 1), '}')) {
      i = skip_space(line, i + 1);
    } else if (!is_at(line, i, '}')) {
      request.error = "invalid JSON";
      return;
    }
  }
  if (skip_space(line, i + 1) != line.size()) {
    request.error = "invalid JSON: text after the request";
  } else if (!has_cmd) {
    request.error = kNotARequest;
  }
}

Request read_request(std::string_view line) {
  Request request;
  read_members(line, request);
  return request;
}

Json read_answers(const std::string& path) {
  if (path.empty()) return Json::array();
  std::ifstream file(path);
  Json answers = Json::parse(file, nullptr, false);
  if (!answers.is_array()) {
    std::cerr << "veldra-bridge: " << path << " is not a JSON array\n";
    std::exit(2);
  }
  return answers;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) return 2;
  if (options.pace_ms > 0) veldra::Work::pace_checkpoints(std::chrono::milliseconds(options.pace_ms));
  std::ios::sync_with_stdio(false);
  ScriptedDialogs dialogs(read_answers(options.dialogs_path), options.dialog_log_path);
  Output output(options.timing);
  {
    // Without a file, the clipboard lives as long as this process.
    veldra::HeldClipboard held;
    std::optional<FileClipboard> file;
    if (!options.clipboard_path.empty()) file.emplace(options.clipboard_path);
    veldra::Bridge bridge(dialogs, file ? static_cast<veldra::ClipboardService&>(*file) : held,
                          [&output](std::string name, std::string payload) { output.event(name, payload); });
    std::string line;
    while (std::getline(std::cin, line)) {
      const auto start = std::chrono::steady_clock::now();
      Request request = read_request(line);
      // One call at a time unless asked otherwise; a cancel never waits, or it would come too late.
      if (!options.concurrent && request.cmd != veldra::kCancelWork) output.wait_idle();
      output.started();
      if (!request.error.empty()) {
        output.answer(request.id, request.cmd, {false, request.error}, start);
        continue;
      }
      bridge.submit(request.cmd, std::string(request.args),
                    [&output, id = request.id, name = request.cmd, start](veldra::Reply reply) {
                      output.answer(id, name, reply, start);
                    });
    }
    output.wait_idle();
  }
  return 0;
}
