#pragma once

// Printing to a PDF file through the real print dialog, and reading back
// what was printed (pdftotext, pdfinfo and pdffonts of poppler-utils).

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace printedpdf {

inline const QString FilePrinter = QStringLiteral("Print to File (PDF)");

/// Chooses printing to `pdf` in the print dialog `dialog`, as a user picks
/// the file printer and types the name; `accept`: then presses Print, else
/// Cancel.
inline void answer(QWidget* dialog, const QString& pdf, bool accept = true) {
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    auto* filename = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(printers && filename && buttons);
    const int file = printers->findText(FilePrinter);
    QVERIFY(file >= 0);
    printers->setCurrentIndex(file);
    filename->setText(pdf);
    for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) ==
            (accept ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole)) {
            button->click();
            return;
        }
    QFAIL("no button to press");
}

inline QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The pages' texts, laid out as printed.
inline QStringList pages(const QString& pdf) {
    QStringList pages =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

/// The page count pdfinfo reads; 0 when the file is no PDF.
inline int pageCount(const QString& pdf) {
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                                             QRegularExpression::MultilineOption)
                                              .match(run(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

inline QString fonts(const QString& pdf) { return run(QStringLiteral("pdffonts"), {pdf}); }

}  // namespace printedpdf
