#include "platform/keychain/SecretStore.h"

#include <libsecret/secret.h>

#include <atomic>
#include <cstring>
#include <string.h>
#include <mutex>
#include <vector>

namespace qv::platform {
namespace {

// Every call runs with this cancellable: cancelling it ends a call that waits on the service
// (or abandons the wait for the user's answer to its prompt) and fails every later one at once.
std::mutex g_cancelMutex;
GCancellable* g_cancellable = nullptr; // guarded by g_cancelMutex

// The calls' cancellable, referenced; the caller unrefs it.
GCancellable* Cancellable()
{
    std::lock_guard lock(g_cancelMutex);
    if (!g_cancellable)
        g_cancellable = g_cancellable_new();
    return G_CANCELLABLE(g_object_ref(g_cancellable));
}

// Holds the calls' cancellable for one call.
class CallCancellable {
public:
    CallCancellable() : m_c(Cancellable()) {}
    ~CallCancellable() { g_object_unref(m_c); }
    CallCancellable(const CallCancellable&) = delete;
    CallCancellable& operator=(const CallCancellable&) = delete;
    GCancellable* get() const { return m_c; }

private:
    GCancellable* m_c;
};

const SecretSchema* Schema()
{
    // DONT_MATCH_NAME: items are found by their attributes alone, as other tools search them.
    static const SecretSchema schema = {
        "com.kyr.QuorvaneManager.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"label", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"description", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

int MapError(GError* error)
{
    int rc = kErrSecNotAvailable;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        rc = kErrSecInteractionNotAllowed;
    else if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT)
        rc = kErrSecItemNotFound;
    else if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        rc = kErrSecUserCanceled;
    g_error_free(error);
    return rc;
}

GHashTable* BuildAttributes(const SecretAttributes& match)
{
    GHashTable* attrs = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    if (match.label)
        g_hash_table_insert(attrs, const_cast<char*>("label"), g_strdup(match.label->c_str()));
    if (match.account)
        g_hash_table_insert(attrs, const_cast<char*>("account"), g_strdup(match.account->c_str()));
    if (match.description)
        g_hash_table_insert(attrs, const_cast<char*>("description"), g_strdup(match.description->c_str()));
    return attrs;
}

// The end of an unlock's prompt: what the keyring answered, or what ended our wait first.
struct PromptWait {
    bool completed = false;
    bool dismissed = false;
    bool vanished = false;  // the service left the bus
    std::atomic<bool> abandoned = false; // our calls ended (set on the thread that ends them)
    GMainContext* context = nullptr;     // the wait's own, woken when they end
};

void OnPromptCompleted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* args,
                       gpointer data)
{
    auto* wait = static_cast<PromptWait*>(data);
    if (!g_variant_is_of_type(args, G_VARIANT_TYPE("(bv)")))
        return;
    gboolean dismissed = FALSE;
    g_variant_get(args, "(bv)", &dismissed, nullptr);
    wait->dismissed = dismissed;
    wait->completed = true;
}

void OnOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* args,
                    gpointer data)
{
    const gchar* newOwner = "";
    if (g_variant_is_of_type(args, G_VARIANT_TYPE("(sss)")))
        g_variant_get(args, "(&s&s&s)", nullptr, nullptr, &newOwner);
    if (!*newOwner)
        static_cast<PromptWait*>(data)->vanished = true;
}

void OnCallsCancelled(GCancellable*, gpointer data)
{
    auto* wait = static_cast<PromptWait*>(data);
    wait->abandoned = true;
    g_main_context_wakeup(wait->context);
}

int MapDBusError(GError* error)
{
    return error ? MapError(error) : kErrSecNotAvailable;
}

// Unlocks the objects at paths, asking the user through the keyring's prompt when it wants
// their password. We wait for that prompt here rather than in the library: at the end of our
// calls the wait is abandoned and the prompt is left up for the user, never dismissed (a
// keyring daemon told to dismiss an unlock under way may abort, and the user's session loses
// its keyring). 0 when unlocked (or nothing was locked); kErrSecUserCanceled when the user
// dismissed the prompt or our calls ended.
int Unlock(SecretService* service, const std::vector<std::string>& paths, GCancellable* cancel)
{
    if (paths.empty())
        return 0;
    GDBusProxy* proxy = G_DBUS_PROXY(service);
    GDBusConnection* bus = g_dbus_proxy_get_connection(proxy);
    gchar* owner = g_dbus_proxy_get_name_owner(proxy);
    if (!owner)
        return kErrSecNotAvailable;
    std::vector<const char*> objects;
    for (const std::string& p : paths)
        objects.push_back(p.c_str());
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, owner, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Unlock",
        g_variant_new("(@ao)", g_variant_new_objv(objects.data(), gssize(objects.size()))), G_VARIANT_TYPE("(aoo)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancel, &error);
    if (!reply) {
        g_free(owner);
        return MapDBusError(error);
    }
    const gchar* promptPath = nullptr;
    g_variant_get(reply, "(@ao&o)", nullptr, &promptPath);
    const std::string prompt = promptPath;
    g_variant_unref(reply);
    if (prompt == "/") {
        g_free(owner);
        return 0;
    }

    // The prompt's answer, the service's leaving and the end of our calls all come to a
    // context of this wait's own.
    PromptWait wait;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    const guint completed = g_dbus_connection_signal_subscribe(
        bus, owner, "org.freedesktop.Secret.Prompt", "Completed", prompt.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &OnPromptCompleted, &wait, nullptr);
    // A unique name never comes back: once its owner is gone, the prompt's answer is too.
    const guint vanished = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", owner,
        G_DBUS_SIGNAL_FLAGS_NONE, &OnOwnerChanged, &wait, nullptr);
    // A handler rather than a cancellable source: a source whose cancellable is cancelled on
    // another thread while it goes can outlive its context, and be lost with it.
    wait.context = context;
    const gulong cancelled = g_cancellable_connect(cancel, G_CALLBACK(&OnCallsCancelled), &wait, nullptr);

    int rc = 0;
    reply = g_dbus_connection_call_sync(bus, owner, prompt.c_str(), "org.freedesktop.Secret.Prompt", "Prompt",
                                        g_variant_new("(s)", ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                                        cancel, &error);
    if (reply) {
        g_variant_unref(reply);
        while (!wait.completed && !wait.vanished && !wait.abandoned)
            g_main_context_iteration(context, TRUE);
        if (wait.completed)
            rc = wait.dismissed ? kErrSecUserCanceled : 0;
        else
            rc = wait.abandoned ? kErrSecUserCanceled : kErrSecNotAvailable;
    } else {
        rc = MapDBusError(error);
    }

    // Waits for a handler running on another thread.
    g_cancellable_disconnect(cancel, cancelled);
    g_dbus_connection_signal_unsubscribe(bus, vanished);
    g_dbus_connection_signal_unsubscribe(bus, completed);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    g_free(owner);
    return rc;
}

// The service, or null with *rc set.
SecretService* Service(int* rc)
{
    GError* error = nullptr;
    CallCancellable cancel;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancel.get(), &error);
    if (!service)
        *rc = error ? MapError(error) : kErrSecNotAvailable;
    return service;
}

// The matching items (caller frees the list and its items); 0 or an error.
int Search(const SecretAttributes& match, GList** items, bool loadSecrets)
{
    int rc = 0;
    SecretService* service = Service(&rc);
    if (!service)
        return rc;
    GHashTable* attrs = BuildAttributes(match);
    GError* error = nullptr;
    CallCancellable cancel;
    // Locked items are unlocked below, with a prompt of our own.
    int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    // An item that another client deletes between the search and the reading of its
    // properties fails the whole search, and the shared service keeps its stale item
    // list; a service opened afresh sees the collection as it is now.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (error) {
            g_error_free(error);
            error = nullptr;
            SecretService* fresh = secret_service_open_sync(
                SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancel.get(), nullptr);
            if (!fresh)
                break;
            g_object_unref(service);
            service = fresh;
        }
        *items = secret_service_search_sync(service, Schema(), attrs, static_cast<SecretSearchFlags>(flags),
                                            cancel.get(), &error);
        if (!error || error->domain != G_DBUS_ERROR)
            break;
    }
    g_hash_table_unref(attrs);
    if (error) {
        g_object_unref(service);
        return MapError(error);
    }
    std::vector<std::string> locked;
    for (GList* l = *items; l; l = l->next)
        if (secret_item_get_locked(static_cast<SecretItem*>(l->data)))
            locked.push_back(g_dbus_proxy_get_object_path(G_DBUS_PROXY(l->data)));
    // Items the user leaves locked are still found; only reading them fails.
    Unlock(service, locked, cancel.get());
    g_object_unref(service);
    if (g_cancellable_is_cancelled(cancel.get())) {
        g_list_free_full(*items, g_object_unref);
        *items = nullptr;
        return kErrSecUserCanceled;
    }
    return 0;
}

std::string Attribute(SecretItem* item, const char* name)
{
    GHashTable* attrs = secret_item_get_attributes(item);
    const char* v = attrs ? static_cast<const char*>(g_hash_table_lookup(attrs, name)) : nullptr;
    std::string out = v ? v : "";
    if (attrs)
        g_hash_table_unref(attrs);
    return out;
}

void FreeItems(GList* items)
{
    g_list_free_full(items, g_object_unref);
}

} // namespace

void SecretCancelCalls(bool cancel)
{
    std::lock_guard lock(g_cancelMutex);
    if (cancel) {
        if (!g_cancellable)
            g_cancellable = g_cancellable_new();
        g_cancellable_cancel(g_cancellable);
    } else if (g_cancellable && g_cancellable_is_cancelled(g_cancellable)) {
        g_object_unref(g_cancellable);
        g_cancellable = g_cancellable_new();
    }
}

bool SecretServiceAvailable()
{
    int rc = 0;
    SecretService* service = Service(&rc);
    if (!service)
        return false;
    g_object_unref(service);
    return true;
}

int SecretFindItems(const SecretAttributes& match, std::vector<SecretItemInfo>& out)
{
    out.clear();
    GList* items = nullptr;
    if (int rc = Search(match, &items, false))
        return rc;
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        out.push_back({Attribute(item, "label"), Attribute(item, "account"), Attribute(item, "description")});
    }
    FreeItems(items);
    return 0;
}

int SecretReadPassword(const SecretAttributes& match, std::string& password)
{
    GList* items = nullptr;
    if (int rc = Search(match, &items, true))
        return rc;
    if (!items)
        return kErrSecItemNotFound;
    auto* item = static_cast<SecretItem*>(items->data);
    SecretValue* value = secret_item_get_secret(item);
    int rc = 0;
    if (!value) {
        GError* error = nullptr;
        CallCancellable cancel;
        if (secret_item_load_secret_sync(item, cancel.get(), &error))
            value = secret_item_get_secret(item);
        else
            rc = error ? MapError(error) : kErrSecNotAvailable;
    }
    if (value) {
        gsize len = 0;
        const gchar* data = secret_value_get(value, &len);
        password.assign(data, len);
        // The service's answer is wiped before it is freed: the caller's copy is the only one.
        ::explicit_bzero(const_cast<gchar*>(data), len);
        secret_value_unref(value);
    } else if (rc == 0) {
        rc = kErrSecNotAvailable;
    }
    FreeItems(items);
    return rc;
}

int SecretUpdatePassword(const SecretAttributes& match, const std::string& password)
{
    GList* items = nullptr;
    if (int rc = Search(match, &items, false))
        return rc;
    if (!items)
        return kErrSecItemNotFound;
    SecretValue* value = secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
    GError* error = nullptr;
    CallCancellable cancel;
    bool ok = secret_item_set_secret_sync(static_cast<SecretItem*>(items->data), value, cancel.get(), &error);
    secret_value_unref(value);
    FreeItems(items);
    return ok ? 0 : (error ? MapError(error) : kErrSecNotAvailable);
}

int SecretAddItem(const SecretItemInfo& item, const std::string& password)
{
    int rc = 0;
    SecretService* service = Service(&rc);
    if (!service)
        return rc;
    SecretAttributes attrs{item.label, item.account, item.description};
    GHashTable* table = BuildAttributes(attrs);
    CallCancellable cancel;
    // A locked default collection is unlocked first, with a prompt of our own.
    if (int unlocked = Unlock(service, {"/org/freedesktop/secrets/aliases/default"}, cancel.get());
        unlocked == kErrSecUserCanceled) {
        g_hash_table_unref(table);
        g_object_unref(service);
        return unlocked;
    }
    SecretValue* value = secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
    GError* error = nullptr;
    bool ok = secret_service_store_sync(service, Schema(), table, SECRET_COLLECTION_DEFAULT, item.label.c_str(), value,
                                        cancel.get(), &error);
    secret_value_unref(value);
    g_hash_table_unref(table);
    g_object_unref(service);
    return ok ? 0 : (error ? MapError(error) : kErrSecNotAvailable);
}

int SecretDeleteItem(const SecretAttributes& match)
{
    GList* items = nullptr;
    if (int rc = Search(match, &items, false))
        return rc;
    if (!items)
        return kErrSecItemNotFound;
    GError* error = nullptr;
    CallCancellable cancel;
    bool ok = secret_item_delete_sync(static_cast<SecretItem*>(items->data), cancel.get(), &error);
    FreeItems(items);
    return ok ? 0 : (error ? MapError(error) : kErrSecNotAvailable);
}

} // namespace qv::platform
