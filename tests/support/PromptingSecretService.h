// A locked keyring: a Secret Service stand-in on the session bus that opens sessions and
// finds no items, but answers every store with a prompt for the keyring's password, as a
// locked login keyring does. What the prompt then does is the case: it never completes (the
// user never answers, and a dismissal is never answered either), it completes late (the user
// typed the password), or the keyring drops the call: its connection closes while the prompt
// is up, as a keyring daemon that dies (at our dismissal of the prompt, say). While it lives, the keychain calls of this process
// and of the children it starts (SECRET_SERVICE_BUS_NAME) go to it.
#pragma once

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

class PromptingSecretService {
public:
    enum class Prompt {
        Never, // the prompt stays up; its dismissal is not answered
        Late,  // the prompt completes (and a dismissal is answered) after lateBy
        Drop,  // the keyring's connection closes after lateBy with the prompt up, or at its dismissal
    };

    explicit PromptingSecretService(Prompt mode, std::chrono::milliseconds lateBy = std::chrono::milliseconds(1000))
        : m_mode(mode), m_lateBy(lateBy)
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
        g_dbus_connection_set_exit_on_close(m_bus, FALSE);
        m_filter = g_dbus_connection_add_filter(m_bus, &Filter, this, nullptr);
        if (const char* before = std::getenv("SECRET_SERVICE_BUS_NAME"))
            m_before = before;
        ::setenv("SECRET_SERVICE_BUS_NAME", g_dbus_connection_get_unique_name(m_bus), 1);
        secret_service_disconnect();
    }
    ~PromptingSecretService()
    {
        if (m_before)
            ::setenv("SECRET_SERVICE_BUS_NAME", m_before->c_str(), 1);
        else
            ::unsetenv("SECRET_SERVICE_BUS_NAME");
        secret_service_disconnect();
        if (m_bus)
            g_dbus_connection_remove_filter(m_bus, m_filter);
        std::vector<std::thread> late;
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
            late.swap(m_late);
        }
        for (std::thread& t : late)
            t.join();
        if (m_bus) {
            g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
            g_object_unref(m_bus);
        }
    }
    PromptingSecretService(const PromptingSecretService&) = delete;
    PromptingSecretService& operator=(const PromptingSecretService&) = delete;

    bool ok() const { return m_bus != nullptr; }
    // Prompts asked for (the caller waits at one from the first on).
    int Prompts() const { return m_prompts; }
    // Prompts completed (Late), or dropped (Drop).
    int Ended() const { return m_ended; }
    // Dismissals asked for.
    int Dismissals() const { return m_dismissals; }

private:
    static constexpr const char* kPromptPath = "/org/freedesktop/secrets/prompt/p";

    void Reply(GDBusMessage* call, GVariant* body)
    {
        GDBusMessage* reply = g_dbus_message_new_method_reply(call);
        if (body)
            g_dbus_message_set_body(reply, body);
        g_dbus_connection_send_message(m_bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
    }
    void Error(GDBusMessage* call, const char* name)
    {
        GDBusMessage* reply = g_dbus_message_new_method_error_literal(call, name, "not here");
        g_dbus_connection_send_message(m_bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
    }
    // A store's prompt completes with the new item's path; a dismissed one with nothing.
    void Complete(const std::string& path, bool dismissed)
    {
        GVariant* result = dismissed ? g_variant_new_string("")
                                     : g_variant_new_object_path("/org/freedesktop/secrets/collection/login/1");
        g_dbus_connection_emit_signal(m_bus, nullptr, path.c_str(), "org.freedesktop.Secret.Prompt", "Completed",
                                      g_variant_new("(bv)", dismissed, result), nullptr);
    }
    // Runs after m_lateBy unless the stand-in goes first; the call is kept till then.
    void Later(GDBusMessage* call, std::function<void(GDBusMessage*)> then)
    {
        g_object_ref(call);
        std::lock_guard lock(m_mutex);
        if (m_closing) {
            g_object_unref(call);
            return;
        }
        m_late.emplace_back([this, call, then = std::move(then)] {
            const auto end = std::chrono::steady_clock::now() + m_lateBy;
            bool closing = false;
            while (!closing && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::lock_guard held(m_mutex);
                closing = m_closing;
            }
            if (!closing)
                then(call);
            g_object_unref(call);
        });
    }

    void Handle(GDBusMessage* call)
    {
        const std::string member = g_dbus_message_get_member(call) ? g_dbus_message_get_member(call) : "";
        const std::string iface = g_dbus_message_get_interface(call) ? g_dbus_message_get_interface(call) : "";
        const std::string path = g_dbus_message_get_path(call) ? g_dbus_message_get_path(call) : "";
        GVariant* args = g_dbus_message_get_body(call);
        if (member == "GetAll") {
            const char* of = nullptr;
            if (args)
                g_variant_get(args, "(&s)", &of);
            GVariantBuilder props;
            g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
            if (of && std::string(of) == "org.freedesktop.Secret.Service")
                g_variant_builder_add(&props, "{sv}", "Collections", g_variant_new_objv(nullptr, 0));
            Reply(call, g_variant_new("(a{sv})", &props));
        } else if (member == "OpenSession") {
            const char* algorithm = "";
            if (args)
                g_variant_get(args, "(&sv)", &algorithm, nullptr);
            if (std::string(algorithm) != "plain")
                Error(call, "org.freedesktop.DBus.Error.NotSupported");
            else
                Reply(call, g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/s1"));
        } else if (member == "SearchItems") {
            Reply(call, g_variant_new("(@ao@ao)", g_variant_new_objv(nullptr, 0), g_variant_new_objv(nullptr, 0)));
        } else if (member == "CreateItem" || member == "Unlock") {
            const std::string prompt = kPromptPath + std::to_string(++m_promptPaths);
            if (member == "CreateItem")
                Reply(call, g_variant_new("(oo)", "/", prompt.c_str()));
            else
                Reply(call, g_variant_new("(@aoo)", g_variant_new_objv(nullptr, 0), prompt.c_str()));
        } else if (iface == "org.freedesktop.Secret.Prompt" && member == "Prompt") {
            ++m_prompts;
            Reply(call, nullptr);
            if (m_mode == Prompt::Late)
                Later(call, [this, path](GDBusMessage*) {
                    Complete(path, false);
                    ++m_ended;
                });
            else if (m_mode == Prompt::Drop)
                Later(call, [this](GDBusMessage*) { Drop(); });
        } else if (iface == "org.freedesktop.Secret.Prompt" && member == "Dismiss") {
            ++m_dismissals;
            if (m_mode == Prompt::Late)
                Later(call, [this, path](GDBusMessage* dismiss) {
                    Reply(dismiss, nullptr);
                    Complete(path, true);
                });
            else if (m_mode == Prompt::Drop)
                Drop();
        } else {
            Error(call, "org.freedesktop.DBus.Error.UnknownMethod");
        }
    }

    void Drop()
    {
        if (m_dropped.exchange(true))
            return;
        ++m_ended;
        g_dbus_connection_close(m_bus, nullptr, nullptr, nullptr);
    }

    // Every call to us is taken here; the bus's own messages pass.
    static GDBusMessage* Filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self)
    {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        static_cast<PromptingSecretService*>(self)->Handle(message);
        g_object_unref(message);
        return nullptr;
    }

    Prompt m_mode;
    std::chrono::milliseconds m_lateBy;
    GDBusConnection* m_bus = nullptr;
    guint m_filter = 0;
    std::optional<std::string> m_before;
    std::atomic<int> m_prompts{0}, m_ended{0}, m_dismissals{0}, m_promptPaths{0};
    std::atomic<bool> m_dropped{false};
    std::mutex m_mutex;
    bool m_closing = false;            // guarded by m_mutex
    std::vector<std::thread> m_late;   // guarded by m_mutex
};

} // namespace qv::test
