// Plain in-memory JPEG coding over libjpeg: a fatal coder error is trapped,
// the coder destroyed, and -1 returned with the message kept for the caller.
#pragma once

#include "frame/RastoExport.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

extern "C" {

// Install before creating the coder; jump must outlive the coder.
RASTO_API void createErrorMgr(jpeg_compress_struct* coder, jpeg_error_mgr* err, jmp_buf* jump);
RASTO_API void createDecompErrorMgr(jpeg_decompress_struct* coder, jpeg_error_mgr* err, jmp_buf* jump);

// The last fatal or warning message of each half, kept per thread: a
// message is read on the thread whose coder wrote it.
RASTO_API const char* getLastErrorMsg(void);
RASTO_API const char* getDcmpLastErrorMsg(void);

// Output goes to *outBuffer / *outSize; when the block fills up a larger one
// is allocated with malloc and reported through the same variables at the
// end (the caller frees it when it differs from its own block).
RASTO_API int initJpegCompress(jpeg_compress_struct* coder, unsigned char** outBuffer, unsigned long* outSize,
                               int quality, int width, int height, int components, int xDensity,
                               int yDensity);
RASTO_API int compressToJpegFile(jpeg_compress_struct* coder, int stride, int lines, unsigned char* pixels);
RASTO_API int termJpegCompress(jpeg_compress_struct* coder);

// lines replaces the height of the stream's header (scanner streams may not
// state their real height, or state 0) while the header is read; the bytes
// at data are only read. A frame wider than the scanner's widest page
// fails, and libjpeg's memory is limited to what the page needs.
RASTO_API int initJpegDecompress(jpeg_decompress_struct* coder, const unsigned char* data, unsigned long size,
                                 int lines);
RASTO_API int decompressFromJpegFile(jpeg_decompress_struct* coder, int stride, int lines,
                                     unsigned char* pixels);
RASTO_API int termJpegDecompress(jpeg_decompress_struct* coder);
}

namespace Kdi::Rasto {

// The widest page the scanner sends: its 8.5-inch feeder at 600 dpi, both
// sides side by side.
inline constexpr int kMaxJpegPageWidth = 2 * 5104;

// initJpegDecompress for a caller that knows the width it expects: a frame
// wider than maxWidth (or than the widest page) fails the same way.
int initJpegDecompressWithin(jpeg_decompress_struct* coder, const unsigned char* data, unsigned long size,
                             int lines, int maxWidth);

} // namespace Kdi::Rasto
