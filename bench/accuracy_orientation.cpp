// Accuracy and speed of the text-orientation detector beside Tesseract's own
// command line ("tesseract <page> stdout --psm 0") on the same pages:
// A4 pages at 300 dpi, gray, turned by 0, 90, 180 and 270 degrees:
// - the simulator's text artwork (strokes shaped like text, no real letters);
// - running text in real fonts (DejaVu Sans, Serif and Mono at several
//   sizes, one page in two columns);
// - a nearly empty page (one short rule and a page number), which must come
//   back as "no verdict", never as a turn.
// A direction counts as correct when it is the page's clockwise turn; on the
// nearly empty page only "no verdict" is correct. Our time is the detection
// calls on a page in memory, with the engine loaded once; the command line's
// is the whole process per page (start, reading the data, reading the PNG).
//
// Usage: accuracy_orientation [--quick] [--cli PATH] [--keep DIR]

#include "PageArtwork.h"
#include "platform/pageanalysis/dovlib2.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kDpi = 300;
constexpr int kWidth = 2480; // A4 at 300 dpi
constexpr int kHeight = 3508;
// The confidence below which our detector answers "no verdict"; the command
// line prints its confidence, so its answers are judged by the same bar too.
constexpr double kMinConfidence = 2.0;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Page {
    std::string name;
    int turn;     // clockwise turn of the text; -1: no verdict expected
    QImage image; // 8-bit gray
};

const char* kWords[] = {"the",     "scanner",  "feeds",    "each",  "sheet", "past",    "both",
                        "sensors", "and",      "reads",    "a",     "page",  "which",   "comes",
                        "out",     "upright",  "whatever", "way",   "it",    "went",    "in",
                        "letters", "invoices", "receipts", "forms", "with",  "numbers", "like",
                        "2026",    "or",       "names",    "such",  "as",    "Miller",  "Oslo"};

// Running text from a seed: words of the table in a pseudo-random order.
QString runningLine(uint32_t& seed, int words) {
    QString line;
    for (int w = 0; w < words; ++w) {
        seed = seed * 1103515245u + 12345u;
        line += QString(kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)]) + ' ';
    }
    return line;
}

QImage blankPage() {
    QImage page(kWidth, kHeight, QImage::Format_Grayscale8);
    page.fill(255);
    return page;
}

QImage fontPage(const char* family, int pixelSize, bool twoColumns, uint32_t seed) {
    QImage page = blankPage();
    QPainter p(&page);
    QFont font(family);
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(Qt::black);
    const int pitch = pixelSize * 3 / 2;
    const int margin = 250; // about 2 cm
    const int columns = twoColumns ? 2 : 1;
    const int columnWidth = (kWidth - 2 * margin - (columns - 1) * 120) / columns;
    const int wordsPerLine = std::max(3, columnWidth / (pixelSize * 3));
    for (int c = 0; c < columns; ++c) {
        const int left = margin + c * (columnWidth + 120);
        for (int y = margin + pixelSize; y < kHeight - margin; y += pitch) {
            p.drawText(left, y, runningLine(seed, wordsPerLine));
        }
    }
    return page;
}

QImage artworkPage() {
    // The artwork takes its sizes in 1/1200 inch.
    const qxsim::PageArtwork art(qxsim::SheetContent::Text, kWidth * 4, kHeight * 4, 7);
    QImage page = blankPage();
    for (int y = 0; y < kHeight; ++y) {
        uchar* line = page.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            const qxsim::Rgb c = art.at((x + 0.5) * 4, (y + 0.5) * 4);
            line[x] = uchar((307 * c[0] + 604 * c[1] + 113 * c[2]) >> 10);
        }
    }
    return page;
}

QImage nearlyEmptyPage() {
    QImage page = blankPage();
    QPainter p(&page);
    p.fillRect(300, 300, 400, 6, Qt::black);
    QFont font("DejaVu Sans");
    font.setPixelSize(38);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(kWidth / 2 - 20, kHeight - 200, "3");
    return page;
}

std::vector<Page> makePages(bool quick) {
    struct Source {
        std::string name;
        QImage upright;
    };
    std::vector<Source> sources;
    sources.push_back({"artwork", artworkPage()});
    sources.push_back({"sans-12pt", fontPage("DejaVu Sans", 50, false, 1)});
    if (!quick) {
        sources.push_back({"serif-10pt", fontPage("DejaVu Serif", 42, false, 2)});
        sources.push_back({"mono-9pt", fontPage("DejaVu Sans Mono", 38, false, 3)});
        sources.push_back({"sans-8pt-2col", fontPage("DejaVu Sans", 33, true, 4)});
    }
    std::vector<Page> pages;
    for (const Source& s : sources) {
        for (int turn : {0, 90, 180, 270}) {
            pages.push_back({s.name, turn, s.upright.transformed(QTransform().rotate(turn))});
        }
    }
    pages.push_back({"nearly-empty", -1, nearlyEmptyPage()});
    return pages;
}

// Ours: one session per page, as the orientation stage opens it.
struct Answer {
    std::optional<int> turn; // none: no verdict or an error
    double ms = 0;
    std::string note;
};

Answer detectOurs(const QImage& img) {
    const DOXPAGE page{img.constBits(),
                       int32_t(img.bytesPerLine()),
                       img.width(),
                       img.height(),
                       kDpi,
                       kDpi,
                       DOX_IMAGE_GRAY,
                       0,
                       0};
    Answer a;
    const auto t = Clock::now();
    int32_t degrees = 0;
    double radians = 0;
    int r = DOXC_exmodeset(1, 2, 0);
    if (r == DOX_OK)
        r = DOXC_exopen(nullptr, 6, 0);
    if (r == DOX_OK) {
        r = DOXD_spdetect(&page, &degrees, &radians);
        DOXC_exclose(0);
    }
    a.ms = msSince(t);
    if (r == DOX_OK)
        a.turn = degrees;
    else
        a.note = r > 0 ? "no verdict" : "error " + std::to_string(r);
    return a;
}

// Runs argv with stdout and stderr into one pipe; answers the output, or
// nothing when the program could not be started.
std::optional<std::string> run(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& s : args)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

// Value after "key:" on its line of the command line's report.
std::optional<double> field(const std::string& out, const char* key) {
    const size_t at = out.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(out.c_str() + at + std::strlen(key), nullptr);
}

Answer detectCli(const std::string& cli, const std::string& png) {
    Answer a;
    const auto t = Clock::now();
    const std::optional<std::string> out = run({cli, png, "stdout", "--psm", "0"});
    a.ms = msSince(t);
    if (!out) {
        a.note = "could not start";
        return a;
    }
    const std::optional<double> degrees = field(*out, "Orientation in degrees:");
    const std::optional<double> confidence = field(*out, "Orientation confidence:");
    if (!degrees) {
        a.note = "no verdict";
        return a;
    }
    char note[64];
    std::snprintf(note, sizeof note, "conf %.2f", confidence.value_or(0));
    a.note = note;
    if (confidence.value_or(0) < kMinConfidence) {
        a.note += ", below bar";
        return a;
    }
    a.turn = int(*degrees);
    return a;
}

bool correct(const Page& p, const Answer& a) {
    return p.turn < 0 ? !a.turn.has_value() : a.turn == p.turn;
}

std::string shown(const Answer& a) {
    std::string s = a.turn ? std::to_string(*a.turn) : "-";
    if (!a.note.empty())
        s += " (" + a.note + ")";
    return s;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::string cli = "tesseract";
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else if (!std::strcmp(argv[i], "--cli") && i + 1 < argc)
            cli = argv[++i];
        else if (!std::strcmp(argv[i], "--keep") && i + 1 < argc)
            keep = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--quick] [--cli PATH] [--keep DIR]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char qtName[] = "accuracy_orientation";
    static char* qtArgv[] = {qtName, nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    std::string folder = keep;
    if (folder.empty()) {
        char pattern[] = "/tmp/orientation-bench-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
    }

    const std::vector<Page> pages = makePages(quick);
    // The engine loads its data on the first call; that is paid once.
    {
        const auto t = Clock::now();
        detectOurs(pages.front().image);
        std::printf("first call (loads the orientation data): %.0f ms\n\n", msSince(t));
    }

    std::printf("%-14s %5s  %-28s %9s  %-34s %9s\n", "page", "turn", "ours", "ms", "tesseract --psm 0", "ms");
    int oursRight = 0, cliRight = 0;
    // Per page set: correct directions and verdicts that name a wrong turn.
    struct Tally {
        int pages = 0, ours = 0, cli = 0, oursWrong = 0, cliWrong = 0;
    };
    std::map<std::string, Tally> sets;
    std::vector<double> oursMs, cliMs;
    std::vector<std::string> files;
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        const std::string png = folder + "/page" + std::to_string(i) + ".png";
        p.image.save(QString::fromStdString(png));
        files.push_back(png);
        const Answer ours = detectOurs(p.image);
        const Answer theirs = detectCli(cli, png);
        oursRight += correct(p, ours);
        cliRight += correct(p, theirs);
        Tally& tally = sets[p.name];
        ++tally.pages;
        tally.ours += correct(p, ours);
        tally.cli += correct(p, theirs);
        tally.oursWrong += ours.turn.has_value() && !correct(p, ours);
        tally.cliWrong += theirs.turn.has_value() && !correct(p, theirs);
        oursMs.push_back(ours.ms);
        cliMs.push_back(theirs.ms);
        std::printf("%-14s %5s  %-28s %9.0f  %-34s %9.0f\n", p.name.c_str(),
                    p.turn < 0 ? "none" : std::to_string(p.turn).c_str(), shown(ours).c_str(), ours.ms,
                    shown(theirs).c_str(), theirs.ms);
    }
    std::printf("\n%-14s %5s  %-20s %-20s\n", "page set", "pages", "ours right/wrong", "cli right/wrong");
    for (const auto& [name, s] : sets)
        std::printf("%-14s %5d  %8d/%-11d %8d/%-11d\n", name.c_str(), s.pages, s.ours, s.oursWrong, s.cli,
                    s.cliWrong);
    const size_t n = pages.size();
    std::printf("\ncorrect: ours %d/%zu (%.0f %%), tesseract --psm 0 %d/%zu (%.0f %%)\n", oursRight, n,
                100.0 * oursRight / double(n), cliRight, n, 100.0 * cliRight / double(n));
    std::printf("median time per page: ours %.0f ms, tesseract --psm 0 %.0f ms\n", median(oursMs),
                median(cliMs));
    if (keep.empty()) {
        for (const std::string& f : files)
            unlink(f.c_str());
        rmdir(folder.c_str());
    }
    return 0;
}
