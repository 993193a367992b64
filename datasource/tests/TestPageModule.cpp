// The data-source module of the transfer tests: the framework's source with
// generated pages, loaded by the manager like the real module.  The page
// size (1/1200 inch) and the number of pages come from the environment:
// QXT72_TEST_PAGE="width,height" and QXT72_TEST_PAGES.
#include "TestPage.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::unique_ptr<qxds::CDataSource> MakeTestPageSource() {
    float width = 1200, height = 900;
    if (const char* size = std::getenv("QXT72_TEST_PAGE"))
        std::sscanf(size, "%f,%f", &width, &height);
    int pages = 2;
    if (const char* count = std::getenv("QXT72_TEST_PAGES"))
        pages = std::atoi(count);
    return std::make_unique<qxds::testpage::CTestPageSource>(width, height, pages);
}

[[maybe_unused]] const bool sInstalled = [] {
    qxds::CDataSource::SetFactory(&MakeTestPageSource);
    return true;
}();

} // namespace
