#pragma once
// The native dialogs the dialog commands show. The desktop shell implements this with GTK; the
// headless driver answers from a script. Every method blocks only the calling task and is never
// called while the document lock is held.
#include <optional>
#include <string>
#include <vector>

namespace veldra {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" means every file
};

// What the user picked: a local path (bytes as the operating system gives them, not necessarily
// UTF-8) or, where the platform only has a URL for the choice, that URL.
struct DialogChoice {
  enum class Kind { Path, Url };
  Kind kind = Kind::Path;
  std::string text;
};

struct MessageBox {
  std::string title;
  std::string text;
  std::string affirmative;  // e.g. "Discard"
  std::string negative;     // e.g. "Cancel"
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // nullopt when the user cancelled.
  virtual std::optional<DialogChoice> choose_open_file(const std::vector<FileFilter>& filters) = 0;
  virtual std::optional<DialogChoice> choose_save_file(const std::vector<FileFilter>& filters,
                                                       const std::string& default_name) = 0;
  // true when the user chose the affirmative button; false for the other one or any other close.
  virtual bool ask(const MessageBox& box) = 0;
};

}  // namespace veldra
