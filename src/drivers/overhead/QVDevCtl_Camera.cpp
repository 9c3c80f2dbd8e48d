/*
 * Opens the camera at one of two frame sizes, converts its newest frame into the caller's
 * fixed-size buffer, and moves 16-bit values by control transfers. init chooses the frame size, so
 * it has to run before cameraOpen. captureHaved and getCaptureImage both poll the newest frame and
 * share the arrival flag and the last frame written for diagnosis. The iris and register methods
 * go through Tunnel, which needs the control interface open, so each opens it before its transfers
 * and closes it after them.
 */
#include "drivers/overhead/QVDevCtl_Camera.h"

#include <atomic>
#include <cstring>
#include <string>

#include "core/files/FileCreate.h"
#include "core/log/ConsoleLog.h"
#include "core/services/LogMode.h"
#include "drivers/overhead/CameraDiagnostics.h"

namespace qv::overhead {
namespace {

using platform::camera::ControlRequest;
using platform::camera::PixelFormat;

// The camera terminal's iris control (selector 9) on entity 1 of interface 0.
constexpr ControlRequest kSetIris{0x21, 0x01, 0x0900, 0x0100};
// Same selector and entity as the write, each in the high byte of its field; the direction bit
// 0x80 in the first two bytes makes it a read.
constexpr ControlRequest kGetIris{0xA1, 0x81, 0x0900, 0x0100};
// Markers of the camera firmware's register tunnel.
constexpr int kMarkStart = 255, kMarkWrite = 250, kMarkRead = 249, kMarkEnd = 254;
// Sensor register that pauses and restarts the capture.
constexpr int kRegCapture = 0x20, kCapturePause = 0x12, kCaptureStart = 0x10;

void CameraLog(const char* function, const std::string& text) {
    if (LOG_MODE.load() == 1) ConsoleLogPrint(__LINE__, __FILE__, function, 0, text.c_str());
}

} // namespace

// Only sets flags: a camera already open keeps its format until the next cameraOpen.
void QVDevCtl_Camera::init(bool lowSpeed) {
    m_bIsLowSpeedUSB = lowSpeed;
    m_bCaptureHaved = false;
}

int QVDevCtl_Camera::cameraOpen() {
    // Closing first lets a second call reopen the camera with the size that init has chosen since.
    cameraClose();
    platform::camera::CameraFormat format;
    format.width = m_bIsLowSpeedUSB ? 352 : kWidth;
    format.height = m_bIsLowSpeedUSB ? 288 : kHeight;
    format.maxFramesPerSecond = 20;
    if (!m_camera.Open(kVendor, kProduct, format)) {
        CameraLog("cameraOpen", "cameraOpen : Camera init and open is fail");
        cameraClose();
        // The code is above the int range and comes out negative, so callers should test for
        // non-zero, not for greater than zero.
        return static_cast<int>(kOpenFailed);
    }
    CameraLog("cameraOpen", "cameraOpen : Camera init and open is OK");
    return 0;
}

void QVDevCtl_Camera::cameraClose() {
    CameraLog("cameraClose", "cameraClose : Camera is close");
    m_camera.Close();
}

bool QVDevCtl_Camera::checkStatusOK() { return m_camera.IsOpen(); }

void QVDevCtl_Camera::WriteNewFrame(const std::shared_ptr<const platform::camera::CameraFrame>& frame) {
    static std::atomic<int> number{0};
    // Frames are told apart by pointer. Holding the last one in m_lastWritten keeps it alive, so a
    // new frame cannot reuse its address and be taken for the old one.
    if (!frame || frame == m_lastWritten || !AgcFramesOn() || frame->height <= 0 || frame->bytesPerRow <= 0 ||
        frame->pixels.size() < static_cast<size_t>(frame->bytesPerRow) * static_cast<size_t>(frame->height))
        return;
    // Noted before the file is written: a frame whose file fails is not tried again, and its
    // number stays used up.
    m_lastWritten = frame;
    const int n = number.fetch_add(1);
    const std::filesystem::path file = CameraDiagnosticFile("captureImage/image_" + std::to_string(n) + ".tiff");
    if (file.empty() ||
        !WriteBmpToFile(frame->pixels.data(), frame->width, frame->height, frame->bytesPerRow, 24, file.c_str()))
        return;
    const std::string text = "capture image output.[" + std::to_string(n) + "]";
    ConsoleLogPrint(__LINE__, __FILE__, "captureOutput", 0, text.c_str());
}

// Once true, the answer stays true until init, even when no newer frame comes.
bool QVDevCtl_Camera::captureHaved() {
    const auto frame = m_camera.NewestFrame();
    WriteNewFrame(frame);
    if (!m_bCaptureHaved && frame) m_bCaptureHaved = true;
    return m_bCaptureHaved;
}

bool QVDevCtl_Camera::getCaptureImage(uint8_t* dest) {
    const auto frame = m_camera.NewestFrame();
    WriteNewFrame(frame);
    if (!frame || !dest) return false;
    // Set before the layout is checked, so a frame of an unsupported format or size still counts
    // as arrived, though the call returns false and leaves dest alone.
    m_bCaptureHaved = true;
    const bool full = frame->width == kWidth && frame->height == kHeight;
    const bool small = frame->width == 352 && frame->height == 288;
    // Rows may be padded but not short: a 640-pixel row needs at least 1920 bytes, and the buffer
    // must hold every row at its full stride.
    if (frame->format != PixelFormat::Rgb24 || (!full && !small) || frame->bytesPerRow < frame->width * 3 ||
        frame->pixels.size() < static_cast<size_t>(frame->bytesPerRow) * static_cast<size_t>(frame->height)) {
        return false;
    }
    if (small) {
        Widen352x288(frame->pixels.data(), frame->bytesPerRow, dest);
        return true;
    }
    // Copied row by row because the source stride can exceed kRowBytes and the order is reversed:
    // row 0 lands at byte 479 * 1920 = 919680.
    for (int r = 0; r < kHeight; ++r) {
        std::memcpy(dest + static_cast<size_t>(kHeight - 1 - r) * kRowBytes,
                    frame->pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(frame->bytesPerRow), kRowBytes);
    }
    return true;
}

void Widen352x288(const uint8_t* src, int srcBytesPerRow, uint8_t* dest) {
    int out = QVDevCtl_Camera::kHeight - 1;
    for (int r = 0; r < 288 && out >= 0; ++r) {
        const uint8_t* s = src + static_cast<size_t>(r) * static_cast<size_t>(srcBytesPerRow);
        uint8_t* d = dest + static_cast<size_t>(out) * QVDevCtl_Camera::kRowBytes;
        int x = 0;
        for (int i = 0; i < 352; ++i) {
            // In each group of 11 pixels, numbers 0 and 5 are copied once and the other nine
            // twice: 2 + 18 = 20. The 32 groups of a row give 640 pixels.
            const int times = (i % 11 == 0 || i % 11 == 5) ? 1 : 2;
            for (int t = 0; t < times && x < QVDevCtl_Camera::kWidth; ++t, ++x) std::memcpy(d + 3 * x, s + 3 * i, 3);
        }
        --out;
        // The first of every three rows is written once, the other two twice, giving 1 + 2 + 2 =
        // 5. The 96 groups fill 480 rows, and the second copy is taken from the row just widened.
        if (r % 3 != 0 && out >= 0) {
            std::memcpy(dest + static_cast<size_t>(out) * QVDevCtl_Camera::kRowBytes, d, QVDevCtl_Camera::kRowBytes);
            --out;
        }
    }
}

// One two-byte transfer, low byte first, so only the low 16 bits of *value are sent: 250 goes out
// as FA 00. A failed read leaves *value as it was. The caller must have opened the control
// interface.
bool QVDevCtl_Camera::Tunnel(bool set, int* value) {
    uint8_t data[2] = {static_cast<uint8_t>(*value), static_cast<uint8_t>(*value >> 8)};
    if (!m_camera.ControlTransfer(set ? kSetIris : kGetIris, data, 2)) {
        CameraLog(set ? "setIRIS" : "getIRIS",
                  set ? "setIRIS : CameraControl Error: Control request failed" : "getIRIS : CameraControl Error: Control request failed");
        return false;
    }
    if (!set) *value = data[0] | (data[1] << 8);
    return true;
}

bool QVDevCtl_Camera::setIRIS(int value) {
    if (!m_camera.OpenControl()) return false;
    const bool ok = Tunnel(true, &value);
    m_camera.CloseControl();
    return ok;
}

bool QVDevCtl_Camera::getIRIS(int* value) {
    if (!value || !m_camera.OpenControl()) return false;
    // Read into a local, so the caller's value changes only on success.
    int v = 0;
    const bool ok = Tunnel(false, &v);
    m_camera.CloseControl();
    if (ok) *value = v;
    return ok;
}

bool QVDevCtl_Camera::setAddr(int32_t address, int32_t value) {
    if (!m_camera.IsOpen()) {
        CameraLog("setAddr", "setAddr : CameraControl Error: No interface to send request");
        return false;
    }
    if (!m_camera.OpenControl()) {
        CameraLog("setAddr", "setAddr : CameraControl Error: Unable to open interface");
        m_camera.CloseControl();
        return false;
    }
    int dropped = 0;
    int v[] = {kMarkStart, kMarkWrite, address, value, kMarkEnd};
    // The order is the tunnel's protocol: a read, the start marker, a read, the write marker,
    // address and value, a read, the end marker. The values read are thrown away. The && chain
    // stops at the first failed transfer, and nothing after it is sent.
    const bool ok = Tunnel(false, &dropped) && Tunnel(true, &v[0]) && Tunnel(false, &dropped) && Tunnel(true, &v[1]) &&
                    Tunnel(true, &v[2]) && Tunnel(true, &v[3]) && Tunnel(false, &dropped) && Tunnel(true, &v[4]);
    m_camera.CloseControl();
    return ok;
}

bool QVDevCtl_Camera::getAddr(int32_t address, int32_t* value) {
    if (!m_camera.IsOpen()) {
        CameraLog("getAddr", "getAddr : CameraControl Error: No interface to send request");
        return false;
    }
    if (!value || !m_camera.OpenControl()) {
        CameraLog("getAddr", "getAddr : CameraControl Error: Unable to open interface");
        m_camera.CloseControl();
        return false;
    }
    int dropped = 0, read = 0;
    int v[] = {kMarkStart, kMarkRead, address, kMarkEnd};
    // Like setAddr's sequence, but with the read marker, and the first read after the address
    // carries the register's value; the other reads are dropped.
    const bool ok = Tunnel(false, &dropped) && Tunnel(true, &v[0]) && Tunnel(false, &dropped) && Tunnel(true, &v[1]) &&
                    Tunnel(true, &v[2]) && Tunnel(false, &read) && Tunnel(false, &dropped) && Tunnel(true, &v[3]);
    m_camera.CloseControl();
    // Stored only when the whole sequence went through, the end marker included.
    if (ok) *value = read;
    return ok;
}

// Pausing and starting write two values to the same register. setAddr's result is not passed on,
// so a caller learns nothing of a failed write from here.
void QVDevCtl_Camera::cameraCapturePause() { setAddr(kRegCapture, kCapturePause); }
void QVDevCtl_Camera::cameraCaptureStart() { setAddr(kRegCapture, kCaptureStart); }

} // namespace qv::overhead
