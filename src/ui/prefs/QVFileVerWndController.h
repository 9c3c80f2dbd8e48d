// The version window: the application's version, build and executable time, and the facts of
// the connected scanners (one, or a sheet-fed scanner and the overhead scanner on two tabs).
// Main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/windows/FileVersionWindowPort.h"
#include "app/windows/QVMonitorWndController.h"

class QLabel;
class QTabWidget;
class QTableWidget;

namespace qv::ui {

struct FileVersionRow {
    std::string file;
    std::string version;
    std::string time;
};

// addDictToArray:strFileName: for the application: the bundle version (with ".<BuildVersion>"
// of version.plist when it has one) and the executable's modification time in local time;
// nullopt when there is no version or no executable.
std::optional<FileVersionRow> ApplicationVersionRow(const std::filesystem::path& resources,
                                                    const std::filesystem::path& executable);

class QVFileVerWndController : public app::QVMonitorWndController, public app::FileVersionWindowPort {
public:
    QVFileVerWndController();
    ~QVFileVerWndController() override;

    int openWindowWithDeviceList(const std::vector<UserInfo>* devices) override;
    bool isWindowOpenning() const override { return app::QVMonitorWndController::isWindowOpenning(); }
    void closeWindow() override;
    void setEnable(bool enable) override { app::QVMonitorWndController::setEnable(enable); }

    const std::vector<FileVersionRow>& rows() const { return m_arrFileVerList; }
    QTabWidget* deviceTabs() const { return m_viewDeviceTab; }
    // The text of one field of device page (0 or 1), by its accessible name.
    std::string fieldText(int page, const std::string& accessibleName) const;

    static void RegisterForm();

private:
    void Bind();
    void initArrayFileVerList();
    void updateFileVerWndLayoutWithDevices(const std::vector<UserInfo>* devices);
    void setDeviceInfomation(const std::vector<UserInfo>* devices);
    void FillPage(int page, const UserInfo* device);

    std::vector<FileVersionRow> m_arrFileVerList;
    QTableWidget* m_tblFileVer = nullptr;
    QTabWidget* m_viewDeviceTab = nullptr;
    bool m_bClosing = false;
};

} // namespace qv::ui
