// The application's world for the fuzz targets of its inputs and stored
// files: $HOME and $XDG_CONFIG_HOME in the scratch folder, the main bundle on
// the source tree's resources with an empty plug-ins folder, English texts
// and an image catalogue that knows every name.
#pragma once

#include <string>

namespace qxfuzz {

// Sets the world up once per process; the folder the user defaults live in.
const std::string& PrepareAppWorld();
// The application's plug-ins folder of the world.
std::string AppPluginsFolder();

} // namespace qxfuzz
