/*
 * Makes a trial X connection and drops it again.
 */
#include "platform/qt/display_check.h"

#include <xcb/xcb.h>

namespace quelmora::qt {

bool CanOpenDisplay(const std::string& name) {
  xcb_connection_t* connection = xcb_connect(name.empty() ? nullptr : name.c_str(), nullptr);
  // xcb_connect never returns null; failure shows only here, and the disconnect is still due.
  const bool usable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return usable;
}

}  // namespace quelmora::qt
