#include "frame/JpegCoder.h"

#include "foundation/ByteOrder.h"
#include "frame/JpegStreamHeader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <jerror.h>

// These functions trap libjpeg's fatal errors with setjmp/longjmp; they hold
// no objects with destructors so that the jump back skips nothing.

namespace {

// Each thread keeps the messages of its own coders.
thread_local char g_compressMsg[JMSG_LENGTH_MAX];
thread_local char g_decompressMsg[JMSG_LENGTH_MAX];

// libjpeg's own working memory beyond twice the decoded page (a progressive
// stream keeps two bytes per sample until its last scan).
constexpr long kDecoderMemoryFloor = 16L << 20;

// First block the destination takes when the caller brings none.
constexpr std::size_t kFirstOutputBlock = 4096;

void keepMessage(j_common_ptr cinfo) {
    (*cinfo->err->format_message)(cinfo, cinfo->is_decompressor ? g_decompressMsg : g_compressMsg);
}

[[noreturn]] void fatalError(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(*static_cast<jmp_buf*>(cinfo->client_data), 1);
}

void installErrorMgr(j_common_ptr cinfo, jpeg_error_mgr* err, jmp_buf* jump) {
    cinfo->err = jpeg_std_error(err);
    err->error_exit = fatalError;
    err->output_message = keepMessage;
    cinfo->client_data = jump;
}

__attribute__((format(printf, 2, 3))) void setOwnMessage(j_common_ptr cinfo, const char* format, ...) {
    char* buffer = cinfo->is_decompressor ? g_decompressMsg : g_compressMsg;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, JMSG_LENGTH_MAX, format, args);
    va_end(args);
}

// Memory destination that grows by doubling, like libjpeg's own, but frees
// what it grew when the coder dies half-way.
struct GrowingDest {
    jpeg_destination_mgr pub;
    unsigned char** outBuffer;
    unsigned long* outSize;
    unsigned char* buffer;
    std::size_t bufferSize;
    unsigned char* grown; // our allocation, null while on the caller's block
};

void destInit(j_compress_ptr) {}

boolean destEmpty(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<GrowingDest*>(cinfo->dest);
    const std::size_t nextSize = dest->bufferSize * 2;
    auto* next = nextSize > dest->bufferSize ? static_cast<unsigned char*>(std::malloc(nextSize)) : nullptr;
    if (next == nullptr) {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    }
    std::memcpy(next, dest->buffer, dest->bufferSize);
    std::free(dest->grown);
    dest->grown = next;
    dest->pub.next_output_byte = next + dest->bufferSize;
    dest->pub.free_in_buffer = dest->bufferSize;
    dest->buffer = next;
    dest->bufferSize = nextSize;
    return TRUE;
}

void destTerm(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<GrowingDest*>(cinfo->dest);
    *dest->outBuffer = dest->buffer;
    *dest->outSize = static_cast<unsigned long>(dest->bufferSize - dest->pub.free_in_buffer);
    dest->grown = nullptr; // the caller owns it now
}

void setGrowingDest(j_compress_ptr cinfo, unsigned char** outBuffer, unsigned long* outSize) {
    auto* dest = static_cast<GrowingDest*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                      JPOOL_PERMANENT, sizeof(GrowingDest)));
    dest->pub.init_destination = destInit;
    dest->pub.empty_output_buffer = destEmpty;
    dest->pub.term_destination = destTerm;
    dest->outBuffer = outBuffer;
    dest->outSize = outSize;
    dest->grown = nullptr;
    cinfo->dest = &dest->pub;
    if (*outBuffer == nullptr || *outSize == 0) {
        dest->grown = static_cast<unsigned char*>(std::malloc(kFirstOutputBlock));
        if (dest->grown == nullptr) {
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
        }
        dest->buffer = dest->grown;
        dest->bufferSize = kFirstOutputBlock;
    } else {
        dest->buffer = *outBuffer;
        dest->bufferSize = *outSize;
    }
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->bufferSize;
}

int failCompress(j_compress_ptr cinfo) {
    if (cinfo->dest != nullptr && cinfo->dest->empty_output_buffer == destEmpty) {
        std::free(reinterpret_cast<GrowingDest*>(cinfo->dest)->grown);
    }
    jpeg_destroy_compress(cinfo);
    return -1;
}

// Memory source that hands the stream over in pieces, so that the frame
// header states a height of our choosing while the caller's bytes stay as
// they are. libjpeg lays out its component planes from the frame header as
// it reads it: a height set only after the header was read misplaces the
// subsampled colour rows at the bottom of a taller page, and a header stating
// 0 lines is refused outright.
constexpr int kPieces = 3; // up to the height field, the height, the rest

struct ForcedHeightSource {
    jpeg_source_mgr pub;
    const JOCTET* piece[kPieces];
    std::size_t pieceSize[kPieces];
    int next;
    JOCTET height[2];
};

// What libjpeg's own memory source hands over past the end of the data.
const JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

void sourceInit(j_decompress_ptr) {}
void sourceTerm(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<ForcedHeightSource*>(cinfo->src);
    while (src->next < kPieces && src->pieceSize[src->next] == 0) {
        ++src->next;
    }
    if (src->next < kPieces) {
        src->pub.next_input_byte = src->piece[src->next];
        src->pub.bytes_in_buffer = src->pieceSize[src->next];
        ++src->next;
        return TRUE;
    }
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kFakeEndOfImage;
    src->pub.bytes_in_buffer = sizeof(kFakeEndOfImage);
    return TRUE;
}

void sourceSkip(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0) {
        return;
    }
    while (std::size_t(count) > src->bytes_in_buffer) {
        count -= static_cast<long>(src->bytes_in_buffer);
        sourceFill(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= std::size_t(count);
}

// The stream as it is when its frame header already states `lines`, or
// when the forced height cannot be put into it.
void setSource(j_decompress_ptr cinfo, const unsigned char* data, unsigned long size, int lines) {
    Kdi::Rasto::JpegStreamHeader h;
    if (lines <= 0 || lines > JPEG_MAX_DIMENSION || !Kdi::Rasto::readJpegStreamHeader(data, size, h) ||
        h.heightAt == 0 || qx::bytes::getBe16(data + h.heightAt) == uint32_t(lines)) {
        jpeg_mem_src(cinfo, data, size);
        return;
    }
    auto* src = static_cast<ForcedHeightSource*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(ForcedHeightSource)));
    src->pub.init_source = sourceInit;
    src->pub.fill_input_buffer = sourceFill;
    src->pub.skip_input_data = sourceSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = sourceTerm;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
    qx::bytes::putBe16(src->height, uint32_t(lines));
    const std::size_t after = h.heightAt + sizeof(src->height);
    src->piece[0] = data;
    src->pieceSize[0] = h.heightAt;
    src->piece[1] = src->height;
    src->pieceSize[1] = sizeof(src->height);
    src->piece[2] = data + after;
    src->pieceSize[2] = size - after;
    src->next = 0;
    cinfo->src = &src->pub;
}

int failDecompress(j_decompress_ptr cinfo) {
    jpeg_destroy_decompress(cinfo);
    return -1;
}

jmp_buf& trapOf(j_compress_ptr cinfo) {
    return *static_cast<jmp_buf*>(cinfo->client_data);
}

jmp_buf& trapOf(j_decompress_ptr cinfo) {
    return *static_cast<jmp_buf*>(cinfo->client_data);
}

// The stream's header is believed only as far as the caller expects: a
// wider frame fails before libjpeg or the caller set aside memory for it,
// and libjpeg may use no more than the decoded page calls for.
int initDecompress(jpeg_decompress_struct* coder, const unsigned char* data, unsigned long size, int lines,
                   int maxWidth) {
    if (setjmp(trapOf(coder))) {
        return failDecompress(coder);
    }
    jpeg_create_decompress(coder);
    setSource(coder, data, size, lines);
    jpeg_read_header(coder, TRUE);
    // The header's own height was range-checked by the reader; the forced one
    // gets the same limits.
    if (lines <= 0 || lines > JPEG_MAX_DIMENSION) {
        setOwnMessage(reinterpret_cast<j_common_ptr>(coder), "Line count outside the JPEG limits");
        return failDecompress(coder);
    }
    if (maxWidth <= 0 || coder->image_width > JDIMENSION(maxWidth)) {
        setOwnMessage(reinterpret_cast<j_common_ptr>(coder), "Image wider than expected (%u > %d pixels)",
                      coder->image_width, maxWidth);
        return failDecompress(coder);
    }
    // Already so where the source forced it; this covers a stream whose frame
    // header could not be placed before the scan.
    coder->image_height = static_cast<JDIMENSION>(lines);
    const long page = long(coder->image_width) * coder->num_components * lines;
    coder->mem->max_memory_to_use = kDecoderMemoryFloor + 2 * page;
    jpeg_start_decompress(coder);
    return 0;
}

} // namespace

namespace Kdi::Rasto {

int initJpegDecompressWithin(jpeg_decompress_struct* coder, const unsigned char* data, unsigned long size,
                             int lines, int maxWidth) {
    return initDecompress(coder, data, size, lines, std::min(maxWidth, kMaxJpegPageWidth));
}

} // namespace Kdi::Rasto

extern "C" {

void createErrorMgr(jpeg_compress_struct* coder, jpeg_error_mgr* err, jmp_buf* jump) {
    installErrorMgr(reinterpret_cast<j_common_ptr>(coder), err, jump);
}

void createDecompErrorMgr(jpeg_decompress_struct* coder, jpeg_error_mgr* err, jmp_buf* jump) {
    installErrorMgr(reinterpret_cast<j_common_ptr>(coder), err, jump);
}

const char* getLastErrorMsg(void) {
    return g_compressMsg;
}

const char* getDcmpLastErrorMsg(void) {
    return g_decompressMsg;
}

int initJpegCompress(jpeg_compress_struct* coder, unsigned char** outBuffer, unsigned long* outSize,
                     int quality, int width, int height, int components, int xDensity, int yDensity) {
    if (setjmp(trapOf(coder))) {
        return failCompress(coder);
    }
    jpeg_create_compress(coder);
    setGrowingDest(coder, outBuffer, outSize);
    coder->image_width = static_cast<JDIMENSION>(width);
    coder->image_height = static_cast<JDIMENSION>(height);
    coder->input_components = components;
    coder->in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(coder);
    coder->dct_method = JDCT_IFAST;
    coder->density_unit = 1; // dots per inch
    coder->X_density = static_cast<UINT16>(xDensity);
    coder->Y_density = static_cast<UINT16>(yDensity);
    jpeg_set_quality(coder, quality, TRUE);
    jpeg_start_compress(coder, TRUE);
    return 0;
}

int compressToJpegFile(jpeg_compress_struct* coder, int stride, int lines, unsigned char* pixels) {
    if (setjmp(trapOf(coder))) {
        return failCompress(coder);
    }
    if (stride < 0 ||
        std::size_t(stride) < std::size_t(coder->image_width) * std::size_t(coder->input_components)) {
        setOwnMessage(reinterpret_cast<j_common_ptr>(coder), "Line stride shorter than a scanline");
        return failCompress(coder);
    }
    for (int i = 0; i < lines; ++i) {
        JSAMPROW row = pixels + std::size_t(i) * std::size_t(stride);
        if (jpeg_write_scanlines(coder, &row, 1) != 1) {
            break;
        }
    }
    return 0;
}

int termJpegCompress(jpeg_compress_struct* coder) {
    if (setjmp(trapOf(coder))) {
        return failCompress(coder);
    }
    jpeg_finish_compress(coder);
    jpeg_destroy_compress(coder);
    return 0;
}

int initJpegDecompress(jpeg_decompress_struct* coder, const unsigned char* data, unsigned long size,
                       int lines) {
    return initDecompress(coder, data, size, lines, Kdi::Rasto::kMaxJpegPageWidth);
}

int decompressFromJpegFile(jpeg_decompress_struct* coder, int stride, int lines, unsigned char* pixels) {
    if (setjmp(trapOf(coder))) {
        return failDecompress(coder);
    }
    if (stride < 0 ||
        std::size_t(stride) < std::size_t(coder->output_width) * std::size_t(coder->output_components)) {
        setOwnMessage(reinterpret_cast<j_common_ptr>(coder), "Line stride shorter than a scanline");
        return failDecompress(coder);
    }
    for (int i = 0; i < lines; ++i) {
        JSAMPROW row = pixels + std::size_t(i) * std::size_t(stride);
        if (jpeg_read_scanlines(coder, &row, 1) != 1) {
            break;
        }
    }
    return 0;
}

int termJpegDecompress(jpeg_decompress_struct* coder) {
    if (setjmp(trapOf(coder))) {
        return failDecompress(coder);
    }
    jpeg_finish_decompress(coder);
    jpeg_destroy_decompress(coder);
    return 0;
}
}
