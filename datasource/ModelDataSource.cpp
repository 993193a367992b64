// Which data source the module makes for the process.
#include "PlainDataSource.h"

namespace qxds {

std::unique_ptr<CDataSource> CreateModelDataSource() {
    return std::make_unique<CPlainDataSource>();
}

} // namespace qxds
