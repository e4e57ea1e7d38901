#pragma once

#include <QAbstractNativeEventFilter>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;
class QWindow;
struct xcb_connection_t;

namespace quelmora::qt {

// A window another program owns (a screen-saver daemon's, a preview's, the
// root window) that the saver draws into. It follows the window's size from
// the X server's events and tells when the window is gone.
class HostWindow final : public QAbstractNativeEventFilter {
 public:
  struct Events {
    std::function<void()> resized;  // size() has changed
    std::function<void()> gone;     // the window was destroyed
  };

  // `id` on Qt's X connection, or the root window when empty. Null when
  // the window does not exist or the platform is not X11.
  static std::unique_ptr<HostWindow> Open(std::optional<std::uint32_t> id, Events events);
  ~HostWindow() override;

  std::uint32_t id() const { return id_; }
  QSize size() const { return size_; }

  // Makes `widget`'s window a child of this one, covering it (set its
  // geometry again after a resize).
  void Embed(QWidget& widget);

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  HostWindow(xcb_connection_t* connection, std::uint32_t id, QSize size, Events events);

  xcb_connection_t* connection_;
  std::uint32_t id_;
  QSize size_;
  Events events_;
  // Qt's handle on the window, parent of the embedded ones; it outlives
  // them, as the runtime that owns this outlives the forms.
  std::unique_ptr<QWindow> foreign_;
};

// Whether an X display can be opened (the one $DISPLAY names when `name` is
// empty); no Qt application is needed.
bool CanOpenDisplay(const std::string& name);

}  // namespace quelmora::qt
