/*
 * Serves the plain C calls for detecting how far a page's text is turned, and hands calls that
 * concern a PDF to the PDF session. A detection runs on one thread in a fixed order: set the mode,
 * open, detect as often as needed, close; a detection call out of that order gets DOX_ERR_STATE.
 * The session is kept per thread, while the data folder and the backend are shared by the whole
 * process under one mutex. Exceptions from the backend are turned into DOX_ codes before they
 * reach the C caller.
 */
#include "platform/pageanalysis/DoxBackend.h"
#include "platform/pageanalysis/PdfSession.h"

#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace qx::dox {

std::unique_ptr<OrientationBackend> makeTesseractBackend();

namespace {

// Guards g_dataPath and g_backend. It is not recursive, so a function here that takes it must not
// call another that does.
std::mutex g_mutex;
std::string g_dataPath;
OrientationBackend* g_backend = nullptr;

OrientationBackend& backend() {
    std::lock_guard lock(g_mutex);
    if (!g_backend) {
        // Built on first use and kept until the process ends; g_backend merely points at it. After
        // setOrientationBackend(nullptr) the next call therefore finds this same instance again.
        static std::unique_ptr<OrientationBackend> tesseract = makeTesseractBackend();
        g_backend = tesseract.get();
    }
    return *g_backend;
}

struct Session {
    bool modeSet = false;
    bool open = false;
    int32_t language = 0;
    int32_t codepage = 0;
};
// One per thread: a session opened on one thread is not open on another.
thread_local Session t_session;

struct LanguageBit {
    int32_t bit;
    const char* name;
};
constexpr LanguageBit kLanguages[] = {
    {1, "jpn"},  {2, "eng"},  {4, "chi_sim"}, {8, "fra"},   {16, "ita"},
    {32, "deu"}, {64, "spa"}, {128, "nld"},   {256, "por"}, {8192, "tur"},
};

// stat follows links, so a link to a data file counts, while a folder of that name does not.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

void setOrientationBackend(OrientationBackend* b) {
    std::lock_guard lock(g_mutex);
    g_backend = b;
}

// Language 5 is 1 + 4 and gives "jpn" and "chi_sim"; with code page 256 the second becomes
// "chi_tra".
std::vector<std::string> tesseractLanguages(int32_t language, int32_t codepage) {
    std::vector<std::string> names;
    int32_t rest = language;
    for (const LanguageBit& l : kLanguages) {
        if (!(language & l.bit)) {
            continue;
        }
        rest &= ~l.bit;
        std::string name = l.name;
        if (l.bit == 4 && codepage == 256) {
            name = "chi_tra";
        } else if (l.bit == 8 && codepage == 3) {
            name = "rus";
        }
        names.push_back(name);
    }
    // A negative sum can match table bits too, so the names gathered so far are dropped here. For
    // 1027 the bits 1 and 2 are taken out, 1024 stays in rest, and the answer is empty.
    if (language <= 0 || rest != 0) {
        return {};
    }
    return names;
}

// One missing language file is enough for an empty answer: the folder is used for all the
// languages or for none.
std::string recognitionDataFolder(const std::vector<std::string>& languages) {
    std::lock_guard lock(g_mutex);
    if (g_dataPath.empty()) {
        return {};
    }
    for (const std::string& l : languages) {
        if (!isRegularFile(g_dataPath + "/" + l + ".traineddata")) {
            return {};
        }
    }
    return g_dataPath;
}

std::string orientationDataFolder() {
    std::lock_guard lock(g_mutex);
    if (!g_dataPath.empty() && isRegularFile(g_dataPath + "/osd.traineddata")) {
        return g_dataPath;
    }
    return {};
}

} // namespace qx::dox

using namespace qx::dox;

extern "C" int DOXC_changepath(const char* path) {
    std::lock_guard lock(g_mutex);
    g_dataPath = path ? path : "";
    // "/data//" becomes "/data", but a lone "/" stays, since removing it would turn the root into
    // no path at all.
    while (g_dataPath.size() > 1 && g_dataPath.back() == '/') {
        g_dataPath.pop_back();
    }
    return DOX_OK;
}

extern "C" int DOXC_exmodeset(int32_t mode, int32_t language, int32_t codepage) {
    if (isPdfCompression(mode)) {
        return pdfModeSet(mode, language, codepage);
    }
    Session& s = t_session;
    if (s.open) {
        return DOX_ERR_STATE;
    }
    if (mode != 1) {
        return DOX_ERR_MODE;
    }
    if (tesseractLanguages(language, codepage).empty()) {
        return DOX_ERR_LANGUAGE;
    }
    // The mode may be set again before opening; the last language and code page count.
    s = Session{true, false, language, codepage};
    return DOX_OK;
}

extern "C" int DOXC_exopen(const void* reserved, int32_t kind, int32_t flags) {
    // A PDF is opened with its path and 0 or 1 for its text layer.
    if (reserved || kind == 0 || kind == 1) {
        return pdfOpen(static_cast<const char*>(reserved), kind, flags);
    }
    Session& s = t_session;
    if (!s.modeSet || s.open) {
        return DOX_ERR_STATE;
    }
    if (kind != 6) {
        return DOX_ERR_MODE;
    }
    s.open = true;
    return DOX_OK;
}

extern "C" int DOXD_spdetect(const DOXPAGE* page, int32_t* degrees, double* radians) {
    if (!page || !degrees || !radians) {
        return DOX_ERR_ARGUMENT;
    }
    if (!t_session.open) {
        return DOX_ERR_STATE;
    }
    // The fewest bytes a row can take: a width of 10 needs 30 for RGB, 10 for gray and 2 for
    // bilevel, where a partial byte counts whole. The 64-bit product keeps a huge width from
    // overflowing, and an unknown type yields -1, which is refused below.
    const int64_t minLine = page->imageType == DOX_IMAGE_RGB       ? int64_t(page->width) * 3
                            : page->imageType == DOX_IMAGE_GRAY    ? int64_t(page->width)
                            : page->imageType == DOX_IMAGE_BILEVEL ? (int64_t(page->width) + 7) / 8
                                                                   : -1;
    if (minLine < 0 || !page->pixels || page->width <= 0 || page->height <= 0 || page->lineBytes < minLine) {
        return DOX_ERR_IMAGE;
    }
    // The backend writes here rather than to the caller's variable, so a negative result leaves
    // both outputs as they were.
    int32_t found = 0;
    int r = DOX_ERR_ENGINE;
    try {
        // Both helpers release the mutex before detect starts, so a long detection does not block
        // other threads' calls.
        r = backend().detect(*page, orientationDataFolder(), found);
    } catch (const std::bad_alloc&) {
        r = DOX_ERR_MEMORY;
    } catch (...) {
        r = DOX_ERR_ENGINE;
    }
    if (r == DOX_OK) {
        *degrees = found;
        *radians = found * M_PI / 180.0;
    } else if (r > 0) {
        *degrees = 0;
        *radians = 0.0;
    }
    return r;
}

extern "C" int DOXC_exclose(int32_t flags) {
    Session& s = t_session;
    // This thread's detection session is closed first if there is one. Otherwise the call goes to
    // the PDF side when a document is open, or when a discard arrives while one is closing.
    if (!s.open && (pdfDocumentOpen() || (flags == DOX_CLOSE_DISCARD && pdfDocumentClosing()))) {
        return pdfClose(flags);
    }
    if (!s.open) {
        return DOX_ERR_STATE;
    }
    // Clears the mode as well, so DOXC_exmodeset has to come before the next open.
    s = Session{};
    return DOX_OK;
}
