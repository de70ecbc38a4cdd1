#include "TDescriptionForm.h"

#include "CentredOnScreen.h"
#include "FerritPicture.h"
#include "InfoTexts.h"

namespace {
constexpr QSize ClientSize(661, 422);
}  // namespace

TDescriptionForm::TDescriptionForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    m_ui.setupUi(this);
    setWindowIcon(ferritIcon());
    resize(ClientSize);
    // Centred when first shown; later choices leave it where the user put it.
    centreOnScreen(*this, screen());
}

void TDescriptionForm::ShowDescription() {
    showText(infotexts::DescriptionCaption, infotexts::Description);
}

void TDescriptionForm::ShowToDo() { showText(infotexts::ToDoCaption, infotexts::ToDo); }

// Whatever was typed into the memo goes with the old text.
void TDescriptionForm::showText(std::string_view caption, std::span<const std::string_view> lines) {
    setWindowTitle(infotexts::shown(caption));
    m_ui.Memo1->clear();
    for (const std::string_view line : lines) m_ui.Memo1->appendPlainText(infotexts::shown(line));
    m_ui.Memo1->moveCursor(QTextCursor::Start);
    show();
    raise();
    activateWindow();
}
