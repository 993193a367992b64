// The application's world for fuzz targets of its stored files: a private
// home and configuration folder in the scratch folder, and a main bundle on
// the source tree's resources with an empty plug-ins folder.
#pragma once

#include <string>

namespace qxfuzz {

// Sets the world up once per process; the folder the user defaults live in.
const std::string& PrepareAppWorld();
// The application's plug-ins folder of the world.
std::string AppPluginsFolder();

} // namespace qxfuzz
