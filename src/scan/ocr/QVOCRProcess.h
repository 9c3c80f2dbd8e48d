// The scan job controller's link to the OCR helper: whether a scan needs OCR, starting the
// helper and watching it, the events to it and from it, the page-status question, cancel,
// and the PDF-for-OCR thread that lays each page's text over its image in the searchable
// result files.
//
// The helper is the child this object started (or, when one already runs, the owner of the
// helper's bus name whose executable is our helper). Its events are taken only from that
// process: every incoming event's sender is checked against it, and events go to the
// connection that owns the helper's name, checked at launch.
//
// Threads: the main thread makes the object, launches the helper and takes its events; the
// watcher thread only reads the link; the PDF-for-OCR thread waits for a helper just started
// to come on the bus, reads the queue under g_OCRResultLock and asks for page statuses.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/events/AppEvent.h"
#include "platform/plist/PlistValue.h"
#include "scan/ocr/QVPdfOcrInfo.h"

namespace qv {

namespace platform {
class EventReceiver;
}
class QVScanController;

// OCR error codes of a searchable job.
inline constexpr uint32_t kOCRErrCreateFile = 146;   // no name for the next file, or it could not be made
inline constexpr uint32_t kOCRErrPageFile = 147;     // a page's one-page PDF is missing or unreadable
inline constexpr uint32_t kOCRErrHelperEnd = 148;    // the helper reported an error at its end
inline constexpr uint32_t kOCRErrDiskSpace = 149;    // not enough free space for the next page
inline constexpr uint32_t kOCRErrHelperLost = 150;   // queue out of order, helper gone, status failed
inline constexpr uint32_t kOCRErrSomePages = 160;    // some pages had a searchable error
inline constexpr uint32_t kOCRErrAllPages = 161;     // every page had one
inline constexpr uint32_t kOCRThreadError = 0xD0010006;

// The page payload of encodeData:.
struct QVOCRPagePayload {
    int32_t markerFlag = 0;
    bool searchable = false;
    std::string pdfPath;
    int32_t fileIndex = 0;
    int32_t pageIndex = 0;
};

class QVOCRProcess {
public:
    explicit QVOCRProcess(QVScanController& controller);
    ~QVOCRProcess(); // stops the thread and the watcher, ends the helper it started
    QVOCRProcess(const QVOCRProcess&) = delete;
    QVOCRProcess& operator=(const QVOCRProcess&) = delete;

    // Where the helper program is; its default is beside the running executable.
    void setHelperPath(std::filesystem::path path) { m_helperPath = std::move(path); }
    const std::filesystem::path& helperPath() const { return m_helperPath; }

    // ---- accessors (any thread) ----
    int32_t getProcessID() const { return m_iOCRControllerProID; }
    bool getOCRProcessIsLaunch() const { return m_bIsOcrControllerLaunch; }
    void setOCRProcessIsLaunch(bool on) { m_bIsOcrControllerLaunch = on; }
    uint32_t getOCRProcessErrorCode() const { return m_errorOCRProcess; }
    void setOCRProcessErrorCode(uint32_t code) { m_errorOCRProcess = code; }
    bool getOCRProcessThreadActive() const { return m_bOCRProcessThreadActive; }
    void setOCRProcessThreadActive(bool on) { m_bOCRProcessThreadActive = on; }
    int32_t getOCRCanceledMode() const { return m_iOCRCancelRemoveFile; }
    void setOCRCanceledMode(int32_t mode) { m_iOCRCancelRemoveFile = mode; }
    int32_t getOCRControllerCancelFileIndex() const { return m_bIndicateCancelFileIndex; }
    void setOCRControllerCancelFileIndex(int32_t index) { m_bIndicateCancelFileIndex = index; }
    int32_t ocrTotalTime() const { return m_s32OcrTotalTime; }
    void setOcrTotalTime(int32_t t) { m_s32OcrTotalTime = t; }
    int32_t maxOCRProcessNumber() const { return m_nMaxProcessNumber; }
    void disconnectWithOCRCtrl();
    void resetOCRProcessParameter();

    // ---- the helper (main thread) ----
    bool checkIsDoOCR() const;
    // Process id of the helper we may talk to, 0 if none runs.
    int32_t findOCRController();
    // The helper is on the bus and takes events (not still coming, not gone).
    bool helperOnBus() const
    {
        std::lock_guard lock(m_linkMutex);
        return !m_helperComing && !m_helperConnection.empty();
    }
    // Starts the helper when none runs and returns without waiting for it to come on the bus:
    // the PDF-for-OCR thread waits, and what is sent meanwhile goes to it once it is there.
    bool launchOCRProcess();
    int sendScanStartToOCRProcess(int scanType, int langId, int waitMode);
    // Any thread. -1 without a path.
    int sendScanPageInfoToOCRProcess(const std::filesystem::path& pdf, int32_t fileIndex, int32_t markerFlag,
                                     bool searchable);
    // The PDF-for-OCR thread: asks for the page's status and updates *info.
    int sendCheckPageStatusEventToOCRProcess(QV_PDF_OCR_INFO* info);
    int sendScanFinishToOCRProcess(bool cancel);
    static platform::PlistDictionary encodeData(const QVOCRPagePayload& page);
    // Decodes a page result's parameters into *info; 0 or -50.
    int receiveAndDecodeData(const platform::PlistDictionary& params, QV_PDF_OCR_INFO* info);
    int decodeDataForPageStatus(const platform::PlistDictionary& reply, QV_PDF_OCR_INFO* info);
    void cancelOCR(int mode);

    // ---- events in (main thread) ----
    // Takes the helper's events on the manager's link name; 0 or the receiver's result.
    int StartEventLink();
    // The page-result and helper-end events; ignored unless sent by the helper.
    void OnPageResult(const platform::ReceivedEvent& received);
    void OnHelperEnd(const platform::ReceivedEvent& received);

    // ---- the PDF-for-OCR thread ----
    uint32_t createPDFForOCRThread();
    // Waits for the thread to end (teardown and tests).
    void joinPDFForOCRThread();

private:
    void stakeoutOCRControllerProcessFinish();
    // The PDF-for-OCR thread: waits for a helper we started to take its bus name, then sends
    // what was held for it. False when it never came (it is ended) or the job was cancelled.
    bool AwaitHelper();
    void ThreadCreatePDFForOCR();
    bool IsHelper(const platform::EventSender& sender) const;
    int Send(const char* eventId, platform::PlistDictionary params, platform::PlistDictionary* reply = nullptr);
    void StopWatcher();

    QVScanController& m_c;
    std::filesystem::path m_helperPath;

    std::atomic<int32_t> m_iOCRControllerProID{0};
    std::atomic<bool> m_bIsOcrControllerLaunch{false};
    std::atomic<uint32_t> m_errorOCRProcess{0};
    std::atomic<bool> m_bOCRProcessThreadActive{false};
    std::atomic<int32_t> m_iOCRCancelRemoveFile{0};
    std::atomic<int32_t> m_bIndicateCancelFileIndex{0};
    std::atomic<int32_t> m_s32OcrTotalTime{0};
    std::atomic<int32_t> m_nMaxProcessNumber{0};

    // The helper's connection on the bus; guarded by m_linkMutex.
    mutable std::mutex m_linkMutex;
    std::string m_helperConnection;
    pid_t m_child = 0; // the helper we started; main thread and watcher, under m_linkMutex
    // Started but not on the bus yet: events to it are held, in order, until it is.
    bool m_helperComing = false;
    std::vector<std::pair<std::string, platform::PlistDictionary>> m_held;

    std::unique_ptr<platform::EventReceiver> m_receiver; // main thread
    std::thread m_watcher;
    std::atomic<bool> m_stopWatcher{false};
    std::thread m_pdfThread;
    // Wakes the PDF-for-OCR thread when a page's result arrives (with g_OCRResultLock).
    std::condition_variable m_pageCv;
};

} // namespace qv
