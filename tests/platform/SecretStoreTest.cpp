// The secret store against a real Secret Service (GNOME Keyring on a private
// session bus, see tests/keyring/with_secret_service.sh).
#include <gtest/gtest.h>

#include "platform/SecretStore.h"
#include "tests/support/PrivateSecretService.h"

namespace ambro::platform {
namespace {

using test::WithoutSessionBus;

// One key for every test: kind, server and user, which together pick out an item. The lookups
// further down change each of the three in turn.
const SecretKey kAdmin{"live", "127.0.0.1:17860", "admin"};

// Each test gets a fresh store. lookedUp and storedByTool are the fixture's own access to the same
// service, used as the view from outside the store.
class SecretStoreTest : public test::PrivateSecretService {
protected:
    SecretStore store;
};

TEST_F(SecretStoreTest, StoredPasswordIsFoundByOthersAndRemoved) {
    // A password with a non-ASCII letter and a space must come back unchanged through both the
    // store and the fixture's lookup.
    ASSERT_EQ(store.store(kAdmin, "pä ss"), SecretStatus::Done);
    EXPECT_EQ(lookedUp(kAdmin), "pä ss");
    const SecretLookup found = store.lookup(kAdmin);
    EXPECT_EQ(found.status, SecretStatus::Done);
    EXPECT_EQ(found.password, "pä ss");
    // Storing again replaces the item instead of adding a second one.
    ASSERT_EQ(store.store(kAdmin, "new"), SecretStatus::Done);
    EXPECT_EQ(store.lookup(kAdmin).password, "new");

    // After removal neither view finds the item. A second removal reports NotFound, not Done, and
    // the service still answers.
    EXPECT_EQ(store.remove(kAdmin), SecretStatus::Done);
    EXPECT_EQ(store.lookup(kAdmin).status, SecretStatus::NotFound);
    EXPECT_EQ(lookedUp(kAdmin), std::nullopt);
    EXPECT_EQ(store.remove(kAdmin), SecretStatus::NotFound);
    EXPECT_TRUE(store.answers());
}

TEST_F(SecretStoreTest, ItemMadeByAnotherToolIsFoundByItsAttributesAlone) {
    ASSERT_TRUE(storedByTool(kAdmin, "from-tool"));
    EXPECT_EQ(store.lookup(kAdmin).password, "from-tool");
    // Every attribute counts.
    const SecretKey others[] = {{"playback", kAdmin.server, kAdmin.user},
                                {kAdmin.kind, "127.0.0.1:17861", kAdmin.user},
                                {kAdmin.kind, kAdmin.server, "Admin"}};
    for (const SecretKey& other : others) {
        // Names the changed key in any failure message.
        SCOPED_TRACE(other.kind + " " + other.server + " " + other.user);
        EXPECT_EQ(store.lookup(other).status, SecretStatus::NotFound);
    }
}

TEST_F(SecretStoreTest, WithoutSessionBusEveryCallSaysNoService) {
    // The item is stored while the bus is there, so the NoService results below come from the
    // missing bus and not from a missing item.
    ASSERT_EQ(store.store(kAdmin, "pw"), SecretStatus::Done);
    const WithoutSessionBus noBus;
    EXPECT_EQ(store.store(kAdmin, "other"), SecretStatus::NoService);
    EXPECT_EQ(store.lookup(kAdmin).status, SecretStatus::NoService);
    EXPECT_EQ(store.remove(kAdmin), SecretStatus::NoService);
    EXPECT_FALSE(store.answers());
}

}  // namespace
}  // namespace ambro::platform
