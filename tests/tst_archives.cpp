// Search in archives, through ferrit-find: one archive of each suffix family,
// members searched like files (depth, dates, text, nesting, links), damaged
// and hostile archives, and the same output on one thread and twelve as a
// reference Python computes. The fixtures are made here with Python's
// zipfile and tarfile and with bsdtar.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Outcome ferritFind(const QString& directory, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(directory);
    process.start(QStringLiteral(FERRIT_FIND_PATH), arguments);
    if (!process.waitForFinished(120000)) return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs a shell script (which may call python3 and bsdtar) in `directory`.
void shell(const QString& directory, const QString& script) {
    QProcess process;
    process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), {QStringLiteral("-euc"), script});
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAll().constData());
}

void python(const QString& directory, const QString& code) {
    QProcess process;
    process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("python3"), {QStringLiteral("-c"), code});
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAll().constData());
}

// ferrit-find's own peak resident memory in KiB, run with `arguments` in
// `directory` and its output let go; -1 when it did not run to its end
// (exit 0, or 1 when nothing was found).
long peakKiB(const QString& directory, const QStringList& arguments) {
    const QByteArray program(FERRIT_FIND_PATH);
    const QByteArray where = QFile::encodeName(directory);
    std::vector<QByteArray> held;
    for (const QString& argument : arguments) held.push_back(argument.toUtf8());
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (QByteArray& argument : held) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(where.constData()) != 0) ::_exit(127);
        ::freopen("/dev/null", "w", stdout);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? usage.ru_maxrss : -1;
}

QStringList lines(const QByteArray& out) {
    QStringList list = QString::fromUtf8(out).split('\n');
    if (!list.isEmpty() && list.back().isEmpty()) list.removeLast();
    return list;
}

}  // namespace

class TestArchives : public QObject {
    Q_OBJECT

private slots:
    void eachSuffixFamilyIsRead_data();
    void eachSuffixFamilyIsRead();
    void membersAreSearchedLikeFiles_data();
    void membersAreSearchedLikeFiles();
    void limitsHoldForMembers_data();
    void limitsHoldForMembers();
    void withoutTheOptionArchivesAreFiles();
    void badArchivesAreSaid_data();
    void badArchivesAreSaid();
    void hostileNamesAreText();
    void sameOutputOnEveryThreadCountAsTheReference();
    void zerosAndNestedBombsInBoundedMemory();
    void smallGzipFilesAsTheStreamReadsThem();
};

// Each family holds a.txt with the text and b.txt without; a single
// compressed file is listed as itself.
void TestArchives::eachSuffixFamilyIsRead_data() {
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("expected");
    const QString tar = QStringLiteral("bsdtar -cf %1 %2 a.txt b.txt");
    QTest::newRow("zip") << QStringLiteral(
                                "python3 -c \"import zipfile\nwith zipfile.ZipFile("
                                "'x.zip','w',zipfile.ZIP_DEFLATED) as z:\n "
                                "z.write('a.txt'); z.write('b.txt')\"")
                         << "x.zip//a.txt";
    QTest::newRow("docx") << tar.arg("x.docx", "--format zip") << "x.docx//a.txt";
    QTest::newRow("tar") << tar.arg("x.tar", "") << "x.tar//a.txt";
    QTest::newRow("tgz") << tar.arg("x.tgz", "-z") << "x.tgz//a.txt";
    QTest::newRow("tar.bz2") << tar.arg("x.tar.bz2", "-j") << "x.tar.bz2//a.txt";
    QTest::newRow("tar.xz") << tar.arg("x.tar.xz", "-J") << "x.tar.xz//a.txt";
    QTest::newRow("tar.zst") << tar.arg("x.tar.zst", "--zstd") << "x.tar.zst//a.txt";
    QTest::newRow("tar.lz4") << tar.arg("x.tar.lz4", "--lz4") << "x.tar.lz4//a.txt";
    QTest::newRow("7z") << tar.arg("x.7z", "--format 7zip") << "x.7z//a.txt";
    QTest::newRow("cpio") << tar.arg("x.cpio", "--format cpio") << "x.cpio//a.txt";
    QTest::newRow("iso") << tar.arg("x.iso", "--format iso9660") << "x.iso//a.txt";
    QTest::newRow("gz") << QStringLiteral("gzip -c a.txt > a.txt.gz") << "a.txt.gz";
    QTest::newRow("bz2") << QStringLiteral("bzip2 -c a.txt > a.txt.bz2") << "a.txt.bz2";
    QTest::newRow("xz") << QStringLiteral("xz -c a.txt > a.txt.xz") << "a.txt.xz";
    QTest::newRow("zst") << QStringLiteral("zstd -q -c a.txt > a.txt.zst") << "a.txt.zst";
    QTest::newRow("lz4") << QStringLiteral("lz4 -q -c a.txt > a.txt.lz4") << "a.txt.lz4";
}

void TestArchives::eachSuffixFamilyIsRead() {
    QFETCH(QString, make);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    shell(dir.path(),
          "mkdir src && cd src && printf 'one\\nthe Needle here\\n' > a.txt && "
          "printf 'nothing\\n' > b.txt && " +
              make + " && rm a.txt b.txt && mv * .. && cd .. && rmdir src");
    const Outcome run = ferritFind(dir.path(), {"-z", "*", "needle"});
    QCOMPARE(run.err.contains("ferrit-find:"), false);
    QCOMPARE(lines(run.out), QStringList{expected});
    QCOMPARE(run.exitCode, 0);
}

// One tree for all rows: a zip with members at depth 0, 1 and 2 and stamps
// of 2001 and 2021, a text across the first 1 MiB block of a deflated
// member, a tar in the zip holding a zip (and one deeper, read as bytes),
// and a tar with a link member.
void TestArchives::membersAreSearchedLikeFiles_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    const QStringList nested{"n.zip//t.tar//inner.txt", "n.zip//t.tar//z.zip//in3.txt"};
    QTest::newRow("depth 0") << QStringList{"-z", "*.txt", "Needle"}
                             << QStringList{"m.zip//top.txt", "m.zip//old.txt"} + nested;
    QTest::newRow("depths 0-2") << QStringList{"-z", "-r", "*.txt", "Needle"}
                                << QStringList{"m.zip//top.txt", "m.zip//d1/one.txt",
                                               "m.zip//d1/d2/two.txt", "m.zip//old.txt"} +
                                       nested;
    QTest::newRow("exact case") << QStringList{"-z", "-c", "*.txt", "needle"}
                                << QStringList{"m.zip//old.txt"};
    QTest::newRow("after") << QStringList{"-z", "--after", "00:00 01/01/2010", "*.txt", "Needle"}
                           << QStringList{"m.zip//top.txt"} + nested;
    QTest::newRow("before") << QStringList{"-z", "--before", "00:00 01/01/2010", "*.txt"}
                            << QStringList{"l.tar//link.txt", "m.zip//old.txt"};
    QTest::newRow("across a block")
        << QStringList{"-z", "big.log", "ACROSS"} << QStringList{"m.zip//big.log"};
    QTest::newRow("nested, 4th level as bytes")
        << QStringList{"-z", "-r", "in*.txt", "Needle"} << nested;
    QTest::newRow("nested names") << QStringList{"-z", "-r", "*.zip"}
                                  << QStringList{"m.zip", "n.zip", "n.zip//t.tar//z.zip",
                                                 "n.zip//t.tar//z.zip//deep.zip"};
    QTest::newRow("link by name") << QStringList{"-z", "link*"} << QStringList{"l.tar//link.txt"};
    QTest::newRow("link no text") << QStringList{"-z", "link*", "Needle"} << QStringList{};
}

void TestArchives::membersAreSearchedLikeFiles() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    static QTemporaryDir dir;
    if (!QFile::exists(dir.filePath("n.zip")))
        python(dir.path(), QStringLiteral(R"(
import io, os, tarfile, zipfile
def member(z, name, data, year=2021):
    z.writestr(zipfile.ZipInfo(name, (year, 6, 1, 12, 0, 0)), data, zipfile.ZIP_DEFLATED)
with zipfile.ZipFile('m.zip', 'w') as z:
    member(z, 'top.txt', 'a NEEDLE')
    member(z, 'd1/', '')
    member(z, 'd1/one.txt', 'NEEDLE one')
    member(z, 'd1/d2/two.txt', 'NEEDLE two')
    member(z, 'old.txt', 'an old needle', 2001)
    member(z, 'none.txt', 'nothing')
    member(z, 'big.log', b'x' * (1024 * 1024 - 3) + b'ACROSS' + b'y' * 300000)
def zipped(members):
    b = io.BytesIO()
    with zipfile.ZipFile(b, 'w') as z:
        for name, data in members: member(z, name, data)
    return b.getvalue()
deep = zipped([('in4.txt', 'NEEDLE')])
z3 = zipped([('in3.txt', 'NEEDLE'), ('deep.zip', deep)])
b = io.BytesIO()
with tarfile.open(fileobj=b, mode='w') as t:
    for name, data in [('inner.txt', b'NEEDLE'), ('z.zip', z3)]:
        i = tarfile.TarInfo(name); i.size = len(data); i.mtime = 1600000000
        t.addfile(i, io.BytesIO(data))
with zipfile.ZipFile('n.zip', 'w') as z:
    member(z, 't.tar', b.getvalue())
with tarfile.open('l.tar', 'w') as t:
    i = tarfile.TarInfo('link.txt'); i.type = tarfile.SYMTYPE; i.linkname = 'NEEDLE'
    t.addfile(i)
)"));
    const Outcome run = ferritFind(dir.path(), arguments);
    QCOMPARE(run.err.contains("ferrit-find:"), false);
    QCOMPARE(lines(run.out), expected);
}

void TestArchives::limitsHoldForMembers_data() {
    QTest::addColumn<QStringList>("limits");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none") << QStringList()
                          << QStringList{"m.zip//a.txt",           "m.zip//.hidden.txt",
                                         "m.zip//.git/config.txt", "m.zip//node_modules/p/x.txt",
                                         "m.zip//big.txt",         "m.zip//sub/.h/y.txt",
                                         "m.zip//sub/z.txt",       "t.tar//./b.txt",
                                         "t.tar//./.c.txt"};
    QTest::newRow("hidden members and members of hidden folders")
        << QStringList{"--skip-hidden"}
        << QStringList{"m.zip//a.txt", "m.zip//node_modules/p/x.txt", "m.zip//big.txt",
                       "m.zip//sub/z.txt", "t.tar//./b.txt"};
    QTest::newRow("skipped folders, by name and pattern")
        << QStringList{"--skip-dir", "node_modules", "--skip-dir", "s*"}
        << QStringList{"m.zip//a.txt",   "m.zip//.hidden.txt", "m.zip//.git/config.txt",
                       "m.zip//big.txt", "t.tar//./b.txt",     "t.tar//./.c.txt"};
    QTest::newRow("at least 1k, by the member's size")
        << QStringList{"--min-size", "1k"} << QStringList{"m.zip//big.txt"};
    // The archives themselves, and a compressed file, by their sizes on disk.
    QTest::newRow("archives by their own size")
        << QStringList{"--min-size", "1M", "*"} << QStringList{"t.tar", "t.tar//pad.bin"};
    QTest::newRow("archives within the size")
        << QStringList{"--max-size", "1M", "*.*z*"} << QStringList{"g.txt.gz", "m.zip"};
    QTest::newRow("at most 100, at the bound")
        << QStringList{"--max-size", "100"}
        << QStringList{"m.zip//a.txt",           "m.zip//.hidden.txt",
                       "m.zip//.git/config.txt", "m.zip//node_modules/p/x.txt",
                       "m.zip//sub/.h/y.txt",    "m.zip//sub/z.txt",
                       "t.tar//./b.txt",         "t.tar//./.c.txt"};
    QTest::newRow("at most 99, with a text")
        << QStringList{"--max-size", "99", "x"}
        << QStringList{"m.zip//a.txt",           "m.zip//.hidden.txt",
                       "m.zip//.git/config.txt", "m.zip//node_modules/p/x.txt",
                       "m.zip//sub/.h/y.txt",    "t.tar//./b.txt",
                       "t.tar//./.c.txt"};
}

// The limits hold for members as for files: a member's own name and the
// folders of its path inside the archive, and its size as the archive's
// header gives it.
void TestArchives::limitsHoldForMembers() {
    QFETCH(QStringList, limits);
    QFETCH(QStringList, expected);
    static QTemporaryDir dir;
    if (!QFile::exists(dir.filePath("t.tar")))
        python(dir.path(), QStringLiteral(R"(
import gzip, io, tarfile, zipfile
with zipfile.ZipFile('m.zip', 'w') as z:
    for name, data in [('a.txt', 'x' * 10), ('.hidden.txt', 'x'), ('.git/config.txt', 'x'),
                       ('node_modules/p/x.txt', 'x'), ('big.txt', 'x' * 2000),
                       ('sub/.h/y.txt', 'x'), ('sub/z.txt', 'x' * 100)]:
        z.writestr(name, data)
with tarfile.open('t.tar', 'w') as t:
    for name, data in [('./b.txt', b'x' * 5), ('./.c.txt', b'x')]:
        i = tarfile.TarInfo(name); i.size = len(data); t.addfile(i, io.BytesIO(data))
    # Large on disk, its members small.
    i = tarfile.TarInfo('pad.bin'); i.size = 1 << 20; t.addfile(i, io.BytesIO(b'\0' * i.size))
with gzip.open('g.txt.gz', 'wb') as g: g.write(b'x' * 3000)
)"));
    // The pattern is *.txt unless the row gives one; a text comes last.
    QStringList arguments = QStringList{"-z", "-r"} + limits;
    if (limits.size() % 2 == 0) arguments += "*.txt";
    if (limits.size() % 2 == 1 && !limits.last().contains(u'*'))
        arguments.insert(arguments.size() - 1, "*.txt");
    for (const QString& threads : {"1", "12"}) {
        const Outcome run = ferritFind(dir.path(), QStringList{"-j", threads} + arguments);
        QCOMPARE(run.err.contains("ferrit-find:"), false);
        QCOMPARE(lines(run.out), expected);
    }
}

// Off, an archive is read as the bytes it is and nothing more, whatever
// the text (stored members are plain bytes).
void TestArchives::withoutTheOptionArchivesAreFiles() {
    QTemporaryDir dir;
    python(dir.path(), QStringLiteral("import zipfile\nwith zipfile.ZipFile('s.zip','w') as z:\n"
                                      " z.writestr('a.txt','NEEDLE')\n"
                                      "open('fake.zip','w').write('NEEDLE, no zip')\n"
                                      "import shutil; shutil.copy('s.zip','data.bin')"));
    QCOMPARE(lines(ferritFind(dir.path(), {"*", "needle"}).out),
             (QStringList{"data.bin", "fake.zip", "s.zip"}));
    // On, a file libarchive refuses is an ordinary one, silently; a file
    // without an archive's suffix is never opened as one.
    const Outcome on = ferritFind(dir.path(), {"-z", "*", "needle"});
    QCOMPARE(lines(on.out), (QStringList{"data.bin", "fake.zip", "s.zip//a.txt"}));
    QCOMPARE(on.err.contains("ferrit-find:"), false);
    QCOMPARE(on.exitCode, 0);
}

// Members up to the fault are listed; the fault is said once, with the
// archive's name and libarchive's words, and the exit status is 2.
void TestArchives::badArchivesAreSaid_data() {
    QTest::addColumn<QString>("make");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QByteArray>("message");
    const QString members = QStringLiteral(
        "import tarfile, io, zipfile\n"
        "def put(t, name, data):\n"
        " i = tarfile.TarInfo(name); i.size = len(data); t.addfile(i, io.BytesIO(data))\n"
        "with tarfile.open('bad.tar.gz', 'w:gz') as t:\n"
        " put(t, 'first.txt', b'NEEDLE')\n"
        " put(t, 'second.txt', b'lorem ipsum dolor sit amet ' * 40000)\n"
        " put(t, 'third.txt', b'NEEDLE')\n");
    QTest::newRow("truncated") << members +
                                      "d = open('bad.tar.gz','rb').read()\n"
                                      "open('bad.tar.gz','wb').write(d[:len(d) // 2])"
                               << QStringList{"bad.tar.gz//first.txt"}
                               << QByteArray("bad.tar.gz: ");
    QTest::newRow("corrupt") << members +
                                    "d = bytearray(open('bad.tar.gz','rb').read())\n"
                                    "d[len(d) // 2:len(d) // 2 + 64] = b'x' * 64\n"
                                    "open('bad.tar.gz','wb').write(d)"
                             << QStringList{"bad.tar.gz//first.txt"} << QByteArray("bad.tar.gz: ");
    // Method 99 (AES) stands for a compression libarchive cannot read.
    QTest::newRow("unsupported compression")
        << QStringLiteral(
               "import zipfile\n"
               "with zipfile.ZipFile('bad.zip', 'w') as z:\n"
               " z.writestr('first.txt', 'NEEDLE')\n"
               " z.writestr('second.txt', 'NEEDLE')\n"
               "d = bytearray(open('bad.zip','rb').read())\n"
               "d[d.find(b'PK\\x03\\x04', 1) + 8] = 97\n"
               "d[d.find(b'PK\\x01\\x02', d.find(b'PK\\x01\\x02') + 1) + 10] = 97\n"
               "open('bad.zip','wb').write(d)")
        << QStringList{"bad.zip//first.txt"} << QByteArray("bad.zip: ");
    QTest::newRow("encrypted")
        << QStringLiteral(
               "import subprocess\n"
               "open('first.txt','w').write('NEEDLE'); open('second.txt','w').write('NEEDLE')\n"
               "subprocess.run('bsdtar -cf plain.zip --format zip first.txt', shell=True)\n"
               "subprocess.run('bsdtar -cf bad.zip --format zip --options "
               "zip:encryption=zipcrypt --passphrase pw second.txt', shell=True)\n"
               "import os; os.remove('first.txt'); os.remove('second.txt')")
        << QStringList{"plain.zip//first.txt"} << QByteArray("bad.zip: ");
}

void TestArchives::badArchivesAreSaid() {
    QFETCH(QString, make);
    QFETCH(QStringList, expected);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    python(dir.path(), make);
    const Outcome run = ferritFind(dir.path(), {"-z", "*.txt", "needle"});
    QCOMPARE(lines(run.out), expected);
    QCOMPARE(run.err.count("ferrit-find: "), 1);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QCOMPARE(run.exitCode, 2);
}

// Names that would climb out, are absolute, hold a newline or bytes that are
// not UTF-8 are written as the text they are, and nothing is written to disk.
void TestArchives::hostileNamesAreText() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("in"));
    python(dir.path() + "/in",
           QStringLiteral("import tarfile, io\n"
                          "with tarfile.open('h.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
                          " for name in ['../up.txt', '/abs.txt', 'new\\nline.txt',\n"
                          "              b'\\xff\\xfe.txt'.decode('utf-8', 'surrogateescape')]:\n"
                          "  i = tarfile.TarInfo(name); i.size = 6\n"
                          "  t.addfile(i, io.BytesIO(b'NEEDLE'))\n"
                          " for k in range(10000):\n"
                          "  i = tarfile.TarInfo('many/%d' % k); i.size = 6\n"
                          "  t.addfile(i, io.BytesIO(b'NEEDLE' if k == 9999 else b'hay...'))\n"));
    const Outcome run = ferritFind(dir.path() + "/in", {"-z", "-r", "-0", "*", "needle"});
    static const char expected[] =
        "h.tar//../up.txt\0h.tar///abs.txt\0h.tar//new\nline.txt\0h.tar//\xff\xfe.txt\0"
        "h.tar//many/9999\0";
    QCOMPARE(run.out, QByteArray(expected, sizeof expected - 1));
    QVERIFY2(run.err.contains("5 matches found. 10005 files"), run.err.constData());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"in"});
    QCOMPARE(QDir(dir.path() + "/in").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"h.tar"});
}

// A tree of zips and tars in folders; Python lists what should be found, in
// the walk's order (a directory's files by their bytes, then its folders)
// and each archive's own order.
void TestArchives::sameOutputOnEveryThreadCountAsTheReference() {
    QTemporaryDir dir;
    python(dir.path(), QStringLiteral(R"(
import io, os, random, tarfile, zipfile
random.seed(7)
expected = []
def walk(top, rel):
    names = sorted(os.listdir(top), key=lambda n: n.encode())
    for n in names:
        p = os.path.join(top, n)
        if os.path.isfile(p) and n != 'expected':
            for m, data in contents[p]:
                if b'NEEDLE' in data.upper(): expected.append(rel + n + '//' + m)
    for n in names:
        p = os.path.join(top, n)
        if os.path.isdir(p): walk(p, rel + n + '/')
contents = {}
for d in range(6):
    folder = os.path.join('tree', *['d%d' % k for k in range(d % 3 + 1)], 'f%d' % d)
    os.makedirs(folder, exist_ok=True)
    for a in range(8):
        members = [('m%02d.txt' % i, (b'needle' if random.random() < 0.3 else b'hay') * random.randint(1, 2000))
                   for i in range(random.randint(1, 30))]
        if a % 2:
            p = os.path.join(folder, 'a%d.zip' % a)
            with zipfile.ZipFile(p, 'w', zipfile.ZIP_DEFLATED) as z:
                for m, data in members: z.writestr(m, data)
        else:
            p = os.path.join(folder, 'a%d.tar.gz' % a)
            with tarfile.open(p, 'w:gz') as t:
                for m, data in members:
                    i = tarfile.TarInfo(m); i.size = len(data); t.addfile(i, io.BytesIO(data))
        contents[p] = members
walk('tree', 'tree/')
open('expected', 'w').write(''.join(e + '\n' for e in expected))
)"));
    QFile expected(dir.filePath("expected"));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    const QByteArray reference = expected.readAll();
    QVERIFY(reference.count('\n') > 20);
    for (const char* threads : {"1", "12"}) {
        const Outcome run = ferritFind(dir.path(), {"-z", "-r", "-j", threads, "tree/*", "needle"});
        QCOMPARE(run.out, reference);
        QCOMPARE(run.exitCode, 0);
    }
}

// A tar.gz whose one member is 4 GiB of zeros (gzip members of 64 MiB of
// zeros each, concatenated), and a zip of zips of zips whose innermost
// members are 16 MiB of zeros each (1 GiB in all, read through three
// streams at once): each member is read to its end block by block, and
// the memory held is no more than a small search's and the blocks, however
// large the members.
void TestArchives::zerosAndNestedBombsInBoundedMemory() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("small"));
    python(dir.path() + "/small", QStringLiteral("open('a.txt', 'w').write('needle')"));
    python(dir.path(), QStringLiteral(R"(
import gzip, io, os, tarfile, zipfile
os.mkdir('zeros'); os.mkdir('bomb')
chunk = gzip.compress(bytes(64 << 20), 1)
header = tarfile.TarInfo('zeros.bin'); header.size = 4 << 30
with open('zeros/z.tar.gz', 'wb') as f:
    f.write(gzip.compress(header.tobuf(tarfile.GNU_FORMAT)))
    for _ in range(64): f.write(chunk)
    f.write(gzip.compress(bytes(10240)))
def zipOf(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for name, data in members: z.writestr(name, data)
    return out.getvalue()
level = zipOf([('%d.bin' % k, bytes(16 << 20)) for k in range(4)])
for depth in range(2):
    level = zipOf([('%d.zip' % k, level) for k in range(4)])
open('bomb/42.zip', 'wb').write(level)
)"));
    const long small = peakKiB(dir.path() + "/small", {"-z", "*", "needle"});
    QVERIFY(small > 0);
    for (const char* tree : {"zeros", "bomb"}) {
        const long peak = peakKiB(dir.path() + "/" + tree, {"-z", "-r", "*", "needle"});
        QVERIFY2(peak > 0, tree);
        QVERIFY2(peak - small <= 64 * 1024,
                 qPrintable(QStringLiteral("%1: %2 KiB, a small search %3 KiB")
                                .arg(tree)
                                .arg(peak)
                                .arg(small)));
    }
}

// Small .gz files are decompressed whole; what is found is what the stream
// finds: the text in a second gzip member, before a check sum that fails,
// before bytes that follow the member, in a .gz that is no gzip; nothing in
// an empty one.
void TestArchives::smallGzipFilesAsTheStreamReadsThem() {
    QTemporaryDir dir;
    python(dir.path(), QStringLiteral(R"(
import gzip
open('two.txt.gz', 'wb').write(gzip.compress(b'hay\n') + gzip.compress(b'NEEDLE\n'))
d = bytearray(gzip.compress(b'NEEDLE and more\n')); d[-8] ^= 1
open('crc.txt.gz', 'wb').write(bytes(d))
open('tail.txt.gz', 'wb').write(gzip.compress(b'NEEDLE\n') + b'garbage')
open('plain.txt.gz', 'wb').write(b'NEEDLE, no gzip\n')
open('empty.txt.gz', 'wb').write(gzip.compress(b''))
open('one.txt.gz', 'wb').write(gzip.compress(b'hay ' * 1000 + b'NEEDLE'))
open('hay.txt.gz', 'wb').write(gzip.compress(b'hay ' * 1000))
)"));
    const Outcome run = ferritFind(dir.path(), {"-z", "*.gz", "needle"});
    QCOMPARE(lines(run.out), QStringList({"crc.txt.gz", "one.txt.gz", "plain.txt.gz", "tail.txt.gz",
                                          "two.txt.gz"}));
    QCOMPARE(run.exitCode, 0);
}

QTEST_GUILESS_MAIN(TestArchives)
#include "tst_archives.moc"
