#pragma once

#include <gio/gio.h>

#include <memory>

#include "platform/dbus/gio_library.h"

namespace quelmora::dbus {

struct VariantUnref {
  void operator()(GVariant* variant) const { Gio()->variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct ObjectUnref {
  void operator()(gpointer object) const { Gio()->object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

// The session bus, shared within the process, that does not end the
// process when it closes; null when it cannot be reached (or GIO cannot be
// loaded).
Connection SessionConnection();

// A method call that waits for its answer (at most two seconds) and never
// starts the service: the answer, of `reply_type`, or null on any error.
Variant CallMethod(GDBusConnection* connection, const char* name, const char* path,
                   const char* interface, const char* method, GVariant* parameters,
                   const char* reply_type);

}  // namespace quelmora::dbus
