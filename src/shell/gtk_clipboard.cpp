#include "shell/gtk_clipboard.hpp"

#include <memory>

namespace veldra::shell {
namespace {

GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

const Error kClosed{"The window is closed"};

// What GTK keeps while this window owns the clipboard.
struct Offer {
  SharedText text;
  SharedText* offered;  // the service's note of its own text, cleared when another owner comes
};

void serve_offer(GtkClipboard*, GtkSelectionData* data, guint, gpointer offer) {
  const std::string_view text = static_cast<Offer*>(offer)->text->view();
  gtk_selection_data_set_text(data, text.data(), static_cast<int>(text.size()));
}

}  // namespace

Status GtkClipboardService::write(SharedText text) {
  return waits_.wait<Status>(
      [this, text = std::move(text)](MainThreadWaits::Answer<Status> answer) {
        answer(offer(text) ? Status(Done{}) : Status(Error{"The system clipboard refused the text"}));
      },
      kClosed);
}

Result<SharedText> GtkClipboardService::read() {
  return waits_.wait<Result<SharedText>>(
      [this](MainThreadWaits::Answer<Result<SharedText>> answer) {
        request([answer](SharedText text) { answer(std::move(text)); });
      },
      kClosed);
}

bool GtkClipboardService::offer(SharedText text) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  // Taking the clipboard clears the previous offer first, which drops its note.
  const bool taken = gtk_clipboard_set_with_data(system_clipboard(), targets, static_cast<guint>(count), serve_offer,
                                                 on_cleared, new Offer{text, &offered_});
  gtk_target_table_free(targets, count);
  if (taken) offered_ = std::move(text);
  return taken;
}

void GtkClipboardService::on_cleared(GtkClipboard*, gpointer data) {
  std::unique_ptr<Offer> offer(static_cast<Offer*>(data));
  if (*offer->offered == offer->text) offer->offered->reset();
}

// Another program's text arrives in pieces while the main loop runs on.
void GtkClipboardService::request(std::function<void(SharedText)> done) {
  if (offered_) {
    done(offered_);
    return;
  }
  gtk_clipboard_request_text(
      system_clipboard(),
      [](GtkClipboard*, const char* text, gpointer data) {
        std::unique_ptr<std::function<void(SharedText)>> done(static_cast<std::function<void(SharedText)>*>(data));
        (*done)(ClipboardText::copy_of(text ? text : ""));
      },
      new std::function<void(SharedText)>(std::move(done)));
}

}  // namespace veldra::shell
