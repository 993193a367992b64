// The PDF document of the process behind the plain calls that the
// orientation detector shares with it (mode set, open, close).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::dox {

inline bool isPdfCompression(int32_t mode) {
    return mode == 0 || mode == 2;
}
int pdfModeSet(int32_t compression, int32_t language, int32_t codepage);
int pdfOpen(const char* path, int32_t withText, int32_t flags);
int pdfClose(int32_t flags);
bool pdfDocumentOpen();
// A close is finishing a document (a discard can still reach it).
bool pdfDocumentClosing();
// The engines the text layer runs on now (the setting as the cores and the
// memory bound it); 0 before a searchable document.
size_t pdfRecognitionEngines();

// The folder DOXC_changepath set when it holds the data of every one of
// `languages`; empty for the system's.
std::string recognitionDataFolder(const std::vector<std::string>& languages);

} // namespace qx::dox
