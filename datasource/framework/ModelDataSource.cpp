// Which data source the module makes for the process.
#include "KelvQXDS.h"
#include "PlainDataSource.h"
#include "device/CDocUSBScanner.h"

namespace qxds {

std::unique_ptr<CDataSource> CreateModelDataSource() {
    // Without a scanner the framework's source still answers the application.
    if (CDocUSBScanner::CreateScannerList(MakeScannerRequest()))
        return std::make_unique<CKelvQXDS>();
    return std::make_unique<CPlainDataSource>();
}

} // namespace qxds
