#include "platform/qt/host_window.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

namespace quelmora::qt {
namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace

std::unique_ptr<HostWindow> HostWindow::Open(std::optional<std::uint32_t> id, Events events) {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr) return nullptr;
  xcb_connection_t* connection = x11->connection();
  const std::uint32_t window =
      id ? *id : xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

  // Errors are taken here, so that a wrong id is not also logged by Qt.
  xcb_generic_error_t* error = nullptr;
  ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                      &error),
      &std::free);
  std::free(error);
  error = nullptr;
  ReplyPtr<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), &error), &std::free);
  std::free(error);
  if (!attributes || !geometry) return nullptr;
  // Add to the events this client already takes from the window (Qt takes
  // some from the root): sizes and destruction.
  const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);

  std::unique_ptr<HostWindow> host(new HostWindow(
      connection, window, QSize(geometry->width, geometry->height), std::move(events)));
  QCoreApplication::instance()->installNativeEventFilter(host.get());
  return host;
}

HostWindow::HostWindow(xcb_connection_t* connection, std::uint32_t id, QSize size, Events events)
    : connection_(connection), id_(id), size_(size), events_(std::move(events)) {}

HostWindow::~HostWindow() {
  // Windows still embedded must not go down with Qt's handle on their
  // parent: the owner of the host window destroys it, not us.
  if (foreign_) {
    for (QWindow* child : foreign_->findChildren<QWindow*>(Qt::FindDirectChildrenOnly)) {
      child->hide();
      child->setParent(nullptr);
    }
  }
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

void HostWindow::Embed(QWidget& widget) {
  widget.winId();  // the native window must exist to be given a parent
  if (!foreign_) foreign_.reset(QWindow::fromWinId(id_));
  widget.windowHandle()->setParent(foreign_.get());
  widget.setGeometry(0, 0, size_.width(), size_.height());
}

bool HostWindow::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
      const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
      if (configure->window != id_) break;
      const QSize size(configure->width, configure->height);
      if (size != size_) {
        size_ = size;
        if (events_.resized) events_.resized();
      }
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
      if (destroyed->window == id_ && events_.gone) events_.gone();
      break;
    }
    default:
      break;
  }
  return false;  // Qt sees every event as well
}

bool CanOpenDisplay(const std::string& name) {
  xcb_connection_t* connection = xcb_connect(name.empty() ? nullptr : name.c_str(), nullptr);
  const bool usable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return usable;
}

}  // namespace quelmora::qt
