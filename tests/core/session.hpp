#pragma once
// A bridge with a table opened from CSV text, driven with real JSON as the page drives it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge.hpp"
#include "core/commands.hpp"

namespace veldra {

// Answers save dialogs from a queue (an empty queue cancels) and remembers the suggested names.
class ScriptedDialogs : public Dialogs {
 public:
  std::deque<std::optional<DialogChoice>> saves;
  std::vector<std::string> suggested;
  std::function<void()> while_open;  // runs while a save dialog is up

  std::optional<DialogChoice> choose_open_file(const std::vector<FileFilter>&) override { return std::nullopt; }
  std::optional<DialogChoice> choose_save_file(const std::vector<FileFilter>& filters,
                                               const std::string& default_name) override {
    EXPECT_EQ(filters.size(), 1u);
    suggested.push_back(default_name);
    if (while_open) while_open();
    if (saves.empty()) return std::nullopt;
    std::optional<DialogChoice> choice = saves.front();
    saves.pop_front();
    return choice;
  }
  bool ask(const MessageBox&) override { return false; }
};

class Session {
 public:
  Session()
      : dir_(std::filesystem::path(::testing::TempDir()) /
             ("veldra-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~Session() { std::filesystem::remove_all(dir_); }

  // Writes `csv` to a file named `name` in the session's folder and opens it.
  void open(std::string_view csv, std::string_view name = "table.csv") {
    const std::string file = path(name);
    std::ofstream(file, std::ios::binary) << csv;
    ok("open_file_path", {{"path", file}});
  }
  std::string path(std::string_view name) const { return (dir_ / name).string(); }

  Json ok(std::string_view command, const Json& args = Json::object()) {
    const Reply reply = bridge_.call(command, args.dump());
    EXPECT_TRUE(reply.ok) << command << " " << args.dump() << ": " << reply.text;
    return reply.ok ? Json::parse(reply.text) : Json();
  }
  std::string error(std::string_view command, const Json& args = Json::object()) {
    const Reply reply = bridge_.call(command, args.dump());
    EXPECT_FALSE(reply.ok) << command << " " << args.dump() << " answered " << reply.text;
    return reply.ok ? std::string() : reply.text;
  }

  // Every row in storage order, read back through a full window while no filter is set.
  Json all_rows() { return ok("fetch_rows", {{"start", 0}, {"count", 1 << 30}})["rows"]; }

  ScriptedDialogs dialogs;
  HeldClipboard clipboard;

 private:
  std::filesystem::path dir_;
  Bridge bridge_{dialogs, clipboard};
};

// The texts of one column of a list of rows.
inline std::vector<std::string> column_of(const Json& rows, size_t col) {
  std::vector<std::string> texts;
  for (const Json& row : rows) texts.push_back(row.at(col).get<std::string>());
  return texts;
}

}  // namespace veldra
