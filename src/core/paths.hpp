#pragma once
// Path texts: the file name shown for a path, and local paths from file URLs.
#include <optional>
#include <string>
#include <string_view>

#include "core/dialogs.hpp"
#include "core/result.hpp"

namespace veldra {

// The last component of a path ("/" and "\" both separate; a trailing separator is ignored) when
// it is an ordinary name: not "..", not a root or drive, valid UTF-8.
std::optional<std::string_view> ordinary_name_of(std::string_view path);

// The last component of a path ("/" and "\" both separate; a trailing separator is ignored) when
// it is an ordinary name; otherwise the whole path text.
std::string file_name_of(std::string_view path);

// The local path of a file URL (file scheme, empty or "localhost" host, percent-decoded), or
// nullopt when the URL names no local file. The bytes are not checked for UTF-8.
std::optional<std::string> file_url_to_path(std::string_view url);

// The path as chosen when it ends in ".csv" in any letter case, else with ".csv" appended.
std::string with_csv_extension(std::string path);

// A dialog's answer as a path text. Errors: "Invalid path", "Cannot convert URL to path".
Result<std::string> path_from_choice(const DialogChoice& choice);

}  // namespace veldra
