// The application's start-up as the tray road tests drive it: the application's wiring, the
// main controller and the windows on a simulated scanner (plugged in, button never
// pressed), launched as the application is, with the desktop's tray if there is one.
// Prints "ready <save folder>" once the scanner is connected, "scan started" and
// "scan ended <result> <ui error>" around each job, "window <type>" when the current window
// type changes, "clickmenu" and "qmpop" when the click menu or the quick-menu pop-up opens,
// "dockmenu" and "dockmenu closed" when the tray's menu pops up on its own and goes.
// Lines on standard input: "load" puts one sheet into the hopper; "profiles" turns the
// Quick Menu off, so the profile's own settings and the profile commands apply; "place <x> <y>" stores the settings window's position in
// the profile; "tops" lists the visible windows ("top <x> <y> <w> <h> <title>", then
// "tops end"); "windows" lists them with their X ids, whether each waits as a question and
// which has the keys ("shown <id> <modal> <active> <x> <y> <w> <h> <class>|<title>", then
// "shown end"); "texts" lists the texts of the visible labels ("text <text>", then "texts
// end"); "press <text>" clicks the visible, enabled button of that text, as a user
// does ("pressed <text>", or "no button <text>"); "press-await-pdf <text>" presses it, then
// holds the main thread until a PDF is in the save folder, so that only another thread can
// write it ("pdf written while the main thread waited", or "no pdf while the main thread
// waited" after two minutes); "shot <file>" saves the screen as a PNG; "key <accessible
// name>|<key>" gives the visible control of that name that takes the keys (not its label)
// the focus and sends it the key (Left, Right, Up, Down, Return, Escape, Tab or Space), as
// the keyboard does ("keyed <name>", or
// "no control <name>"); "choose <object name>|<item>" picks the item of that text in the
// visible pop-up of that name, as a user's pick does ("chose <item>", or "no choice <item>");
// "type <accessible name>|<text>" gives the visible text field of that name the focus and
// types the text over its contents, a key at a time ("typed <name>", or "no field <name>");
// "menu" lists the popped-up tray menu as its accessible interface tells it ("menu <name>",
// then "item <name>|<enabled>|<focused>" for each entry, then "menu end");
// "main <key> <value>" stores an application-wide setting ("stored <key>"); "focus" names
// the control that has the keys ("focus <accessible name>", or "focus none"); "controls" lists
// the controls of the window with the keys that Tab stops at, with their place on the screen
// ("control <has the keys> <x> <y> <w> <h> <class>|<accessible name>", then "controls end"); "checked
// <accessible name>" tells whether the visible check box of that name is ticked ("checked
// <name> <0 or 1>", or "no box <name>"); "load <n>"
// puts n sheets into the hopper; "button" presses the scanner's button ("button pressed").
// While the scan window's page strip is on the screen, "strip <pages> <percent>" tells, at
// each change (polled, and after each scroll of the strip), how many views hold a page and
// how much of the newest one the strip shows. "ended" once the application's loop has ended.
// Argument: the model (default zk-7342), set up as the run command sets it up (a Wi-Fi
// model's scanner named in the set-up wizard's file); an overhead scanner's book has one
// short page.
// Ends on SIGTERM.
#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/shell/QVMainController.h"
#include "app/shell/SignalQuit.h"
#include "app/shell/SimulatedScannerRun.h"
#include "core/log/ConsoleLog.h"
#include "core/log/TraceRing.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/QuickMenuSettings.h"
#include "sim/demo/SimulatedRun.h"
#include "ui/WindowRegistration.h"
#include "ui/scan/QVScanImagePreviewW730.h"
#include "ui/scan/QVScanWindowScrollerViewW730.h"
#include "../../support/ReceptionPort.h"
#include "../../support/StdinLines.h"

int main(int argc, char** argv)
{
    qv::app::SignalQuit quit({SIGINT, SIGTERM});
    const std::string model = argc > 1 ? argv[1] : "zk-7342";
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        qv::app::ApplicationWiring wiring;
        qv::app::QVMainController controller(wiring.queue());
        // No helper programs; a Wi-Fi model's start-up reads the set-up wizard's file that names
        // its scanner.
        const bool wifi = model.find("-wifi") != std::string::npos;
        controller.setLaunchOptions({.firstArgument = wifi ? "-skip" : "-t", .files = {}});
        if (controller.claimInstance() == qv::app::QVMainController::kInstanceOther)
            return 3;
        quit.Watch();
        InitLog();
        // Hosts side by side each listen on a reception port of their own.
        if (wifi && !qv::test::KeepOwnReceptionPort()) {
            std::fprintf(stderr, "the profile took no reception port\n");
            return 2;
        }
        std::string error;
        auto simulated = qv::app::SimulatedScannerRun::Create(model, &error, 1);
        if (!simulated || !simulated->Install(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        qv::sim::SimulatedRun* run = &simulated->Run();
        if (run->IsBook())
            run->SetBookLines(1000); // quick to scan under the sanitizers
        qv::ui::RegisterWindows();
        if (controller.construct() != 0)
            return 1;
        simulated->PointWifiSearch(controller.scan());
        wiring.attach(controller);
        QTimer::singleShot(0, &controller, [&] {
            controller.applicationDidFinishLaunching();
            run->Plug();
        });
        bool ready = false, scanning = false, clickMenu = false, qmPop = false, dockMenu = false;
        std::string stripState;
        std::function<void()> ReportStrip;
        // The newest page of the visible page strip: how much of its view the strip shows;
        // also told after each scroll of the strip, once the event that scrolled it is done.
        ReportStrip = [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible())
                    continue;
                // The strip class has no meta-object of its own: find it among the scroll areas.
                for (QScrollArea* area : w->findChildren<QScrollArea*>()) {
                    auto* strip = dynamic_cast<qv::ui::QVScanWindowScrollerViewW730*>(area);
                    if (!strip || !strip->isVisible())
                        continue;
                    if (!strip->property("reported").toBool()) {
                        strip->setProperty("reported", true);
                        const auto later = [&] { QTimer::singleShot(0, [&] { ReportStrip(); }); };
                        QObject::connect(strip->verticalScrollBar(), &QScrollBar::valueChanged, strip, later);
                        QObject::connect(strip->verticalScrollBar(), &QScrollBar::rangeChanged, strip, later);
                    }
                    int pages = 0, newest = -1;
                    for (int i = 0; i < strip->subviewsCount(); ++i)
                        if (strip->viewStateOfIndexView(i) >= qv::ui::kViewPage) {
                            ++pages;
                            newest = i;
                        }
                    if (newest < 0)
                        continue;
                    QWidget* view = strip->viewAt(newest);
                    const QRect at(view->mapTo(strip->viewport(), QPoint(0, 0)), view->size());
                    const QRect seen = at.intersected(strip->viewport()->rect());
                    const int percent = seen.isEmpty() ? 0 : 100 * seen.width() * seen.height() / (at.width() * at.height());
                    const std::string state = "strip " + std::to_string(pages) + " " + std::to_string(percent);
                    if (state != stripState)
                        std::printf("%s\n", state.c_str());
                    stripState = state;
                }
            }
        };
        std::filesystem::path saveFolder;
        int windowType = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            qv::QVScanController& scan = controller.scan();
            if (!ready && scan.isAnyDeviceConnecting() && !qv::settings::NConfigMethods::IsOpen() &&
                qv::settings::NConfigMethods::OpenConfig(scan.hardWareType(), false) == 0) {
                std::optional<std::string> folder;
                qv::settings::NConfigMethods::GetConfig(qv::settings::kSaveFolder, &folder);
                qv::settings::NConfigMethods::CloseConfig();
                ready = true;
                saveFolder = folder.value_or("");
                std::printf("ready %s\n", folder.value_or("").c_str());
            }
            const bool busy = scan.m_bScanOrProcessing;
            if (busy && !scanning)
                std::printf("scan started\n");
            if (!busy && scanning)
                std::printf("scan ended %u %d\n", unsigned(scan.m_lastQVReturn.load()), controller.ui().lastScanError());
            scanning = busy;
            const int type = controller.ui().getScanIntValueWithType(11);
            if (type != windowType)
                std::printf("window %d\n", type);
            windowType = type;
            const bool menu = controller.ui().isClickMenuOpening();
            if (menu && !clickMenu)
                std::printf("clickmenu\n");
            clickMenu = menu;
            const bool pop = controller.ui().isQMPopWindowOpening();
            if (pop && !qmPop)
                std::printf("qmpop\n");
            qmPop = pop;
            const bool popped = controller.ui().isDockMenuPoppedUp();
            if (popped != dockMenu)
                std::printf(popped ? "dockmenu\n" : "dockmenu closed\n");
            dockMenu = popped;
            ReportStrip();
            std::fflush(stdout);
        });
        poll.start(100);
        qv::test::StdinLines input([&](const std::string& line) {
            if (line == "load") {
                run->LoadSheets({.count = 1});
            } else if (line.rfind("load ", 0) == 0) {
                run->LoadSheets({.count = std::atoi(line.c_str() + 5)});
            } else if (line == "button") {
                run->PressButton();
                std::printf("button pressed\n");
            } else if (line.rfind("place ", 0) == 0 && !qv::settings::NConfigMethods::IsOpen() &&
                       qv::settings::NConfigMethods::OpenConfig(controller.scan().hardWareType(), false) == 0) {
                long x = 0, y = 0;
                std::sscanf(line.c_str() + 6, "%ld %ld", &x, &y);
                qv::settings::NConfigMethods::SetConfig(65, x);
                qv::settings::NConfigMethods::SetConfig(66, y);
                qv::settings::NConfigMethods::SaveConfig();
                qv::settings::NConfigMethods::CloseConfig();
                std::printf("placed\n");
            } else if (line == "profiles" && !qv::settings::NConfigMethods::IsOpen() &&
                       qv::settings::NConfigMethods::OpenConfig(controller.scan().hardWareType(), false) == 0) {
                qv::settings::SetQuickMenuMode(0, 0);
                controller.ui().setQuickMenu(false, 0);
                qv::settings::NConfigMethods::SetConfig(qv::settings::kQuickmenuMode, 0L);
                qv::settings::NConfigMethods::SaveConfig();
                qv::settings::NConfigMethods::CloseConfig();
                std::printf("profiles on\n");
            } else if (line == "tops") {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) {
                        const QRect r = w->frameGeometry();
                        std::printf("top %d %d %d %d %s\n", r.x(), r.y(), r.width(), r.height(),
                                    w->windowTitle().toStdString().c_str());
                    }
                std::printf("tops end\n");
            } else if (line == "windows") {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) {
                        const QRect r = w->frameGeometry();
                        std::printf("shown %llu %d %d %d %d %d %d %s|%s\n", static_cast<unsigned long long>(w->winId()),
                                    w->isModal() || w->windowModality() != Qt::NonModal ? 1 : 0,
                                    w == QApplication::activeWindow() ? 1 : 0, r.x(), r.y(), r.width(), r.height(),
                                    w->metaObject()->className(), w->windowTitle().toStdString().c_str());
                    }
                std::printf("shown end\n");
            } else if (line == "texts") {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        for (QLabel* l : w->findChildren<QLabel*>())
                            if (l->isVisible() && !l->text().isEmpty())
                                std::printf("text %s\n", l->text().simplified().toStdString().c_str());
                std::printf("texts end\n");
            } else if (line.rfind("press ", 0) == 0 || line.rfind("press-await-pdf ", 0) == 0) {
                const bool awaitPdf = line.rfind("press-await-pdf ", 0) == 0;
                const std::string name = line.substr(line.find(' ') + 1);
                const QString text = QString::fromStdString(name);
                QPushButton* found = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        for (QPushButton* b : w->findChildren<QPushButton*>())
                            if (!found && b->isVisible() && b->isEnabled() && b->text().remove('&') == text)
                                found = b;
                if (found)
                    found->click();
                std::printf("%s %s\n", found ? "pressed" : "no button", name.c_str());
                if (found && awaitPdf) {
                    auto hasPdf = [&] {
                        std::error_code ec;
                        for (std::filesystem::recursive_directory_iterator it(saveFolder, ec), end;
                             !ec && it != end; it.increment(ec))
                            if (it->path().extension() == ".pdf")
                                return true;
                        return false;
                    };
                    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
                    bool written = hasPdf();
                    while (!written && std::chrono::steady_clock::now() < end) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        written = hasPdf();
                    }
                    std::printf("%s while the main thread waited\n", written ? "pdf written" : "no pdf");
                }
            } else if (line == "menu") {
                QMenu* menu = controller.ui().dockMenu();
                QAccessibleInterface* a = menu && menu->isVisible() ? QAccessible::queryAccessibleInterface(menu) : nullptr;
                if (a) {
                    std::printf("menu %s\n", a->text(QAccessible::Name).toStdString().c_str());
                    for (int i = 0; i < a->childCount(); ++i) {
                        QAccessibleInterface* c = a->child(i);
                        if (!c || c->role() == QAccessible::Separator || c->state().invisible)
                            continue;
                        const QAccessible::State st = c->state();
                        std::printf("item %s|%d|%d\n", c->text(QAccessible::Name).toStdString().c_str(),
                                    st.disabled ? 0 : 1, st.focused ? 1 : 0);
                    }
                }
                std::printf("menu end\n");
            } else if (line.rfind("main ", 0) == 0) {
                int key = 0, value = 0;
                std::sscanf(line.c_str() + 5, "%d %d", &key, &value);
                controller.ui().saveIntValueForMainConfigValue(value, key);
                std::printf("stored %d\n", key);
            } else if (line.rfind("key ", 0) == 0 || line.rfind("choose ", 0) == 0) {
                const bool key = line.rfind("key ", 0) == 0;
                const std::string rest = line.substr(line.find(' ') + 1);
                const size_t bar = rest.rfind('|');
                const QString name = QString::fromStdString(rest.substr(0, bar));
                const QString what = bar == std::string::npos ? QString() : QString::fromStdString(rest.substr(bar + 1));
                QWidget* target = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        for (QWidget* c : w->findChildren<QWidget*>())
                            if (!target && c->isVisible() && c->isEnabled() &&
                                (key ? c->focusPolicy() != Qt::NoFocus && c->accessibleName() == name
                                     : c->objectName() == name))
                                target = c;
                if (key) {
                    static const std::pair<const char*, int> kKeys[] = {
                        {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},   {"Up", Qt::Key_Up},
                        {"Down", Qt::Key_Down},     {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape},
                        {"Tab", Qt::Key_Tab},       {"Space", Qt::Key_Space}};
                    int code = 0;
                    for (const auto& [n, k] : kKeys)
                        if (what == QLatin1String(n))
                            code = k;
                    if (target && code) {
                        target->setFocus(Qt::TabFocusReason);
                        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
                        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
                        QApplication::sendEvent(target, &press);
                        QApplication::sendEvent(target, &release);
                    }
                    std::printf("%s %s\n", target && code ? "keyed" : "no control", name.toStdString().c_str());
                } else {
                    auto* box = qobject_cast<QComboBox*>(target);
                    const int index = box ? box->findText(what) : -1;
                    if (index >= 0) {
                        box->setCurrentIndex(index);
                        Q_EMIT box->activated(index);
                    }
                    std::printf("%s %s\n", index >= 0 ? "chose" : "no choice", what.toStdString().c_str());
                    for (int i = 0; box && index < 0 && i < box->count(); ++i)
                        std::printf("  offered %s\n", box->itemText(i).toStdString().c_str());
                }
            } else if (line.rfind("type ", 0) == 0) {
                const std::string rest = line.substr(5);
                const size_t bar = rest.rfind('|');
                const QString name = QString::fromStdString(rest.substr(0, bar));
                const QString text = bar == std::string::npos ? QString() : QString::fromStdString(rest.substr(bar + 1));
                QLineEdit* field = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        for (QLineEdit* e : w->findChildren<QLineEdit*>())
                            if (!field && e->isVisible() && e->isEnabled() && e->accessibleName() == name)
                                field = e;
                if (field) {
                    field->setFocus(Qt::TabFocusReason);
                    const auto send = [&](int code, Qt::KeyboardModifiers modifiers, const QString& t) {
                        QKeyEvent press(QEvent::KeyPress, code, modifiers, t);
                        QKeyEvent release(QEvent::KeyRelease, code, modifiers, t);
                        QApplication::sendEvent(field, &press);
                        QApplication::sendEvent(field, &release);
                    };
                    send(Qt::Key_A, Qt::ControlModifier, QString());
                    for (const QChar c : text)
                        send(c.unicode(), Qt::NoModifier, QString(c));
                }
                std::printf("%s %s\n", field ? "typed" : "no field", name.toStdString().c_str());
            } else if (line.rfind("checked ", 0) == 0) {
                const QString name = QString::fromStdString(line.substr(8));
                const QAbstractButton* box = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                            if (!box && b->isVisible() && b->isCheckable() && b->accessibleName() == name)
                                box = b;
                if (box)
                    std::printf("checked %s %d\n", name.toStdString().c_str(), box->isChecked() ? 1 : 0);
                else
                    std::printf("no box %s\n", name.toStdString().c_str());
            } else if (line == "controls") {
                // The controls of the window that has the keys which Tab stops at, where they
                // are on the screen; a control that hands its focus to another is left out, and
                // so is an unchecked choice of a group that has one checked (the arrows move
                // within a group).
                QWidget* active = QApplication::activeWindow();
                const QWidget* focus = QApplication::focusWidget();
                const auto groupStop = [](QWidget* c) {
                    auto* b = qobject_cast<QAbstractButton*>(c);
                    if (!b || !b->isCheckable() || b->isChecked())
                        return true;
                    if (b->group())
                        return !b->group()->exclusive() || !b->group()->checkedButton();
                    if (!b->autoExclusive())
                        return true;
                    for (QAbstractButton* o : b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
                        if (o->autoExclusive() && o->isChecked())
                            return false;
                    return true;
                };
                if (active)
                    for (QWidget* c : active->findChildren<QWidget*>())
                        if (c->window() == active && c->isVisible() && c->isEnabled() && !c->focusProxy() &&
                            (c->focusPolicy() & Qt::TabFocus) && groupStop(c)) {
                            const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size());
                            std::printf("control %d %d %d %d %d %s|%s\n", c == focus ? 1 : 0, r.x(), r.y(), r.width(),
                                        r.height(), c->metaObject()->className(), c->accessibleName().toStdString().c_str());
                        }
                std::printf("controls end\n");
            } else if (line == "focus") {
                const QWidget* f = QApplication::focusWidget();
                std::printf("focus %s\n", f ? f->accessibleName().toStdString().c_str() : "none");
            } else if (line.rfind("shot ", 0) == 0) {
                if (QScreen* screen = QGuiApplication::primaryScreen())
                    screen->grabWindow(0).save(QString::fromStdString(line.substr(5)), "PNG");
                std::printf("shot done\n");
            }
            std::fflush(stdout);
        });
        status = QApplication::exec();
        std::printf("ended\n");
        std::fflush(stdout);
        controller.applicationWillTerminate();
        controller.teardown();
        wiring.detach();
        TerminateLog();
    }
    return status;
}
