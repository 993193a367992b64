// Starting another program of ours so that it outlives us: argv only, no
// shell, in a session of its own, standard input from /dev/null; the child
// is collected when it ends.
#pragma once

#include <string>
#include <vector>

namespace qx::ipc {

// False, starting nothing, when path is not an executable regular file or
// the program could not be started.
bool LaunchDetached(const std::string& path, const std::vector<std::string>& arguments = {});

} // namespace qx::ipc
