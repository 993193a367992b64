/*
 * Keeps the installed file-name builder in one shared slot, whose default is null.
 */
#include "app/foundation/FileNameQuery.h"

#include "app/foundation/ServiceSlot.h"

namespace pgw {

namespace {

ServiceSlot<const FileNameQuery>& querySlot() {
    static ServiceSlot<const FileNameQuery> s([] { return std::shared_ptr<const FileNameQuery>(); });
    return s;
}

} // namespace

std::shared_ptr<const FileNameQuery> FileNameQuery::current() {
    return querySlot().get();
}

void FileNameQuery::setCurrent(std::shared_ptr<const FileNameQuery> query) {
    querySlot().set(std::move(query));
}

// The local shared pointer keeps the builder alive through the call, even if another one is
// installed meanwhile.
std::string FileNameQuery::currentFileNameOf(const OutputModel* output) {
    auto query = current();
    return output && query ? query->currentFileName(*output) : std::string();
}

} // namespace pgw
