// Splitting a duplex page, front above back, into one JPEG stream per face.
// When the middle falls on a row of whole MCUs the DCT coefficients are copied into two
// new streams, so the faces lose nothing and cost no decode; any other height is decoded
// and each half re-encoded at high quality.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/imaging/JpegIo.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvJpeg.h"

namespace {

constexpr int kReencodeQuality = 95;

struct Output {
    unsigned char* data = nullptr;
    unsigned long size = 0;
};

// Writes the block rows [rowStart, rowStart + rows of the face) of every component.
bool WriteFace(jpeg_decompress_struct& src, jvirt_barray_ptr* srcArrays, uint32_t faceHeight, uint32_t firstLine,
               Output& out)
{
    jpeg_compress_struct dst;
    JpegErrorJump err;
    dst.err = JpegInstallErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&dst);
        std::free(out.data);
        out.data = nullptr;
        return false;
    }
    jpeg_create_compress(&dst);
    jpeg_mem_dest(&dst, &out.data, &out.size);
    jpeg_copy_critical_parameters(&src, &dst);
    dst.image_height = faceHeight;
    // Arrays of the face, owned by the source's memory manager like the source's own.
    const int nComp = src.num_components;
    std::vector<jvirt_barray_ptr> arrays(static_cast<size_t>(nComp));
    for (int c = 0; c < nComp; ++c) {
        const jpeg_component_info& comp = src.comp_info[c];
        const JDIMENSION rows = static_cast<JDIMENSION>(
            (uint64_t(faceHeight) * comp.v_samp_factor + 8 * src.max_v_samp_factor - 1) / (8 * src.max_v_samp_factor));
        const JDIMENSION width = (comp.width_in_blocks + comp.h_samp_factor - 1) / comp.h_samp_factor * comp.h_samp_factor;
        const JDIMENSION height = (rows + comp.v_samp_factor - 1) / comp.v_samp_factor * comp.v_samp_factor;
        arrays[size_t(c)] = (*src.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&src), JPOOL_IMAGE, TRUE,
                                                            width, height, static_cast<JDIMENSION>(comp.v_samp_factor));
    }
    (*src.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&src));
    for (int c = 0; c < nComp; ++c) {
        const jpeg_component_info& comp = src.comp_info[c];
        const JDIMENSION firstRow = static_cast<JDIMENSION>(uint64_t(firstLine) * comp.v_samp_factor / (8 * src.max_v_samp_factor));
        const JDIMENSION rows = static_cast<JDIMENSION>(
            (uint64_t(faceHeight) * comp.v_samp_factor + 8 * src.max_v_samp_factor - 1) / (8 * src.max_v_samp_factor));
        for (JDIMENSION r = 0; r < rows && firstRow + r < comp.height_in_blocks; ++r) {
            JBLOCKARRAY from = (*src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src), srcArrays[c],
                                                              firstRow + r, 1, FALSE);
            JBLOCKARRAY to = (*src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src), arrays[size_t(c)], r,
                                                            1, TRUE);
            std::memcpy(to[0], from[0], sizeof(JBLOCK) * comp.width_in_blocks);
        }
    }
    jpeg_write_coefficients(&dst, arrays.data());
    jpeg_finish_compress(&dst);
    jpeg_destroy_compress(&dst);
    return true;
}

// Lossless path; answers false when the stream does not allow it (caller re-encodes).
int32_t SplitCoefficients(const uint8_t* data, uint32_t size, Output& front, Output& back, bool& done)
{
    done = false;
    jpeg_decompress_struct src;
    JpegErrorJump err;
    src.err = JpegInstallErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&src);
        return kImgErrBadJpeg;
    }
    jpeg_create_decompress(&src);
    jpeg_mem_src(&src, data, size);
    jpeg_read_header(&src, TRUE);
    if (const int32_t rc = JpegCheckHeader(src); rc != 0) {
        jpeg_destroy_decompress(&src);
        return rc;
    }
    const uint32_t mcuLines = 8u * static_cast<uint32_t>(src.max_v_samp_factor);
    const uint32_t height = src.image_height;
    if (height < 2 || height % 2 != 0 || (height / 2) % mcuLines != 0 || src.progressive_mode) {
        jpeg_destroy_decompress(&src);
        return 0;
    }
    jvirt_barray_ptr* coefs = jpeg_read_coefficients(&src);
    // The face arrays are requested after the source's are realised; libjpeg's memory
    // manager allows realising again for arrays not yet realised.
    const bool ok = WriteFace(src, coefs, height / 2, 0, front) && WriteFace(src, coefs, height / 2, height / 2, back);
    jpeg_finish_decompress(&src);
    jpeg_destroy_decompress(&src);
    if (!ok)
        return kImgErrMemory;
    done = true;
    return 0;
}

int32_t SplitByReencoding(const uint8_t* data, uint32_t size, std::vector<uint8_t>& front, std::vector<uint8_t>& back)
{
    ImageDescriptionHandle desc = nullptr;
    QVIMG* image = nullptr;
    int32_t rc = QvSvcReadJPEG(data, size, &desc, &image, 512);
    if (rc != 0)
        return rc;
    QvImgPtr whole(image);
    QvDescPtr wholeDesc(desc);
    if (image->uiHeight < 2 || image->uiHeight % 2 != 0)
        return kImgErrParam;
    // Each half viewed in place: only the pixel pointer and height differ.
    QVIMG half = *image;
    half.uiHeight = image->uiHeight / 2;
    half.uiSize = half.uiRowBytes * half.uiHeight;
    rc = EncodeJpeg(half, kReencodeQuality, (*desc)->hRes, (*desc)->vRes, &front);
    half.pPixels = image->pPixels + size_t(half.uiSize);
    if (rc == 0)
        rc = EncodeJpeg(half, kReencodeQuality, (*desc)->hRes, (*desc)->vRes, &back);
    return rc;
}

uint8_t* CopyOut(const uint8_t* p, size_t n)
{
    auto* out = static_cast<uint8_t*>(std::malloc(n));
    if (out)
        std::memcpy(out, p, n);
    return out;
}

} // namespace

int32_t QvSvcSplitJPEG(const uint8_t* data, uint32_t size, uint8_t** front, uint32_t* frontSize, uint8_t** back,
                       uint32_t* backSize, ImageDescriptionHandle* descOut)
{
    if (!data || !front || !frontSize || !back || !backSize || !descOut)
        return kImgErrParam;
    *front = *back = nullptr;
    *frontSize = *backSize = 0;
    *descOut = nullptr;
    Output f, b;
    bool done = false;
    int32_t rc = SplitCoefficients(data, size, f, b, done);
    if (rc != 0) {
        // The front face may be written when the back one fails.
        std::free(f.data);
        std::free(b.data);
        return rc;
    }
    if (done) {
        *front = f.data;
        *frontSize = static_cast<uint32_t>(f.size);
        *back = b.data;
        *backSize = static_cast<uint32_t>(b.size);
    } else {
        std::vector<uint8_t> fv, bv;
        if ((rc = SplitByReencoding(data, size, fv, bv)) != 0)
            return rc;
        *front = CopyOut(fv.data(), fv.size());
        *back = CopyOut(bv.data(), bv.size());
        if (!*front || !*back) {
            std::free(*front);
            std::free(*back);
            *front = *back = nullptr;
            return kImgErrMemory;
        }
        *frontSize = static_cast<uint32_t>(fv.size());
        *backSize = static_cast<uint32_t>(bv.size());
    }
    // The face's description: its header alone, no pixel decode. Starting the decode checks
    // that the faces can be read back: coefficients copy over from a stream whose sampling or
    // colour layout the decoder refuses, and such faces would fail only later.
    jpeg_decompress_struct cinfo;
    JpegErrorJump err;
    cinfo.err = JpegInstallErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(*front);
        std::free(*back);
        *front = *back = nullptr;
        *frontSize = *backSize = 0;
        return kImgErrBadJpeg;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, *front, *frontSize);
    jpeg_read_header(&cinfo, TRUE);
    const int32_t sized = JpegCheckHeader(cinfo);
    if (sized == 0) {
        cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_start_decompress(&cinfo);
    }
    ImageDescriptionHandle desc = sized == 0 ? NewImageDescriptionHandle() : nullptr;
    if (desc) {
        (*desc)->width = cinfo.image_width;
        (*desc)->height = cinfo.image_height;
        (*desc)->depth = cinfo.num_components == 1 ? 8 : 24;
        std::memcpy((*desc)->cType, "jpeg", 4);
        (*desc)->dataSize = *frontSize;
        if (cinfo.density_unit == 1) {
            (*desc)->hRes = cinfo.X_density;
            (*desc)->vRes = cinfo.Y_density;
        }
    }
    jpeg_destroy_decompress(&cinfo);
    if (!desc) {
        std::free(*front);
        std::free(*back);
        *front = *back = nullptr;
        *frontSize = *backSize = 0;
        return sized != 0 ? sized : kImgErrMemory;
    }
    *descOut = desc;
    return 0;
}
