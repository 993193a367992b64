// Seeds for the targets of the application's stored files (app_plist,
// strings_file), made by our own code: settings written by the models and
// the user defaults, in XML and binary, and the tables we ship.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qxfuzz {

using PutSeed =
    std::function<void(const char* target, const std::string& name, const std::vector<uint8_t>& bytes)>;

void AppFileSeeds(const PutSeed& put);

} // namespace qxfuzz
