// The files each output of the running job has written, the output's own
// temporary folder, and the rule that makes a final file name unique
// (serial numbers that count on within an output, "_001" or a raised
// trailing number for a name that is taken).
#pragma once

#include "app/controller/RunningJob.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pgw {

class WrittenFileList {
public:
    explicit WrittenFileList(RunningJobSlot& job) : job_(job) {}

    // An empty list for every output (all) or the current one, where it has none.
    void initWriteFilePathArray(bool all);
    // Drops the lists; with both flags the listed files are deleted first.
    void releaseWriteFilePathArray(bool removeFiles, bool all);
    void addWriteFilePath(const std::string& path);
    // A file that was discarded (or removed) leaves every output's list, and
    // stays out of them: a writer that finished it just before the discard
    // may still be about to add it.
    void discardWriteFilePath(const std::string& path);
    void setWriteFilePathArray(std::optional<std::vector<std::string>> list);
    std::optional<std::string> writeFilePathAtIndex(int64_t index);
    std::optional<std::vector<std::string>> cpyWriteFilePathArray();
    // A fresh private folder for the current output's files, under the
    // system's temporary folder (the Pictures folder when that fails); the
    // previous one and the listed files are deleted.  None without a current output.
    std::optional<std::string> remakeTmpDirForSendPlugin();

    // The path to write instead of `path` so that no file is replaced and
    // serial numbers count on; none when the name is not a plain file name
    // or its folder does not exist.
    std::optional<std::string> checkFilePath(const std::string& path, bool isRenameMove);
    // `name` joined to `folder` once it passed the stored-name rule (no
    // separator, no leading dot, no control character); none otherwise.
    static std::optional<std::string> finalPathInFolder(const std::string& folder, const std::string& name);

    // The naming rules, on the current output's free part of the name.
    int64_t numberInPath(const std::optional<std::string>& path);
    std::optional<std::string> changeNumInPath(const std::optional<std::string>& path, int64_t num);
    bool isAddedNumInString(const std::optional<std::string>& fileName);
    std::optional<std::string> checkPathAndAddNumStrForPath(const std::optional<std::string>& path,
                                                            bool isAddedNum);
    static int64_t maxDigNumForFileWrite(int64_t digits);

    int32_t addNumIndex() const { return sAddNumIndex_; }

private:
    void removeWriteFilesOfArray(); // the caller holds the lock
    std::string freePart();

    RunningJobSlot& job_;
    std::mutex writeFilePathArrayLock_;
    std::set<std::string> madeTmpDirs_;
    std::set<std::string> discarded_; // of the running job
    int32_t sAddNumIndex_ = -1;
};

} // namespace pgw
