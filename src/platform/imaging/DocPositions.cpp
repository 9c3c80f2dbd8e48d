// Positions of several documents on one image: the overhead scanner's bed and the kT300's
// carrier. Documents are listed by their top edge, then their left edge.
#include <algorithm>
#include <cmath>

#include "platform/imaging/DocumentFinder.h"
#include "platform/imaging/ImgCv.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgOps.h"

using namespace qv::imaging;

namespace {

// Finds the documents on one image and fills the caller's block, one entry point giving corners
// alone and the other adding tilt and an edge flag. Both go through ClearAndFind, which empties
// the block and has Find search and sort, and then copy as many documents as the block holds.
constexpr double kMinDocumentMm = 15.0;

int32_t Find(const QVIMG* image, ImageDescriptionHandle desc, std::vector<FoundDocument>& docs)
{
    if (!image)
        return kImgErrParam;
    const cv::Mat grey = GreyOf(*image);
    if (grey.empty() || grey.cols < 16 || grey.rows < 16)
        return kImgErrBadImage;
    // Without a horizontal resolution 300 is assumed, which makes the least side 15 * 300 / 25.4,
    // about 177 pixels.
    const uint32_t dpi = (desc && *desc && (*desc)->hRes) ? (*desc)->hRes : 300;
    try {
        docs = FindDocuments(grey, kMinDocumentMm * dpi / 25.4);
    } catch (const cv::Exception&) {
        return kImgErrMemory;
    }
    // Reading order: by top edge, then by left edge.
    std::sort(docs.begin(), docs.end(), [](const FoundDocument& a, const FoundDocument& b) {
        // The upright bounding boxes are compared, so a tilted document is placed by its highest
        // corner.
        const cv::Rect ra = a.box.boundingRect(), rb = b.box.boundingRect();
        return ra.y != rb.y ? ra.y < rb.y : ra.x < rb.x;
    });
    return 0;
}

// Clears block, then finds the documents; kImgErrNoDocument when there is none.
template <class Block>
int32_t ClearAndFind(const QVIMG* image, ImageDescriptionHandle desc, Block* block, std::vector<FoundDocument>& docs)
{
    if (!block)
        return kImgErrParam;
    *block = Block{};
    // The block is already cleared here, so a failed search leaves no old positions in it.
    if (const int32_t rc = Find(image, desc, docs); rc != 0)
        return rc;
    return docs.empty() ? kImgErrNoDocument : 0;
}

} // namespace

int32_t QvSvcMultiGetPos(const QVIMG* image, ImageDescriptionHandle desc, bool, QV_MULTI_POS_BLOCK* block)
{
    std::vector<FoundDocument> docs;
    if (const int32_t rc = ClearAndFind(image, desc, block, docs); rc != 0)
        return rc;
    // The list is in reading order, so documents beyond the block's capacity are dropped from its
    // end, whatever their size.
    const size_t n = std::min<size_t>(docs.size(), kMultiPosMax);
    for (size_t i = 0; i < n; ++i)
        block->pos[i] = CornersOf(docs[i]);
    block->ulCount = static_cast<uint32_t>(n);
    return 0;
}

int32_t QvSvcGetDocPosMulti(const QVIMG* image, ImageDescriptionHandle desc, uint32_t, QV_MULTI_POS_BLOCK_KT300* block,
                            bool)
{
    std::vector<FoundDocument> docs;
    if (const int32_t rc = ClearAndFind(image, desc, block, docs); rc != 0)
        return rc;
    const size_t n = std::min<size_t>(docs.size(), kMultiPosKT300Max);
    bool cutOff = false;
    for (size_t i = 0; i < n; ++i) {
        block->pos[i].corners = CornersOf(docs[i]);
        // Rounded to hundredths of a degree: a tilt of -1.256 is stored as -126.
        block->pos[i].iAngleCentiDeg = static_cast<int32_t>(std::lround(docs[i].skewDegrees * 100));
        block->pos[i].ulFlags = docs[i].touchesEdge ? 1u : 0u;
        cutOff = cutOff || docs[i].touchesEdge;
    }
    block->ulCount = static_cast<uint32_t>(n);
    // The block is filled before this is decided, so kImgErrDocCutOff still comes with positions.
    return cutOff ? kImgErrDocCutOff : 0;
}
