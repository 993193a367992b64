// The module's TWAIN entry, which the data source manager finds by name.
#include "DataSource.h"

extern "C" TW_UINT16 DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                              TW_MEMREF data) {
    try {
        return qxds::CDataSource::Entry(origin, dg, dat, msg, data);
    } catch (...) {
        return TWRC_FAILURE;
    }
}
