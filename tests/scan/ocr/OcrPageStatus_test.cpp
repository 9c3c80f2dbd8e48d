// The manager's reading of the OCR helper's answer to a page-status question: a page not
// done yet keeps waiting, a done page takes the result that came with the answer (when it
// is the page asked about), anything else ends the wait without a result.
#include <optional>

#include "scan/ScanControllerFixture.h"
#include "platform/ocr/OcrHelperProtocol.h"
#include "scan/ocr/QVOCRProcess.h"

namespace qv::test {
namespace {

namespace proto = platform::ocrhelper;
using platform::PlistDictionary;

class OcrPageStatus : public ScanControllerTest {};

TEST_F(OcrPageStatus, PagesNotDoneKeepWaitingADonePageTakesItsResult)
{
    Start();
    QVOCRProcess& ocr = *controller->m_ocrProcess;
    platform::OcrPageResult words;
    words.words = {{"found", 1, 2, 3, 4, 90}};
    words.textPdf = {'%', 'P', 'D', 'F'};
    struct Case {
        const char* what;
        std::optional<int> status;      // none: the answer carries no status
        std::optional<int> resultIndex; // the file index of a page result sent along
        bool finished;
        bool result;
    } cases[] = {
        {"no status", std::nullopt, std::nullopt, true, false},
        {"not started", 0, std::nullopt, false, false},
        {"queued", proto::kPageQueued, std::nullopt, false, false},
        // A result sent along with a page still being recognised is not taken.
        {"being recognised", proto::kPageWorking, 4, false, false},
        {"done", proto::kPageDone, 4, true, true},
        {"done, another page's result", proto::kPageDone, 5, false, false},
        // Unknown to a helper without link: nothing is sent again, the page keeps waiting.
        {"unknown page", proto::kPageUnknown, std::nullopt, false, false},
        {"any other value", 5, 4, true, false},
    };
    for (const Case& c : cases) {
        PlistDictionary reply;
        if (c.status)
            reply[proto::kStatusReply] = PlistDictionary{{proto::kPageStatusKey, *c.status}};
        if (c.resultIndex)
            reply[proto::kPageParam] = PlistDictionary{{proto::kFileIndex, *c.resultIndex},
                                                       {proto::kSearchableErr, 0},
                                                       {proto::kMarkerErr, 0},
                                                       {proto::kOcrResult, platform::EncodeOcrPageResult(words)}};
        QV_PDF_OCR_INFO page;
        page.iPageIndex = 4;
        page.pageFile = home.path() / "4.pdf";
        EXPECT_EQ(ocr.decodeDataForPageStatus(reply, &page), 0) << c.what;
        EXPECT_EQ(page.finished, c.finished) << c.what;
        ASSERT_EQ(page.ocrResult != nullptr, c.result) << c.what;
        if (c.result) {
            EXPECT_EQ(*page.ocrResult, words) << c.what;
        }
    }
}

} // namespace
} // namespace qv::test
