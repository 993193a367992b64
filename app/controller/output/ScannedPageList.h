// The pages of the running scan job, in page order, each with its raw page
// file; the marks that tell when every page has been scanned and written;
// the count of pages waiting for or in a write; and the cleaning of raw page
// files that no page refers to any more.
#pragma once

#include "app/controller/output/WrittenFileList.h"
#include "app/foundation/ImageInfoModel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pgw {

class ScannedPageList {
public:
    explicit ScannedPageList(WrittenFileList& files) : files_(files) {}

    // A list for a new job, and empty written-file lists for its outputs;
    // nothing while a job's list exists (a further scan keeps its pages).
    void initImgInfoArray();
    bool hasList() const;
    // Appends a page; its index, or -1 when there is no list or no page.
    int32_t addImgInfo(std::shared_ptr<ImageInfoModel> page);
    std::shared_ptr<ImageInfoModel> imgInfoAtIndex(int64_t index) const;
    int32_t countOfImgInfoDict() const;
    // Runs `change` on the page list under its lock; an empty list stands in
    // while no job's list exists and is dropped afterwards.
    void withImgInfoList(const std::function<void(std::vector<std::shared_ptr<ImageInfoModel>>&)>& change);
    // After a failed or cancelled write: keeps the pages up to `index`
    // (none for -1) and deletes the raw files of the others.
    void removeImgInfoByIndexOver(std::optional<int32_t> index);
    // What ending a job also resets beyond this list; any may be empty.
    struct ReleaseHooks {
        std::function<void()> resetTmpFileIndex; // the device controller's raw file numbering
        std::function<void()> dropRunningJob;    // also the setting popover's working copies
        std::function<void()> clearPreview;
    };
    // Ends the job's pages: the list, the marks, the written-file lists of
    // all outputs (and with `removeWrittenFiles` the files they name).
    void releaseImgInfoArray(bool removeWrittenFiles, const ReleaseHooks& hooks = {});
    void removeDisusedTmpFile();

    // index >= 0: the pages up to `index` are written; index < 0: records
    // whether the last page has been received.  True once both are so for every page.
    bool isFinScanAndWritedFile(bool isLastReceived, int32_t index);
    void clearIsFinScanAndWritedFile();
    void clearIsFinScan();

    void upReadImgFileForJobScnCount() { ++readImgFileForJobScnCount_; }
    void downReadImgFileForJobScnCount() { --readImgFileForJobScnCount_; }
    void resetReadImgFileForJobScnCount() { readImgFileForJobScnCount_ = 0; }
    int32_t readImgFileForJobScnCount() const { return readImgFileForJobScnCount_; }

    bool isWriteFileCancel() const { return isWriteFileCancel_; }
    void setIsWriteFileCancel(bool cancel) { isWriteFileCancel_ = cancel; }

private:
    WrittenFileList& files_;
    // Lock order: marks before list, never the other way round.
    mutable std::mutex finScanAndWritedFileLock_;
    bool isFinScanLastIndex_ = false;
    int32_t countWritedFile_ = 0;
    mutable std::mutex imageInfoLock_;
    std::optional<std::vector<std::shared_ptr<ImageInfoModel>>> imageInfoModel_List_;
    std::atomic<int32_t> readImgFileForJobScnCount_{0};
    std::atomic<bool> isWriteFileCancel_{false};
};

} // namespace pgw
