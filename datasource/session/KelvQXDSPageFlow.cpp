// The page flow between transfers: the transfer-ready callback that starts a
// batch, the early scan in the image information, the decision after each
// image whether and how the next one comes, and the pending count.
#include "AccessFunctions.h"
#include "ClientApp.h"
#include "FixedPoint.h"
#include "GeneralCapabilities.h"
#include "KdiCapabilities.h"
#include "KelvQXDS.h"
#include "device/CKelvQX.h"
#include "device/DeviceError.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

#include <algorithm>
#include <cstring>

namespace qxds {

using qx::foundation::RunLoop;
using qx::foundation::RunLoopMode;
using qx::foundation::Value;

namespace {

constexpr const char* kScanModeKey = "scanModeParam.xferReady.qxds";
constexpr const char* kPendingCountKey = "pendingImageCount.xferReady.qxds";
constexpr TW_UINT16 kMoreUnknown = 0xffff;
// A client that needs a fresh transfer-ready message gets it this much later.
constexpr double kNextTransferDelay = 0.2;
constexpr TW_UINT16 kNoPaperRetryCondition = 20;
constexpr TW_UINT16 kPageParametersCondition = 23;
constexpr int32_t kAnswerStart = 2;
constexpr int32_t kAnswerCancel = 3;
// Clients whose image information fails again after a failed one.
bool MarksImageInfoFailure(int32_t client) {
    return client == kClientMicrosoft || client == kClientAcrobat || client == kClientScanModule;
}

bool IsEndOfPaper(uint32_t code) {
    return code == DeviceError::kNoPage || code == DeviceError::kMediumNotPresent ||
           code == DeviceError::kFeederEmptyEnd;
}

bool IsFeedError(uint32_t code) {
    return code == DeviceError::kPaperJam || code == DeviceError::kCoverOpen ||
           code == DeviceError::kDoubleFeed || code == DeviceError::kMediumNotPresent ||
           code == DeviceError::kSkew;
}

// The feed errors that the continue alert takes between the images of one sheet.
bool IsSheetFeedError(uint32_t code) {
    return code == DeviceError::kPaperJam || code == DeviceError::kCoverOpen || code == DeviceError::kSkew;
}

// A held double feed the user cancelled counts as a double feed.
uint32_t CancelledHeldPages(uint32_t code) {
    return code == DeviceError::kEndOfBatch ? DeviceError::kDoubleFeed : code;
}

} // namespace

// --- the batch start -----------------------------------------------------------

TW_UINT16 CKelvQXDS::InvokeCallback(TW_CALLBACK* callback, const Value& request) {
    if (callback == nullptr || callback->Message != MSG_XFERREADY)
        return CDataSource::InvokeCallback(callback, request);
    CCapPool* pool = mCapPool.get();
    mStopFlag = 1;
    int32_t mode = 0;
    int32_t pendingCount = 0;
    if (const qx::foundation::DictionaryRef dict = request.dictionary()) {
        mode = qx::foundation::lookup(dict, kScanModeKey).intValue();
        pendingCount = qx::foundation::lookup(dict, kPendingCountKey).intValue();
    } else if (!mShowUI && GetCapSIntValue(pool, CCAP_KDI_PRESCAN) == 1 && !UIController() &&
               !BackgroundOnly()) {
        mode = 2;
    }
    mScanMode = mode;

    if (mode == 1 || mode == 2) {
        mRemainingImages = 0;
        TW_UINT16 rc = Prescan();
        while (rc == TWRC_CHECKSTATUS && mConditionCode == kNoPaperRetryCondition) {
            if (SessionAlert(DeviceError::kNoPage) != TWRC_CHECKSTATUS) {
                rc = mShowUI ? TWRC_SUCCESS : TWRC_CANCEL;
                break;
            }
            rc = Prescan();
        }
        if (rc == TWRC_FAILURE)
            SessionAlert(mConditionCode == TWCC_LOWMEMORY ? 2 : 1);
        if (mode == 1)
            mPendingImages = 0;
        WithWindow([](IDSWindow& w) {
            w.setShield(false);
            w.hideProgressWindow();
            w.hideScanPanel();
        });
        mXferReady = 0;
        mState = 2;
        return rc;
    }
    if (mode == 3 || mode == 4) {
        mPendingImages = pendingCount;
        mRemainingImages = static_cast<uint32_t>(std::max(pendingCount, 0));
    }

    const bool blankSkip = GetCapSIntValue(pool, CCAP_KDI_BLANKSKIP) != 0;
    const bool continueMode = ContinueMode();
    if ((blankSkip || continueMode) && mode != 3) {
        uint32_t error = 0;
        for (;;) {
            error = PerformSkipBlankPages(nullptr);
            if (error != 0 && !IsEndOfPaper(error) && error != DeviceError::kEndOfBatch) {
                mDevice->FinishScan();
                mPendingImages = 0;
            }
            bool goOn = false;
            if (error == DeviceError::kEndOfBatch || (continueMode && IsFeedError(error))) {
                const int32_t answer = ContinueAlert(error);
                if (answer == kAnswerCancel) {
                    error = CancelledHeldPages(error);
                } else {
                    error = 0;
                    // "Keep" has put the held images in place; "start" looks again.
                    goOn = answer == kAnswerStart || mPendingImages == 0;
                }
            } else if (error == DeviceError::kNoPage) {
                goOn = SessionAlert(error) == TWRC_CHECKSTATUS;
                error = goOn ? 0 : DeviceError::kCancelled;
            }
            if (error != 0 || !goOn)
                break;
        }
        if (error != 0 || mPendingImages == 0) {
            if (error != 0 && !IsEndOfPaper(error))
                SessionAlert(error);
            RecoverScan();
            RequestClose();
            mXferReady = 0;
            mState = 2;
            if (ClientID() != kClientTwainBridge)
                return TWRC_CANCEL;
        }
    }
    WithWindow([](IDSWindow& w) { w.suspendProgressWindow(); });
    return CDataSource::InvokeCallback(callback, request);
}

// --- image information ---------------------------------------------------------------

TW_UINT16 CKelvQXDS::GetImageInfo(TW_IDENTITY* origin, TW_MEMREF data) {
    CCapPool* pool = mCapPool.get();
    auto* info = static_cast<TW_IMAGEINFO*>(data);
    if (info != nullptr) {
        *info = TW_IMAGEINFO{};
        info->XResolution = FloatToFix32(GetCapFloatValue(pool, ICAP_XRESOLUTION));
        info->YResolution = FloatToFix32(GetCapFloatValue(pool, ICAP_YRESOLUTION));
        info->ImageWidth = info->ImageLength = -1;
        info->SamplesPerPixel = 1;
        info->BitsPerSample[0] = 1;
        info->BitsPerPixel = 1;
    }
    if (mState != 4 && mState != 5)
        return SetConditionCode(TWCC_SEQERROR, TWRC_FAILURE);
    const int32_t client = ClientID();
    if (MarksImageInfoFailure(client) && mImageInfoFailed)
        return SetConditionCode(TWCC_SEQERROR, TWRC_FAILURE);
    auto failed = [&](TW_UINT16 rc) {
        if (MarksImageInfoFailure(client))
            mImageInfoFailed = 1;
        return rc;
    };

    auto on = [pool](TW_UINT16 id) { return GetCapSIntValue(pool, id) != 0; };
    const bool detection = on(CCAP_KDI_DETECTPAGETYPE) || on(CCAP_KDI_DETECTPAGESIZE) ||
                           on(CCAP_KDI_RECOGNIZE_DIRECTION) || on(CCAP_KDI_AUTORESOLUTION);
    const bool blankSkipOverAll = on(CCAP_KDI_BLANKSKIP) && mScanMode != 1 && mScanMode != 2;
    if (mScanMode == 3 || mScanMode == 4 || (mPendingImages == 0 && detection && !blankSkipOverAll)) {
        mConditionCode = TWCC_SUCCESS;
        TW_UINT16 rc;
        do {
            rc = PrepareScan();
        } while (rc == TWRC_CHECKSTATUS && mConditionCode == TWCC_SUCCESS);
        if (rc != TWRC_SUCCESS)
            return failed(rc);
    }

    TW_UINT16 rc = CDataSource::GetImageInfo(origin, data);
    if (rc != TWRC_SUCCESS)
        return failed(rc);
    bool changed = false;
    if (mScanMode == 3 || mScanMode == 4) {
        tagScanParam p = mScanParam;
        if (!mDevice || mDevice->ScanPage(&p) != 0)
            return failed(SetConditionCode(kPageParametersCondition, TWRC_FAILURE));
        info->ImageWidth = p.pageWidth;
        info->ImageLength = p.pageHeight;
        changed = true;
    } else if (!detection) {
        const int32_t orientation = GetCapSIntValue(pool, CCAP_KDI_DATAORIENTATION);
        if (on(CCAP_KDI_FOLDLARGESIZE) && !on(CCAP_KDI_DETECTPAGESIZE)) {
            info->ImageWidth *= 2;
            changed = true;
        }
        if (orientation == 2 || orientation == 4) {
            std::swap(info->ImageWidth, info->ImageLength);
            changed = true;
        }
    }
    const uint32_t width = static_cast<uint32_t>(std::max(info->ImageWidth, 0));
    if (changed)
        mBytesPerRow = info->BitsPerSample[0] == 1 ? (width + 7) / 8
                                                   : static_cast<uint32_t>(info->SamplesPerPixel) * width;
    if (client == kClientMicrosoft && info->SamplesPerPixel == 1 && (mBytesPerRow & 1) != 0) {
        if (info->BitsPerPixel == 1) {
            if (mBytesPerRow > 1) {
                --mBytesPerRow;
                info->ImageWidth = static_cast<TW_INT32>(8 * mBytesPerRow);
            }
        } else {
            --mBytesPerRow;
            info->ImageWidth = static_cast<TW_INT32>(mBytesPerRow);
        }
        changed = true;
    }
    if (changed)
        mImageInfo = *info;
    return TWRC_SUCCESS;
}

// --- after each image ---------------------------------------------------------------

TW_UINT16 CKelvQXDS::PendingEndXfers(TW_IDENTITY* origin, TW_MEMREF data) {
    if (CheckRequest(4, 5, data) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    auto* pending = static_cast<TW_PENDINGXFERS*>(data);
    CCapPool* pool = mCapPool.get();
    auto on = [pool](TW_UINT16 id) { return GetCapSIntValue(pool, id) != 0; };
    TW_UINT16 count = 0;
    TW_UINT16 returnCode = TWRC_SUCCESS;
    bool continueMode = ContinueMode();
    const bool manualFeed = ManualFeedOn();
    const bool duplex = on(CAP_DUPLEXENABLED);
    const bool blankSkip = on(CCAP_KDI_BLANKSKIP);
    const int32_t wanted = WantedCount();
    bool batchEnded = false;
    bool cancelled = false;
    mImageInfoState = 0;
    mXferReady = 0;

    // The continue alert's "start": the device again with the last block,
    // again while the restart itself meets a feed error and the user says start.
    auto restart = [&](uint32_t* error) {
        for (;;) {
            const uint32_t code = RestartDevice();
            const bool feed = code == DeviceError::kPaperJam || code == DeviceError::kCoverOpen ||
                              code == DeviceError::kDoubleFeed || code == DeviceError::kSkew;
            if (code != 0 && continueMode && feed && ContinueAlert(code) == kAnswerStart)
                continue;
            *error = code;
            return code == 0;
        }
    };

    if (mStopFlag) {
        SetConditionCode(TWCC_SUCCESS, TWRC_SUCCESS);
    } else {
        if (mPendingImages > 0)
            --mPendingImages;
        if (mRemainingImages > 0) {
            --mRemainingImages;
            if (mRemainingImages != 0)
                continueMode = false;
        }
        const bool automatic = mScanMode == 0 && AutomaticBatch();
        const bool batchRunning = DeviceBatchRunning();
        const bool sheetOver = !automatic && !batchRunning && mPendingImages == 0;
        if ((mScanMode == 4 || mScanMode == 6) && mRemainingImages == 0)
            mScanMode = 0;

        if (wanted == 0) {
            // The count is of pages: a sheet's back past it is not sent.
            count = 0;
            mPendingImages = 0;
        } else if (!automatic && !batchRunning && !duplex && !blankSkip && !continueMode) {
            if (mScanMode == 3 && mRemainingImages == 0) {
                count = 0;
            } else {
                TW_PENDINGXFERS base{};
                const TW_UINT16 rc = CDataSource::PendingEndXfers(origin, &base);
                if (rc != TWRC_SUCCESS)
                    return rc;
                count = base.Count;
                if (const uint32_t error = mDevice->GetScannerError(); error != 0 && !mStopFlag) {
                    if (SessionAlert(error) == TWRC_CANCEL) {
                        cancelled = true;
                        mStopFlag = 1;
                    }
                }
            }
            if (mStopFlag)
                count = 0;
        } else {
            count = kMoreUnknown;
            uint32_t error = 0;
            bool silentEnd = false;
            bool nextSheet = false;
            // The next image was looked at and waits in the device.
            bool nextImageWaiting = false;
            if (blankSkip) {
                if (sheetOver) {
                    nextSheet = true;
                } else {
                    for (;;) {
                        if (mRemainingImages > 0 && mScanMode != 6) {
                            error = ApplyFinalImageFilter();
                            if (error != 0)
                                break;
                        }
                        uint8_t blank = 0;
                        uint32_t result = IsBlankPage(&blank, nullptr);
                        bool restarted = false;
                        if (result == DeviceError::kEndOfBatch ||
                            (continueMode && IsSheetFeedError(result))) {
                            const int32_t answer = ContinueAlert(result);
                            if (answer == 0) {
                                if (blank)
                                    mDevice->ScanComplete();
                                result = 0;
                            } else if (answer == kAnswerStart) {
                                if (!restart(&error))
                                    break;
                                restarted = true;
                            } else if (answer == kAnswerCancel) {
                                error = CancelledHeldPages(result);
                                continueMode = false;
                                break;
                            } else {
                                result = 0;
                            }
                        } else if (result != 0) {
                            error = result;
                            break;
                        }
                        if (restarted)
                            continue;
                        if (blank) {
                            if (mPendingImages > 0)
                                --mPendingImages;
                            if (mRemainingImages > 0 && --mRemainingImages == 0 && mScanMode == 6)
                                mScanMode = 0;
                            if (mPendingImages == 0 && DeviceBatchRunning())
                                mPendingImages = 1;
                            if (mPendingImages > 0)
                                continue;
                        }
                        nextSheet = true;
                        nextImageWaiting = !blank;
                        break;
                    }
                }
            } else if (continueMode && !automatic && !batchRunning) {
                nextSheet = true;
            } else if (!sheetOver) {
                tagScanParam p{};
                uint32_t result = ScanPage(&p);
                if (result == DeviceError::kEndOfBatch || (continueMode && IsSheetFeedError(result))) {
                    const int32_t answer = ContinueAlert(result);
                    if (answer == kAnswerStart) {
                        if (restart(&error)) {
                            result = ScanPage(&p);
                            error = result == DeviceError::kEndOfBatch ? 0 : result;
                        } else {
                            continueMode = false;
                        }
                    } else if (answer == kAnswerCancel) {
                        error = CancelledHeldPages(result);
                        continueMode = false;
                    }
                } else {
                    error = result;
                }
                if (error != 0)
                    mDevice->ScanComplete();
            }

            if (nextSheet && error == 0) {
                const bool afterPrescan = mScanMode == 3 || mScanMode == 5;
                if (!afterPrescan && mPendingImages == 0) {
                    if (nextImageWaiting && WantedCount() != 0) {
                        // The image is in hand: it needs no new start, and how
                        // far the reader has got says nothing about it.
                        mPendingImages = 1;
                    } else if (GetPendingDocumentCount() == 0) {
                        error = mDevice->GetScannerError();
                    } else {
                        for (;;) {
                            uint8_t mark = 0;
                            uint32_t result = PerformSkipBlankPages(&mark);
                            if (result == DeviceError::kNoPage && mark) {
                                error = result;
                                silentEnd = true;
                                break;
                            }
                            if (result == DeviceError::kCancelled && continueMode &&
                                mDevice->GetScannerError() != 0)
                                result = mDevice->GetScannerError();
                            if (result == DeviceError::kEndOfBatch ||
                                (continueMode && IsSheetFeedError(result))) {
                                const int32_t answer = ContinueAlert(result);
                                returnCode = static_cast<TW_UINT16>(answer);
                                if (answer == kAnswerCancel) {
                                    error = CancelledHeldPages(result);
                                    break;
                                }
                                continue;
                            }
                            if (result != 0) {
                                error = result;
                                break;
                            }
                            if (mPendingImages > 0)
                                break;
                        }
                    }
                } else if (continueMode && mPendingImages > 0) {
                    tagScanParam p{};
                    error = ScanPage(&p);
                    if (error == DeviceError::kEndOfBatch)
                        error = 0;
                    if (error != 0)
                        mDevice->ScanComplete();
                }
            }

            // The outcome.
            if (error == DeviceError::kMediumNotPresent && manualFeed) {
                mPendingImages = 0;
                error = 0;
            } else if (error != 0 && !mStopFlag) {
                batchEnded = error == DeviceError::kFeederEmptyEnd;
                if (!silentEnd && SessionAlert(error) == TWRC_CANCEL) {
                    cancelled = true;
                    mStopFlag = 1;
                }
                count = 0;
                mPendingImages = 0;
            } else if (DeviceBatchRunning() && mPendingImages == 0 && error == 0 && !batchEnded) {
                // The running batch brings the next image itself.
                mPendingImages = 1;
            }
            if (mPendingImages == 0 && !mStopFlag) {
                count = mScanMode == 3 ? 0 : static_cast<TW_UINT16>(GetPendingDocumentCount());
                const uint32_t deviceError = mDevice->GetScannerError();
                if (deviceError != 0 && deviceError != DeviceError::kFeederEmptyEnd) {
                    if (continueMode && IsFeedError(deviceError)) {
                        mStopFlag = 1;
                    } else if (SessionAlert(deviceError) == TWRC_CANCEL) {
                        cancelled = true;
                        mStopFlag = 1;
                    }
                }
            }
            if (mStopFlag)
                count = 0;
        }
    }

    if (mPendingImages == 0) {
        uint32_t abort = 0;
        if (mDevice && mDevice->GetStatus("AbortState", &abort) == 0 && abort == 1) {
            cancelled = true;
            mStopFlag = 1;
            count = 0;
        }
        if (mDevice)
            mDevice->FinishScan();
        mPendingImages = 0;
    }

    // More paper: a manual feed waits for the user; a batch that ran the
    // feeder empty looks once more.
    const bool afterPrescan = mScanMode == 3 || mScanMode == 5;
    const bool waiting = manualFeed && count == 0;
    if (wanted != 0 && !afterPrescan && !mStopFlag && mPendingImages == 0 &&
        (waiting || (batchEnded && count != 0))) {
        for (;;) {
            count = 0;
            if (waiting) {
                WithWindow([](IDSWindow& w) { w.updateScanPanel(3); });
                if (WaitForUserAction(GetCapSIntValue(pool, CCAP_KDI_MANUALFEED) == 3) == 1) {
                    WithWindow([](IDSWindow& w) { w.updateScanPanel(0x10002); });
                } else {
                    mStopFlag = 1;
                    WithWindow([](IDSWindow& w) { w.updateScanPanel(0); });
                }
            }
            if (mStopFlag)
                break;
            if (IsDocumentReady()) {
                if (!continueMode && !blankSkip) {
                    count = kMoreUnknown;
                } else {
                    for (;;) {
                        uint32_t result = PerformSkipBlankPages(nullptr);
                        if (IsEndOfPaper(result))
                            break;
                        bool retry = false;
                        if (result == DeviceError::kEndOfBatch || (continueMode && IsFeedError(result))) {
                            if (ContinueAlert(result) == kAnswerCancel) {
                                result = CancelledHeldPages(result);
                            } else {
                                result = 0;
                                retry = true;
                            }
                        }
                        if (result != 0 && SessionAlert(result) == TWRC_CANCEL) {
                            cancelled = true;
                            mStopFlag = 1;
                            break;
                        }
                        if (result == 0 && !retry)
                            count = kMoreUnknown;
                        if (mPendingImages > 0 && !retry)
                            break;
                        if (result != 0)
                            break;
                    }
                }
            }
            if (mStopFlag || count != 0 || !waiting)
                break;
        }
    }

    if (!mStopFlag && count != 0) {
        if (wanted > 0)
            count = static_cast<TW_UINT16>(wanted);
        pending->Count = count;
        if (CClientApp::Current() != nullptr && CClientApp::Current()->RequireNextTransferRequest()) {
            InvalidateNextTransferTimer();
            mNextXferTimer = RunLoop::current().addTimer(
                kNextTransferDelay, 0.0, RunLoopMode::Common, [](qx::foundation::Timer&) {
                    qx::foundation::NotificationCenter::defaultCenter().post(kXferReadyNotification);
                });
        } else {
            mState = 4;
            mXferReady = 1;
        }
        return returnCode;
    }

    pending->Count = 0;
    WithWindow([](IDSWindow& w) {
        w.setShield(false);
        w.hideMainWindow();
        w.hideProgressWindow();
        w.hideScanPanel();
    });
    RequestClose();
    WithWindow([](IDSWindow& w) { w.updateScanPanel(0); });
    mState = 2;
    mXferReady = 0;
    mDeviceEvent = DeviceEventNone;
    if (on(CCAP_KDI_AUTORESOLUTION)) {
        SetCapFloatValue(pool, ICAP_XRESOLUTION, kDefaultResolution);
        SetCapFloatValue(pool, ICAP_YRESOLUTION, kDefaultResolution);
    }
    if (cancelled && ClientID() == kClientMaker)
        return TWRC_CANCEL;
    return returnCode;
}

int32_t CKelvQXDS::GetPendingDocumentCount() {
    const int32_t count = static_cast<int16_t>(GetCapSIntValue(mCapPool.get(), CAP_XFERCOUNT));
    if (count >= 0)
        return std::max(0, count - mPagesTransferred);
    if (count == -1 && !mXferReady && mPendingImages == 0 && mDevice) {
        if (DeviceBatchRunning()) {
            uint32_t transfers = 0;
            const uint32_t code = mDevice->GetStatus("BatchTransferCount", &transfers);
            if (code == DeviceError::kMediumNotPresent) {
                mDevice->SetScannerError(DeviceError::kFeederEmptyEnd);
                return CDataSource::GetPendingDocumentCount();
            }
            return code == 0 && transfers != 0 ? -1 : 0;
        }
        return IsDocumentReady() ? -1 : 0;
    }
    return -1;
}

// --- blank pages -----------------------------------------------------------------------

uint32_t CKelvQXDS::IsBlankPage(uint8_t* mark, tagScanParam* copy) {
    tagScanParam p{};
    const uint32_t result = ScanPage(&p);
    if (result == 0 || result == DeviceError::kEndOfBatch) {
        if (mark != nullptr)
            *mark = p.pageFlag;
        if (copy != nullptr)
            *copy = p;
    }
    if (result == DeviceError::kEndOfBatch || (result == 0 && p.pageFlag == 0))
        return result;
    if (mDevice)
        mDevice->ScanComplete();
    return result;
}

uint32_t CKelvQXDS::PerformSkipBlankPages(uint8_t* mark) {
    CCapPool* pool = mCapPool.get();
    const bool blankSkip = GetCapSIntValue(pool, CCAP_KDI_BLANKSKIP) != 0;
    uint8_t lastBlank = 0;
    auto done = [&](uint32_t code) {
        if (mark != nullptr)
            *mark = lastBlank;
        return code;
    };
    for (;;) {
        TW_UINT16 rc;
        mConditionCode = TWCC_SUCCESS;
        do {
            rc = PrepareScan();
            if (rc == TWRC_CHECKSTATUS && mConditionCode == kNoPaperRetryCondition) {
                mDevice->ScanComplete();
                mDevice->FinishScan();
                SetConditionCode(TWCC_SUCCESS, TWRC_SUCCESS);
                return done(DeviceError::kNoPage);
            }
        } while (rc == TWRC_CHECKSTATUS && mConditionCode == TWCC_SUCCESS);
        if (rc != TWRC_SUCCESS) {
            // The device's own reason, when it has one, says more than "cancelled".
            const uint32_t deviceError = mDevice->GetScannerError();
            return done(deviceError != 0 && deviceError != DeviceError::kNoPage ? deviceError
                                                                                : DeviceError::kCancelled);
        }
        if (!blankSkip)
            return done(0);
        uint8_t blank = 0;
        const uint32_t result = IsBlankPage(&blank, nullptr);
        if (result == DeviceError::kFeederEmptyEnd) {
            if (lastBlank) {
                mPendingImages = 0;
                return done(DeviceError::kNoPage);
            }
            return done(DeviceError::kFeederEmptyEnd);
        }
        if (result != 0 && result != DeviceError::kEndOfBatch)
            return done(result);
        lastBlank = blank;
        if (!blank)
            return done(result);
        if (mRemainingImages > 0)
            --mRemainingImages;
        if (mPendingImages > 0)
            --mPendingImages;
        const bool batch = AutomaticBatch() || DeviceBatchRunning();
        if (batch && mScanMode == 0 && mPendingImages == 0)
            mPendingImages = ImagesPerSheet();
        if (mPendingImages == 0) {
            if (mScanMode == 3)
                mScanMode = 5;
            else if (mScanMode == 4 || mScanMode == 6)
                mScanMode = 0;
            if (!(IsDocumentReady() && mPendingImages > 0)) {
                mDevice->FinishScan();
                if (!IsDocumentReady())
                    return done(DeviceError::kNoPage);
            }
        }
    }
}

} // namespace qxds
