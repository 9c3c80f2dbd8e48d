/*
 * Builds the scanning tab and keeps its pop-ups and check boxes in step with the stored codes.
 * Most picks go to a setter that turns the position into a code, stores it in the user's field or
 * in the separate field for a value fixed by an extension application, selects the item again and
 * reports an edit if the user's field changed. Menu rebuilds go through the same setters, so a
 * rebuild can change a stored code. A menu has to be filled before a position is worked out,
 * because several mappings read its item count. The scanning side in turn decides which rotation
 * menu is shown.
 */
#include "ui/settings/ScanModeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

#include "core/Localization.h"
#include "core/apps/BundlePaths.h"
#include "core/log/ConsoleLog.h"
#include "app/windows/HelpPages.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/QVReadModeOptionWndController.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowKit.h"
#include "ui/settings/ScanModeRules.h"

namespace qv::ui {
namespace {

QString L(const char* key) { return LocalizedText(key); }

// Code 5 has no case of its own here or in ResolutionPicture: it shares the automatic item with
// unknown codes.
const char* ResolutionKey(int code)
{
    switch (code) {
    case 1: return "ResolutionsLowItem";
    case 2: return "ResolutionsNormalItem";
    case 3: return "ResolutionsHighItem";
    case 4: return "ResolutionsVeryHighItem";
    default: return "ResolutionsAutoResoItem";
    }
}

const char* ResolutionPicture(int code)
{
    switch (code) {
    case 1: return "RgbNml.png";
    case 2: return "RgbFin.png";
    case 3: return "rgbbest.png";
    case 4: return "rgbexcel.png";
    default: return "rgbaut.png";
    }
}

// A picture of the application's resources; none when it is missing.
QIcon Picture(const char* name)
{
    const std::string file = name;
    const std::optional<std::string> path = CreatePicturePath(0, &file, false);
    return path && QFileInfo::exists(QString::fromStdString(*path)) ? QIcon(QString::fromStdString(*path)) : QIcon();
}

// Extension-application keys the tab looks at.
constexpr int kExtKeyBlankPageSkip = 5;
constexpr int kExtKeyRotation = 7;

} // namespace

ScanModeView::ScanModeView(QVMainWndController* owner) : SettingsTabView(owner) { Build(); }

ScanModeView::~ScanModeView() = default;

bool ScanModeView::isChildWindowOpenning() const
{
    return m_readModeOptionWndController && m_readModeOptionWndController->isWindowOpenning();
}

void ScanModeView::makeChildWindowFront()
{
    // A true answer also means that the controller exists, so the pointer can be used without a
    // further check.
    if (isChildWindowOpenning())
        m_readModeOptionWndController->makeWindowFront();
}

QVReadModeOptionWndController* ScanModeView::readModeSheet()
{
    // Made when first wanted: the settings window opens faster without it.
    if (!m_readModeOptionWndController)
        m_readModeOptionWndController = std::make_unique<QVReadModeOptionWndController>();
    // The view keeps ownership; the returned pointer is good for as long as the view lives.
    return m_readModeOptionWndController.get();
}

void ScanModeView::optionAction()
{
    if (m_mainController->isChildWindowOpenning())
        return;
    // The sheet receives the stored colour code, not the pop-up position, so grey is passed as 4
    // although it stands at position 2 of the full menu.
    readModeSheet()->openWindow(m_mainController,
                                              uint32_t(m_bEnableChangeColorMode ? m_colorMode : m_nExtColorMode));
}

// Asked of the window on each call and not cached. After a device switch the rules follow the new
// type at once, but the menus change when the update methods run.
int ScanModeView::DeviceType() const { return m_mainController->selectedTypeByte(); }

void ScanModeView::Build()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("m_viewScanMode"));
    auto* form = new QFormLayout;
    // Fills the member passed by reference and returns the label, which the scanning-side row
    // keeps so that setBEnableChangeScanSide can grey it together with the pop-up.
    auto add = [&](QComboBox*& box, const char* name, const char* labelKey) {
        box = new QComboBox;
        box->setObjectName(QString::fromLatin1(name));
        auto* label = new QLabel(L(labelKey));
        label->setBuddy(box);
        box->setAccessibleName(label->text());
        form->addRow(label, box);
        return label;
    };
    add(m_btnImgQuality, "m_btnImgQuality", "ImageQualityLabel");
    add(m_btnColorMode, "m_btnColorMode", "ColorModeLabel");
    m_txtScanSide = add(m_btnScanSide, "m_btnScanSide", "ScanningSideLabel");
    add(m_btnMukihoseiMode, "m_btnMukihoseiMode", "MukiHoseiLabel");

    m_chkBlackSkip = new QCheckBox(L("SkipBlankPageCheck"));
    m_chkBlackSkip->setObjectName(QStringLiteral("m_chkBlackSkip"));
    m_btnContinueScan = new QCheckBox(L("ContinueScanCheck"));
    m_btnContinueScan->setObjectName(QStringLiteral("m_btnContinueScan"));
    m_btnContinueScan4J2180 = new QCheckBox(L("ContinueScanCheckJ2180"));
    m_btnContinueScan4J2180->setObjectName(QStringLiteral("m_btnContinueScan4J2180"));
    for (QCheckBox* box : {m_chkBlackSkip, m_btnContinueScan, m_btnContinueScan4J2180}) {
        box->setAccessibleName(box->text());
        form->addRow(box);
    }
    auto* outer = new QVBoxLayout(view);
    auto* title = new QLabel(L("Scanning"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    outer->addWidget(title);
    // Adding the form to the outer layout gives its labels, pop-ups and check boxes their parent,
    // the view. Until then they have none.
    outer->addLayout(form);
    auto* buttons = new QHBoxLayout;
    m_btnOption = new QPushButton(L("ReadModeOptionButton"));
    m_btnOption->setObjectName(QStringLiteral("m_btnOption"));
    m_btnOption->setAccessibleName(m_btnOption->text());
    m_btnHelp = new QPushButton(QStringLiteral("?"));
    m_btnHelp->setAccessibleName(L("HelpButtonAccessName"));
    buttons->addWidget(m_btnOption);
    buttons->addStretch(1);
    buttons->addWidget(m_btnHelp);
    outer->addLayout(buttons);
    outer->addStretch(1);
    m_contentView = view;
    // The view is the context object of these connections, so they end when it is destroyed and
    // the captured this is not called through them afterwards.
    QObject::connect(m_btnOption, &QPushButton::clicked, view, [this] { optionAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, view, [] {
        const std::string page = LocalizedString("TabReadModeURL");
        app::LocateHelpPage(&page, nullptr);
    });

    // The titles the menus are rebuilt from.
    m_strDuplexScanTitle = L("DuplexScanItem");
    m_strSimplexScanTitle = L("SimplexScanItem");
    m_strAutoDetection = L("ColorModeAutoItem");
    m_strColor = L("ColorModeColorItem");
    m_strGray = L("ColorModeGrayItem");
    m_strBlackAndWhite = L("ColorModeBWItem");
    m_btnScanSide->addItems({m_strDuplexScanTitle, m_strSimplexScanTitle});
    // ColorPicture compares against the title members, so they must be assigned before this loop.
    // The order gives the positions ColorModeIndexForCode expects.
    for (const QString* title : {&m_strAutoDetection, &m_strColor, &m_strGray, &m_strBlackAndWhite})
        m_btnColorMode->addItem(ColorPicture(*title), *title);
    FillResolutionItems(ResolutionCodesForMask(0));

    // The activated and clicked signals come from user actions and not from setCurrentIndex or
    // setChecked, so a setter that updates its own widget does not call itself again.
    QObject::connect(m_btnImgQuality, qOverload<int>(&QComboBox::activated), view, [this](int p) { setResolutions(p); });
    QObject::connect(m_btnColorMode, qOverload<int>(&QComboBox::activated), view, [this](int p) { setColorMode(p); });
    QObject::connect(m_btnScanSide, qOverload<int>(&QComboBox::activated), view,
                     [this](int p) { setButtonDefination(p); });
    QObject::connect(m_btnMukihoseiMode, qOverload<int>(&QComboBox::activated), view,
                     [this](int p) { MukihoseiAction(p); });
    QObject::connect(m_chkBlackSkip, &QCheckBox::clicked, view, [this](bool on) { skipBlankPageAction(on); });
    // Both boxes drive the same setting; updateContinueScanButtonStatus shows one of them at a
    // time.
    for (QCheckBox* box : {m_btnContinueScan, m_btnContinueScan4J2180})
        QObject::connect(box, &QCheckBox::clicked, view, [this](bool on) { setContinueScan(on ? 1 : 0); });

    // These calls ask the owner for the device type, the fixed values and the loading state, so it
    // must be able to answer while this view is being constructed. The first one also fills the
    // rotation menu, which is still empty here.
    updateScanSideMenu();
    updateContinueScanButtonStatus(0);
}

void ScanModeView::Edited()
{
    // Setters also run while a profile is loaded. Without this check, loading would enable the
    // Apply button as if the user had changed something.
    if (!m_mainController->m_bReadConfigEnd)
        return;
    m_mainController->quickMenuPresetRule(false);
    m_mainController->enableApplyButton(true);
}

// ---- image quality

void ScanModeView::FillResolutionItems(const std::vector<int>& codes)
{
    // Clearing and refilling moves the current index, and the blocker keeps those steps from being
    // signalled. Callers select an item afterwards, because the earlier selection is lost.
    const QSignalBlocker block(m_btnImgQuality);
    m_btnImgQuality->clear();
    for (int code : codes)
        m_btnImgQuality->addItem(Picture(ResolutionPicture(code)), L(ResolutionKey(code)), code);
}

void ScanModeView::SelectResolutionItem(int position)
{
    // Through 0 first, as a bound pop-up would be refreshed.
    setResolutions(0);
    // The first call has already replaced the code in force with the one for position 0, so
    // callers work out the position before calling this method.
    setResolutions(position);
}

void ScanModeView::setEScanMode()
{
    // The flag goes first, because the setters and mappings called below branch on it. The
    // two-item list then reads position 0 as code 2 and position 1 as code 3.
    m_bEScan = true;
    FillResolutionItems({2, 3});
    SelectResolutionItem(0);
    updateColorModeMenu();
}

int ScanModeView::Resolutions() const
{
    if (m_bEScan)
        return (m_bEnableChangeImgQuality ? m_resolutions : m_nExtResolutions) == 3 ? 1 : 0;
    // The full list is 5, 1, 2, 3, 4, so codes 1 to 4 are their own positions and anything else
    // shows the automatic item at 0.
    if (!m_bEnableChangeImgQuality)
        return m_nExtResolutions >= 1 && m_nExtResolutions <= 4 ? m_nExtResolutions : 0;
    // A shortened list shifts the positions: mask 2 removes code 1 and leaves 5, 2, 3, 4, so code
    // 3 is at position 2.
    if (m_bIsRemoveScanMode)
        return ResolutionIndexForCode(m_iExtAppRemoveScanMode, m_resolutions);
    return m_resolutions >= 1 && m_resolutions <= 4 ? m_resolutions : 0;
}

void ScanModeView::setResolutions(int position)
{
    const int old = m_resolutions;
    int code = m_bEScan ? (position == 1 ? 3 : 2) : position == 0 ? 5 : position;
    if (m_bEnableChangeImgQuality) {
        // The position counts within the shortened list. With mask 2, position 2 means code 3,
        // where the plain rule above would give 2.
        if (m_bIsRemoveScanMode && !m_bEScan)
            code = ResolutionCodeForIndex(m_iExtAppRemoveScanMode, position);
        m_resolutions = code;
    } else {
        m_nExtResolutions = code;
    }
    if (code == 4)
        m_mainController->imageQualityCallBack();
    {
        const QSignalBlocker block(m_btnImgQuality);
        m_btnImgQuality->setCurrentIndex(Resolutions());
    }
    // The comparison covers the user's field alone, so a change to the fixed value is not reported
    // as an edit.
    if (m_resolutions != old)
        Edited();
}

void ScanModeView::updateMenuItemStatusForCardMode(bool cardMode)
{
    // A repeated call with the same mode leaves the menu as it is, and the two-item eScan list is
    // not replaced by either card mode or a removal mask.
    if (cardMode == m_bCardMode || m_bEScan)
        return;
    m_bCardMode = cardMode;
    std::vector<int> codes{5, 1, 2, 3};
    if (!cardMode)
        codes.push_back(4);
    FillResolutionItems(codes);
    int position = m_resolutions >= 1 && m_resolutions <= 4 ? m_resolutions : 0;
    // The card-mode list lacks code 4, so the selection falls to position 0. While the user may
    // change the quality, this stores 5 in place of 4, and leaving card mode does not bring the 4
    // back.
    if (cardMode && m_resolutions == 4)
        position = 0;
    SelectResolutionItem(position);
}

void ScanModeView::updateResolutionMenuByRemoveScanModeCode(bool remove, int mask)
{
    if (mask > 30) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, __func__, 0, "updateResolutionMenuByRemoveScanModeCode:para iRemoveScanMode is not correct.");
        return;
    }
    if ((remove == m_bIsRemoveScanMode && mask == m_iExtAppRemoveScanMode) || m_bEScan)
        return;
    // Both fields are set before the selection, since setResolutions maps positions through them.
    // If the stored code was removed, the first remaining one replaces it: with mask 8 and code 3,
    // the list is 5, 1, 2, 4 and code 5 is stored.
    m_bIsRemoveScanMode = remove;
    m_iExtAppRemoveScanMode = remove ? mask : 0;
    FillResolutionItems(ResolutionCodesForMask(m_iExtAppRemoveScanMode));
    SelectResolutionItem(ResolutionIndexForCode(m_iExtAppRemoveScanMode, m_resolutions));
}

// ---- what an extension application fixes

void ScanModeView::setBEnableChangeImgQuality(bool on)
{
    // The flag must change before the item is selected, because Resolutions uses it to choose
    // between the user's code and the fixed one. The codes themselves stay as they are; the colour
    // and scanning-side versions work the same way.
    m_bEnableChangeImgQuality = on ? 1 : 0;
    m_btnImgQuality->setEnabled(on);
    const QSignalBlocker block(m_btnImgQuality);
    m_btnImgQuality->setCurrentIndex(Resolutions());
}

void ScanModeView::setBEnableChangeColorMode(bool on)
{
    m_bEnableChangeColorMode = on ? 1 : 0;
    m_btnColorMode->setEnabled(on);
    const QSignalBlocker block(m_btnColorMode);
    m_btnColorMode->setCurrentIndex(ColorMode());
}

void ScanModeView::setBEnableChangeScanSide(bool on)
{
    m_bEnableChangeScanSide = on ? 1 : 0;
    m_btnScanSide->setEnabled(on);
    SetLabelEnabled(m_txtScanSide, on);
    const QSignalBlocker block(m_btnScanSide);
    m_btnScanSide->setCurrentIndex(ButtonDefination());
}

void ScanModeView::setBEnableContinueScan(bool on)
{
    m_bEnableContinueScan = on ? 1 : 0;
    // The flag is already set, so ContinueScan reads the matching field. Both boxes are updated,
    // including the hidden one.
    for (QCheckBox* box : {m_btnContinueScan, m_btnContinueScan4J2180}) {
        const QSignalBlocker block(box);
        box->setEnabled(on);
        box->setChecked(ContinueScan() != 0);
    }
}

// ---- colour

bool ScanModeView::blackAndWhiteAllowed() const
{
    // The answer depends on the file-option tab, so a change of format there shows in the colour
    // menu when updateColorModeMenu next runs. With no limit on supported formats, format 1 allows
    // black and white and format 2 does not.
    const FileOptionView* fo = m_mainController->fileOptionView();
    const int format = m_mainController->m_bIsExtAppFileFormat ? fo->m_nExtFileFormat : fo->m_fileFormat;
    return BlackAndWhiteAllowed(format, fo->m_nCustAppSupportFileFormat);
}

int ScanModeView::changeColorModeConfigValueToMenuIndex(int code) const
{
    // The eScan list holds colour and grey, so grey is at position 1 and other codes show colour.
    if (m_bEScan)
        return m_btnColorMode->count() == 2 && code == 4 ? 1 : 0;
    return ColorModeIndexForCode(code, m_btnColorMode->count());
}

int ScanModeView::ColorMode() const
{
    return changeColorModeConfigValueToMenuIndex(m_mainController->m_bIsExtAppColorMode ? m_nExtColorMode
                                                                                        : m_colorMode);
}

void ScanModeView::setColorMode(int position)
{
    const int old = m_colorMode;
    const int code = m_bEScan ? (position == 1 ? 4 : 2) : ColorModeCodeForIndex(position, blackAndWhiteAllowed());
    if (m_mainController->m_bIsExtAppColorMode)
        m_nExtColorMode = code;
    else
        m_colorMode = code;
    {
        const QSignalBlocker block(m_btnColorMode);
        m_btnColorMode->setCurrentIndex(ColorMode());
    }
    // Called for each selection, changed or not, once the stored code and the pop-up agree. Menu
    // rebuilds reach it too.
    m_mainController->colorModeCallBack();
    if (m_colorMode != old)
        Edited();
}

// The picture of a colour item goes with what it means, so the shorter eScan list keeps
// the right ones.
QIcon ScanModeView::ColorPicture(const QString& title) const
{
    if (title == m_strAutoDetection)
        return Picture("clraut.png");
    if (title == m_strColor)
        return Picture("clrrgb.png");
    if (title == m_strGray)
        return Picture("clrgray.png");
    return Picture("clrbin.png");
}

void ScanModeView::updateColorModeMenu()
{
    if (m_bEScan) {
        {
            const QSignalBlocker block(m_btnColorMode);
            m_btnColorMode->clear();
            for (const QString* title : {&m_strColor, &m_strGray})
                if (!title->isEmpty())
                    m_btnColorMode->addItem(ColorPicture(*title), *title);
        }
        const int code = m_mainController->m_bIsExtAppColorMode ? m_nExtColorMode : m_colorMode;
        // Automatic and black and white have no item in this list. Codes 1 and 3 both map to
        // position 0, and setColorMode then stores 2, colour.
        setColorMode(changeColorModeConfigValueToMenuIndex(code == 3 ? 2 : code));
        return;
    }
    const bool allowed = blackAndWhiteAllowed();
    {
        const QSignalBlocker block(m_btnColorMode);
        m_btnColorMode->clear();
        for (const QString* title : {&m_strAutoDetection, &m_strColor, &m_strGray})
            if (!title->isEmpty())
                m_btnColorMode->addItem(ColorPicture(*title), *title);
        if (allowed && !m_strBlackAndWhite.isEmpty())
            m_btnColorMode->addItem(ColorPicture(m_strBlackAndWhite), m_strBlackAndWhite);
    }
    int code = m_mainController->m_bIsExtAppColorMode ? m_nExtColorMode : m_colorMode;
    // Black and white falls back to automatic when the format rules it out. setColorMode stores
    // that 1, so allowing black and white again later does not restore the 3.
    if (!allowed && code == 3)
        code = 1;
    setColorMode(changeColorModeConfigValueToMenuIndex(code));
}

// ---- scanning side and rotation

int ScanModeView::getCurrentSelectedScanSide() const
{
    // Side codes are 1 for both sides and 2 for one side. One-sided and overhead devices report 2
    // whatever the profile stores, which gives them the one-side rotation menu.
    const int t = DeviceType();
    if (IsOneSidedType(t) || IsOverheadType(t))
        return 2;
    return m_bEnableChangeScanSide ? m_buttonDefination : m_extButtonDefination;
}

int ScanModeView::ButtonDefination() const
{
    const int t = DeviceType();
    // The menu of these devices has a single item, so its position is 0 even when the stored side
    // is 2.
    if (IsOneSidedType(t) || IsOverheadType(t))
        return 0;
    return (m_bEnableChangeScanSide ? m_buttonDefination : m_extButtonDefination) - 1;
}

void ScanModeView::setButtonDefination(int position)
{
    const int old = m_buttonDefination;
    const int code = position + 1;
    const int t = DeviceType();
    // On a type 35 device the one-side item is at position 0 and would give code 1, which means
    // both sides. Storing is therefore limited to two-sided devices and to profile loading, where
    // the value comes from the profile and not from the shortened menu.
    if (IsTwoSidedType(t) || m_mainController->m_bIsReadingConfig) {
        (m_bEnableChangeScanSide ? m_buttonDefination : m_extButtonDefination) = code;
    } else if (!m_bEnableChangeScanSide) {
        // The single one-side item never overwrites the profile's stored side.
        m_extButtonDefination = code;
    }
    {
        const QSignalBlocker block(m_btnScanSide);
        m_btnScanSide->setCurrentIndex(ButtonDefination());
    }
    // The rotation menu has different items for one and two sides, so it has to follow each change
    // of side.
    updateMukihoseiMenuByScanSide(getCurrentSelectedScanSide());
    if (m_buttonDefination != old)
        Edited();
}

void ScanModeView::updateScanSideMenu()
{
    const int t = DeviceType();
    const int n = m_btnScanSide->count();
    {
        const QSignalBlocker block(m_btnScanSide);
        if ((IsOneSidedType(t) || IsOverheadType(t)) && n != 1) {
            // Item 0 is the two-sided title, so removing it leaves the one-side item. The count
            // check keeps a second call from removing that one as well.
            m_btnScanSide->removeItem(0);
        } else if (IsTwoSidedType(t) && n == 1) {
            m_btnScanSide->clear();
            m_btnScanSide->addItems({m_strDuplexScanTitle, m_strSimplexScanTitle});
        }
    }
    // Keep the stored side on the view while the one-side menu shows.
    const QSignalBlocker block(m_btnScanSide);
    m_btnScanSide->setCurrentIndex(ButtonDefination());
    updateMukihoseiMenuByScanSide(getCurrentSelectedScanSide());
}

void ScanModeView::updateMukihoseiMenuByScanSide(int side)
{
    // The order of both lists must match the positions in RotationIndexForCode and
    // RotationCodeForIndex. Their lengths matter too: a count of 5 is how setMukihosei and
    // MukihoseiAction recognise the one-side menu.
    static constexpr const char* kOneSide[] = {"MukiHoseiOFF", "MukiHoseiAuto", "MukiHoseiCW90", "MukiHoseiCW180",
                                               "MukiHoseiCCW90"};
    static constexpr const char* kBothSides[] = {"MukiHoseiOFF",
                                                 "MukiHoseiAuto",
                                                 "Duplex_MukiHoseiCW90_RL",
                                                 "Duplex_MukiHoseiCW90_UD",
                                                 "Duplex_MukiHoseiCW180_RL",
                                                 "Duplex_MukiHoseiCW180_UD",
                                                 "Duplex_MukiHoseiCCW90_RL",
                                                 "Duplex_MukiHoseiCCW90_UD"};
    {
        const QSignalBlocker block(m_btnMukihoseiMode);
        m_btnMukihoseiMode->clear();
        if (side == 2)
            for (const char* key : kOneSide)
                m_btnMukihoseiMode->addItem(L(key));
        else
            for (const char* key : kBothSides)
                m_btnMukihoseiMode->addItem(L(key));
    }
    // Refilling lost the selection, so it is set again from the stored code. Code 2, for example,
    // is at position 3 of the two-sided menu and at position 2 of the one-side menu.
    setMukihosei(m_nMukihosei);
}

void ScanModeView::setMukihosei(int code)
{
    const bool oneSide = m_btnMukihoseiMode->count() == 5;
    // A value fixed by the extension application wins over the argument and locks the pop-up. This
    // method leaves m_nMukihosei alone, so the user's code survives while the fixed one is shown.
    const std::optional<long> fixed = m_mainController->extAppFixedValue(kExtKeyRotation);
    const QSignalBlocker block(m_btnMukihoseiMode);
    m_btnMukihoseiMode->setCurrentIndex(
        RotationIndexForCode(fixed ? int(*fixed) : code, oneSide, &m_bMukihoseiLastModeIsNewType));
    m_btnMukihoseiMode->setEnabled(!fixed);
}

void ScanModeView::setMukihoseiUnable()
{
    // Shows the off item without changing the stored code. The next setMukihosei call selects from
    // the code again and enables the pop-up unless the value is fixed.
    const QSignalBlocker block(m_btnMukihoseiMode);
    m_btnMukihoseiMode->setCurrentIndex(0);
    m_btnMukihoseiMode->setEnabled(false);
}

void ScanModeView::MukihoseiAction(int position)
{
    const bool oneSide = m_btnMukihoseiMode->count() == 5;
    // The flag keeps the variant of the code shown. With code 2 on a one-side menu, picking
    // position 2 again yields 2 and returns below; without the flag it would yield 5 and count as
    // a change.
    const int code = RotationCodeForIndex(position, oneSide, &m_bMukihoseiLastModeIsNewType);
    if (code == m_nMukihosei)
        return;
    m_mainController->quickMenuPresetRule(true);
    m_nMukihosei = code;
    m_mainController->enableApplyButton(true);
}

// ---- blank pages

void ScanModeView::setSkipBlankPage(int value)
{
    const std::optional<long> fixed = m_mainController->extAppFixedValue(kExtKeyBlankPageSkip);
    // setChecked does not emit clicked, so skipBlankPageAction does not run and m_nBlnkSkip keeps
    // the user's choice while a fixed value is shown.
    m_chkBlackSkip->setChecked((fixed ? *fixed : value) != 0);
    m_chkBlackSkip->setEnabled(!fixed);
}

void ScanModeView::skipBlankPageAction(bool checked)
{
    m_nBlnkSkip = checked ? 1 : 0;
    m_mainController->quickMenuPresetRule(true);
    m_mainController->enableApplyButton(true);
}

void ScanModeView::updateScanModeViewLayout() { m_chkBlackSkip->setHidden(IsOverheadType(DeviceType())); }

void ScanModeView::setTipsForDeviceChanged()
{
    const int t = DeviceType();
    // An empty string removes the tip left by the previous device. Types from 170 up get the
    // colour tip but not the scanning-side one.
    m_btnColorMode->setToolTip(t >= 150 ? L("ColorModeTips") : QString());
    m_btnScanSide->setToolTip(t >= 150 && t <= 169 ? L("ScanningSideTips") : QString());
}

// ---- continuous scanning

int ScanModeView::WholeContinueScan(int w, int b, int t)
{
    // Here w is the whole two-bit value and b the new switch. The two remembered switches are
    // updated when this is true, so loading a profile or changing the device does not overwrite
    // them.
    const bool settled = m_mainController->m_bReadConfigEnd && !m_mainController->bDeviceChange();
    // With the setting fixed by an extension application, a one-sided device changes bit 1 and
    // leaves the remembered switches alone.
    if (!m_bEnableContinueScan && IsOneSidedType(t))
        return (w & ~2) | (b << 1);
    if ((t >= 0 && t <= 29) || (t >= 40 && t <= 169)) {
        if (settled)
            m_iContinueScanW730 = b;
        // The other bit is kept for the other device group: w = 2 with b = 1 gives 3, and w = 3
        // with b = 0 gives 2.
        return (w & ~1) | b;
    }
    if (t >= 170) {
        // In settled use, types from 170 up set or clear both bits together. During loading or a
        // device change they fall through to the last line, where w = 0 with b = 1 gives 2 and not
        // 3.
        if (settled) {
            m_iContinueScanW730 = m_iContinueScanJ2180 = b;
            return b ? 3 : 0;
        }
    }
    if (settled)
        m_iContinueScanJ2180 = b;
    return (w & ~2) | (b << 1);
}

int ScanModeView::ContinueScan() const
{
    return ContinueScanSwitch(m_bEnableContinueScan ? m_continueScan : m_extContinueScan, DeviceType());
}

void ScanModeView::setContinueScan(int value)
{
    const int old = m_continueScan;
    const int b = value ? 1 : 0;
    if (m_bEnableContinueScan)
        m_continueScan = WholeContinueScan(m_continueScan, b, DeviceType());
    else
        m_extContinueScan = WholeContinueScan(m_extContinueScan, b, DeviceType());
    // Both boxes get the same state, so whichever one is shown next is already right.
    for (QCheckBox* box : {m_btnContinueScan, m_btnContinueScan4J2180}) {
        const QSignalBlocker block(box);
        box->setChecked(b != 0);
        box->setEnabled(m_bEnableContinueScan != 0);
    }
    if (m_continueScan != old && m_mainController->m_bReadConfigEnd) {
        m_mainController->quickMenuPresetRule(false);
        // Changing the device can alter the value without the user having edited anything, so
        // Apply is left alone in that case.
        if (!m_mainController->bDeviceChange())
            m_mainController->enableApplyButton(true);
    }
}

void ScanModeView::updateContinueScanButtonStatus(int oneSided)
{
    m_btnContinueScan->setHidden(oneSided == 1);
    m_btnContinueScan4J2180->setHidden(oneSided != 1);
    const int t = DeviceType();
    int shown;
    // Each device group gets its own remembered switch back. Going from type 10 to type 35 shows
    // m_iContinueScanJ2180, whatever was last set for type 10.
    if (m_bEnableContinueScan)
        shown = (t >= 30 && t <= 39) || t >= 170 ? m_iContinueScanJ2180 : m_iContinueScanW730;
    else
        shown = ContinueScanSwitch(m_extContinueScan, t);
    // This also writes the switch into the whole value for the current type, so the stored setting
    // and the box agree after a device change.
    setContinueScan(shown);
}

} // namespace qv::ui
