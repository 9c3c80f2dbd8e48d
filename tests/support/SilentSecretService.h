// A keyring that never answers, as one waiting for the user's password at a desktop's
// prompt: a connection of its own on the session bus takes every call made to it and answers
// none. While it lives, the process's keychain calls go to it (the default service is opened
// afresh on its name); after, to the session's Secret Service again.
#pragma once

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qv::test {

class SilentSecretService {
public:
    SilentSecretService()
    {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!address)
            return;
        m_bus = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        if (!m_bus)
            return;
        m_filter = g_dbus_connection_add_filter(m_bus, &Swallow, nullptr, nullptr);
        if (const char* before = std::getenv("SECRET_SERVICE_BUS_NAME"))
            m_before = before;
        ::setenv("SECRET_SERVICE_BUS_NAME", g_dbus_connection_get_unique_name(m_bus), 1);
        secret_service_disconnect();
    }
    ~SilentSecretService()
    {
        if (m_before)
            ::setenv("SECRET_SERVICE_BUS_NAME", m_before->c_str(), 1);
        else
            ::unsetenv("SECRET_SERVICE_BUS_NAME");
        secret_service_disconnect();
        if (m_bus) {
            g_dbus_connection_remove_filter(m_bus, m_filter);
            g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
            g_object_unref(m_bus);
        }
    }
    SilentSecretService(const SilentSecretService&) = delete;
    SilentSecretService& operator=(const SilentSecretService&) = delete;

    bool ok() const { return m_bus != nullptr; }

private:
    // Every call to us is dropped unanswered; the bus's own messages pass.
    static GDBusMessage* Swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer)
    {
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            g_object_unref(message);
            return nullptr;
        }
        return message;
    }

    GDBusConnection* m_bus = nullptr;
    guint m_filter = 0;
    std::optional<std::string> m_before;
};

} // namespace qv::test
