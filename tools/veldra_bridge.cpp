// veldra-bridge: the command bridge without a window, for tests, benchmarks and scripts.
// Reads one JSON object per line, {"id": ANY, "cmd": NAME, "args": {...}}, and writes one line per
// call, {"id": SAME, "ok": RESULT} or {"id": SAME, "err": TEXT}. With --clipboard FILE the
// clipboard commands read and write that file as the system clipboard.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <mutex>
#include <string>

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
    } else {
      std::cerr << "usage: veldra-bridge [--concurrent] [--timing] [--dialogs FILE] [--dialog-log FILE] "
                   "[--clipboard FILE]\n";
      return false;
    }
  }
  return true;
}

// Writes reply lines whole, one at a time, and tracks the calls still unanswered.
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
    std::string line = "{\"id\":" + id.dump() + (reply.ok ? ",\"ok\":" + reply.text : ",\"err\":" + Json(reply.text).dump(-1, ' ', false, Json::error_handler_t::replace)) + "}\n";
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (timing_) std::fprintf(stderr, "%s %s %.3f ms\n", id.dump().c_str(), name.c_str(), ms);
    --pending_;
    idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  bool timing_;
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t pending_ = 0;
};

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
  std::ios::sync_with_stdio(false);
  ScriptedDialogs dialogs(read_answers(options.dialogs_path), options.dialog_log_path);
  Output output(options.timing);
  {
    // Without a file, the clipboard lives as long as this process.
    veldra::HeldClipboard held;
    std::optional<FileClipboard> file;
    if (!options.clipboard_path.empty()) file.emplace(options.clipboard_path);
    veldra::Bridge bridge(dialogs, file ? static_cast<veldra::ClipboardService&>(*file) : held);
    std::string line;
    while (std::getline(std::cin, line)) {
      const auto start = std::chrono::steady_clock::now();
      veldra::Result<Json> message = veldra::parse_json(line);
      Json id = message && message->is_object() && message->contains("id") ? (*message)["id"] : Json();
      output.started();
      if (!message || !message->is_object() || !(*message)["cmd"].is_string()) {
        output.answer(id, "", {false, "expected a JSON object with a \"cmd\" text"}, start);
        continue;
      }
      const std::string name = (*message)["cmd"].get<std::string>();
      const Json& args = (*message)["args"];
      bridge.submit(name, args.is_null() ? std::string() : args.dump(), [&output, id, name, start](veldra::Reply reply) {
        output.answer(id, name, reply, start);
      });
      if (!options.concurrent) output.wait_idle();
    }
    output.wait_idle();
  }
  return 0;
}
