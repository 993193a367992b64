// The TIFF, JPEG and PNG page writers.  JPEG and PNG write one file per
// page; TIFF writes the first page of a file to its path and appends every
// further page, written alone as a child file, with the TIFF page library.
// Failures throw an ErrorKey.
#pragma once

#include "app/controller/output/ImageEncoders.h"
#include "app/controller/output/WrittenFileList.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pgw {

class OutputFileWriters {
public:
    OutputFileWriters(RunningJobSlot& job, WrittenFileList& files) : job_(job), files_(files) {}

    bool writeToJPEG(const ImageRep& rep, const std::string& path, int32_t index);
    bool writeToPNG(const ImageRep& rep, const std::string& path, int32_t index);
    // `path` is the new file's when the page starts one, else none.
    bool writeToTIFF(const ImageRep* rep, int32_t bpp, const std::optional<std::string>& path, int32_t index,
                     bool isLastIndex);
    // "<temporary page folder>/Multi/childImg_<index>.tiff"; none when the folder cannot be made.
    static std::optional<std::string> childImgPathForMultiTiff(int32_t index);

    // The quality of each compression step of the output.
    static double jpegCompressionFactor(int32_t compRate);
    static TiffCompression tiffCompressionFor(int32_t bpp, int32_t height);

private:
    RunningJobSlot& job_;
    WrittenFileList& files_;
};

// Relabels every IFD of a bilevel TIFF as WhiteIsZero; false when the file
// cannot be read or written.
bool FixBilevelTiffPhotometricInterpretation(const char* path);
// The value as a file of that byte order holds it on this little-endian host.
uint32_t GetUInt32Value(uint32_t value, bool isLittleEndian);
uint16_t GetUInt16Value(uint16_t value, bool isLittleEndian);

} // namespace pgw
