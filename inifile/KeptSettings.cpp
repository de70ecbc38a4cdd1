#include "KeptSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

const QString HistoryKeys[] = {QStringLiteral("history/file"), QStringLiteral("history/text")};
const QString SizeKeys[] = {QStringLiteral("windows/editor"),
                            QStringLiteral("windows/matchinglines")};
const QString EditorKey = QStringLiteral("editor/external");

constexpr int WriteGapMs = 1000;
// Another run holds the lock for a write of a few milliseconds; one that
// died holding it leaves a lock that is seen to be stale at once.
constexpr int LockWaitMs = 2000;
constexpr int LargestSide = 1 << 15;

enum Failure { ReadFailed, WriteFailed, LockFailed };

qint64 now() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed() + 1;  // never 0, which means "no write yet"
}

// QSettings reads past bytes that no INI file of ours holds (it writes
// UTF-8 text): such a file is not one of ours either.
bool plainText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return true;  // QSettings has said so
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0')) return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(bytes);
    return !utf8.hasError();
}

// A history as a file may hold it: texts alone, each once, the newest first.
QStringList historyIn(const QVariant& value) {
    QStringList kept;
    const int type = value.typeId();
    if (type != QMetaType::QString && type != QMetaType::QStringList) return kept;
    for (const QString& text : value.toStringList()) {
        if (text.isEmpty() || kept.contains(text)) continue;
        kept.append(text);
        if (kept.size() == KeptSettings::MaxHistory) break;
    }
    return kept;
}

QSize sizeIn(const QVariant& value) {
    if (value.typeId() != QMetaType::QSize) return {};
    const QSize size = value.toSize();
    const auto fits = [](int side) { return side > 0 && side <= LargestSide; };
    return fits(size.width()) && fits(size.height()) ? size : QSize();
}

// `added` (newest first) over `below`, each text once, at most MaxHistory.
QStringList onTop(const QStringList& added, const QStringList& below) {
    QStringList joined = added;
    for (const QString& text : below)
        if (!joined.contains(text)) joined.append(text);
    while (joined.size() > KeptSettings::MaxHistory) joined.removeLast();
    return joined;
}

}  // namespace

QString KeptSettings::defaultPath() {
    // A relative XDG_CONFIG_HOME is to be ignored.
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/ferrit/ferrit.ini");
}

KeptSettings::KeptSettings(QString path, QObject* parent)
    : QObject(parent), m_path(std::move(path)) {
    m_writeTimer = new QTimer(this);
    m_writeTimer->setSingleShot(true);
    connect(m_writeTimer, &QTimer::timeout, this, [this] { writeNow(); });
    read();
}

KeptSettings::~KeptSettings() { writeNow(); }

void KeptSettings::read() {
    if (!QFileInfo::exists(m_path)) return;  // a first run: nothing kept yet
    const QSettings file(m_path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError || !plainText(m_path)) {
        sayOnce(ReadFailed,
                file.status() == QSettings::AccessError
                    ? QStringLiteral("cannot read %1; starting without what it keeps").arg(m_path)
                    : QStringLiteral("%1 is not a settings file; starting without what it keeps")
                          .arg(m_path));
        return;
    }
    for (int i = 0; i < 2; ++i) {
        m_history[i] = historyIn(file.value(HistoryKeys[i]));
        m_size[i] = sizeIn(file.value(SizeKeys[i]));
    }
    const QVariant editor = file.value(EditorKey);
    if (editor.typeId() == QMetaType::QString) m_externalEditor = editor.toString();
}

void KeptSettings::addToHistory(History which, const QString& text) {
    if (text.isEmpty()) return;
    QStringList& history = m_history[index(which)];
    if (!history.isEmpty() && history.first() == text) return;  // nothing changes
    history = onTop({text}, history);
    QStringList& added = m_historyChange[index(which)].added;
    added = onTop({text}, added);
    changed();
}

void KeptSettings::clearHistory() {
    for (int i = 0; i < 2; ++i) {
        m_history[i].clear();
        m_historyChange[i] = {true, {}};
    }
    changed();
}

void KeptSettings::setExternalEditor(const QString& name) {
    if (name == m_externalEditor) return;
    m_externalEditor = name;
    m_editorChanged = true;
    changed();
}

void KeptSettings::setWindowSize(Window which, QSize size) {
    size = sizeIn(size);
    if (!size.isValid() || size == m_size[index(which)]) return;
    m_size[index(which)] = size;
    m_sizeChanged[index(which)] = true;
    changed();
}

void KeptSettings::changed() {
    if (m_writeTimer->isActive()) return;
    const qint64 wait = m_lastWrite == 0 ? 0 : m_lastWrite + WriteGapMs - now();
    m_writeTimer->start(static_cast<int>(std::max<qint64>(0, wait)));
}

bool KeptSettings::writeNow() {
    m_writeTimer->stop();
    const bool historyChanged = std::any_of(
        std::begin(m_historyChange), std::end(m_historyChange),
        [](const HistoryChange& change) { return change.cleared || !change.added.isEmpty(); });
    if (!historyChanged && !m_editorChanged && !m_sizeChanged[0] && !m_sizeChanged[1]) return true;
    m_lastWrite = now();
    const QString cannotWrite =
        QStringLiteral("cannot write %1; what this run changes is not kept").arg(m_path);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Ferrit's own lock, beside the one QSettings takes for its write: the
    // reading, the merge and the write are one step for every run.
    QLockFile lock(m_path + QStringLiteral(".merge-lock"));
    if (!lock.tryLock(LockWaitMs)) {
        if (lock.error() == QLockFile::LockFailedError) {
            // Held by another run all this while: tried again in a moment.
            sayOnce(LockFailed, QStringLiteral("%1 stays locked; tried again later").arg(m_path));
            m_writeTimer->start(WriteGapMs);
        } else {
            sayOnce(WriteFailed, cannotWrite);
        }
        return false;
    }
    std::optional<QSettings> file(std::in_place, m_path, QSettings::IniFormat);
    const bool readable = file->status() == QSettings::NoError && plainText(m_path);
    QVariantMap values;
    for (int i = 0; i < 2; ++i) {
        const HistoryChange& change = m_historyChange[i];
        if (!change.cleared && change.added.isEmpty()) continue;
        const QStringList below =
            change.cleared || !readable ? QStringList() : historyIn(file->value(HistoryKeys[i]));
        values.insert(HistoryKeys[i], onTop(change.added, below));
    }
    if (m_editorChanged) values.insert(EditorKey, m_externalEditor);
    for (int i = 0; i < 2; ++i)
        if (m_sizeChanged[i]) values.insert(SizeKeys[i], m_size[i]);
    bool written = false;
    if (readable) {
        // QSettings writes a new file and renames it over the old one
        // (QSaveFile), keeping the keys this run did not change.
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            file->setValue(value.key(), value.value());
        file->sync();
        written = file->status() == QSettings::NoError;
    }
    if (!written) {
        // QSettings writes no file it cannot read (nor says that it wrote
        // one it could not read before, which its cache may hide until the
        // write): a new one is made beside it, which takes its place whole.
        file.reset();
        const QString fresh = m_path + QStringLiteral(".new");
        QFile::remove(fresh);
        {
            QSettings made(fresh, QSettings::IniFormat);
            for (auto value = values.cbegin(); value != values.cend(); ++value)
                made.setValue(value.key(), value.value());
            made.sync();
            written = made.status() == QSettings::NoError;
        }
        written = written && std::rename(QFile::encodeName(fresh).constData(),
                                         QFile::encodeName(m_path).constData()) == 0;
        if (!written) QFile::remove(fresh);
    }
    if (!written) {
        sayOnce(WriteFailed, cannotWrite);
        return false;
    }
    m_historyChange[0] = m_historyChange[1] = {};
    m_editorChanged = m_sizeChanged[0] = m_sizeChanged[1] = false;
    return true;
}

void KeptSettings::sayOnce(int kind, const QString& message) {
    if (m_said[kind]) return;
    m_said[kind] = true;
    std::fprintf(stderr, "ferrit: %s\n", qPrintable(message));
}
