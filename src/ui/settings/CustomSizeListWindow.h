// The list of one family's custom paper sizes with Add, Edit and Remove, and a delete
// question. What the families share lives here; each family's class reads, deletes and
// saves its own sizes, fixes up its opener's choice after a deletion and hands the list
// back when it closes. Every add, edit and delete is written at once. A window over its
// opener, which is disabled while it is open; while the add/edit window is open the list
// cannot be closed. Main thread.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/windows/QVMonitorWndController.h"
#include "app/windows/QVSheetWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"
#include "ui/settings/CustomSizeAddWindow.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace qv::ui {

class QVMainWndController;

class CustomSizeListWindow : public app::QVMonitorWndController, public app::QVSheetWndControllerDelegate {
public:
    ~CustomSizeListWindow() override;

    // 0, or -4960 when a size has no name.
    int readConfig() override;
    void closeWindow() override;
    bool windowShouldClose(app::QVMonitorWndController* sender) override;
    void addAction();
    void changeAction();
    void removeAction();
    void closeAction();
    void setTxtSize();
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;
    // The add/edit window closed with a size written: reload, selecting it.
    void sizeWritten();
    // The add/edit window is open.
    bool isChildWindowOpenning() const;
    void makeChildWindowFront();
    // The settings window the sizes belong to.
    virtual QVMainWndController* settingsWindow() const = 0;

    CustomSizeAddWindow* addWindow() const { return m_pAddPaperWnd.get(); }
    app::QVSheetWndController* sheet() const { return m_sheetWindow.get(); }
    QTableWidget* table() const { return m_tblCustomSize; }
    QPushButton* addButton() const { return m_btnAdd; }
    QPushButton* editButton() const { return m_btnEdit; }
    QPushButton* removeButton() const { return m_btnRemove; }
    QPushButton* closeButton() const { return m_btnClose; }
    QLabel* widthText() const { return m_txtWidth; }
    QLabel* lengthText() const { return m_txtLength; }
    QLabel* unitText() const { return m_txtDenommination; }
    QLabel* invalidNotice() const { return m_txtCustInvalid; }
    const std::vector<CustomSizeRow>& rows() const { return m_arrCustSizeList; }
    int index() const { return m_u8Index; }
    const QString& inchText() const { return m_strInch; }
    const QString& mmText() const { return m_strMM; }
    // Selects row r as the user would (-1 none).
    void selectRow(int r);

protected:
    CustomSizeListWindow(const char* formName, std::unique_ptr<CustomSizeAddWindow> addWindow, bool lengthFirst);
    // Shows the list over opener (disabled meanwhile) at popup position p; 0 when shown.
    uint32_t OpenOver(app::QVMonitorWndController* opener, int p);

    virtual int Count() const = 0;
    virtual int MaxCount() const = 0;
    virtual void Get(int n, std::string* name, double* width, double* height, int8_t* unit) const = 0;
    virtual bool UnitIsMM(int8_t unit) const = 0;
    // Yes to the delete question for row r (0-based): delete, save and fix up; false when
    // the application is ending.
    virtual bool DeleteRow(int r) = 0;
    // The opener learns of the changes once the list is closed.
    virtual void HandBack() = 0;
    virtual const char* HelpKey() const = 0;

    int m_u8Index = 1;
    int m_tblCustomSizeSelectIndex = -1;

private:
    void Build(bool lengthFirst);
    int SelectedRow() const;

    app::QVMonitorWndController* m_opener = nullptr;
    std::unique_ptr<CustomSizeAddWindow> m_pAddPaperWnd;
    std::unique_ptr<app::QVSheetWndController> m_sheetWindow;
    std::vector<CustomSizeRow> m_arrCustSizeList;
    QString m_strInch, m_strMM;
    QTableWidget* m_tblCustomSize = nullptr;
    QLabel* m_txtWidth = nullptr;
    QLabel* m_txtLength = nullptr;
    QLabel* m_txtDenommination = nullptr;
    QLabel* m_txtCustInvalid = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnEdit = nullptr;
    QPushButton* m_btnRemove = nullptr;
    QPushButton* m_btnClose = nullptr;
    QPushButton* m_btnHelp = nullptr;
};

} // namespace qv::ui
