#include "app/foundation/ErrorKey.h"

namespace pgw {

const std::array<const char*, 40> kErrorKeys = {
    "Err_NotFoundScannerDriver",     // the data source cannot be found
    "Err_NotLoadScannerDriver",      // opening the data source fails
    "Err_NotUseScannerDriver",       // the data source cannot be used
    "Err_DriverSetFault",            // passing the input panel's settings fails
    "Err_NotQuitAppInScanning",      // quitting while a scan runs or pages are written
    "Err_NotQuitAppInProcessing",    // quitting while the outputs are processed
    "Err_NotGetSetting",             // reading settings back, or a backup of another format
    "Err_NotSelectedInput",          // a job needs one selected input
    "Err_NotSelectedOutput",         // a job needs a selected output
    "Err_NotAddNewSetting",          // a panel list already holds 99 panels
    "Err_NonSaveFilePath",           // an output has no destination folder
    "Err_NotFindSaveFPath",          // the destination folder does not exist
    "Err_NotCreateJpegFromAutoBW",   // JPEG with automatic colour or black-and-white
    "Err_NotCreateJpegFromFullAuto", // never raised
    "Err_NotCreatePdfAFromOCRLang",  // PDF/A with a recognition language it cannot take
    "Err_NonFileNameForJobScan",     // empty file name in a job scan's sheet
    "Err_TooLongPath",               // destination path over 260 characters
    "Err_RightOfAccessFile",         // a folder that is not readable and writable
    "Err_NonFileName",               // no file name where one is required
    "Err_NonFileNameOnlyNum",        // as above, with a number to append
    "Err_InValidFileName",           // a forbidden character in a file name
    "Err_HeadCharDotFileName",       // a file name beginning with "."
    "Err_NotFoundFile",              // a file the output step needs is missing
    "Err_NotMakePath",               // never raised
    "Err_MakeFileNameFailed",        // building an output file name fails
    "Err_ImportedFailed",            // the import of the previous version's settings fails
    "Err_FileCreateFailed",          // an output or edited page file cannot be created
    "Err_FileWriteFailed",           // writing an output file fails
    "Err_LoadModuleFailed",          // a module the PDF writer needs cannot be loaded
    "Err_FileDecodeFailed",          // a page's image file cannot be decoded
    "Err_PDFInitFault",              // setting the PDF writer's modes fails otherwise
    "Err_PDFAlreadyOpen",            // never raised
    "Err_PDFNotOpen",                // closing the PDF document fails
    "Err_TIFFAddPage",               // appending a page to a multi-page TIFF fails
    "Err_JPEGNotCreate",             // a page's JPEG data cannot be made
    "Err_JPEGInvalidParam",          // a page below 8 bits per pixel as JPEG
    "Err_UnableExecute",             // an output plug-in says it cannot be executed
    "Err_NotPossibleContinue",       // an output plug-in answers an error code
    "Err_MemFullError",              // memory is exhausted
    "Err_UnknownError",              // any other failure
};

} // namespace pgw
