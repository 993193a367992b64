// Text dump of the pipeline's settings records into the library log, one
// line per field, as tagged blocks; nothing is formatted while logging is off.
#pragma once

#include "frame/Img.h"
#include "pipeline/AdjustInfo.h"
#include "pipeline/FilterInfo.h"
#include "pipeline/NormalFilterInfo.h"

namespace Kdi::Rasto::QXT72 {

class QXTamrinLogger {
public:
    QXTamrinLogger() = delete;

    static void writeFILTERSIMPLEXINFO(const tagFILTERSIMPLEXINFO& info);
    // The folio byte is not written.
    static void writeFILTERDUPLEXINFO(const tagFILTERDUPLEXINFO& info);
    static void writeIMAGEINFO(const Kdi::tagIMAGEINFO* info);
    static void writeNORMALFILTERINFO(const tagNORMALFILTERINFO& info);
    static void writeSPECIALFILTERINFO(const tagSPECIALFILTERINFO& info);
    static void writeADJUSTINFO(const tagADJUSTINFO& info);
    // Raw dump of a copy of image as prefix000.kdi ... prefix999.kdi, the
    // first name that does not exist yet; nothing when all do.
    static void writeKdi(const CImg& image, const char* prefix);
    static void createLogger(const char* path);
};

} // namespace Kdi::Rasto::QXT72
