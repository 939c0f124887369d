#include "desktop/xdg/WaylandExport.h"

#include "xdg-foreign-unstable-v1-client-protocol.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>
#include <wayland-client.h>

namespace desktop {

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

// What the program holds on Qt's connection for the export: a queue of its
// own, so that waiting for an answer dispatches nothing of Qt's, the
// exporters the compositor offers, and the last export, which stays alive
// so that its handle stays valid for the portal. Released before Qt closes
// the connection.
struct Exports {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    zxdg_exporter_v2* v2 = nullptr;
    zxdg_exporter_v1* v1 = nullptr;
    wl_surface* surface = nullptr;
    zxdg_exported_v2* exportedV2 = nullptr;
    zxdg_exported_v1* exportedV1 = nullptr;
    QString handle;

    void unexport()
    {
        if (exportedV2 != nullptr)
            zxdg_exported_v2_destroy(exportedV2);
        if (exportedV1 != nullptr)
            zxdg_exported_v1_destroy(exportedV1);
        exportedV2 = nullptr;
        exportedV1 = nullptr;
        surface = nullptr;
        handle.clear();
    }
    void release()
    {
        unexport();
        if (v2 != nullptr)
            zxdg_exporter_v2_destroy(v2);
        if (v1 != nullptr)
            zxdg_exporter_v1_destroy(v1);
        if (queue != nullptr)
            wl_event_queue_destroy(queue);
        *this = {};
    }
};

Exports& exports()
{
    static Exports held;
    return held;
}

void announceGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* held = static_cast<Exports*>(data);
    if (std::strcmp(interface, zxdg_exporter_v2_interface.name) == 0)
        held->v2 = static_cast<zxdg_exporter_v2*>(wl_registry_bind(registry, name, &zxdg_exporter_v2_interface, 1));
    else if (std::strcmp(interface, zxdg_exporter_v1_interface.name) == 0)
        held->v1 = static_cast<zxdg_exporter_v1*>(wl_registry_bind(registry, name, &zxdg_exporter_v1_interface, 1));
}

void removeGlobal(void*, wl_registry*, uint32_t)
{
}

const wl_registry_listener registryListener{announceGlobal, removeGlobal};

// Binds the exporters once; the registry is not needed after that.
void bindExporters(Exports& held, wl_display* display)
{
    held.display = display;
    held.queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), held.queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &registryListener, &held);
    wl_display_roundtrip_queue(display, held.queue);
    wl_registry_destroy(registry);
    qAddPostRoutine([] { exports().release(); });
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

    Exports& held = exports();
    if (held.display == nullptr)
        bindExporters(held, display);
    // A window's surface is exported once; another surface replaces it.
    if (surface == held.surface && !held.handle.isEmpty())
        return held.handle;
    held.unexport();
    if (held.v2 != nullptr) {
        held.exportedV2 = zxdg_exporter_v2_export_toplevel(held.v2, surface);
        zxdg_exported_v2_add_listener(held.exportedV2, &exportedV2Listener, &held.handle);
    } else if (held.v1 != nullptr) {
        held.exportedV1 = zxdg_exporter_v1_export(held.v1, surface);
        zxdg_exported_v1_add_listener(held.exportedV1, &exportedV1Listener, &held.handle);
    } else {
        return {};
    }
    held.surface = surface;
    // The compositor answers the export with the handle at once.
    wl_display_roundtrip_queue(display, held.queue);
    return held.handle;
}

} // namespace desktop
