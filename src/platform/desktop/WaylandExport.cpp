/*
 * Obtains a handle by which another Wayland client can refer to one of our windows, using the
 * xdg-foreign protocol. The Wayland display and surface come from Qt, an exporter is bound once
 * per display, and the surface is exported through v2 or, failing that, v1. The answer arrives as
 * an event on a private queue, and a blocking round trip there turns it into a plain return value.
 * Bound exporters, the last surface and its handle live in function statics without a lock, so
 * calls must not overlap.
 */
#include "platform/desktop/WaylandExport.h"

#include "xdg-foreign-unstable-v1-client-protocol.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>
#include <wayland-client.h>

namespace platform {

namespace {

// Qt 6.4 has no public way to the Wayland objects; its platform plugin hands
// them out through the native interface by these names.
wl_display* qtDisplay()
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native == nullptr ? nullptr : static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
}

wl_surface* qtSurface(QWindow* window)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native == nullptr ? nullptr : static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
}

// Our requests and their answers go through a queue of our own, so that
// waiting for them dispatches nothing of Qt's.
struct Exporters {
    wl_event_queue* queue = nullptr;
    zxdg_exporter_v2* v2 = nullptr;
    zxdg_exporter_v1* v1 = nullptr;
};

void announceGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* exporters = static_cast<Exporters*>(data);
    // Called for each global the compositor lists. Both versions may get bound; the preference for
    // v2 is applied later, when a surface is exported.
    if (std::strcmp(interface, zxdg_exporter_v2_interface.name) == 0)
        exporters->v2 =
            static_cast<zxdg_exporter_v2*>(wl_registry_bind(registry, name, &zxdg_exporter_v2_interface, 1));
    else if (std::strcmp(interface, zxdg_exporter_v1_interface.name) == 0)
        exporters->v1 =
            static_cast<zxdg_exporter_v1*>(wl_registry_bind(registry, name, &zxdg_exporter_v1_interface, 1));
}

void removeGlobal(void*, wl_registry*, uint32_t)
{
}

const wl_registry_listener registryListener{announceGlobal, removeGlobal};

// Bound once per connection; the registry is not needed after that.
Exporters& exportersOn(wl_display* display)
{
    static wl_display* boundOn = nullptr;
    static Exporters exporters;
    // Entered on the first call and whenever the display differs. A compositor without either
    // exporter is remembered too, as null pointers, and is not asked again.
    if (boundOn != display) {
        boundOn = display;
        exporters = {};
        exporters.queue = wl_display_create_queue(display);
        // The queue is set on a wrapper so that Qt's own display proxy stays on its queue. The
        // registry inherits the private queue as it is created, and so does what is bound from it,
        // leaving no moment in which an event could land on Qt's queue.
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), exporters.queue);
        wl_registry* registry = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        wl_registry_add_listener(registry, &registryListener, &exporters);
        wl_display_roundtrip_queue(display, exporters.queue);
        wl_registry_destroy(registry);
    }
    return exporters;
}

void takeHandle(void* data, const char* handle)
{
    *static_cast<QString*>(data) = QString::fromUtf8(handle);
}

const zxdg_exported_v2_listener exportedV2Listener{
    [](void* data, zxdg_exported_v2*, const char* handle) { takeHandle(data, handle); }};
const zxdg_exported_v1_listener exportedV1Listener{
    [](void* data, zxdg_exported_v1*, const char* handle) { takeHandle(data, handle); }};

} // namespace

QString exportedWaylandHandle(QWindow* window)
{
    if (window == nullptr || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return {};
    wl_display* display = qtDisplay();
    wl_surface* surface = qtSurface(window);
    if (display == nullptr || surface == nullptr)
        return {};

    // The last export, kept: a window's surface is exported once.
    static wl_surface* exportedSurface = nullptr;
    // Static because the listener gets its address and writes to it when the event is dispatched.
    static QString handle;
    // An empty handle does not count as kept, so a failed export is tried again on the next call.
    if (surface == exportedSurface && !handle.isEmpty())
        return handle;
    Exporters& exporters = exportersOn(display);
    exportedSurface = surface;
    handle.clear();
    if (exporters.v2 != nullptr) {
        // The exported object is kept alive on purpose: destroying it would revoke the handle.
        zxdg_exported_v2* exported = zxdg_exporter_v2_export_toplevel(exporters.v2, surface);
        zxdg_exported_v2_add_listener(exported, &exportedV2Listener, &handle);
    } else if (exporters.v1 != nullptr) {
        zxdg_exported_v1* exported = zxdg_exporter_v1_export(exporters.v1, surface);
        zxdg_exported_v1_add_listener(exported, &exportedV1Listener, &handle);
    } else {
        return {};
    }
    // The compositor answers the export with the handle at once.
    wl_display_roundtrip_queue(display, exporters.queue);
    return handle;
}

} // namespace platform
