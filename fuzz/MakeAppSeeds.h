// The seeds of the application's inputs and of the data source's requests,
// for the seed maker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qxfuzz {

// Writes one seed of a target.
using SeedSink =
    std::function<void(const char* target, const std::string& name, const std::vector<uint8_t>&)>;

// `scratch` is a folder for the files the encoders go through.
void MakeAppSeeds(const SeedSink& put, const std::string& scratch);

} // namespace qxfuzz
