#pragma once
// The headless driver as the browser tests and scripts run it: a veldra-bridge process fed request
// lines, answering lines.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace veldra {

// Whether the address sanitizer's quarantine keeps freed memory resident in the driver: tests
// that measure live memory turn it off.
enum class Quarantine { Kept, Off };

// One veldra-bridge process with its standard input and output on pipes.
class Driver {
 public:
  // `options` as the command line gives them, e.g. {"--dialogs", FILE}.
  explicit Driver(const std::vector<std::string>& options = {}, Quarantine quarantine = Quarantine::Kept) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
    if (quarantine == Quarantine::Off) without_quarantine(environment);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], STDIN_FILENO);
      ::dup2(from_child[1], STDOUT_FILENO);
      ::close(to_child[1]);
      ::close(from_child[0]);
      std::vector<char*> argv{const_cast<char*>(VELDRA_BRIDGE_PATH)};
      for (const std::string& option : options) argv.push_back(const_cast<char*>(option.c_str()));
      argv.push_back(nullptr);
      ::execve(VELDRA_BRIDGE_PATH, argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
  }
  ~Driver() {
    ::close(input_);
    ::close(output_);
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    wait();
  }

  void send(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::write(input_, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) return;  // the driver is gone; the missing answer fails the test
      sent += static_cast<size_t>(n);
    }
  }
  // The next output line without its newline, or "" when the driver ended or stayed silent.
  // Silent means five minutes: a sanitizer build on a busy machine takes well over a minute for
  // the largest tables here, and a driver that hangs is still ended by the test runner's timeout.
  std::string line() {
    size_t searched = 0;  // a long line arrives in many reads; each byte is looked at once
    while (true) {
      if (const size_t end = buffer_.find('\n', searched); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      searched = buffer_.size();
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, 300'000) <= 0) return "";
      char chunk[1 << 16];
      const ssize_t n = ::read(output_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // The process's peak resident memory so far in kB (its own, from exec on), while it runs.
  long peak_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
  }
  // Ends the input and answers the exit status.
  int finish() {
    ::close(input_);
    input_ = -1;
    return wait();
  }

 private:
  static void without_quarantine(std::vector<std::string>& environment) {
    constexpr std::string_view kName = "ASAN_OPTIONS=";
    const auto options = std::find_if(environment.begin(), environment.end(),
                                      [&](const std::string& variable) { return variable.starts_with(kName); });
    if (options != environment.end()) *options += ":quarantine_size_mb=0";
    else environment.push_back(std::string(kName) + "quarantine_size_mb=0");
  }
  int wait() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return status;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

}  // namespace veldra
