// Stand-ins for the desktop's programs in tests: shell scripts that record
// the arguments they were started with.
#pragma once

#include <string>
#include <vector>

namespace pgw::plugin::test {

// Writes an executable "#!/bin/sh" script at `path`.
void writeScript(const std::string& path, const std::string& body);
// The body of a script that writes its arguments to `record`, one a line,
// the file appearing whole once all are written.
std::string recorderBody(const std::string& record);
// The lines of `path` once it exists (a started program may take a moment).
std::vector<std::string> waitForLines(const std::string& path);

} // namespace pgw::plugin::test
