#pragma once
// Where the program keeps what it writes for the user: the page's data and cache folders.
#include <string>

namespace veldra::shell {

// `base`/veldra, e.g. $XDG_CACHE_HOME/veldra.
std::string app_directory(const char* base);

// $XDG_DATA_HOME/veldra, where the page's localStorage lives.
std::string page_data_directory();

}  // namespace veldra::shell
