// The portal's parent window on Wayland: the window exported through the
// compositor's xdg-foreign, under a handle that another client can import.
// Run natively on Wayland under compositors that export (sway, mutter) and
// under one that does not (weston); SUCH_EXPECT_EXPORT says which.

#include "desktop/xdg/DesktopPortal.h"

#include "xdg-foreign-unstable-v1-client-protocol.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <cstring>
#include <wayland-client.h>

class tst_WaylandExport : public QObject {
    Q_OBJECT
private slots:
    void portalParentNamesTheWindow();
};

namespace {

// A client of its own, as the portal is: which importers the compositor
// offers, and whether a handle names a surface it knows.
class OtherClient {
public:
    OtherClient() : display_(wl_display_connect(nullptr))
    {
        if (display_ == nullptr)
            return;
        wl_registry* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &registryListener, this);
        wl_display_roundtrip(display_);
        wl_registry_destroy(registry);
    }
    ~OtherClient()
    {
        if (v2_ != nullptr)
            zxdg_importer_v2_destroy(v2_);
        if (v1_ != nullptr)
            zxdg_importer_v1_destroy(v1_);
        if (display_ != nullptr)
            wl_display_disconnect(display_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return display_ != nullptr; }
    bool offersForeign() const { return v2_ != nullptr || v1_ != nullptr; }

    // The compositor destroys an import at once whose handle it does not know.
    bool imports(const QString& handle)
    {
        bool destroyed = false;
        const QByteArray name = handle.toUtf8();
        if (v2_ != nullptr) {
            static const zxdg_imported_v2_listener listener{
                [](void* data, zxdg_imported_v2*) { *static_cast<bool*>(data) = true; }};
            zxdg_imported_v2* imported = zxdg_importer_v2_import_toplevel(v2_, name.constData());
            zxdg_imported_v2_add_listener(imported, &listener, &destroyed);
            wl_display_roundtrip(display_);
            zxdg_imported_v2_destroy(imported);
        } else {
            static const zxdg_imported_v1_listener listener{
                [](void* data, zxdg_imported_v1*) { *static_cast<bool*>(data) = true; }};
            zxdg_imported_v1* imported = zxdg_importer_v1_import(v1_, name.constData());
            zxdg_imported_v1_add_listener(imported, &listener, &destroyed);
            wl_display_roundtrip(display_);
            zxdg_imported_v1_destroy(imported);
        }
        return !destroyed;
    }

private:
    static void announce(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<OtherClient*>(data);
        if (std::strcmp(interface, zxdg_importer_v2_interface.name) == 0)
            self->v2_ =
                static_cast<zxdg_importer_v2*>(wl_registry_bind(registry, name, &zxdg_importer_v2_interface, 1));
        else if (std::strcmp(interface, zxdg_importer_v1_interface.name) == 0)
            self->v1_ =
                static_cast<zxdg_importer_v1*>(wl_registry_bind(registry, name, &zxdg_importer_v1_interface, 1));
    }
    static void remove(void*, wl_registry*, uint32_t) {}
    static constexpr wl_registry_listener registryListener{announce, remove};

    wl_display* display_;
    zxdg_importer_v2* v2_ = nullptr;
    zxdg_importer_v1* v1_ = nullptr;
};

} // namespace

void tst_WaylandExport::portalParentNamesTheWindow()
{
    QVERIFY(QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
    OtherClient portal;
    QVERIFY(portal.connected());
    const bool expectExport = qgetenv("SUCH_EXPECT_EXPORT") == "1";
    QCOMPARE(portal.offersForeign(), expectExport);

    QWidget window;
    window.resize(300, 200);
    // Before the window has a surface there is nothing to export.
    QCOMPARE(desktop::portalParentWindow(&window), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* child = new QWidget(&window);
    const QString parent = desktop::portalParentWindow(child);
    if (!expectExport) {
        QCOMPARE(parent, QString());
        return;
    }
    QVERIFY2(parent.startsWith(QLatin1String("wayland:")) && parent.size() > 8, qPrintable(parent));
    QCOMPARE(desktop::portalParentWindow(&window), parent);
    QVERIFY(portal.imports(parent.mid(8)));
    QVERIFY(!portal.imports(QStringLiteral("kein-solches-fenster")));
}

QTEST_MAIN(tst_WaylandExport)
#include "tst_WaylandExport.moc"
