/* The page-analysis library the image pipeline and the application call:
 * text-orientation detection, and PDF writing with a recognised text
 * layer.  Plain C calls; 0 is success, a positive code a warning (the call
 * did its work but has no verdict), a negative code an error.
 *
 * Orientation: DOXC_exmodeset(1, language, codepage), DOXC_exopen(NULL, 6, 0),
 * DOXD_spdetect(&page, &degrees, &radians) as often as needed, then
 * DOXC_exclose(0).  A session belongs to the thread that opened it. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DOX_OK = 0,
    DOX_WARN_NO_VERDICT = 1,    /* too little text to judge; direction 0 */
    DOX_ERR_ARGUMENT = -1,      /* a null or malformed argument */
    DOX_ERR_LANGUAGE = -2,      /* a language code outside the table */
    DOX_ERR_MODE = -3,          /* a mode this library does not have */
    DOX_ERR_STATE = -4,         /* open before a mode, detect before open, ... */
    DOX_ERR_IMAGE = -5,         /* an image type, size or line length it cannot read */
    DOX_ERR_NO_DATA = -6,       /* no orientation data in the data folder or the system's */
    DOX_ERR_ENGINE = -7,        /* the detector failed */
    DOX_ERR_MEMORY = -1002,     /* out of memory */
    DOX_ERR_FILE = -8,          /* the PDF file cannot be created or written */
    DOX_ERR_DISCARDED = -9,     /* DOXC_exclose(0): a discard ended the document while it closed */
    DOX_WARN_FINISHED = 2,      /* DOXC_exclose(DOX_CLOSE_DISCARD): too late, a close finished the file */
    DOX_ERR_LOAD_MODULE = -1004 /* the recognition data of a language is not installed */
};

/* Image types of a page description. */
enum { DOX_IMAGE_BILEVEL = 33, DOX_IMAGE_GRAY = 8, DOX_IMAGE_RGB = 136 };

/* A page as the detector reads it: nine words, the pixels pointer first. */
typedef struct DOXPAGE {
    const uint8_t* pixels;
    int32_t lineBytes;
    int32_t width;
    int32_t height;
    int32_t xResolution;
    int32_t yResolution;
    int32_t imageType; /* DOX_IMAGE_*; bilevel pixels are 1 for black */
    int32_t reserved1;
    int32_t reserved2;
} DOXPAGE;

/* Folder of the recognition data; an empty or null path, or a folder
 * without orientation data, means the system's own data. */
int DOXC_changepath(const char* path);
/* Mode 1 is orientation detection.  `language` is a sum of the language
 * bits (1 Japanese, 2 English, 4 Chinese, 8 French, 16 Italian, 32 German,
 * 64 Spanish, 128 Dutch, 256 Portuguese, 8192 Turkish); `codepage` picks a
 * variant (256 traditional Chinese, 3 Russian and 5 Turkish with their bit). */
int DOXC_exmodeset(int32_t mode, int32_t language, int32_t codepage);
int DOXC_exopen(const void* reserved, int32_t kind, int32_t flags);
/* The clockwise turn of the page's text in degrees (0, 90, 180, 270) and
 * the same in radians. */
int DOXD_spdetect(const DOXPAGE* page, int32_t* degrees, double* radians);
int DOXC_exclose(int32_t flags);

/* PDF writing: DOXC_exmodeset(compression, language, codepage) with
 * compression DOX_PDF_NORMAL or DOX_PDF_HIGH and the language sum of the
 * text layer (0 for none), DOXC_exopen(path, 1 for a text layer else 0, 0),
 * DOXC_submodeset(DOX_SUB_FORMAT, &format), DOXC_submodeset(DOX_SUB_QUALITY,
 * &quality), DOXC_spmake(&page, &area) for every page, DOXC_exclose(0).
 * One document per process: its calls may come from any thread, one at a
 * time, but for DOXC_exclose(DOX_CLOSE_DISCARD), which ends the document at
 * once from any thread.  With a text layer DOXC_spmake keeps a copy of the
 * page and answers while the page is recognised; pages are written to the
 * file in their order as their recognition ends, and a page that fails is
 * answered by a later DOXC_spmake or by DOXC_exclose.  The file takes its
 * name only when DOXC_exclose(0) has finished it.  A discard while
 * DOXC_exclose(0) waits for the recognition still wins: the close answers
 * DOX_ERR_DISCARDED and keeps no file; one that comes while the finished
 * file is being named answers DOX_WARN_FINISHED, and the file stays. */
enum { DOX_PDF_NORMAL = 0, DOX_PDF_HIGH = 2 };
enum { DOX_CLOSE_DISCARD = 1 }; /* DOXC_exclose: stop, and keep no file */
enum { DOX_SUB_QUALITY = 50, DOX_SUB_FORMAT = 150 };
enum { DOX_PDF_PLAIN = 497, DOX_PDF_A = 1008 }; /* PDF/A is PDF/A-2b */

/* Sub-mode records start with their version (1) and their size in bytes. */
typedef struct DOXFORMATMODE {
    uint16_t version;
    uint16_t size; /* 16 */
    int32_t kind;  /* DOX_PDF_PLAIN or DOX_PDF_A */
    uint8_t reserved[8];
} DOXFORMATMODE;

typedef struct DOXQUALITYMODE {
    uint16_t version;
    uint16_t size;   /* 8 */
    int32_t quality; /* JPEG quality of colour and gray pages, 1 to 100 */
} DOXQUALITYMODE;

/* The part of a page that goes into the PDF, in pixels. */
typedef struct DOXAREA {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
} DOXAREA;

int DOXC_submodeset(int32_t code, const void* record);
/* Colour pages come in blue-green-red order. */
int DOXC_spmake(const DOXPAGE* page, const DOXAREA* area);

#ifdef __cplusplus
}
#endif
