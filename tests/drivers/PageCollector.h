// A scan job controller that keeps each page the job hands over as an image, decoded when
// the page comes as a JPEG stream. It knows A4 (code 1), and for a book scanner the scan
// window's countdown is over at once.
#pragma once

#include <opencv2/core.hpp>

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "devicectl/imageproc/QVImageProcRecords.h"
#include "drivers/cmdblock/A4JobController.h"
#include "platform/imaging/QvJpeg.h"

namespace qv::test {

class PageCollector : public A4JobController {
public:
    explicit PageCollector(uint8_t hardware) : m_hardware(hardware) {}
    uint8_t hardWareType() override { return m_hardware; }
    int32_t timerScanFlag() override { return 3; }
    // Called on the image thread before a page is taken (the page stays queued meanwhile).
    std::function<void()> beforePage;
    uint32_t scanComplete(QV_PAGE_IMG* page, bool last) override
    {
        if (page && beforePage)
            beforePage();
        if (page) {
            cv::Mat pixels;
            if (page->theQVIMG && *page->theQVIMG) {
                pixels = ToMat(**page->theQVIMG);
            } else if (page->pJpegData && *page->pJpegData && page->hDesc && *page->hDesc) {
                ImageDescriptionHandle d = nullptr;
                QVIMG* img = nullptr;
                if (QvSvcReadJPEG(page->pJpegData->get(), (**page->hDesc)->dataSize, &d, &img, 0) == 0)
                    pixels = ToMat(*img);
                QvImgPtr ownedImage(img);
                QvDescPtr ownedDesc(d);
            }
            std::lock_guard lock(m_mutex);
            m_pages.push_back(pixels);
        }
        return FakeScanJobController::scanComplete(page, last);
    }
    std::vector<cv::Mat> Pages()
    {
        std::lock_guard lock(m_mutex);
        return m_pages;
    }

private:
    // Colour pages as 8-bit RGB, grey ones as one channel; other depths as empty images.
    static cv::Mat ToMat(const QVIMG& img)
    {
        if (img.uiBitsPerPixel != 24 && img.uiBitsPerPixel != 8)
            return {};
        const int channels = int(img.uiBitsPerPixel / 8);
        cv::Mat m(int(img.uiHeight), int(img.uiWidth), CV_8UC(channels));
        for (uint32_t y = 0; y < img.uiHeight; ++y)
            std::memcpy(m.ptr(int(y)), img.pPixels + size_t(y) * img.uiRowBytes, size_t(img.uiWidth) * channels);
        return m;
    }

    uint8_t m_hardware;
    std::mutex m_mutex;
    std::vector<cv::Mat> m_pages; // guarded by m_mutex
};

} // namespace qv::test
