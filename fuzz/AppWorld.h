// The application's world for the fuzz targets of its inputs: $HOME and
// $XDG_CONFIG_HOME in the scratch folder, the main bundle on the source
// tree's resources, English texts and an image catalogue that knows every
// name.
#pragma once

namespace qxfuzz {

// Sets the world up on the first call.
void PrepareAppWorld();

} // namespace qxfuzz
