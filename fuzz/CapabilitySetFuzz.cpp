// TWAIN containers from a client application: a short sequence of capability
// requests (mostly MSG_SET, with containers of any kind and item type) on a
// source as opening leaves it, each followed by reading the capability back; then
// an enable without the window, which checks what the client set.
//
// Input: requests of a 16-bit capability id, a byte whose low four bits
// choose the message and whose bits 4-5 the container kind (bit 7: a 16-bit
// container type follows instead), a 16-bit length and the container.
#include "twain/Twain.h"
#include "twain/TwainHandle.h"

#include "FuzzInput.h"
#include "SourceWorld.h"

#include <iterator>

namespace {

constexpr int kMaxRequests = 16;
constexpr size_t kMaxContainer = 4096;

constexpr TW_UINT16 kMessages[] = {MSG_SET,   MSG_SET,        MSG_SET,        MSG_SET,         MSG_GET,
                                   MSG_RESET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_QUERYSUPPORT};
constexpr TW_UINT16 kContainerTypes[] = {TWON_ONEVALUE, TWON_RANGE, TWON_ARRAY, TWON_ENUMERATION};

void Request(TW_UINT16 id, TW_UINT16 msg, TW_UINT16 conType, TW_HANDLE container) {
    TW_CAPABILITY request{id, conType, container};
    const TW_UINT16 rc = qxfuzz::SourceEntry(DG_CONTROL, DAT_CAPABILITY, msg, &request);
    // A get hands its answer to the application; a set leaves the container
    // with it all along.
    if (msg != MSG_SET && rc == TWRC_SUCCESS && request.hContainer != container)
        twHandleDispose(request.hContainer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) // longer inputs add time, not paths
        return 0;
    qxfuzz::PrepareSourceWorld();
    qxfuzz::ForgetPreferences();
    if (!qxfuzz::RenewSource())
        return 0;
    qxfuzz::FuzzInput in(data, size);
    for (int i = 0; i < kMaxRequests && !in.empty(); ++i) {
        const TW_UINT16 id = in.u16();
        const uint8_t how = in.u8();
        const TW_UINT16 msg = kMessages[(how & 0x0f) % std::size(kMessages)];
        // Mostly the four kinds, now and then any word at all.
        const TW_UINT16 conType = (how & 0x80) != 0 ? in.u16() : kContainerTypes[(how >> 4) & 3];
        const size_t length = in.u16() % (kMaxContainer + 1);
        TwHandleOwner container(qxfuzz::HandleOf(in.bytes(length)));
        Request(id, msg, conType, msg == MSG_SET ? container.get() : nullptr);
        Request(id, MSG_GETCURRENT, TWON_DONTCARE16, nullptr);
    }
    qxfuzz::EnableAndDisable();
    qxfuzz::EndSession();
    qxfuzz::SaveSource();
    return 0;
}
