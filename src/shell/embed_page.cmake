# Writes a C++ source that embeds every file under PAGE_DIR as the table page_assets().
# Usage: cmake -DPAGE_DIR=<dir> -DOUTPUT=<file.cpp> -P embed_page.cmake
file(GLOB_RECURSE files RELATIVE "${PAGE_DIR}" "${PAGE_DIR}/*")
list(SORT files)
set(arrays "")
set(rows "")
set(index 0)
foreach(name IN LISTS files)
  if(name MATCHES "[\"\\\\]")
    message(FATAL_ERROR "Cannot embed a page file whose name holds a quote or backslash: ${name}")
  endif()
  file(READ "${PAGE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Every byte as \xHH keeps the literal exact, NUL bytes included.
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  string(APPEND arrays "constexpr char kFile${index}[] = \"${escaped}\";\n")
  string(APPEND rows "    {\"/${name}\", {kFile${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${PAGE_DIR} by embed_page.cmake; do not edit.
#include \"shell/page_assets.hpp\"

namespace veldra::shell {
namespace {
${arrays}
constexpr PageAsset kAssets[] = {
${rows}};
}  // namespace

std::span<const PageAsset> page_assets() { return kAssets; }

}  // namespace veldra::shell
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
