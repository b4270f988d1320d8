#include "core/history.hpp"

namespace veldra {

void record_edit(History& history, HistoryEntry entry) {
  while (history.undo_stack.size() >= HISTORY_LIMIT) history.undo_stack.pop_front();
  history.undo_stack.push_back(std::move(entry));
  history.redo_stack.clear();
}

}  // namespace veldra
