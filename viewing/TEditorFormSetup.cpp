// The parts of the editor window that its form file cannot hold: the fonts,
// the status panels, the popup menu, the timer and the find dialog, the
// docking of the controls to the window's edges, and the wiring.

#include <QFontDatabase>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include "EdgeAnchors.h"
#include "TEditorForm.h"

namespace {

constexpr QSize ClientSize(677, 536);
constexpr QSize Panel1Size(14, 536);
constexpr QSize Panel2Size(677, 41);
constexpr int ScrollBarHBottom = 24;  // distance from the lower edge of Panel2
constexpr int EditorPointSize = 13;
constexpr int StatusPanels = 3;

}  // namespace

void TEditorForm::finishForm() {
    QFont editorFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    editorFont.setPointSize(EditorPointSize);
    m_ui.Editor->setFont(editorFont);

    // The horizontal bar has the style's height, at its distance from the bottom.
    const int barHeight =
        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_ui.ScrollBarH);
    m_ui.ScrollBarH->setGeometry(0, Panel2Size.height() - ScrollBarHBottom - barHeight,
                                 m_ui.ScrollBarH->width(), barHeight);

    for (int i = 0; i < StatusPanels; ++i) {
        auto* panel = new QLabel(m_ui.StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panel->setTextFormat(Qt::PlainText);  // a text found for is never read as markup
        panel->setFixedWidth(100);
        m_ui.StatusBar->addWidget(panel);
        m_panels[i] = panel;
    }

    auto* anchors = new EdgeAnchors(this);
    using E = EdgeAnchors::Edge;
    anchors->anchor(m_ui.Editor, E::AllEdges, ClientSize);
    anchors->anchor(m_ui.Panel1, E::Top | E::Bottom | E::Right, ClientSize);
    anchors->anchor(m_ui.Panel2, E::Left | E::Right | E::Bottom, ClientSize);
    anchors->anchor(m_ui.ScrollBarV, E::AllEdges, Panel1Size);
    anchors->anchor(m_ui.ScrollBarH, E::AllEdges, Panel2Size);
    anchors->anchor(m_ui.StatusBar, E::Left | E::Bottom, Panel2Size);
    // The central widget is the client area, below the menu bar.
    resize(ClientSize.width(), ClientSize.height() + menuBar()->sizeHint().height());

    EditorPopupMenu = new QMenu(this);
    EditorPopupMenu->setObjectName(QStringLiteral("EditorPopupMenu"));
    EditorPopupMenu->setFont(m_ui.MainMenu1->font());
    EditorPopupMenu->addActions({m_ui.CopyPopUpMI, m_ui.CutPopUpMI, m_ui.PastePopUpMI,
                                 m_ui.DeletePopUpMI, m_ui.MenuItem7, m_ui.SavePopUpMI,
                                 m_ui.MenuItem8, m_ui.ClosePopUpMI});

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    FindDialog1 = new QInputDialog(this);
    FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
    FindDialog1->setWindowTitle(QStringLiteral("Find"));
    FindDialog1->setLabelText(QStringLiteral("Find what:"));
}

void TEditorForm::connectHandlers() {
    connect(Timer1, &QTimer::timeout, this, &TEditorForm::Timer1OnTimer);
    connect(m_loader, &TextFileLoader::finished, this, &TEditorForm::loadingFinished);
    connect(m_loader, &TextFileLoader::appended, this, &TEditorForm::findOn);
    // Esc ends a Find that is still looking, wherever the focus is in the
    // window; otherwise the key is the text's.
    m_stopFinding = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_stopFinding->setEnabled(false);
    connect(m_stopFinding, &QShortcut::activated, this, &TEditorForm::stopFinding);
    m_ui.Editor->installEventFilter(this);

    // The bar reports a move before it makes it: its value is still the old
    // position, its slider position the requested one.
    connect(m_ui.ScrollBarV, &QAbstractSlider::actionTriggered, this, [this](int action) {
        ScrollCode code = ScrollCode::Line;
        switch (action) {
            case QAbstractSlider::SliderNoAction:
                return;
            case QAbstractSlider::SliderPageStepAdd:
            case QAbstractSlider::SliderPageStepSub:
                code = ScrollCode::Page;
                break;
            case QAbstractSlider::SliderToMinimum:
            case QAbstractSlider::SliderToMaximum:
                code = ScrollCode::Position;
                break;
            case QAbstractSlider::SliderMove:
                // A moved thumb is a drag; a wheel over the bar moves by lines.
                code = m_ui.ScrollBarV->isSliderDown() ? ScrollCode::Track : ScrollCode::Line;
                break;
            default:
                break;
        }
        ScrollBarVOnScroll(code, m_ui.ScrollBarV->sliderPosition());
        // Every scroll ends with an end-of-scroll: a drag of the thumb when
        // it is let go, a mouse button held on the bar when it is released
        // (eventFilter), a key or the wheel once the bar has moved.
        if (!m_barPressed && !m_ui.ScrollBarV->isSliderDown())
            QMetaObject::invokeMethod(this, &TEditorForm::endScroll, Qt::QueuedConnection);
    });
    // The end of a drag of the thumb, by the mouse or not.
    connect(m_ui.ScrollBarV, &QAbstractSlider::sliderReleased, this, &TEditorForm::endScroll);
    m_ui.ScrollBarV->installEventFilter(this);

    connect(m_ui.FindMI, &QAction::triggered, this, &TEditorForm::FindMIOnClick);
    connect(m_ui.FindnextMI, &QAction::triggered, this, &TEditorForm::FindnextMIOnClick);
    connect(m_ui.WordWrapMI, &QAction::triggered, this, &TEditorForm::WordWrapMIOnClick);
    connect(m_ui.ReadOnlyMI, &QAction::triggered, this, &TEditorForm::ReadOnlyMIOnClick);
    connect(m_ui.CopyPopUpMI, &QAction::triggered, this, &TEditorForm::CopyPopUpMIOnClick);
    connect(m_ui.CutPopUpMI, &QAction::triggered, this, &TEditorForm::CutPopUpMIOnClick);
    connect(m_ui.PastePopUpMI, &QAction::triggered, this, &TEditorForm::PastePopUpMIOnClick);
    connect(m_ui.DeletePopUpMI, &QAction::triggered, this, &TEditorForm::DeletePopUpMIOnClick);
    connect(m_ui.CloseMI, &QAction::triggered, this, &TEditorForm::MenuItemCloseOnClick);
    connect(m_ui.ClosePopUpMI, &QAction::triggered, this, &TEditorForm::MenuItemCloseOnClick);
    connect(m_ui.SaveMI, &QAction::triggered, this, &TEditorForm::SaveMIOnClick);
    connect(m_ui.SavePopUpMI, &QAction::triggered, this, &TEditorForm::SaveMIOnClick);
    connect(m_ui.SaveAsMI, &QAction::triggered, this, &TEditorForm::SaveAsMIOnClick);
    connect(m_ui.PrintMI, &QAction::triggered, this, &TEditorForm::PrintMIOnClick);

    // The popup menu is the window's, over the text as everywhere else.
    m_ui.Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui.Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        EditorPopupMenu->popup(m_ui.Editor->viewport()->mapToGlobal(at));
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { EditorPopupMenu->popup(mapToGlobal(at)); });
}
