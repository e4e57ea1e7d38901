/*
 * Opens GIO's shared library at run time and gathers the functions this program calls into one
 * table of pointers. Gio() hands out that table, and the first call to it runs Load(), which
 * either resolves the whole table or yields null. Callers therefore test the one pointer from
 * Gio() and then use its entries without testing them one by one.
 */
#include "platform/dbus/gio_library.h"

#include "platform/posix/shared_library.h"

namespace quelmora::dbus {
namespace {

const GioLibrary* Load() {
  void* library = posix::OpenSharedLibrary("libgio-2.0.so.0");
  if (library == nullptr) return nullptr;
  // Static because the pointer returned below must outlive this call. Nothing here closes the
  // library again, so the addresses in the table stay usable.
  static GioLibrary functions;
  GioLibrary& f = functions;
  // GLib's and GObject's functions are found through GIO, which needs them.
  const bool found =
      posix::FindFunction(library, "g_bus_get_sync", f.bus_get_sync) &&
      posix::FindFunction(library, "g_dbus_connection_set_exit_on_close",
                          f.connection_set_exit_on_close) &&
      posix::FindFunction(library, "g_dbus_connection_call_sync", f.connection_call_sync) &&
      posix::FindFunction(library, "g_dbus_connection_signal_subscribe",
                          f.connection_signal_subscribe) &&
      posix::FindFunction(library, "g_dbus_connection_signal_unsubscribe",
                          f.connection_signal_unsubscribe) &&
      posix::FindFunction(library, "g_dbus_connection_is_closed", f.connection_is_closed) &&
      posix::FindFunction(library, "g_error_free", f.error_free) &&
      posix::FindFunction(library, "g_variant_new", f.variant_new) &&
      posix::FindFunction(library, "g_variant_get", f.variant_get) &&
      posix::FindFunction(library, "g_variant_unref", f.variant_unref) &&
      posix::FindFunction(library, "g_variant_is_of_type", f.variant_is_of_type) &&
      posix::FindFunction(library, "g_object_unref", f.object_unref) &&
      posix::FindFunction(library, "g_signal_connect_data", f.signal_connect_data) &&
      posix::FindFunction(library, "g_signal_handler_disconnect", f.signal_handler_disconnect) &&
      posix::FindFunction(library, "g_main_context_new", f.main_context_new) &&
      posix::FindFunction(library, "g_main_context_unref", f.main_context_unref) &&
      posix::FindFunction(library, "g_main_context_acquire", f.main_context_acquire) &&
      posix::FindFunction(library, "g_main_context_release", f.main_context_release) &&
      posix::FindFunction(library, "g_main_context_iteration", f.main_context_iteration) &&
      posix::FindFunction(library, "g_main_context_push_thread_default",
                          f.main_context_push_thread_default) &&
      posix::FindFunction(library, "g_main_context_pop_thread_default",
                          f.main_context_pop_thread_default) &&
      posix::FindFunction(library, "g_main_context_prepare", f.main_context_prepare) &&
      posix::FindFunction(library, "g_main_context_query", f.main_context_query) &&
      posix::FindFunction(library, "g_main_context_check", f.main_context_check) &&
      posix::FindFunction(library, "g_main_context_dispatch", f.main_context_dispatch);
  // The chain of && stops at the first function not found and leaves the later entries unfilled,
  // so a partial table is not handed out.
  return found ? &functions : nullptr;
}

}  // namespace

const GioLibrary* Gio() {
  // A local static is initialised once even when several threads arrive together: the others wait
  // for Load() to end. A null result is kept too.
  static const GioLibrary* const loaded = Load();
  return loaded;
}

}  // namespace quelmora::dbus
