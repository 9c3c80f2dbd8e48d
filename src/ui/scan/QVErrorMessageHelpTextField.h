// The error window's help link: it opens the help page that its key's text names. Other
// windows reuse it for their own help keys. Main thread.
#pragma once

#include <optional>
#include <string>

#include "ui/scan/QVTroubleShootTextField.h"

namespace qv::ui {

class QVErrorMessageHelpTextField : public QVTroubleShootTextField {
public:
    explicit QVErrorMessageHelpTextField(QWidget* parent = nullptr);

    // setHelpLink: the help key (a key whose localised text names the page); null clears it.
    void setHelpLink(const std::optional<std::string>& key) { m_strHelpLinkKey = key; }
    const std::optional<std::string>& helpLink() const { return m_strHelpLinkKey; }

    // Opens the key's page; -50 without a key or without a text for it.
    static int OpenHelpOfKey(const std::optional<std::string>& key);

protected:
    void activate() override { OpenHelpOfKey(m_strHelpLinkKey); }

private:
    std::optional<std::string> m_strHelpLinkKey;
};

} // namespace qv::ui
