// The common face of the seven views of the scan-settings window: each is a plain object
// that builds its own content widget and keeps its tab's values in fields; it never touches
// the settings store (the window reads the store into the fields and writes them back).
// Main thread.
#pragma once

class QWidget;

namespace qv::ui {

class QVMainWndController;

class SettingsTabView {
public:
    explicit SettingsTabView(QVMainWndController* owner) : m_mainController(owner) {}
    virtual ~SettingsTabView() = default;
    SettingsTabView(const SettingsTabView&) = delete;
    SettingsTabView& operator=(const SettingsTabView&) = delete;

    // The content widget, owned by the window once placed in it.
    QWidget* contentView() const { return m_contentView; }
    virtual bool isChildWindowOpenning() const { return false; }
    virtual void makeChildWindowFront() {}

protected:
    QVMainWndController* m_mainController; // not owned
    QWidget* m_contentView = nullptr;
};

} // namespace qv::ui
