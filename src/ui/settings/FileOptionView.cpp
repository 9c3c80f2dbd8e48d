/*
 * Runs the settings tab for file format, searchable PDF, marker OCR and OCR language. Settings
 * exist twice, as the user's own value and as an Ext value that the extension application imposes;
 * the controller's m_bIsExtApp flags, mostly together with the control's enabled flag, decide
 * which is in force. Getters pick that value, and setters write it, show it again and let the
 * controller update dependent controls. Only a change of the own value after the configuration has
 * been read counts as an edit.
 */
#include "ui/settings/FileOptionView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

#include "app/windows/HelpPages.h"
#include "core/Localization.h"
#include "core/apps/BundlePaths.h"
#include "platform/ocr/OcrLanguages.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "ui/settings/QVFileFormatOptionWndController.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

// The sheet ids come back in sheetWindowAction and tell it which notice was answered.
constexpr uint32_t kSheetNotice = 5;
constexpr uint32_t kSheetUpdaterMissing = 8;
constexpr int kExtKeyCardMode = 17;
constexpr int kJ620TypeA = 20, kJ620TypeB = 21;

QString L(const char* key) { return LocalizedText(key); }

// Gives an empty icon when the picture cannot be found, so the menu item still appears with its
// text alone.
QIcon Picture(const char* name)
{
    const std::string file = name;
    const std::optional<std::string> path = CreatePicturePath(0, &file, false);
    return path && QFileInfo::exists(QString::fromStdString(*path)) ? QIcon(QString::fromStdString(*path)) : QIcon();
}

bool IsJ620(int t) { return t == kJ620TypeA || t == kJ620TypeB; }

} // namespace

FileOptionView::FileOptionView(QVMainWndController* owner) : SettingsTabView(owner)
{
    Build();
    // awakeFromNib: the sheet, the JPEG title and the installed languages.
    m_fileFormatOptionWndController = std::make_unique<QVFileFormatOptionWndController>();
    // The menu is built from the array, so the array is filled first; both need the widgets made
    // by Build.
    creatItemArray(false);
    addItemToBtnTextLanguageMenu();
}

FileOptionView::~FileOptionView()
{
    // A notice still open reports to this object, so it is ended before the object goes.
    if (m_SheetWindow)
        m_SheetWindow->endSheet();
}

void FileOptionView::Build()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("m_viewFileOption"));
    auto* outer = new QVBoxLayout(view);
    AddTabTitle(outer, "FileOption");

    auto* formatRow = new QHBoxLayout;
    m_txtFileFormat = new QLabel(L("FileFormatLabel"));
    m_btnFileFormat = new QComboBox;
    m_btnFileFormat->setObjectName(QStringLiteral("m_btnFileFormat"));
    m_btnFileFormat->setAccessibleName(m_txtFileFormat->text());
    m_txtFileFormat->setBuddy(m_btnFileFormat);
    // PDF stands at position 0 and JPEG at 1, while the stored formats are 1 and 2; the position
    // is therefore the format minus one throughout.
    m_btnFileFormat->addItem(Picture("Format_pdf.png"), L("FileFormatPDFItem"));
    // The title is kept because the JPEG item is removed and added again later. AddJpegItem needs
    // it set and the PDF item present.
    m_strJPEG = L("FileFormatJPEGItem");
    AddJpegItem();
    m_btnOption = new QPushButton(L("FileFormatOptionButton"));
    m_btnOption->setObjectName(QStringLiteral("m_btnOption"));
    m_btnOption->setAccessibleName(m_btnOption->text());
    formatRow->addWidget(m_txtFileFormat);
    formatRow->addWidget(m_btnFileFormat, 1);
    formatRow->addWidget(m_btnOption);
    outer->addLayout(formatRow);
    m_txtNote = new QLabel(L("FileFormatBWNote"));
    m_txtNote->setObjectName(QStringLiteral("m_txtNote"));
    m_txtNote->setWordWrap(true);
    m_txtNote->setHidden(bHideTxtNote);
    outer->addWidget(m_txtNote);

    // Searchable PDF at the left, marker OCR at the right.
    auto* groups = new QHBoxLayout;
    auto* searchable = new QGridLayout;
    m_btnSearchablePDF = new QCheckBox(L("SearchablePDFCheck"));
    m_btnSearchablePDF->setObjectName(QStringLiteral("m_btnSearchablePDF"));
    m_btnSearchablePDF->setAccessibleName(m_btnSearchablePDF->text());
    searchable->addWidget(m_btnSearchablePDF, 0, 0, 1, 2);
    m_txtSearchMode = new QLabel(L("TargetPagesLabel"));
    searchable->addWidget(m_txtSearchMode, 1, 0, 1, 2);
    m_rdTargetPage = new QButtonGroup(view);
    const char* targetRows[] = {"TargetPagesFirstItem", "TargetPagesAllItem"};
    for (int row = 0; row < 2; ++row) {
        auto* r = new QRadioButton(L(targetRows[row]));
        r->setObjectName(QStringLiteral("m_rdTargetPage%1").arg(row));
        // The group's heading goes into the accessible name so that a screen reader tells the two
        // pairs of choices apart.
        r->setAccessibleName(m_txtSearchMode->text() + QStringLiteral(": ") + r->text());
        // The button id is the row, 0 or 1; the stored mode is the reverse, 1 for row 0.
        m_rdTargetPage->addButton(r, row);
        searchable->addWidget(r, 2 + row, 1);
    }
    m_txtSelectLang = new QLabel(L("OCRLanguageLabel"));
    m_btnTextLanguage = new QComboBox;
    m_btnTextLanguage->setObjectName(QStringLiteral("m_btnTextLanguage"));
    m_btnTextLanguage->setAccessibleName(m_txtSelectLang->text());
    m_txtSelectLang->setBuddy(m_btnTextLanguage);
    searchable->addWidget(m_txtSelectLang, 4, 0);
    searchable->addWidget(m_btnTextLanguage, 4, 1);
    groups->addLayout(searchable, 1);

    // The marker controls sit in a widget of their own so that setBHideMarkerOCR can hide them
    // together.
    m_markerRow = new QWidget;
    auto* marker = new QGridLayout(m_markerRow);
    marker->setContentsMargins(0, 0, 0, 0);
    m_btnMarkOCR = new QCheckBox(L("MarkerOCRCheck"));
    m_btnMarkOCR->setObjectName(QStringLiteral("m_btnMarkOCR"));
    m_btnMarkOCR->setAccessibleName(m_btnMarkOCR->text());
    marker->addWidget(m_btnMarkOCR, 0, 0, 1, 2);
    m_txtMarkerMode = new QLabel(L("MarkerModeLabel"));
    marker->addWidget(m_txtMarkerMode, 1, 0, 1, 2);
    m_rdMarkerOCRMode = new QButtonGroup(view);
    const char* markerRows[] = {"MarkerModeFirstItem", "MarkerModeAllItem"};
    for (int row = 0; row < 2; ++row) {
        auto* r = new QRadioButton(L(markerRows[row]));
        r->setObjectName(QStringLiteral("m_rdMarkerOCRMode%1").arg(row));
        r->setAccessibleName(m_txtMarkerMode->text() + QStringLiteral(": ") + r->text());
        m_rdMarkerOCRMode->addButton(r, row);
        marker->addWidget(r, 2 + row, 1);
    }
    marker->setRowStretch(4, 1);
    groups->addWidget(m_markerRow, 1);
    outer->addLayout(groups);

    auto* helpRow = new QHBoxLayout;
    m_btnHelp = new QPushButton(QStringLiteral("?"));
    m_btnHelp->setAccessibleName(L("HelpButtonAccessName"));
    helpRow->addStretch(1);
    helpRow->addWidget(m_btnHelp);
    outer->addLayout(helpRow);
    outer->addStretch(1);
    m_contentView = view;
    // Tab goes along the rows: both check boxes, then both groups' choices, then the language
    // below them (the columns alone would put the language before the marker box beside).
    QWidget* chain[] = {m_btnSearchablePDF,
                        m_btnMarkOCR,
                        m_rdTargetPage->button(0),
                        m_rdTargetPage->button(1),
                        m_rdMarkerOCRMode->button(0),
                        m_rdMarkerOCRMode->button(1),
                        m_btnTextLanguage,
                        m_btnHelp};
    for (size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);

    // The signals activated, clicked and idClicked come only from the user. The setters can
    // therefore set the widgets from code without calling themselves again.
    QObject::connect(m_btnFileFormat, qOverload<int>(&QComboBox::activated), view, [this](int p) { setFileFormat(p); });
    QObject::connect(m_btnSearchablePDF, &QCheckBox::clicked, view, [this](bool on) { setIsDoSearchablePDF(on ? 1 : 0); });
    QObject::connect(m_btnMarkOCR, &QCheckBox::clicked, view, [this](bool on) { setIsDoMarkerOCR(on ? 1 : 0); });
    QObject::connect(m_rdTargetPage, &QButtonGroup::idClicked, view, [this](int row) { setSearchablePDFMode(row); });
    QObject::connect(m_rdMarkerOCRMode, &QButtonGroup::idClicked, view, [this](int row) { setMarkerOCRMode(row); });
    // The request is recognised by being last: with three languages the separator is at 3 and the
    // request at 4. Other positions are passed on as languages.
    QObject::connect(m_btnTextLanguage, qOverload<int>(&QComboBox::activated), view, [this](int p) {
        // The item after the separator asks for more languages.
        if (p == m_btnTextLanguage->count() - 1 && m_btnTextLanguage->count() > 2)
            addOtherLanguagesAction();
        else
            setOcrLanguage(p);
    });
    QObject::connect(m_btnOption, &QPushButton::clicked, view, [this] { optionAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, view, [] {
        const std::string page = LocalizedString("TabFileFormatURL");
        app::LocateHelpPage(&page, nullptr);
    });
    setBEnableChooseLanguage(false);
    setBEnableTargetPages(false);
}

// While the configuration is being read, the setters run with the stored values; this keeps them
// from showing notices or enabling Apply.
bool FileOptionView::ReadingDone() const { return m_mainController->m_bReadConfigEnd; }

void FileOptionView::Edited()
{
    m_mainController->quickMenuPresetRule(false);
    m_mainController->enableApplyButton(true);
}

QRadioButton* FileOptionView::targetPageRow(int row) const
{
    return qobject_cast<QRadioButton*>(m_rdTargetPage->button(row));
}

QRadioButton* FileOptionView::markerModeRow(int row) const
{
    return qobject_cast<QRadioButton*>(m_rdMarkerOCRMode->button(row));
}

// m_SheetWindow is non-null from the notice until its answer, when sheetWindowAction releases it,
// so the pointer itself tells that a sheet is open.
bool FileOptionView::isChildWindowOpenning() const
{
    return (m_fileFormatOptionWndController && m_fileFormatOptionWndController->isWindowOpenning()) ||
           m_SheetWindow != nullptr;
}

void FileOptionView::makeChildWindowFront()
{
    if (m_fileFormatOptionWndController && m_fileFormatOptionWndController->isWindowOpenning())
        m_fileFormatOptionWndController->makeWindowFront();
}

// ---- file format

int FileOptionView::effectiveFileFormat() const
{
    // A custom application that supports a single format wins over everything, then the extension
    // application's format, then the user's own. 1 is PDF and 2 is JPEG.
    if (m_nCustAppSupportFileFormat == 1 || m_nCustAppSupportFileFormat == 2)
        return m_nCustAppSupportFileFormat;
    return m_mainController->m_bIsExtAppFileFormat ? m_nExtFileFormat : m_fileFormat;
}

int FileOptionView::fileFormat() const { return effectiveFileFormat() - 1; }

void FileOptionView::AddJpegItem()
{
    const QSignalBlocker block(m_btnFileFormat);
    // Adds only when PDF stands alone, so repeated calls cannot give a second JPEG item.
    if (m_btnFileFormat->count() == 1 && !m_strJPEG.isEmpty())
        m_btnFileFormat->addItem(Picture("Format_jpg.png"), m_strJPEG);
}

void FileOptionView::ShowFileFormat()
{
    const QSignalBlocker block(m_btnFileFormat);
    const int p = fileFormat();
    // When JPEG is in force but its item has been removed, position 1 does not exist and the PDF
    // item is shown; the stored format is not changed.
    m_btnFileFormat->setCurrentIndex(p < m_btnFileFormat->count() ? p : 0);
}

// Stores the format in the value in force, then adapts what depends on it. With a single supported
// format the chosen position is ignored and neither value is written.
void FileOptionView::setFileFormat(int position)
{
    const int old = m_fileFormat;
    int p = position;
    if (m_nCustAppSupportFileFormat == 1 || m_nCustAppSupportFileFormat == 2)
        p = m_nCustAppSupportFileFormat - 1;
    else if (m_mainController->m_bIsExtAppFileFormat)
        m_nExtFileFormat = position + 1;
    else
        m_fileFormat = position + 1;
    if (p == 1) {
        // The item has to exist before ShowFileFormat can select position 1.
        AddJpegItem();
        setBEnableChangeOption(false);
        // The format in force is already JPEG here, so this clears the own value and not the Ext
        // one. Returning to PDF enables the check box again but leaves it off.
        setIsDoSearchablePDF(0);
        setBEnableSearchablePDF(false);
    } else {
        bool cardOnly = false;
        if (ReadingDone() && settings::IsExtensionApp(m_mainController->m_iCurrentAppID + 1)) {
            long v = 0;
            // The options stay disabled only when the key was read and holds 1; a failed read
            // leaves them enabled.
            cardOnly = settings::NExtAppConfigMethods::GetConfig(kExtKeyCardMode, &v) == 0 && v == 1;
        }
        setBEnableChangeOption(!cardOnly);
        setBEnableSearchablePDF(true);
    }
    ShowFileFormat();
    m_mainController->scanModeView()->updateColorModeMenu();
    m_mainController->updateMarkerOCREnabled();
    m_mainController->updateMarkOCRModeEnabled();
    m_mainController->updateSearchablePDFEnabled();
    m_mainController->updateTargetLangEnabled();
    m_mainController->updateTargetPagesEnabled();
    // Only a change of the own format counts here, so storing an imposed one does not enable
    // Apply. The file name is updated even while the configuration is being read.
    if (m_fileFormat != old) {
        m_mainController->quickMenuPresetRule(false);
        m_mainController->updateFileName();
        if (ReadingDone())
            m_mainController->enableApplyButton(true);
    }
}

// Keeps the JPEG item in step with the colour mode: mode 3 leaves only PDF. A disabled menu is
// left alone.
void FileOptionView::updateFileFormatMenu()
{
    if (!m_btnFileFormat->isEnabled())
        return;
    const ScanModeView& scan = *m_mainController->scanModeView();
    // The scan tab also has an own and an imposed colour mode, and its enabled flag tells which
    // one is in force.
    const bool bw = (scan.bEnableChangeColorMode() ? scan.m_colorMode : scan.m_nExtColorMode) == 3;
    if (bw && m_btnFileFormat->count() == 2) {
        const QSignalBlocker block(m_btnFileFormat);
        m_btnFileFormat->removeItem(1);
    } else if (!bw && m_btnFileFormat->count() == 1) {
        AddJpegItem();
    } else {
        // The menu already fits the mode, so the format is not set again and its follow-up updates
        // do not run.
        return;
    }
    setFileFormat(m_fileFormat - 1);
}

// ---- searchable PDF and marker OCR

int FileOptionView::isDoSearchablePDF() const
{
    // The imposed value counts only while its flag is set, the check box is disabled and the
    // format is PDF; otherwise the own value does.
    if (m_mainController->m_bIsExtAppSearchablePDF && !m_bEnableSearchablePDF && fileFormat() == 0)
        return m_iExtIsDoSearchablePDF;
    return m_iIsDoSearchablePDF;
}

void FileOptionView::setIsDoSearchablePDF(int v)
{
    const int old = m_iIsDoSearchablePDF;
    // The page choice serves marker OCR too, so it stays enabled while either function is on.
    setBEnableTargetPages(v != 0 || m_iIsDoMarkerOCR != 0);
    // Must run before the new value is stored, because it looks for the step from 0 to 1. Loading
    // a stored 1 shows no notice, as reading is not done then.
    if (m_iIsDoSearchablePDF == 0 && !m_mainController->m_bIsExtAppSearchablePDF && v == 1 && ReadingDone())
        ShowNotice(kSheetNotice, "PDFSearchableClickMessage");
    // The same condition as in isDoSearchablePDF, so the check box read back below shows what was
    // just written. Keep the two alike.
    if (m_mainController->m_bIsExtAppSearchablePDF && !m_bEnableSearchablePDF && fileFormat() == 0)
        m_iExtIsDoSearchablePDF = v;
    else
        m_iIsDoSearchablePDF = v;
    {
        const QSignalBlocker block(m_btnSearchablePDF);
        m_btnSearchablePDF->setChecked(isDoSearchablePDF() != 0);
    }
    m_mainController->updateTargetPagesEnabled();
    if (m_iIsDoSearchablePDF != old && ReadingDone())
        Edited();
}

// Turns the stored mode into a row: a non-zero mode is row 0, and 0 is row 1.
int FileOptionView::searchablePDFMode() const
{
    if (m_mainController->m_bIsExtAppTargetPages && !m_bEnableTargetPages)
        return m_iExtSearchablePDFMode ? 0 : 1;
    return m_iSearchablePDFMode ? 0 : 1;
}

// Takes a row and stores the reverse: row 0 as 1, row 1 as 0. Other rows store nothing, but the
// button of the mode in force is still checked again.
void FileOptionView::setSearchablePDFMode(int row)
{
    const int old = m_iSearchablePDFMode;
    if (!m_mainController->m_bIsExtAppTargetPages || m_bEnableTargetPages) {
        if (row == 0 || row == 1)
            m_iSearchablePDFMode = row == 0 ? 1 : 0;
    } else if (row == 0 || row == 1) {
        m_iExtSearchablePDFMode = row == 0 ? 1 : 0;
    }
    if (QAbstractButton* b = m_rdTargetPage->button(searchablePDFMode()))
        b->setChecked(true);
    if (m_iSearchablePDFMode != old && ReadingDone())
        Edited();
}

int FileOptionView::isDoMarkerOCR() const
{
    if (m_mainController->m_bIsExtAppMarkOCR && !m_bEnableMarkerOCR && fileFormat() == 0)
        return m_iExtIsDoMarkerOCR;
    return m_iIsDoMarkerOCR;
}

// Works like setIsDoSearchablePDF, and also enables or disables the marker mode buttons along with
// the check box.
void FileOptionView::setIsDoMarkerOCR(int v)
{
    const int old = m_iIsDoMarkerOCR;
    setBEnableMarkerOCRSetting(v != 0);
    setBEnableTargetPages(v != 0 || m_iIsDoSearchablePDF != 0);
    // Compares with the value before it is stored, so the notice appears only when the user's own
    // setting goes from 0 to 1.
    if (m_iIsDoMarkerOCR == 0 && !m_mainController->m_bIsExtAppMarkOCR && v == 1 && ReadingDone())
        ShowNotice(kSheetNotice, "MarkerOCRClickMessage");
    if (m_mainController->m_bIsExtAppMarkOCR && !m_bEnableMarkerOCR && fileFormat() == 0)
        m_iExtIsDoMarkerOCR = v;
    else
        m_iIsDoMarkerOCR = v;
    {
        const QSignalBlocker block(m_btnMarkOCR);
        m_btnMarkOCR->setChecked(isDoMarkerOCR() != 0);
    }
    m_mainController->updateMarkOCRModeEnabled();
    m_mainController->updateTargetPagesEnabled();
    // A device change may switch marker OCR off by itself, as updateForDeviceChange does; that
    // must not count as the user's edit.
    if (m_iIsDoMarkerOCR != old && !m_mainController->bDeviceChange() && ReadingDone())
        Edited();
}

int FileOptionView::markerOCRMode() const
{
    if (m_mainController->m_bIsExtAppMarkOCRMode && !m_bEnableMarkerOCRSetting)
        return m_iExtMarkerOCRMode ? 0 : 1;
    return m_iMarkerOCRMode ? 0 : 1;
}

// Stores the reverse of the row, as setSearchablePDFMode does, in the own mode or the imposed one.
// A row other than 0 and 1 changes neither.
void FileOptionView::setMarkerOCRMode(int row)
{
    const int old = m_iMarkerOCRMode;
    if (!m_mainController->m_bIsExtAppMarkOCRMode || m_bEnableMarkerOCRSetting) {
        if (row == 0 || row == 1)
            m_iMarkerOCRMode = row == 0 ? 1 : 0;
    } else if (row == 0 || row == 1) {
        m_iExtMarkerOCRMode = row == 0 ? 1 : 0;
    }
    if (QAbstractButton* b = m_rdMarkerOCRMode->button(markerOCRMode()))
        b->setChecked(true);
    if (m_iMarkerOCRMode != old && ReadingDone())
        Edited();
}

// ---- enabled flags

void FileOptionView::setBEnableChange(bool on)
{
    m_bEnableChange = on;
    m_btnFileFormat->setEnabled(on);
    SetLabelEnabled(m_txtFileFormat, on);
}

void FileOptionView::setBEnableChangeOption(bool on)
{
    m_bEnableChangeOption = on;
    m_btnOption->setEnabled(on);
}

void FileOptionView::setBEnableTxtNote(bool on)
{
    m_bEnableTxtNote = on;
    SetLabelEnabled(m_txtNote, on);
}

void FileOptionView::setBHideTxtNote(bool hide)
{
    bHideTxtNote = hide;
    m_txtNote->setHidden(hide);
}

void FileOptionView::setBEnableSearchablePDF(bool on)
{
    // The flag is set before the check box is read back, because isDoSearchablePDF uses it to
    // choose between the own and the imposed value.
    m_bEnableSearchablePDF = on;
    m_btnSearchablePDF->setEnabled(on);
    const QSignalBlocker block(m_btnSearchablePDF);
    m_btnSearchablePDF->setChecked(isDoSearchablePDF() != 0);
}

// This getter also writes: with JPEG in force it clears the flag. Going back to PDF does not
// restore it; that takes a call of setBEnableMarkerOCR(true).
bool FileOptionView::bEnableMarkerOCR()
{
    if (effectiveFileFormat() == 2)
        m_bEnableMarkerOCR = false;
    return m_bEnableMarkerOCR;
}

void FileOptionView::setBEnableMarkerOCR(bool on)
{
    m_bEnableMarkerOCR = on;
    // Asks the getter and not the argument, so that JPEG keeps the box disabled even when on is
    // true.
    m_btnMarkOCR->setEnabled(bEnableMarkerOCR());
    const QSignalBlocker block(m_btnMarkOCR);
    m_btnMarkOCR->setChecked(isDoMarkerOCR() != 0);
}

void FileOptionView::setBEnableMarkerOCRSetting(bool on)
{
    m_bEnableMarkerOCRSetting = on;
    for (QAbstractButton* b : m_rdMarkerOCRMode->buttons())
        b->setEnabled(on);
    SetLabelEnabled(m_txtMarkerMode, on);
    // Changing the flag can switch between the own and the imposed mode, so the matching button is
    // checked again.
    if (QAbstractButton* b = m_rdMarkerOCRMode->button(markerOCRMode()))
        b->setChecked(true);
}

void FileOptionView::setBEnableTargetPages(bool on)
{
    m_bEnableTargetPages = on;
    for (QAbstractButton* b : m_rdTargetPage->buttons())
        b->setEnabled(on);
    SetLabelEnabled(m_txtSearchMode, on);
    // As with the marker mode, the row in force may change with the flag and has to be shown
    // again.
    if (QAbstractButton* b = m_rdTargetPage->button(searchablePDFMode()))
        b->setChecked(true);
}

void FileOptionView::setBEnableChooseLanguage(bool on)
{
    m_bEnableChooseLanguage = on;
    m_btnTextLanguage->setEnabled(on);
    SetLabelEnabled(m_txtSelectLang, on);
    // The language in force also depends on the flag just stored.
    ShowLanguage();
}

void FileOptionView::setBHideMarkerOCR(bool hide)
{
    m_bHideMarkerOCR = hide;
    m_markerRow->setHidden(hide);
}

// Passes the setters their current flags, which brings the widgets in line and picks the own or
// imposed values afresh. bEnableMarkerOCR may still clear its flag on the way when the format is
// JPEG.
void FileOptionView::refreshControls()
{
    ShowFileFormat();
    setBEnableSearchablePDF(m_bEnableSearchablePDF);
    setBEnableMarkerOCR(m_bEnableMarkerOCR);
    setBEnableMarkerOCRSetting(m_bEnableMarkerOCRSetting);
    setBEnableTargetPages(m_bEnableTargetPages);
    setBEnableChooseLanguage(m_bEnableChooseLanguage);
    setBEnableChangeOption(m_bEnableChangeOption);
}

// ---- tips

void FileOptionView::setBtnTargetPagesTip(const QString& tip)
{
    for (QAbstractButton* b : m_rdTargetPage->buttons())
        b->setToolTip(tip);
}

void FileOptionView::setPopSearchablePDFLangTip(const QString& tip) { m_btnTextLanguage->setToolTip(tip); }
void FileOptionView::setBtnSearchablePDFTip(const QString& tip) { m_btnSearchablePDF->setToolTip(tip); }

void FileOptionView::setBtnMarkerOCRModeTip(const QString& tip)
{
    for (QAbstractButton* b : m_rdMarkerOCRMode->buttons())
        b->setToolTip(tip);
}

void FileOptionView::setBtnMarkerOCRTip(const QString& tip) { m_btnMarkOCR->setToolTip(tip); }

// ---- device change

void FileOptionView::updateForDeviceChange()
{
    // Enabling comes first so that a restriction left by the previous device does not stay; the
    // J620 types and the controller's updates then narrow it again.
    setBEnableMarkerOCR(true);
    const bool j620 = IsJ620(m_mainController->selectedTypeByte());
    if (j620) {
        // Cleared before the box is disabled: a disabled box under an imposed setting would direct
        // the 0 to the Ext value and leave the own one on.
        setIsDoMarkerOCR(0);
        setBEnableMarkerOCR(false);
    }
    m_mainController->updateMarkerOCREnabled();
    m_mainController->updateMarkOCRModeEnabled();
    // Without the marker group the searchable-PDF group takes the whole width.
    setBHideMarkerOCR(j620);
    m_contentView->update();
}

void FileOptionView::setTipsForDeviceChanged()
{
    // An empty text removes the tip left from the previous device.
    m_btnMarkOCR->setToolTip(m_mainController->selectedTypeByte() < 150 ? QString() : L("MarkOCRTips"));
}

// ---- OCR languages

int FileOptionView::creatItemArray(bool markerOnly)
{
    // Fills m_arrLanguageID in the order of the installed languages, which becomes the order of
    // the menu. With no languages the array stays empty and the result is -1.
    m_arrLanguageID.clear();
    const platform::PlistArray languages = platform::createOCRLanguagesInfoByMarker(markerOnly);
    if (languages.empty())
        return -1;
    for (const platform::PlistValue& entry : languages) {
        const platform::PlistValue* id = entry.find("ID");
        const platform::PlistValue* name = entry.find("Name");
        const std::optional<int64_t> n = id ? id->integer() : std::nullopt;
        // Entries without a positive integer ID or a text name are skipped; 0 is what
        // getLangIDAtIndex returns for no language. A missing icon is allowed and gives the blank
        // one.
        if (!n || *n <= 0 || !name || !name->string())
            continue;
        const platform::PlistValue* icon = entry.find("Icon");
        m_arrLanguageID.push_back({int(*n), icon && icon->string() ? QString::fromStdString(*icon->string()) : QString(),
                                   QString::fromStdString(*name->string())});
    }
    return 0;
}

void FileOptionView::addItemToBtnTextLanguageMenu()
{
    // Clearing and refilling move the current index, so signals stay blocked until the language in
    // force is shown again.
    const QSignalBlocker block(m_btnTextLanguage);
    m_btnTextLanguage->clear();
    const QIcon blank = Picture("OCRLagBlankIcon.png");
    for (const LanguageEntry& e : m_arrLanguageID)
        m_btnTextLanguage->addItem(!e.icon.isEmpty() && QFileInfo::exists(e.icon) ? QIcon(e.icon) : blank, e.name);
    // The empty item keeps position 0 in place, so the separator and the request item still follow
    // an entry when no language is installed.
    if (m_arrLanguageID.empty())
        m_btnTextLanguage->addItem(QString());
    m_btnTextLanguage->insertSeparator(m_btnTextLanguage->count());
    m_btnTextLanguage->addItem(L("Add_other_language"));
    ShowLanguage();
}

// Menu positions equal array indexes because the languages are added first. The separator, the
// request item and negative positions give 0.
int FileOptionView::getLangIDAtIndex(int index) const
{
    return index >= 0 && index < int(m_arrLanguageID.size()) ? m_arrLanguageID[size_t(index)].id : 0;
}

int FileOptionView::getConfigValueFromLANPopUpButton(int position) const
{
    // Without installed languages there are no ids to look up, and the position itself is stored.
    return m_arrLanguageID.empty() ? position : getLangIDAtIndex(position);
}

int FileOptionView::getLangPopUpButtonValueFromConfig(int languageId) const
{
    for (size_t i = 0; i < m_arrLanguageID.size(); ++i)
        if (m_arrLanguageID[i].id == languageId)
            return int(i);
    // An id that is not installed is shown as the first item; the stored id is left as it is.
    return 0;
}

int FileOptionView::ocrLanguage() const
{
    // An imposed language counts only while the menu is disabled; an enabled menu shows the own
    // one.
    const bool fixed = m_mainController->m_bIsExtAppTargetLang && !m_bEnableChooseLanguage;
    return getLangPopUpButtonValueFromConfig(fixed ? m_iExtLanguageValue : m_iLanguageValue);
}

void FileOptionView::ShowLanguage()
{
    const QSignalBlocker block(m_btnTextLanguage);
    m_btnTextLanguage->setCurrentIndex(ocrLanguage());
}

// Stores the id at the chosen position, in the own value or the imposed one by the rule of
// ocrLanguage, so ShowLanguage displays what was written.
void FileOptionView::setOcrLanguage(int position)
{
    const int old = m_iLanguageValue;
    if (!m_mainController->m_bIsExtAppTargetLang || m_bEnableChooseLanguage)
        m_iLanguageValue = getConfigValueFromLANPopUpButton(position);
    else
        m_iExtLanguageValue = getConfigValueFromLANPopUpButton(position);
    ShowLanguage();
    m_mainController->updateMarkerOCREnabled();
    if (m_iLanguageValue != old && ReadingDone())
        Edited();
}

void FileOptionView::RestoreLanguagePopup() { ShowLanguage(); }

// The popup already shows the request item when this runs. No language has been stored, so
// RestoreLanguagePopup brings back the one in force, whether the updater is started or its absence
// is reported.
void FileOptionView::addOtherLanguagesAction()
{
    if (m_mainController->host().onlineUpdaterInstalled()) {
        m_mainController->host().launchOnlineUpdate();
        RestoreLanguagePopup();
        return;
    }
    ShowNotice(kSheetUpdaterMissing, "SheetWindowOnlineUpdateNotInstallText");
    RestoreLanguagePopup();
}

// ---- sheets

void FileOptionView::ShowNotice(uint32_t sheetId, const char* textKey)
{
    // m_SheetWindow holds the sheet while it is open, and the id comes back with the answer.
    ShowOkNotice(m_SheetWindow, this, textKey, m_mainController->mainWindow(), sheetId);
}

void FileOptionView::sheetWindowAction(QObject*, int button, uint32_t sheetWindowID)
{
    // Releasing the sheet resets the state that isChildWindowOpenning reports, so it happens
    // whichever notice was answered.
    ReleaseSheet(m_SheetWindow);
    if (sheetWindowID == kSheetUpdaterMissing && button == 0)
        RestoreLanguagePopup();
}

void FileOptionView::optionAction()
{
    // Asks the controller and not just this tab, so a child window it reports elsewhere also
    // blocks the options.
    if (m_mainController->isChildWindowOpenning())
        return;
    m_fileFormatOptionWndController->openWindow(m_mainController);
}

} // namespace qv::ui
