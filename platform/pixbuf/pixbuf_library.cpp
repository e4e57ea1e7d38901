/*
 * Looks up gdk-pixbuf's functions by name at run time and hands them out as one table of pointers.
 * Pixbuf() runs Load() on its first call and keeps the answer. Load() opens the library and fills
 * the table, which it gives out only when each lookup succeeded, so a caller checks one pointer.
 */
#include "platform/pixbuf/pixbuf_library.h"

#include "platform/posix/shared_library.h"

namespace quelmora::pixbuf {
namespace {

const PixbufLibrary* Load() {
  void* library = posix::OpenSharedLibrary("libgdk_pixbuf-2.0.so.0");
  if (library == nullptr) return nullptr;
  static PixbufLibrary functions;
  PixbufLibrary& f = functions;
  // g_signal_connect_data and g_object_unref are GObject's, which the
  // library needs: found through it.
  const bool found =
      posix::FindFunction(library, "gdk_pixbuf_loader_new_with_type", f.loader_new_with_type) &&
      posix::FindFunction(library, "gdk_pixbuf_loader_write", f.loader_write) &&
      posix::FindFunction(library, "gdk_pixbuf_loader_close", f.loader_close) &&
      posix::FindFunction(library, "gdk_pixbuf_loader_get_pixbuf", f.loader_get_pixbuf) &&
      posix::FindFunction(library, "gdk_pixbuf_loader_set_size", f.loader_set_size) &&
      posix::FindFunction(library, "gdk_pixbuf_get_width", f.get_width) &&
      posix::FindFunction(library, "gdk_pixbuf_get_height", f.get_height) &&
      posix::FindFunction(library, "gdk_pixbuf_get_n_channels", f.get_n_channels) &&
      posix::FindFunction(library, "gdk_pixbuf_get_bits_per_sample", f.get_bits_per_sample) &&
      posix::FindFunction(library, "gdk_pixbuf_get_colorspace", f.get_colorspace) &&
      posix::FindFunction(library, "gdk_pixbuf_get_has_alpha", f.get_has_alpha) &&
      posix::FindFunction(library, "gdk_pixbuf_get_rowstride", f.get_rowstride) &&
      posix::FindFunction(library, "gdk_pixbuf_read_pixels", f.read_pixels) &&
      posix::FindFunction(library, "g_signal_connect_data", f.signal_connect_data) &&
      posix::FindFunction(library, "g_object_unref", f.object_unref);
  // The && chain stops at the first name not found and leaves the later members null, so a partly
  // filled table must not be handed out.
  return found ? &functions : nullptr;
}

}  // namespace

const PixbufLibrary* Pixbuf() {
  // The language runs this initialiser once even if threads race here; a null is kept too, so a
  // failed load is not tried again.
  static const PixbufLibrary* const loaded = Load();
  return loaded;
}

}  // namespace quelmora::pixbuf
