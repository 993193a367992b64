/*
 * Checks NotificationCenter through what its observers record: who is called, in which order, on
 * which thread, and what happens when handlers change the registrations or post again. The
 * observers are plain ints whose addresses serve as identities, and a Recorder supplies handlers
 * that log their calls. Because post delivers before it returns, a test can compare the log
 * straight afterwards. The last test and the assertions below it cover Value, the payload type.
 */
#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace qx::foundation;

namespace {

// The handler keeps a pointer to the Recorder, which must therefore outlive the deliveries and
// stay where it is; a call is logged as tag:name.
struct Recorder {
    std::vector<std::string> calls;
    NotificationCenter::Handler handler(std::string tag) {
        return [this, tag](const Notification& n) { calls.push_back(tag + ":" + n.name); };
    }
};

} // namespace

TEST(NotificationCenter, DeliversByNameAndObject) {
    NotificationCenter center;
    Recorder rec;
    // Two empty dictionaries are equal in content, so only their addresses can tell front from
    // back.
    auto front = makeDictionary();
    auto back = makeDictionary();
    int a = 0, b = 0, c = 0;
    center.addObserver(&a, "XferReadyNotification", nullptr, rec.handler("any-object"));
    center.addObserver(&b, "XferReadyNotification", front.get(), rec.handler("front-only"));
    center.addObserver(&c, "", nullptr, rec.handler("every-name"));

    center.post("XferReadyNotification", front);
    center.post("XferReadyNotification", back);
    // No object and another name: only the observer registered with the empty name hears it.
    center.post("CloseDSOkayNotification");

    // Within one post the calls come in order of registration.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             "any-object:XferReadyNotification", "front-only:XferReadyNotification",
                             "every-name:XferReadyNotification", "any-object:XferReadyNotification",
                             "every-name:XferReadyNotification", "every-name:CloseDSOkayNotification"}));
}

TEST(NotificationCenter, ObserverWritesResultThatPosterReadsOnItsOwnThread) {
    NotificationCenter center;
    int observer = 0;
    std::thread::id deliveredOn;
    center.addObserver(&observer, "XferReadyNotification", nullptr, [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        if (auto result = lookup(n.userInfo, "Result").dictionary()) {
            (*result)["Code"] = uint16_t{5};
        }
    });

    std::thread poster([&] {
        auto result = makeDictionary();
        // The inner dictionary is shared, not copied, so the observer's write shows up in result
        // here.
        center.post("XferReadyNotification", {}, makeDictionary({{"Result", result}}));
        EXPECT_EQ(lookup(result, "Code").intValue(), 5);
        // The handler runs inside post, on this thread, so deliveredOn needs no lock.
        EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    });
    poster.join();
}

TEST(NotificationCenter, RemovesAllOrSomeRegistrationsOfAnObserver) {
    NotificationCenter center;
    Recorder rec;
    int router = 0, other = 0;
    for (const char* name :
         {"XferReadyNotification", "CloseRequestNotification", "CloseDSOkayNotification"}) {
        center.addObserver(&router, name, nullptr, rec.handler("router"));
    }
    center.addObserver(&other, "XferReadyNotification", nullptr, rec.handler("other"));

    center.removeObserver(&router, "CloseRequestNotification");
    // Reaches nobody: router has just dropped this name but keeps its other two.
    center.post("CloseRequestNotification");
    center.post("CloseDSOkayNotification");
    center.removeObserver(&router);
    center.post("XferReadyNotification");
    center.post("CloseDSOkayNotification");

    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"router:CloseDSOkayNotification", "other:XferReadyNotification"}));
    EXPECT_EQ(center.observerCount(&router), 0u);
    // What remains is the registration of other.
    EXPECT_EQ(center.observerCount(), 1u);
}

// An observer that unregisters itself (and another) while being notified: the
// one removed later in the same delivery is not called, one added during it is
// called only from the next post, and the remover's own captures stay valid.
TEST(NotificationCenter, ChangesDuringDeliveryAreSafe) {
    NotificationCenter center;
    Recorder rec;
    int self = 0, later = 0, added = 0;
    auto captured = std::make_shared<std::string>("still alive");
    center.addObserver(&self, "DeviceEventNotification", nullptr, [&, captured](const Notification&) {
        center.removeObserver(&self);
        center.removeObserver(&later);
        center.addObserver(&added, "DeviceEventNotification", nullptr, rec.handler("added"));
        rec.calls.push_back("self:" + *captured);
    });
    center.addObserver(&later, "DeviceEventNotification", nullptr, rec.handler("later"));
    // Leaves the handler's capture as the only owner, so the string would be gone after
    // removeObserver(&self) if the centre destroyed the handler while it runs.
    captured.reset();

    center.post("DeviceEventNotification");
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"self:still alive"}));
    center.post("DeviceEventNotification");
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"self:still alive", "added:DeviceEventNotification"}));
}

TEST(NotificationCenter, HandlerMayPostAgain) {
    NotificationCenter center;
    Recorder rec;
    int window = 0, source = 0;
    center.addObserver(&window, "CloseRequestNotification", nullptr,
                       [&](const Notification&) { center.post("HideQXWindowNotification"); });
    center.addObserver(&source, "HideQXWindowNotification", nullptr, rec.handler("source"));
    // The object here is the bool true; an observer registered with a null object still hears it.
    center.post("CloseRequestNotification", true);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"source:HideQXWindowNotification"}));
}

TEST(NotificationValue, NumbersConvertAndOtherKindsReadAsZero) {
    EXPECT_TRUE(Value(true).boolValue());
    EXPECT_FALSE(Value(0).boolValue());
    // Widened as unsigned: 65535, not -1.
    EXPECT_EQ(Value(uint16_t{0xFFFF}).intValue(), 0xFFFF);
    // The fraction is cut off, not rounded.
    EXPECT_EQ(Value(299.9).intValue(), 299);
    EXPECT_EQ(Value(1e300).intValue(), 0); // not representable
    EXPECT_DOUBLE_EQ(Value(int32_t{-3}).doubleValue(), -3.0);
    // Text is not parsed as a number.
    EXPECT_EQ(Value("1").intValue(), 0);
    EXPECT_FALSE(Value().boolValue());

    int target = 0;
    Value p = Value::pointer(&target);
    EXPECT_TRUE(p.isPointer());
    EXPECT_EQ(p.pointerValue(), &target);
    EXPECT_EQ(p.identity(), &target);
    EXPECT_EQ(Value(7).identity(), nullptr);
    EXPECT_TRUE(lookup(nullptr, "Result").isNull());
}

// Without the deleted pointer constructor an int* would convert to bool and silently pick
// Value(bool).
static_assert(!std::is_convertible_v<int*, Value>, "an address must not turn into a bool value");
// The const char* constructor, not being a template, wins over the deleted one.
static_assert(std::is_convertible_v<const char*, Value>);
