/*
 * Builds the fixed-size About dialog in its constructor: the form first, then icon, picture and
 * texts, and last its place on the screen.
 */
#include "TAboutDialog.h"

#include <QStyle>

#include "CentredOnScreen.h"
#include "FerritPicture.h"
#include "InfoTexts.h"

namespace {
constexpr QSize ClientSize(350, 180);
}  // namespace

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
    m_ui.setupUi(this);
    // Title bar with the system menu and the close control only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Must come before the centring at the end, which works out the position from the window's
    // size at that moment.
    setFixedSize(ClientSize);
    setWindowIcon(ferritIcon());
    m_ui.Image1->setPixmap(aboutPicture(devicePixelRatio()));
    m_ui.OkButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
    m_ui.OkButton->setFocus(Qt::OtherFocusReason);
    connect(m_ui.OkButton, &QPushButton::clicked, this, &TAboutDialog::OkButtonOnClick);
    AboutDialogOnCreate();
    // Centred on the screen of the window it belongs to.
    centreOnScreen(*this, parent ? parent->screen() : screen());
}

void TAboutDialog::AboutDialogOnCreate() {
    setWindowTitle(infotexts::shown(infotexts::AboutCaption));
    m_ui.Label1->setText(infotexts::shown(infotexts::NameAndVersion));
    m_ui.Label2->setText(infotexts::shown(infotexts::Copyright));
}

// Closing only hides the dialog; it is deleted here only if its creator set Qt::WA_DeleteOnClose.
void TAboutDialog::OkButtonOnClick() { close(); }
