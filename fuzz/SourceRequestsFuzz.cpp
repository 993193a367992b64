// The requests of a client application to the data source besides the
// capabilities and the pass-through: the image layout, the user-interface
// request, the strip sizes and the image information, memory transfers into
// the application's buffers (pointers or handles, of any length), native
// transfers, file transfers to the paths of its TW_SETUPFILEXFER records, and
// the end of transfers; on a source with a small sheet in the feeder.
//
// Input: a byte for the pixel type (low two bits: black-and-white, gray,
// colour, as it is), then requests of an operation byte and its record.
// File names land in the scratch folder: the bytes after its path, with ".."
// components made harmless.
#include "twain/Twain.h"
#include "twain/TwainHandle.h"

#include "FuzzInput.h"
#include "SourceWorld.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kMaxRequests = 24;
constexpr uint32_t kMaxBuffer = 1u << 20;

TW_UINT16 Set(TW_UINT16 id, TW_UINT16 type, TW_UINT32 value) {
    TW_HANDLE handle = twHandleNew(sizeof(TW_ONEVALUE));
    if (const TwHandleLock locked(handle); locked.bytes() != nullptr) {
        TW_ONEVALUE one{type, value};
        std::memcpy(locked.bytes(), &one, sizeof one);
    }
    TwHandleOwner container(handle);
    TW_CAPABILITY request{id, TWON_ONEVALUE, container.get()};
    return qxfuzz::SourceEntry(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request);
}

void Layout(qxfuzz::FuzzInput& in) {
    const uint8_t how = in.u8();
    TW_IMAGELAYOUT layout{};
    if ((how & 3) == 0) {
        const std::vector<uint8_t> bytes = in.bytes(sizeof layout);
        if (!bytes.empty())
            std::memcpy(&layout, bytes.data(), bytes.size());
        qxfuzz::SourceEntry(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
        return;
    }
    static constexpr TW_UINT16 kMessages[] = {MSG_GET, MSG_GETDEFAULT, MSG_RESET};
    qxfuzz::SourceEntry(DG_IMAGE, DAT_IMAGELAYOUT, kMessages[(how & 3) - 1], (how & 4) ? nullptr : &layout);
}

// One strip into a buffer of the application's.
void MemoryStrip(qxfuzz::FuzzInput& in) {
    const uint8_t how = in.u8();
    const uint32_t length = in.u32() % (kMaxBuffer + 1);
    TW_IMAGEMEMXFER xfer{};
    std::vector<uint8_t> buffer;
    const TwHandleOwner handle((how & 1) ? twHandleNew(length) : nullptr);
    if (how & 1) {
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_HANDLE;
        xfer.Memory.TheMem = handle.get();
    } else {
        buffer.resize(length);
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        xfer.Memory.TheMem = (how & 2) ? nullptr : buffer.data();
    }
    if (how & 4)
        xfer.Memory.Flags = in.u32();
    xfer.Memory.Length = (how & 8) ? in.u32() % (length + 1) : length;
    qxfuzz::SourceEntry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
}

void Native(qxfuzz::FuzzInput& in) {
    TW_HANDLE dib = nullptr;
    if (qxfuzz::SourceEntry(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, (in.u8() & 1) ? nullptr : &dib) ==
        TWRC_XFERDONE)
        twHandleDispose(dib);
}

void File(qxfuzz::FuzzInput& in) {
    TW_SETUPFILEXFER setup{};
    static constexpr TW_UINT16 kFormats[] = {TWFF_TIFF, TWFF_PICT, TWFF_JFIF};
    const uint8_t how = in.u8();
    setup.Format = (how & 3) < 3 ? kFormats[how & 3] : in.u16();
    setup.VRefNum = static_cast<TW_INT16>(in.u16());
    std::string path = qxfuzz::ScratchFolder() + "/";
    const std::vector<uint8_t> name = in.bytes(in.u8());
    for (const uint8_t c : name)
        path += (c == '.' && !path.empty() && path.back() == '.') ? '_' : char(c);
    // Bit 2: the name fills the record with no end.
    const size_t room = sizeof setup.FileName - ((how & 4) ? 0 : 1);
    std::memcpy(setup.FileName, path.data(), std::min(path.size(), room));
    if ((how & 4) && path.size() < room)
        std::memset(setup.FileName + path.size(), 'x', room - path.size());
    qxfuzz::SourceEntry(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &setup);
}

void Enable(qxfuzz::FuzzInput& in, TW_UINT16 msg) {
    const uint8_t how = in.u8();
    TW_USERINTERFACE ui{TW_BOOL(how & 1), TW_BOOL((how >> 1) & 1), nullptr};
    qxfuzz::SourceEntry(DG_CONTROL, DAT_USERINTERFACE, msg, (how & 4) ? nullptr : &ui);
}

void Request(qxfuzz::FuzzInput& in) {
    TW_PENDINGXFERS pending{};
    TW_SETUPMEMXFER strips{};
    TW_IMAGEINFO info{};
    switch (in.u8() % 13) {
    case 0:
        Layout(in);
        break;
    case 1:
        Enable(in, MSG_ENABLEDS);
        break;
    case 2:
        Enable(in, MSG_ENABLEDSUIONLY);
        break;
    case 3:
        Enable(in, MSG_DISABLEDS);
        break;
    case 4:
        qxfuzz::SourceEntry(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &strips);
        break;
    case 5:
        qxfuzz::SourceEntry(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
        break;
    case 6:
    case 7:
        MemoryStrip(in);
        break;
    case 8:
        Native(in);
        break;
    case 9:
        File(in);
        break;
    case 10:
        qxfuzz::SourceEntry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        break;
    case 11:
        qxfuzz::SourceEntry(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        break;
    case 12: {
        static constexpr TW_UINT16 kCaps[] = {ICAP_XFERMECH, ICAP_PIXELTYPE, CAP_XFERCOUNT, ICAP_XRESOLUTION};
        const TW_UINT16 id = kCaps[in.u8() % std::size(kCaps)];
        Set(id,
            id == ICAP_XRESOLUTION ? TWTY_FIX32
            : id == CAP_XFERCOUNT  ? TWTY_INT16
                                   : TWTY_UINT16,
            in.u32());
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) // longer inputs add time, not paths
        return 0;
    qxfuzz::PrepareSourceWorld();
    if (!qxfuzz::RenewSource())
        return 0;
    qxfuzz::FeedSheets(1);
    qxfuzz::FuzzInput in(data, size);
    const uint8_t pixelType = in.u8() & 3;
    if (pixelType < 3)
        Set(ICAP_PIXELTYPE, TWTY_UINT16, pixelType);
    // A small page at the lowest resolution takes little time.
    Set(ICAP_XRESOLUTION, TWTY_FIX32, 100); // whole part in the low half
    Set(ICAP_YRESOLUTION, TWTY_FIX32, 100);
    Set(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_A6);
    for (int i = 0; i < kMaxRequests && !in.empty(); ++i)
        Request(in);
    qxfuzz::EndSession();
    return 0;
}
