// One row of the Wi-Fi scanner list: the state picture, the scanner's name and its
// connection button, shown only while the row is selected; or the last row, through which
// the user types a scanner's address. The row keeps its information and draws itself from
// it. Main thread.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "platform/plist/PlistValue.h"

class QLabel;
class QPushButton;

namespace qv::ui {

// The row information's keys.
inline constexpr const char* kRowName = "Device Name";
inline constexpr const char* kRowIp = "Device Ip Address";
inline constexpr const char* kRowMac = "Device Mac Address";
inline constexpr const char* kRowState = "Device state";
inline constexpr const char* kRowIntensity = "Device Intensity";
inline constexpr const char* kRowWifiMode = "Device Wifi Mode";
inline constexpr const char* kRowProductID = "ProductID";

// The tag every row's connection button carries: non-zero, so the arrows move the selection,
// and the window's remembered tag starts at it, so the selected row has the keys on opening.
inline constexpr int kRowButtonTag = 1;

class QVPCWifiItemView : public QWidget {
public:
    static constexpr int kHeight = 36;

    QVPCWifiItemView(platform::PlistDictionary info, int viewType, QWidget* parent = nullptr);
    // initWithWifiItemView: a detached copy of another row.
    static std::unique_ptr<QVPCWifiItemView> CopyOf(const QVPCWifiItemView& row);

    const platform::PlistDictionary& DeviceInfo() const { return m_dictInfo; }
    void SetDeviceInfo(platform::PlistDictionary info);
    int ItemViewType() const { return m_viewType; }
    void SetItemViewType(int type);
    QPushButton* ConnectionButton() const { return m_btnConnection; }
    QLabel* TextField() const { return m_txtFieldDeviceName; }
    QLabel* ImageView() const { return m_imgViewState; }
    int DeviceState() const;
    std::string DeviceName() const;
    std::string MacAddressString() const;
    // The picture's name as the look gives it; empty for the address row.
    const std::string& imageName() const { return m_imageName; }
    // The state text shown in the tool tip (localised; empty for none).
    const std::string& stateText() const { return m_stateText; }

    bool IsSelected() const;
    void SetSelected(bool selected);
    // Rule of equality: address rows by name, scanner rows by MAC address.
    bool isEqualToItemView(const QVPCWifiItemView& other) const;

    void DisplayAllInfo();
    // After a focus or window-state change: the name's colour and the fill again.
    void Redraw()
    {
        resetDeviceNameField();
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void resetDeviceNameField();
    bool ButtonHasFocus() const;

    platform::PlistDictionary m_dictInfo;
    int m_viewType = 0;
    QPushButton* m_btnConnection = nullptr;
    QLabel* m_txtFieldDeviceName = nullptr;
    QLabel* m_imgViewState = nullptr;
    std::string m_imageName;
    std::string m_stateText;
    bool m_bold = false;
};

} // namespace qv::ui
