#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

// gdk-pixbuf's functions that the picture reader calls, from the library
// loaded at the first picture read rather than linked: a saver that shows
// the built-in picture never maps gdk-pixbuf and the GLib it brings, which
// would double the libraries loaded before the program's first instruction
// (and the time a signal then still ends it by its default action).
namespace quelmora::pixbuf {

struct PixbufLibrary {
  decltype(&gdk_pixbuf_loader_new_with_type) loader_new_with_type;
  decltype(&gdk_pixbuf_loader_write) loader_write;
  decltype(&gdk_pixbuf_loader_close) loader_close;
  decltype(&gdk_pixbuf_loader_get_pixbuf) loader_get_pixbuf;
  decltype(&gdk_pixbuf_loader_set_size) loader_set_size;
  decltype(&gdk_pixbuf_get_width) get_width;
  decltype(&gdk_pixbuf_get_height) get_height;
  decltype(&gdk_pixbuf_get_n_channels) get_n_channels;
  decltype(&gdk_pixbuf_get_bits_per_sample) get_bits_per_sample;
  decltype(&gdk_pixbuf_get_colorspace) get_colorspace;
  decltype(&gdk_pixbuf_get_has_alpha) get_has_alpha;
  decltype(&gdk_pixbuf_get_rowstride) get_rowstride;
  decltype(&gdk_pixbuf_read_pixels) read_pixels;
  decltype(&g_signal_connect_data) signal_connect_data;
  decltype(&g_object_unref) object_unref;
};

// The library, loaded at the first call; null when it cannot be (not
// installed, or lacking one of the functions), for good.
const PixbufLibrary* Pixbuf();

}  // namespace quelmora::pixbuf
