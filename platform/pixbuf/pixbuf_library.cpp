#include "platform/pixbuf/pixbuf_library.h"

#include <dlfcn.h>

namespace quelmora::pixbuf {
namespace {

// Each function by its name into the member it is stored in; false when
// one is missing.
template <typename Function>
bool Find(void* library, const char* name, Function& into) {
  into = reinterpret_cast<Function>(::dlsym(library, name));
  return into != nullptr;
}

const PixbufLibrary* Load() {
  // Local: nothing of it becomes visible to what is loaded later.
  void* library = ::dlopen("libgdk_pixbuf-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static PixbufLibrary functions;
  PixbufLibrary& f = functions;
  // g_signal_connect_data and g_object_unref are GObject's, which the
  // library needs: found through it.
  const bool found = Find(library, "gdk_pixbuf_loader_new_with_type", f.loader_new_with_type) &&
                     Find(library, "gdk_pixbuf_loader_write", f.loader_write) &&
                     Find(library, "gdk_pixbuf_loader_close", f.loader_close) &&
                     Find(library, "gdk_pixbuf_loader_get_pixbuf", f.loader_get_pixbuf) &&
                     Find(library, "gdk_pixbuf_loader_set_size", f.loader_set_size) &&
                     Find(library, "gdk_pixbuf_get_width", f.get_width) &&
                     Find(library, "gdk_pixbuf_get_height", f.get_height) &&
                     Find(library, "gdk_pixbuf_get_n_channels", f.get_n_channels) &&
                     Find(library, "gdk_pixbuf_get_bits_per_sample", f.get_bits_per_sample) &&
                     Find(library, "gdk_pixbuf_get_colorspace", f.get_colorspace) &&
                     Find(library, "gdk_pixbuf_get_has_alpha", f.get_has_alpha) &&
                     Find(library, "gdk_pixbuf_get_rowstride", f.get_rowstride) &&
                     Find(library, "gdk_pixbuf_read_pixels", f.read_pixels) &&
                     Find(library, "g_signal_connect_data", f.signal_connect_data) &&
                     Find(library, "g_object_unref", f.object_unref);
  // Kept loaded for the rest of the run: its pixbufs and types live on.
  return found ? &functions : nullptr;
}

}  // namespace

const PixbufLibrary* Pixbuf() {
  static const PixbufLibrary* const loaded = Load();
  return loaded;
}

}  // namespace quelmora::pixbuf
