#include "standalone/app/native_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/window.h>

#include <cstdint>

namespace velmor {

void* nativeClientWindow(wxWindow* window) {
  if (!window) return nullptr;
  GtkWidget* widget = window->GetHandle();
  if (!widget) return nullptr;
  if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
  GdkWindow* client = window->GTKGetDrawingWindow();
  if (!client) client = gtk_widget_get_window(widget);
  if (!client || !GDK_IS_X11_WINDOW(client)) return nullptr;
  // A child window of its own on the server, so other clients can parent to it.
  if (!gdk_window_ensure_native(client)) return nullptr;
  // The toolkit buffers its requests; the window must exist on the server before another
  // connection (the editor's own) creates a child in it.
  gdk_display_sync(gdk_window_get_display(client));
  return reinterpret_cast<void*>(static_cast<uintptr_t>(gdk_x11_window_get_xid(client)));
}

}  // namespace velmor
