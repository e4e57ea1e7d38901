#pragma once

#include <gio/gio.h>

// GIO's functions that the session-bus idle source and blockers call, from
// the library loaded when the idle watcher first asks the session bus
// rather than linked: the saver, which never does, maps neither GIO nor
// the GLib it brings.
namespace quelmora::dbus {

struct GioLibrary {
  decltype(&g_bus_get_sync) bus_get_sync;
  decltype(&g_dbus_connection_set_exit_on_close) connection_set_exit_on_close;
  decltype(&g_dbus_connection_call_sync) connection_call_sync;
  decltype(&g_dbus_connection_signal_subscribe) connection_signal_subscribe;
  decltype(&g_dbus_connection_signal_unsubscribe) connection_signal_unsubscribe;
  decltype(&g_dbus_connection_is_closed) connection_is_closed;
  decltype(&g_error_free) error_free;
  decltype(&g_variant_new) variant_new;
  decltype(&g_variant_get) variant_get;
  decltype(&g_variant_unref) variant_unref;
  decltype(&g_variant_is_of_type) variant_is_of_type;
  decltype(&g_object_unref) object_unref;
  decltype(&g_signal_connect_data) signal_connect_data;
  decltype(&g_signal_handler_disconnect) signal_handler_disconnect;
  decltype(&g_main_context_new) main_context_new;
  decltype(&g_main_context_unref) main_context_unref;
  decltype(&g_main_context_acquire) main_context_acquire;
  decltype(&g_main_context_release) main_context_release;
  decltype(&g_main_context_iteration) main_context_iteration;
  decltype(&g_main_context_push_thread_default) main_context_push_thread_default;
  decltype(&g_main_context_pop_thread_default) main_context_pop_thread_default;
  decltype(&g_main_context_prepare) main_context_prepare;
  decltype(&g_main_context_query) main_context_query;
  decltype(&g_main_context_check) main_context_check;
  decltype(&g_main_context_dispatch) main_context_dispatch;
};

// The library, loaded at the first call; null when it cannot be (not
// installed, or lacking one of the functions), for good.
const GioLibrary* Gio();

// A GVariant type from its text, as G_VARIANT_TYPE makes one without the
// check (a function of GLib's) it adds.
inline const GVariantType* VariantType(const char* text) {
  return reinterpret_cast<const GVariantType*>(text);
}

}  // namespace quelmora::dbus
