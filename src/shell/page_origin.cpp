/*
 * Serves the page's embedded files over the app's scheme and keeps a view from going elsewhere.
 * create_page_context() builds the web context and registers serve_page_file, which answers a
 * request from the asset list or with a 404. confine_view() connects two handlers to one view: one
 * decides navigations, the other turns down permission requests. The two steps are separate, so a
 * view made on this context still needs confine_view().
 */
#include "shell/page_origin.hpp"

#include <string_view>

#include <glib/gstdio.h>

#include "shell/data_directory.hpp"

namespace veldra::shell {
namespace {

void serve_page_file(WebKitURISchemeRequest* request, gpointer page) {
  const PageAsset* asset = find_page_asset(*static_cast<const std::span<const PageAsset>*>(page),
                                           webkit_uri_scheme_request_get_uri(request));
  const std::string_view bytes = asset ? asset->bytes : std::string_view();
  // With no destroy function the stream borrows the bytes, neither copying nor freeing them, so
  // the assets must outlive every response.
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
  webkit_uri_scheme_response_set_status(response, asset ? 200 : 404, nullptr);
  webkit_uri_scheme_response_set_content_type(
      response, asset ? std::string(content_type_for(asset->path)).c_str() : "text/plain");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  // The response takes ownership of the headers, which is why they are not released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// No other origin, no new window (a dropped file would otherwise navigate to file://).
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves the decision to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (is_app_uri(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  // Reached by navigations to another origin and by every new-window request, even one for the
  // app's own URI.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// Readable by this user only.
WebKitWebsiteDataManager* create_data_manager() {
  const std::string data = page_data_directory();
  const std::string cache = app_directory(g_get_user_cache_dir());
  g_mkdir_with_parents(data.c_str(), 0700);
  // The mode given to mkdir applies only to directories it creates; this also narrows one that
  // already existed.
  g_chmod(data.c_str(), 0700);
  return webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                         cache.c_str(), nullptr);
}

}  // namespace

WebKitWebContext* create_page_context(const std::span<const PageAsset>& page) {
  WebKitWebsiteDataManager* data = create_data_manager();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string scheme(kAppScheme);
  // The address of the caller's span object is kept, so the span itself must stay alive, not only
  // the files it lists.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_page_file,
                                         const_cast<std::span<const PageAsset>*>(&page), nullptr);
  // Secure and CORS-enabled so module scripts load; never "local", which breaks them.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return context;
}

// Call it before the view's first load, or that load is decided without these handlers.
void confine_view(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(deny_permission), nullptr);
}

}  // namespace veldra::shell
