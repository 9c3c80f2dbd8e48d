// The rename panel as the user meets it, made through the application's registration: it
// opens on the result files' folder with the proposed name and the one type; Return
// confirms through the delegate (whose name raises no replace question), Esc cancels.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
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

TEST_F(SavePanel, TheNameAlwaysGetsTheFormatsExtensionAndAReplaceYesIsReported)
{
    ASSERT_NE(panel, nullptr);
    std::ofstream(folder / "Contract.pdf") << "%PDF";
    struct Case {
        const char* typed;
        const char* saved;
        bool exists; // the panel asks to replace it
        bool yes;
    };
    for (const Case& c : {Case{"2026-12-16 09.29.49 invoice", "2026-12-16 09.29.49 invoice.pdf", false, false},
                          Case{"Notes.pdf", "Notes.pdf", false, false}, Case{"v1.2.PDF", "v1.2.PDF.pdf", false, false},
                          Case{"Contract", "Contract.pdf", true, true},
                          Case{"Contract.pdf", "Contract.pdf", true, false}}) {
        asked.clear();
        std::vector<std::string> questions;
        const SavePanelOutcome out = Run([&](QFileDialog* d, QLineEdit* name) {
            name->setText(c.typed);
            // The question (when asked) gets its answer; No leaves the panel up, which Esc ends.
            QTimer::singleShot(200, d, [&, d] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    questions.push_back(box->text().toStdString());
                    box->button(c.yes ? QMessageBox::Yes : QMessageBox::No)->click();
                }
                if (d->isVisible())
                    QTest::keyClick(d->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Escape);
            });
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::qWait(300); // the answering timer has run before the case's locals go
        ASSERT_EQ(asked.size(), 1u) << c.typed;
        EXPECT_EQ(asked[0].first, c.typed);
        EXPECT_EQ(asked[0].second, folder / c.saved) << c.typed;
        ASSERT_EQ(questions.size(), c.exists ? 1u : 0u) << c.typed;
        if (c.exists) {
            EXPECT_NE(questions[0].find(c.saved), std::string::npos) << questions[0];
        }
        const bool saved = !c.exists || c.yes;
        EXPECT_EQ(out.returnCode, saved ? 1 : 0) << c.typed;
        EXPECT_EQ(out.replaceConfirmed, c.exists && c.yes) << c.typed;
        if (saved) {
            ASSERT_TRUE(out.path.has_value());
            EXPECT_EQ(*out.path, folder / c.saved);
            EXPECT_EQ(out.nameField, c.typed);
        } else {
            EXPECT_EQ(out.nameField, c.typed); // No: the panel kept what the user typed
        }
    }
}

} // namespace
} // namespace qv::ui
