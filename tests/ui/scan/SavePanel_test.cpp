// The rename panel as the user meets it, made through the application's registration: it
// opens on the result files' folder with the proposed name and the one type; Return
// confirms through the delegate (whose name raises no replace question), Esc cancels.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/windows/WindowFactory.h"
#include "support/WindowShot.h"
#include "ui/scan/QVMSavePanel.h"
#include "ui/scan/ScanWindowsRegistration.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;
using app::SavePanelOutcome;
using app::SavePanelSetup;

class SavePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::WindowFactory::Clear();
        RegisterScanWindows();
        std::unique_ptr<app::CoordinatedWindow> w = app::WindowFactory::Make(app::WindowKind::SavePanel);
        panel.reset(dynamic_cast<QVMSavePanel*>(w.get()));
        if (panel)
            w.release();
        folder = fs::path(dir.path().toStdString());
    }
    void TearDown() override { app::WindowFactory::Clear(); }

    // Runs the panel; act runs inside its modal loop. A question the panel should not have
    // asked is answered, reported and the panel cancelled, so the test cannot hang.
    SavePanelOutcome Run(const std::function<void(QFileDialog*, QLineEdit*)>& act)
    {
        QTimer::singleShot(0, [&] { act(panel->dialog(), panel->dialog()->findChild<QLineEdit*>("fileNameEdit")); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != panel->dialog()) {
                ADD_FAILURE() << "the panel asked " << modal->metaObject()->className();
                modal->close();
            }
            panel->closeWindow();
        });
        guard.start(5000);
        const SavePanelSetup setup{.extension = "pdf", .canHideExtension = true, .folder = folder,
                                   .proposedName = "20261215_001"};
        return panel->runModal(setup, [&](const std::string& typed, const fs::path& chosen) {
            asked.emplace_back(typed, chosen);
            return answer.empty() ? typed : answer;
        });
    }

    QTemporaryDir dir;
    fs::path folder;
    std::unique_ptr<QVMSavePanel> panel;
    std::vector<std::pair<std::string, fs::path>> asked;
    std::string answer;
};

TEST_F(SavePanel, OpensOnTheFolderWithTheProposalAndReturnConfirmsThroughTheDelegate)
{
    ASSERT_NE(panel, nullptr) << "no rename panel registered";
    // A file of the typed name exists: the delegate's name is saved under, without a question.
    std::ofstream(folder / "Invoice.pdf") << "%PDF";
    answer = "2026121510";
    const SavePanelOutcome out = Run([&](QFileDialog* d, QLineEdit* name) {
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(fs::path(d->directory().absolutePath().toStdString()), folder);
        EXPECT_EQ(name->text().toStdString(), "20261215_001");
        EXPECT_TRUE(d->nameFilters().join(' ').contains("*.pdf"));
        EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(d, "SavePanel")));
        // Every control that takes the focus or a click has a name.
        for (QWidget* w : d->findChildren<QWidget*>()) {
            if (w->isVisible() && (w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(w))) {
                EXPECT_FALSE(w->accessibleName().isEmpty())
                    << w->metaObject()->className() << " " << w->objectName().toStdString();
            }
        }
        name->setFocus();
        name->setText("Invoice");
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(out.returnCode, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "Invoice");
    EXPECT_EQ(asked[0].second, folder / "Invoice.pdf");
    ASSERT_TRUE(out.path.has_value());
    EXPECT_EQ(*out.path, folder / "2026121510.pdf");
    EXPECT_EQ(out.nameField, "Invoice"); // what the user typed goes to the renaming
    EXPECT_EQ(panel->nameFieldText(), "Invoice");
    EXPECT_FALSE(panel->isWindowOpenning());
}

TEST_F(SavePanel, EscCancelsAndKeepsTheProposal)
{
    ASSERT_NE(panel, nullptr);
    const SavePanelOutcome out = Run([](QFileDialog*, QLineEdit* name) { QTest::keyClick(name, Qt::Key_Escape); });
    EXPECT_EQ(out.returnCode, 0);
    EXPECT_FALSE(out.path.has_value());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(out.nameField, "20261215_001");
}

} // namespace
} // namespace qv::ui
