// The crop process of the scan job controller: one crop-info file per sheet that the
// overhead scanner's image processing handled, the rewrites after the user's choice and
// after combining, the list of cropped results to combine (from the sheets or from the
// files the image confirmation wrote back), and the combine itself on a thread of its own
// that ends with 'cbfe'. Owned by the scan job controller.
//
// Threads: writeSheetImgAndImgParamToCropPlist, getSheetImgIsValid and
// invalidateFirstDocUniteSheetIMG run on the job's image thread; m_arrCropPlist is read
// on the main thread only after the job's last page. combinePDFForCrop runs on the
// combine thread; the main thread leaves m_arrCropedFiles and the result lists alone
// until 'cbfe' arrives. Everything else: main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "devicectl/imageproc/QVImageProcRecords.h"

namespace qv {

class QVScanController;

// One cropped result to combine; a member is empty when the file is not known.
struct QVCropedFile {
    std::filesystem::path result;   // "Croped Result files"
    std::filesystem::path preview;  // "Croped IMFR files"
    std::filesystem::path cardMode; // "Croped CM files"
};

// Codes of startCombineCropFiles: and of the combine ('cbfe' "CombineFilesErrorCode").
inline constexpr int32_t kCropNothingToCombine = -50001;
inline constexpr int32_t kCropJobTooLarge = -50003;
inline constexpr int32_t kCropTooManyPages = -50004;
inline constexpr int32_t kCropNotForThisJob = -50005;
inline constexpr int32_t kCropFileTooLarge = -50006;
inline constexpr int32_t kCropNoWorkFolder = -50007;
inline constexpr int32_t kCropPdfNotCreated = -50008;
inline constexpr int32_t kCropNoSpace = -50009;
inline constexpr int32_t kCropOtherFailure = -50010;

class QVCropProcess {
public:
    explicit QVCropProcess(QVScanController& controller);
    ~QVCropProcess(); // waits for a combine that still runs
    QVCropProcess(const QVCropProcess&) = delete;
    QVCropProcess& operator=(const QVCropProcess&) = delete;

    // The scan start: flags and the page count cleared, the list emptied, the folder
    // "CropInfo" made anew.
    void resetForScan();

    // getCropPathByMode:withIndex: — 1 the crop-info file of the sheet, 2 a free book-model
    // file name, any other mode the folder; nullopt without a temporary folder.
    std::optional<std::filesystem::path> getCropPathByMode(int mode, long index);
    bool writeSheetImgAndImgParamToCropPlist(QV_SHEET_IMG* sheet, const QVSVC_IMAGE_PARAMS* params, long sheetIndex,
                                             bool face);
    static bool getSheetImgIsValid(const QV_SHEET_IMG* sheet);
    // setPlistByMode: — 0 the chosen crop mode, 2 the result files; true when the last write
    // succeeded (or there was nothing to write).
    bool setPlistByMode(int mode);
    bool readSheetImg();
    bool readCropPlistToSheetImg();
    int32_t startCombineCropFiles(bool readCropInfo);
    // dealWithcombinePDFForCrop: starts the combine thread; 0.
    int32_t dealWithcombinePDFForCrop();
    // The combine itself (the thread's body); posts 'cbfe' with its code and answers it.
    int32_t combinePDFForCrop();
    void invalidateFirstDocUniteSheetIMG(int32_t index);
    // getCorrectSplitCnt:withIsSplite:withSpliteCnt: — pages per file; a count of 0 or less
    // counts as 1, as page intake does.
    static uint32_t getCorrectSplitCnt(int fileFormat, bool split, int splitCount);
    // Waits for the combine thread (tests, teardown).
    void joinCombineThread();
    // Main thread, at the quit: pages still waiting for the combine (a book's, a
    // document-unite job's) are one-page files in the temporary folder, which the next start
    // empties. They go into result files as the combine would make them, kept elsewhere
    // when the save folder cannot take them.
    void keepPagesAtQuit();

    // Pages per file of the crop process: 1 for JPEG, else the split count or 1000.
    uint32_t pagesPerFile() const;

    std::atomic<bool> m_bCropCombined{false};
    std::atomic<bool> m_bCropCombinedError{false};
    std::vector<std::filesystem::path> m_arrCropPlist; // see the thread note above
    std::vector<QVCropedFile> m_arrCropedFiles;
    int32_t m_iBookPageSaveCnt = 0;

private:
    QVScanController& m_c;
    std::mutex m_bookNameLock; // two sheets may take book-model names in the same second
    std::thread m_combineThread;
};

} // namespace qv
