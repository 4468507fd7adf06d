/*
 * Runs the desktop window around a web view and joins the interface's page to the rest of the
 * program. Page files come from embedded assets, local files through a scope check on the blocking
 * pool. A call from the page passes an origin check and the message parser, then goes to the
 * updater, the shell's own operations or the application's command table; its answer returns
 * through a queued main-thread job. Events go the other way, as scripts run in the page. Queued
 * jobs that need the shell hold only a weak link to it.
 */
#include "platform/gtk/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/command_registry.hpp"
#include "base/json_string.hpp"
#include "lib/command_call.hpp"
#include "lib/invoke_handler.hpp"
#include "logging/log.hpp"
#include "platform/gtk/asset_file.hpp"
#include "platform/gtk/ipc_message.hpp"
#include "platform/gtk/main_loop.hpp"
#include "platform/gtk/permissions.hpp"
#include "platform/gtk/shell_operations.hpp"
#include "platform/gtk/shell_updater.hpp"
#include "platform/gtk/startup_timing.hpp"
#include "platform/gtk/window_icon.hpp"
#include "platform/updater/os_error.hpp"
#include "runtime/blocking_pool.hpp"

namespace platform::gtk {
namespace {

constexpr std::string_view k_target = "shell";
constexpr char k_channel[] = "lumenfold";
constexpr std::string_view k_origin = "app://localhost";

using Json = nlohmann::ordered_json;

// One pending reply to the page. Whatever thread drops the last reference,
// the GObjects are released on the main thread, and a call nobody answered
// is rejected rather than left waiting.
class PendingReply {
 public:
  // Takes a reference on both objects, because WebKit's handler returns before the answer is ready
  // and the signal's arguments are only borrowed.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    // The members are copied to locals because this object is gone by the time the posted job
    // runs.
    auto* reply = reply_;
    auto* context = context_;
    const bool answered = answered_;
    post_to_main([reply, context, answered] {
      if (!answered) webkit_script_message_reply_return_error_message(reply, "the call ended without an answer");
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  // Main thread only.
  void send(const lib::Answer& answer) {
    // A reply can be given once, so the first answer wins and later ones are dropped.
    if (answered_) return;
    answered_ = true;
    // Rejections travel in the envelope too, as an ordinary returned string; the error reply in
    // the destructor is for calls that got no answer.
    const auto text = answer_envelope(answer);
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

// Takes ownership of `error` and frees it, so the caller must not use it afterwards; null gives
// "unknown error".
std::string gerror_text(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

struct Shell::Impl final : ShellOperationHost {
  const AppContext& context;
  lib::AppHandle app;
  std::shared_ptr<AssetScopeMatcher> scope;
  ShellOptions options;
  std::string token = new_ipc_token();
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* web_context = nullptr;
  bool drop_pending = false;
  // Atomic because find_window may read it on any thread, while `window` belongs to the main
  // thread. It stays true after the window is destroyed, so raising jobs test `window` again.
  std::atomic<bool> window_ready{false};
  int exit_status = 0;
  bool restart_requested = false;
  // Lets queued main-thread jobs notice that the shell is gone.
  std::shared_ptr<Impl*> alive = std::make_shared<Impl*>(this);
  // Its handlers call back into this object, which outlives it.
  lib::CommandTable operations = shell_operations(*this);
  // Declared after `app` and `options`: members are initialised in declaration order and its
  // constructor arguments read both.
  ShellUpdater updater;

  Impl(const AppContext& c, lib::AppHandle a, std::shared_ptr<AssetScopeMatcher> s, ShellOptions o)
      : context(c),
        app(std::move(a)),
        scope(std::move(s)),
        options(std::move(o)),
        updater(updater_settings(c, options.program_path),
                [app = app](std::string name, std::string payload) {
                  (void)app.emit(name, nlohmann::ordered_json::parse(payload));
                }) {}

  // Static, so the constructor can call it while the object is still being built. A program path
  // of "/opt/app/bin/run" gives the program directory "/opt/app/bin".
  static updater::UpdaterSettings updater_settings(const AppContext& context, const std::filesystem::path& program) {
    updater::UpdaterSettings settings;
    settings.endpoints = context.updater.endpoints;
    settings.pubkey = context.updater.pubkey;
    settings.current_version = context.identity.version;
    settings.program_dir = program.parent_path();
    return settings;
  }

  // --- the page's scheme -------------------------------------------------

  static void serve_app(WebKitURISchemeRequest* request, gpointer data) {
    static_cast<Impl*>(data)->serve_app_request(request);
  }

  // Looks the path up in the embedded assets, decompresses the file and answers within the same
  // call. A missing asset or a failed decompression finishes the request with an error instead. A
  // null or empty path is looked up as "/".
  void serve_app_request(WebKitURISchemeRequest* request) {
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const std::string path = raw_path != nullptr && *raw_path != '\0' ? raw_path : "/";
    const auto* asset = context.assets.resolve(path);
    if (asset == nullptr) return fail(request, G_IO_ERROR_NOT_FOUND, "no such page: " + path);
    auto bytes = decompress_brotli(asset->brotli);
    if (!bytes) return fail(request, G_IO_ERROR_INVALID_DATA, bytes.error());
    const auto mime = std::string(mime_type_for(asset->key));
    const bool is_page = asset->key.ends_with(".html");
    // The decoded file moves into the bytes object, which frees it with the
    // stream.
    auto* owned = new std::string(std::move(bytes).value());
    const auto size = static_cast<gint64>(owned->size());
    GBytes* gbytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    g_bytes_unref(gbytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    if (is_page)
      soup_message_headers_append(headers, "Content-Security-Policy", page_csp(context, asset->key).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  // Needs no shell object, so the job posted by serve_asset_request can call it. WebKit does not
  // take the error over, so it is freed here.
  static void fail(WebKitURISchemeRequest* request, int code, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }

  // --- the asset protocol -------------------------------------------------

  static void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    static_cast<Impl*>(data)->serve_asset_request(request);
  }

  // Example: the request path "/%2Fhome%2Fa.png" loses its first slash and decodes to
  // "/home/a.png". An escape that cannot be decoded gives null, which is turned into an empty path
  // and refused like one outside the scope. A missing path ends the same way.
  void serve_asset_request(WebKitURISchemeRequest* request) {
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // "/<encoded absolute path>": the glue encodes the whole path as one
    // segment, so its slashes arrive as %2F.
    char* decoded = g_uri_unescape_string(raw_path != nullptr && *raw_path != '\0' ? raw_path + 1 : "", nullptr);
    std::string path = decoded != nullptr ? decoded : "";
    g_free(decoded);
    if (path.empty()) return fail(request, G_IO_ERROR_PERMISSION_DENIED, "path not allowed by the asset scope");
    // The scope check resolves the path and the read may wait on a slow
    // mount: both run on the blocking pool, and the answer comes back here.
    g_object_ref(request);
    // The job captures a copy of the scope pointer and not `this`, so it does not depend on the
    // shell still existing.
    runtime::blocking_pool().post([request, scope = scope, path = std::move(path)] {
      const bool allowed = scope->allows(path);
      // Starts as the refusal, so a disallowed path skips the file read and still has its error
      // text ready.
      base::Result<std::string, std::string> bytes = base::fail(std::string("path not allowed by the asset scope"));
      if (allowed) bytes = read_asset_file(path);
      post_to_main([request, allowed, path, bytes = std::move(bytes)]() mutable {
        if (!allowed) {
          LF_WARN(k_target, "asset protocol refused a path outside its scope");
          fail(request, G_IO_ERROR_PERMISSION_DENIED, bytes.error());
        } else if (!bytes) {
          LF_WARN(k_target, "asset protocol could not serve a file: " + bytes.error());
          fail(request, G_IO_ERROR_FAILED, "cannot read the file: " + bytes.error());
        } else {
          auto* text = new std::string(std::move(bytes).value());
          GBytes* body = g_bytes_new_with_free_func(text->data(), text->size(),
                                                    [](gpointer owned) { delete static_cast<std::string*>(owned); },
                                                    text);
          GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
          const auto size = static_cast<gint64>(g_bytes_get_size(body));
          g_bytes_unref(body);
          webkit_uri_scheme_request_finish(request, stream, size, std::string(mime_type_for(path)).c_str());
          g_object_unref(stream);
        }
        // Balances the reference taken before the pool job; the three branches above all come
        // here.
        g_object_unref(request);
      });
    });
  }

  // --- commands from the page ---------------------------------------------

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    static_cast<Impl*>(data)->handle_message(value, reply);
    return TRUE;
  }

  bool page_is_ours() const {
    const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    return uri != nullptr && std::string_view(uri).starts_with(std::string(k_origin) + "/");
  }

  // Turns one message into a command call and routes it. Order matters: the origin and the type
  // are tested before the text is read, and the text is parsed before a name can be matched. Shell
  // operations must also pass admits() for the window's label before the updater or the table sees
  // them; other names go to the application's command table.
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    startup_timing::mark("first page call");
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    // Each copy of this function shares the pending reply. When the resolver and its queued jobs
    // are gone without an answer, releasing the last copy rejects the call. Posting lets a handler
    // answer from another thread, as send() may run only on the main one.
    auto answer_on_main = [pending](lib::Answer answer) {
      post_to_main([pending, answer = std::move(answer)] { pending->send(answer); });
    };
    if (!page_is_ours() || !jsc_value_is_string(value)) {
      answer_on_main({lib::AnswerKind::Rejected, base::json_string("call refused: not from the application's page")});
      return;
    }
    char* text = jsc_value_to_string(value);
    auto request = parse_ipc_message(text != nullptr ? text : "", token);
    g_free(text);
    if (!request) {
      answer_on_main({lib::AnswerKind::Rejected, base::json_string("call refused: " + request.error())});
      return;
    }
    lib::CommandCall call{std::move(request.value().command), std::move(request.value().args),
                          lib::Resolver(answer_on_main)};
    if (is_shell_operation(call.name)) {
      if (!admits(call, context.window.label)) {
        call.resolver.reject_text("Command " + call.name + " not allowed by ACL");
        return;
      }
      // The updater is asked first: a name it handles is not looked up in `operations`.
      if (updater.handles(call.name)) {
        updater.run(call);
        return;
      }
      run_shell_operation(app, operations, call);
      return;
    }
    lib::dispatch_call(app, call, app::command_table());
  }

  // --- the shell's own operations (main thread) ------------------------------

  const app::AppIdentity& identity() const override { return context.identity; }
  const std::vector<std::string>& start_links() const override { return options.start_links; }
  bool window_is_focused() const override { return window != nullptr && gtk_window_is_active(GTK_WINDOW(window)); }
  Size window_inner_size() const override {
    Size size;
    if (window != nullptr) gtk_window_get_size(GTK_WINDOW(window), &size.width, &size.height);
    return size;
  }
  base::Result<void, std::string> open_url(const std::string& url) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return base::fail(gerror_text(error));
    return {};
  }
  // Only records the status and queues the quit, so the handler that called it returns before the
  // loop ends. The recorded value is read back through Shell::exit_status().
  void exit(int status) override {
    exit_status = status;
    post_to_main([] { gtk_main_quit(); });
  }
  // Does not start anything itself: it sets a flag to be read once the loop has quit. The file is
  // tested for existence and execute permission first, so a failure is reported to the page while
  // the window is still open.
  base::Result<void, std::string> restart() override {
    if (options.program_path.empty()) return base::fail(std::string("the program's file is not known"));
    if (::access(options.program_path.c_str(), X_OK) != 0) return base::fail(updater::os_error_text(errno));
    restart_requested = true;
    post_to_main([] { gtk_main_quit(); });
    return {};
  }

  // --- window events -------------------------------------------------------

  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) {
    static_cast<Impl*>(data)->drop_pending = true;
    return FALSE;  // the web view handles the drop for the page as well
  }

  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* selection,
                                    guint, guint, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->drop_pending) return;  // hovering asks for the data too
    self->drop_pending = false;
    gchar** uris = gtk_selection_data_get_uris(selection);
    std::vector<std::filesystem::path> paths;
    for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
      if (gchar* file = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.emplace_back(file);
        g_free(file);
      }
    }
    g_strfreev(uris);
    self->handle_drop(std::move(paths), x, y);
  }

  // Registration comes before the event, so a first path that was accepted is already in the asset
  // scope when the page hears of it. The event lists all dropped paths, though only the first is
  // registered. One file at (10, 20) gives
  // {"type":"drop","paths":["/tmp/a.png"],"position":{"x":10,"y":20}}.
  void handle_drop(std::vector<std::filesystem::path> paths, int x, int y) {
    register_dropped_paths(app.app_state().picked_roots(), *scope, paths);
    Json texts = Json::array();
    for (const auto& path : paths) texts.push_back(path.string());
    deliver("shell://drag-drop", Json{{"type", "drop"}, {"paths", texts}, {"position", {{"x", x}, {"y", y}}}}.dump());
  }

  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    static_cast<Impl*>(data)->deliver("shell://drag-drop", Json{{"type", "leave"}}.dump());
  }

  static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    // One handler serves both focus signals: `in` is nonzero on gaining the focus. Returning FALSE
    // lets GTK's own handling go on.
    static_cast<Impl*>(data)->deliver("shell://focus", event->in != 0 ? "true" : "false");
    return FALSE;
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->window != nullptr) gtk_widget_destroy(self->window);
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The view is destroyed with the window that contains it, so both pointers are cleared
    // together; jobs still queued test them for null before use.
    self->window = nullptr;
    self->view = nullptr;
    gtk_main_quit();
  }

  // --- automation -----------------------------------------------------------

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->context.identity.product_name.c_str());
    // Parts that do not parse stay 0: "1.4.2-beta" gives 1, 4, 2 and "1.4" gives 1, 4, 0.
    unsigned major = 0, minor = 0, micro = 0;
    (void)std::sscanf(self->context.identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
  }

  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // create_window returns at once when the window exists, so a later request gets the same view.
    self->create_window();
    return self->view;
  }

  // --- the window -----------------------------------------------------------

  void create_web_context() {
    // The cache directory counts only together with a data directory; with an empty web_data_dir
    // both are left to WebKit's defaults.
    WebKitWebsiteDataManager* data_manager =
        options.web_data_dir.empty()
            ? webkit_website_data_manager_new(nullptr)
            : webkit_website_data_manager_new("base-data-directory", options.web_data_dir.c_str(),
                                              "base-cache-directory", options.web_cache_dir.c_str(), nullptr);
    web_context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    const std::string app_scheme(k_app_scheme), asset_scheme(k_asset_scheme);
    webkit_web_context_register_uri_scheme(web_context, app_scheme.c_str(), serve_app, this, nullptr);
    webkit_web_context_register_uri_scheme(web_context, asset_scheme.c_str(), serve_asset, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    for (const auto& scheme : {app_scheme, asset_scheme}) {
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
    if (options.automation) {
      webkit_web_context_set_automation_allowed(web_context, TRUE);
      g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
  }

  void create_window() {
    if (window != nullptr) return;
    const auto& config = context.window;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, k_channel, nullptr);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + k_channel).c_str(),
                     G_CALLBACK(on_message), this);
    // The glue is added before the view exists, so it runs ahead of the page's own scripts. Top
    // frame only: embedded frames do not receive the script or the token in it.
    WebKitUserScript* glue =
        webkit_user_script_new(glue_script(token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, glue);
    webkit_user_script_unref(glue);

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                        content, "is-controlled-by-automation", options.automation ? TRUE : FALSE,
                                        nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    // Four bytes per pixel (RGBA), hence the row length k_icon_size * 4. The pixbuf borrows the
    // array instead of copying it, so the icon data must live as long as the pixbuf is in use.
    const auto& icon = window_icon();
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, k_icon_size, k_icon_size,
                                                 k_icon_size * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
    g_object_unref(pixbuf);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
    // A WebDriver session closes its browsing context through this signal.
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), this);
    if (config.drag_drop_enabled) {
      g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
      g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
      g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), this);
    }
    // The page "index.html" is the one served for its folder: the window opens
    // the folder, so the interface's router starts from "/", not from a path
    // it has no screen for.
    std::string page = config.url;
    if (page == "index.html" || page.ends_with("/index.html")) page.resize(page.size() - std::string_view("index.html").size());
    const std::string url = std::string(k_origin) + "/" + page;
    webkit_web_view_load_uri(view, url.c_str());
    if (config.visible) gtk_widget_show_all(window);
    if (config.focus) gtk_window_present(GTK_WINDOW(window));
    // Set last, so find_window returns nothing until the window is complete.
    window_ready = true;
  }

  // Main thread only.
  void deliver(const std::string& name, const std::string& payload_json) {
    // The view may have navigated elsewhere: an event is then dropped rather than run in a page
    // from another origin.
    if (view == nullptr || !page_is_ours()) return;
    const auto script = event_script(name, payload_json);
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
};

namespace {

// Carries a second launch's window requests to the main thread.
class MainWindowRaiser final : public RaisableWindow {
 public:
  explicit MainWindowRaiser(std::weak_ptr<Shell::Impl*> alive) : alive_(std::move(alive)) {}
  base::Result<void, std::string> unminimize() override {
    return on_main([](GtkWindow* w) { gtk_window_deiconify(w); });
  }
  base::Result<void, std::string> show() override {
    return on_main([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  }
  base::Result<void, std::string> set_focus() override {
    return on_main([](GtkWindow* w) { gtk_window_present(w); });
  }

 private:
  // Success here means only that the request was queued: the caller may be on another thread and
  // does not wait. The job locks the weak pointer on the main thread, where the shell lives, and
  // does nothing if the shell or its window is gone.
  template <class Fn>
  base::Result<void, std::string> on_main(Fn fn) {
    post_to_main([alive = alive_, fn] {
      const auto impl = alive.lock();
      if (impl && (*impl)->window != nullptr) fn(GTK_WINDOW((*impl)->window));
    });
    return {};
  }
  std::weak_ptr<Shell::Impl*> alive_;
};

}  // namespace

// `context` is kept by reference and must outlive the shell. The web context and its schemes are
// set up here, before create_main_window can load a page from them.
Shell::Shell(const AppContext& context, lib::AppHandle app, std::shared_ptr<AssetScopeMatcher> scope,
             ShellOptions options)
    : impl_(std::make_unique<Impl>(context, std::move(app), std::move(scope), std::move(options))) {
  impl_->create_web_context();
}

// Impl's members go after this body; `alive` expires with them, and queued jobs that hold it
// weakly then do nothing.
Shell::~Shell() {
  if (impl_->web_context != nullptr) g_object_unref(impl_->web_context);
}

void Shell::create_main_window() { impl_->create_window(); }

// The job owns its name and payload and holds the shell weakly; if the shell is gone when it runs,
// the event is dropped.
void Shell::deliver_event(std::string name, std::string payload_json) {
  post_to_main([alive = std::weak_ptr<Impl*>(impl_->alive), name = std::move(name),
                payload = std::move(payload_json)] {
    if (const auto impl = alive.lock()) (*impl)->deliver(name, payload);
  });
}

// Null for another label or before create_window has finished. It reads only the label and the
// atomic flag and leaves the GTK objects alone, so it may run off the main thread.
std::shared_ptr<RaisableWindow> Shell::find_window(std::string_view label) {
  if (label != impl_->context.window.label || !impl_->window_ready) return nullptr;
  return std::make_shared<MainWindowRaiser>(impl_->alive);
}

int Shell::exit_status() const { return impl_->exit_status; }

bool Shell::restart_requested() const { return impl_->restart_requested; }

// The pointer is not owned: the shell must stay alive while attached. Attaching null makes later
// events drop again.
void ShellEmitter::attach(Shell* shell) { shell_ = shell; }

// Reports success even without a shell, as a missing target is not an error. The views are copied
// because the event is delivered after this call has returned.
base::Result<void, std::string> ShellEmitter::deliver(std::string_view name, std::string_view payload_json) {
  if (auto* shell = shell_.load()) shell->deliver_event(std::string(name), std::string(payload_json));
  return {};
}

}  // namespace platform::gtk
