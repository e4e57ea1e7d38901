#include "platform/dbus/gio_library.h"

#include <dlfcn.h>

namespace quelmora::dbus {
namespace {

template <typename Function>
bool Find(void* library, const char* name, Function& into) {
  into = reinterpret_cast<Function>(::dlsym(library, name));
  return into != nullptr;
}

const GioLibrary* Load() {
  void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static GioLibrary functions;
  GioLibrary& f = functions;
  // GLib's and GObject's functions are found through GIO, which needs them.
  const bool found =
      Find(library, "g_bus_get_sync", f.bus_get_sync) &&
      Find(library, "g_dbus_connection_set_exit_on_close", f.connection_set_exit_on_close) &&
      Find(library, "g_dbus_connection_call_sync", f.connection_call_sync) &&
      Find(library, "g_dbus_connection_signal_subscribe", f.connection_signal_subscribe) &&
      Find(library, "g_dbus_connection_signal_unsubscribe", f.connection_signal_unsubscribe) &&
      Find(library, "g_dbus_connection_is_closed", f.connection_is_closed) &&
      Find(library, "g_error_free", f.error_free) &&
      Find(library, "g_variant_new", f.variant_new) &&
      Find(library, "g_variant_get", f.variant_get) &&
      Find(library, "g_variant_unref", f.variant_unref) &&
      Find(library, "g_variant_is_of_type", f.variant_is_of_type) &&
      Find(library, "g_object_unref", f.object_unref) &&
      Find(library, "g_signal_connect_data", f.signal_connect_data) &&
      Find(library, "g_signal_handler_disconnect", f.signal_handler_disconnect) &&
      Find(library, "g_main_context_new", f.main_context_new) &&
      Find(library, "g_main_context_unref", f.main_context_unref) &&
      Find(library, "g_main_context_acquire", f.main_context_acquire) &&
      Find(library, "g_main_context_release", f.main_context_release) &&
      Find(library, "g_main_context_iteration", f.main_context_iteration) &&
      Find(library, "g_main_context_push_thread_default", f.main_context_push_thread_default) &&
      Find(library, "g_main_context_pop_thread_default", f.main_context_pop_thread_default) &&
      Find(library, "g_main_context_prepare", f.main_context_prepare) &&
      Find(library, "g_main_context_query", f.main_context_query) &&
      Find(library, "g_main_context_check", f.main_context_check) &&
      Find(library, "g_main_context_dispatch", f.main_context_dispatch);
  // Kept loaded for the rest of the run: its connections and types live on.
  return found ? &functions : nullptr;
}

}  // namespace

const GioLibrary* Gio() {
  static const GioLibrary* const loaded = Load();
  return loaded;
}

}  // namespace quelmora::dbus
