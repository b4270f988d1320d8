#pragma once
// Building a table from CSV text and reading all its cells back, for tests of the table's mechanics.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/file_io.hpp"

namespace veldra {

using Cells = std::vector<std::vector<std::string>>;

inline Table load(std::string_view csv) {
  Result<LoadedTable> loaded = read_table_bytes(csv);
  EXPECT_TRUE(loaded.ok());
  return std::move(loaded->table);
}

inline Cells cells(const Table& table) {
  Cells out;
  for (size_t r = 0; r < table.row_count(); ++r) out.push_back(table.copy_row(r));
  return out;
}

}  // namespace veldra
