// The base of every window controller: it loads its window by form name, brings it to the
// front, centres it, and disables it under a cover that swallows clicks. Subclasses set the
// open flag and report their window type. Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv::app {

class QVMonitorWndView;

class QVMonitorWndController : public QObject {
public:
    // init: no window yet.
    QVMonitorWndController();
    // initControllerWithNibName: loads the form of that name (when one is registered).
    explicit QVMonitorWndController(const std::string& formName);
    ~QVMonitorWndController() override;

    // 0, or -50 when no window is loaded.
    int open();
    int openWindowMakeFront(bool makeFront);
    // Loads the named form first while no window is loaded; -50 for a null name or a form
    // that does not load (the remembered name is dropped then).
    int open(const std::string* formName);
    void makeWindowFront();
    // Centres the window on parent's centre, or on the screen for null.
    void repositionWindow(QWidget* parent);
    // false: a cover over the whole window; true: the cover is removed.
    void setEnable(bool enable);
    bool isWindowOpenning() const { return m_bIsWindowOpened; }

    virtual void closeWindow() {}
    virtual int readConfig() { return 0; }
    virtual int saveConfig() { return 0; }
    // The window asks whether it may close (its close button, or Esc in a QVEscTextField).
    virtual bool windowShouldClose(QVMonitorWndController* sender);

    QWidget* window() const { return m_window.get(); }
    const std::optional<std::string>& windowName() const { return m_strWindowName; }
    QVMonitorWndView* coverView() const { return m_viewCover; }

    // The forms a controller can load, by name (each window registers its own).
    static void RegisterWindowForm(const std::string& name, std::function<QWidget*()> make);
    // The frame centred on parent's centre, the size kept.
    static QRect CentredFrame(const QRect& window, const QRect& parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void setWindowOpened(bool opened) { m_bIsWindowOpened = opened; }

private:
    bool LoadForm(const std::string& name);

    std::optional<std::string> m_strWindowName;
    std::unique_ptr<QWidget> m_window; // the loaded window, owned
    QPointer<QWidget> m_wndWindow;     // refreshed by every open
    QVMonitorWndView* m_viewCover = nullptr;
    bool m_bIsWindowOpened = false;
};

} // namespace qv::app
