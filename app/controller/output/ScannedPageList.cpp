/*
 * Holds the running job's pages in an optional vector: no vector means no job, and page calls then
 * answer -1, null or 0. Arriving pages are appended, a cancelled write cuts the tail, and a
 * release drops the vector and ends the job. Two marks, last page received and pages written, are
 * compared with the page count to tell when the job is complete. Calls into the written-file list
 * and the hooks run after the list lock is released.
 */
#include "app/controller/output/ScannedPageList.h"

#include "app/foundation/KD_Func.h"
#include "app/foundation/PgwUtilsMethod.h"

#include <algorithm>

namespace pgw {

void ScannedPageList::initImgInfoArray() {
    {
        std::lock_guard lock(imageInfoLock_);
        if (imageInfoModel_List_) {
            return;
        }
        imageInfoModel_List_.emplace();
    }
    // Reached only when a new list was made: this call also restarts the serial numbering, which a
    // further scan of the same job must not do.
    files_.initWriteFilePathArray(true);
}

bool ScannedPageList::hasList() const {
    std::lock_guard lock(imageInfoLock_);
    return imageInfoModel_List_.has_value();
}

int32_t ScannedPageList::addImgInfo(std::shared_ptr<ImageInfoModel> page) {
    std::lock_guard lock(imageInfoLock_);
    if (!page || !imageInfoModel_List_) {
        return -1;
    }
    imageInfoModel_List_->push_back(std::move(page));
    return static_cast<int32_t>(imageInfoModel_List_->size() - 1);
}

std::shared_ptr<ImageInfoModel> ScannedPageList::imgInfoAtIndex(int64_t index) const {
    std::lock_guard lock(imageInfoLock_);
    if (!imageInfoModel_List_ || index < 0 || size_t(index) >= imageInfoModel_List_->size()) {
        return nullptr;
    }
    return (*imageInfoModel_List_)[size_t(index)];
}

// `change` runs with the non-recursive list lock held, so it must not call back into methods here
// that take that lock.
void ScannedPageList::withImgInfoList(
    const std::function<void(std::vector<std::shared_ptr<ImageInfoModel>>&)>& change) {
    std::lock_guard lock(imageInfoLock_);
    if (!imageInfoModel_List_) {
        std::vector<std::shared_ptr<ImageInfoModel>> none;
        change(none);
        return;
    }
    change(*imageInfoModel_List_);
}

int32_t ScannedPageList::countOfImgInfoDict() const {
    std::lock_guard lock(imageInfoLock_);
    return imageInfoModel_List_ ? static_cast<int32_t>(imageInfoModel_List_->size()) : 0;
}

void ScannedPageList::removeImgInfoByIndexOver(std::optional<int32_t> index) {
    // -1 keeps no page: a write that failed on the first page drops them all.
    if (!index || *index < -1) {
        return;
    }
    {
        std::lock_guard lock(imageInfoLock_);
        // Without the cancel flag no page is dropped and only unused raw files are cleaned up.
        // With it, index 2 keeps pages 0 to 2, and -1 gives a keep of 0.
        if (imageInfoModel_List_ && isWriteFileCancel_) {
            size_t keep = size_t(*index + 1);
            while (imageInfoModel_List_->size() > keep) {
                imageInfoModel_List_->pop_back();
            }
        }
    }
    removeDisusedTmpFile();
}

void ScannedPageList::releaseImgInfoArray(bool removeWrittenFiles, const ReleaseHooks& hooks) {
    {
        std::lock_guard lock(imageInfoLock_);
        if (!imageInfoModel_List_) {
            return;
        }
        // Dropping the list first makes a second release return above, so the hooks run once per
        // list.
        imageInfoModel_List_.reset();
    }
    if (hooks.resetTmpFileIndex) {
        hooks.resetTmpFileIndex();
    }
    clearIsFinScanAndWritedFile();
    files_.releaseWriteFilePathArray(removeWrittenFiles, true);
    if (hooks.dropRunningJob) {
        hooks.dropRunningJob();
    }
    if (hooks.clearPreview) {
        hooks.clearPreview();
    }
}

// Takes the names still used by pages out of the folder's listing and deletes the remaining
// tmpImg_ files; with no list, that is every one listed.
void ScannedPageList::removeDisusedTmpFile() {
    auto folder = PgwUtilsMethod::createAndTmpImgFolderPath();
    if (!folder) {
        return;
    }
    auto names = KD_Func::directoryFilesAtPath(*folder);
    if (!names || names->empty()) {
        return;
    }
    std::lock_guard lock(imageInfoLock_);
    if (imageInfoModel_List_) {
        for (const auto& page : *imageInfoModel_List_) {
            auto path = page->imgInfo_TmpImagePath.get();
            if (!path) {
                continue;
            }
            std::string name = path->substr(path->rfind('/') + 1);
            names->erase(std::remove(names->begin(), names->end(), name), names->end());
        }
    }
    for (const std::string& name : *names) {
        if (name.find("tmpImg_") != std::string::npos) {
            KD_Func::isRemoveFile(*folder + "/" + name);
        }
    }
}

// The written count is set from the index, not incremented, so it relies on pages being written in
// order. With three pages, index 2 sets it to 3, and the answer is true if the last page was
// already marked as received.
bool ScannedPageList::isFinScanAndWritedFile(bool isLastReceived, int32_t index) {
    std::lock_guard marks(finScanAndWritedFileLock_);
    if (index >= 0) {
        countWritedFile_ = index + 1;
    } else {
        isFinScanLastIndex_ = isLastReceived;
    }
    return isFinScanLastIndex_ && countOfImgInfoDict() == countWritedFile_;
}

void ScannedPageList::clearIsFinScanAndWritedFile() {
    std::lock_guard marks(finScanAndWritedFileLock_);
    isFinScanLastIndex_ = false;
    countWritedFile_ = 0;
}

void ScannedPageList::clearIsFinScan() {
    std::lock_guard marks(finScanAndWritedFileLock_);
    isFinScanLastIndex_ = false;
}

} // namespace pgw
