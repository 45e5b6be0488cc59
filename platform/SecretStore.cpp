#include "platform/SecretStore.h"

#include <libsecret/secret.h>
#include <string.h>

#include <cstdlib>

namespace ambro::platform {

namespace {

// What is left to a call that was cancelled: the service has this long to
// answer the cancellation before the call is given up.
constexpr guint kCancelGrace = 1000;  // ms

// Every attribute of our items; the schema's name is not matched, so items
// made by other tools with these attributes are found too.
const SecretSchema* itemSchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "io.ambro.ServerPassword";
        made.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        const char* names[] = {"application", "kind", "server", "user"};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            made.attributes[i] = {names[i], SECRET_SCHEMA_ATTRIBUTE_STRING};
        }
        return made;
    }();
    return &schema;
}

// The attributes as libsecret takes them; the texts belong to the caller.
class Attributes {
public:
    explicit Attributes(const SecretKey& key)
        : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
        add("application", "ambro");
        add("kind", key.kind.c_str());
        if (!key.server.empty()) add("server", key.server.c_str());
        if (!key.user.empty()) add("user", key.user.c_str());
    }
    ~Attributes() { g_hash_table_unref(table_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    GHashTable* table() const { return table_; }

private:
    void add(const char* name, const char* value) {
        g_hash_table_insert(table_, const_cast<char*>(name), const_cast<char*>(value));
    }

    GHashTable* table_;
};

// One asynchronous libsecret call run on a main context of its own until it
// finishes. At the timeout the call is cancelled; when even the cancellation
// is not answered within the grace, the call is given up and its state left
// to the context, which nobody runs again.
class BoundedCall {
public:
    explicit BoundedCall(std::chrono::milliseconds timeout)
        : context_(g_main_context_new()), state_(new State) {
        state_->cancellable = g_cancellable_new();
        const auto milliseconds = static_cast<guint>(timeout.count());
        cancelAt_ = attachTimeout(milliseconds, &BoundedCall::cancel);
        abandonAt_ = attachTimeout(milliseconds + kCancelGrace, &BoundedCall::abandon);
        g_main_context_push_thread_default(context_);
    }
    ~BoundedCall() {
        g_main_context_pop_thread_default(context_);
        if (state_ != nullptr) {
            // The context may outlive the call (the service object keeps it),
            // so nothing attached to it may point at the state any more.
            g_source_destroy(cancelAt_);
            g_source_destroy(abandonAt_);
            if (state_->result != nullptr) g_object_unref(state_->result);
            g_object_unref(state_->cancellable);
            delete state_;
        }
        g_source_unref(cancelAt_);
        g_source_unref(abandonAt_);
        g_main_context_unref(context_);
    }
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;

    GCancellable* cancellable() const { return state_->cancellable; }
    static void finished(GObject*, GAsyncResult* result, gpointer data) {
        static_cast<State*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
    }
    gpointer data() const { return state_; }

    // The call's result, or none when it was given up.
    GAsyncResult* wait() {
        while (state_->result == nullptr && !state_->abandoned) {
            g_main_context_iteration(context_, TRUE);
        }
        if (state_->result != nullptr) return state_->result;
        state_ = nullptr;  // still referred to by the unfinished call
        return nullptr;
    }

private:
    struct State {
        GCancellable* cancellable = nullptr;
        GAsyncResult* result = nullptr;
        bool abandoned = false;
    };

    GSource* attachTimeout(guint milliseconds, GSourceFunc function) {
        GSource* source = g_timeout_source_new(milliseconds);
        g_source_set_callback(source, function, state_, nullptr);
        g_source_attach(source, context_);
        return source;
    }
    static gboolean cancel(gpointer data) {
        g_cancellable_cancel(static_cast<State*>(data)->cancellable);
        return G_SOURCE_REMOVE;
    }
    static gboolean abandon(gpointer data) {
        static_cast<State*>(data)->abandoned = true;
        return G_SOURCE_REMOVE;
    }

    GMainContext* context_;
    State* state_;
    GSource* cancelAt_ = nullptr;
    GSource* abandonAt_ = nullptr;
};

// Errors of the service itself (a locked keyring, a refused item) are a
// refusal; everything else (no bus, no service, no answer, cancelled) means
// that no service is there to use.
SecretStatus statusOf(GError* error) {
    const SecretStatus status =
        error->domain == SECRET_ERROR ? SecretStatus::Refused : SecretStatus::NoService;
    g_error_free(error);
    return status;
}

}  // namespace

void wipe(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

SecretLookup::SecretLookup(SecretLookup&& other) noexcept : status(other.status) {
    password.assign(other.password);
    wipe(other.password);
}

SecretLookup& SecretLookup::operator=(SecretLookup&& other) noexcept {
    if (this != &other) {
        status = other.status;
        wipe(password);
        password.assign(other.password);
        wipe(other.password);
    }
    return *this;
}

bool SecretStore::sessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr && *address != '\0';
}

std::string SecretStore::labelFor(const SecretKey& key) {
    return "Ambro " + key.kind + " password for " + key.user + "@" + key.server;
}

SecretStatus SecretStore::store(const SecretKey& key, std::string_view password) {
    if (!sessionBusNamed()) return SecretStatus::NoService;
    const Attributes attributes(key);
    const std::string label = labelFor(key);
    std::string text(password);
    BoundedCall call(timeout_);
    secret_password_storev(itemSchema(), attributes.table(), SECRET_COLLECTION_DEFAULT,
                           label.c_str(), text.c_str(), call.cancellable(), &BoundedCall::finished,
                           call.data());
    GAsyncResult* result = call.wait();
    wipe(text);
    if (result == nullptr) return SecretStatus::NoService;
    GError* error = nullptr;
    if (secret_password_store_finish(result, &error)) return SecretStatus::Done;
    return error != nullptr ? statusOf(error) : SecretStatus::Refused;
}

SecretLookup SecretStore::lookup(const SecretKey& key) {
    if (!sessionBusNamed()) return {};
    const Attributes attributes(key);
    BoundedCall call(timeout_);
    secret_password_lookupv(itemSchema(), attributes.table(), call.cancellable(),
                            &BoundedCall::finished, call.data());
    GAsyncResult* result = call.wait();
    if (result == nullptr) return {};
    GError* error = nullptr;
    gchar* found = secret_password_lookup_finish(result, &error);
    if (error != nullptr) return {statusOf(error), {}};
    if (found == nullptr) return {SecretStatus::NotFound, {}};
    SecretLookup lookup(SecretStatus::Done, found);
    secret_password_free(found);
    return lookup;
}

SecretStatus SecretStore::remove(const SecretKey& key) {
    if (!sessionBusNamed()) return SecretStatus::NoService;
    const Attributes attributes(key);
    BoundedCall call(timeout_);
    secret_password_clearv(itemSchema(), attributes.table(), call.cancellable(),
                           &BoundedCall::finished, call.data());
    GAsyncResult* result = call.wait();
    if (result == nullptr) return SecretStatus::NoService;
    GError* error = nullptr;
    if (secret_password_clear_finish(result, &error)) return SecretStatus::Done;
    return error != nullptr ? statusOf(error) : SecretStatus::NotFound;
}

bool SecretStore::answers() {
    const SecretLookup probe = lookup({"probe", "", ""});
    return probe.status == SecretStatus::Done || probe.status == SecretStatus::NotFound;
}

}  // namespace ambro::platform
