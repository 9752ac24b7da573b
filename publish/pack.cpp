/*
 * Runs the pack subcommand. It checks DIR and ARCHIVE, scans every file under DIR into PackEntry
 * samples, and splits them into compressed and stored lists with packPlan. It then copies the
 * files into a staging tree with fixed permissions, inside a temporary working directory beside
 * ARCHIVE. The archiver runs once per non-empty list, compressed first and then stored, adding to
 * one archive in that working directory. Only when every step succeeds is that archive renamed
 * onto ARCHIVE. The working directory is removed when pack returns, whether it succeeded or not.
 */
#include "publish/pack.h"

#include "publish/archiver_run.h"
#include "publish/command_line.h"
#include "publish/pack_plan.h"
#include "publish/regular_file.h"
#include "publish/staged_writes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The files below root, each with a sample of its start compressed; why
// not, or an empty string.
QString scanTree(const QString &root, std::vector<PackEntry> *entries)
{
    const QDir base(root);
    // Hidden and system entries are listed too, so no file under root is silently left out of the
    // archive.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Tested before isDir, so a link to a folder is refused rather than skipped as a folder.
        if (info.isSymLink())
            return QStringLiteral("%1 is a symbolic link; the archive holds files only").arg(path);
        // Folders are only walked through, which is why an empty folder never reaches the archive.
        if (info.isDir())
            continue;
        const QString relative = base.relativeFilePath(path);
        // The archiver reads each line of its list as a pattern.
        for (const QChar c : {QLatin1Char('\n'), QLatin1Char('\r'), QLatin1Char('*'), QLatin1Char('?')}) {
            if (relative.contains(c))
                return QStringLiteral("%1: a file name with a line break, * or ?").arg(path);
        }
        // Checked once per file, so a termination signal stops a scan of a large tree promptly.
        if (StagedWrites::interrupted())
            return QStringLiteral("interrupted");
        QFile file;
        const QString failure = openRegularFile(path, &file);
        if (!failure.isEmpty())
            return failure;
        // At most packSampleBytes are read, so a small file gives a shorter sample. An empty file
        // gives sampleSize 0, which storedAsIs never counts as incompressible.
        const QByteArray sample = file.read(packSampleBytes);
        // Level 1 keeps the sampling fast; only the compressed size is kept, to compare with the
        // sample's size.
        entries->push_back({relative, sample.size(), qint64(qCompress(sample, 1).size())});
    }
    // A tree holding only folders ends here too, since those add no entries.
    if (entries->empty())
        return QStringLiteral("%1 holds no files").arg(root);
    return QString();
}

// A copy of each file under stage with the permissions packedFilePermissions gives.
QString stageTree(const QString &root, const QStringList &paths, const QString &stage)
{
    for (const QString &relative : paths) {
        if (StagedWrites::interrupted())
            return QStringLiteral("interrupted");
        const QString from = QDir(root).filePath(relative);
        const QString to = QDir(stage).filePath(relative);
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to))
            return QStringLiteral("%1 could not be copied for packing").arg(from);
        // Only the source's owner-execute bit carries over. For example, a 0700 script is staged
        // as 0755 and a 0600 file as 0644, whoever runs pack and under whatever umask.
        if (!QFile::setPermissions(to,
                                   packedFilePermissions(QFileInfo(from).permissions() & QFile::ExeOwner)))
            return QStringLiteral("%1 could not be given fixed permissions").arg(to);
    }
    return QString();
}

QString writeList(const QString &path, const QStringList &names)
{
    QFile list(path);
    // One path per line in UTF-8 with a final newline, matching the -scsUTF-8 the archiver is
    // given. The flush is checked, so a full disk shows here rather than as a shortened list.
    if (!list.open(QIODevice::WriteOnly) || list.write(names.join(QLatin1Char('\n')).toUtf8() + '\n') < 0
        || !list.flush())
        return QStringLiteral("the list file %1 could not be written").arg(path);
    return QString();
}

QString pack(const QString &dir, const QString &out, int blockMiB, const QString &archiver, PackPlan *plan)
{
    // Made absolute first, so every relative path in the entries is taken from the same root.
    const QString root = QFileInfo(dir).absoluteFilePath();
    std::vector<PackEntry> entries;
    QString failure = scanTree(root, &entries);
    if (!failure.isEmpty())
        return failure;
    *plan = packPlan(entries);
    // Beside the archive, so the finished one is renamed into place.
    QTemporaryDir work(QFileInfo(out).absoluteDir().filePath(QStringLiteral(".pack-XXXXXX")));
    if (!work.isValid())
        return QStringLiteral("no working directory beside %1: %2").arg(out, work.errorString());
    const QString stage = work.filePath(QStringLiteral("tree"));
    const QString archive = work.filePath(QStringLiteral("archive.7z"));
    // Both lists are staged in one pass. A failure here leaves failure set, which makes the loop
    // below skip both archiver runs.
    failure = stageTree(root, plan->compressed + plan->stored, stage);
    // Both passes add to the same archive.7z, compressed files first. A tree of only .png files,
    // for instance, skips the empty compressed pass, and the stored pass creates the archive.
    for (const bool stored : {false, true}) {
        const QStringList &names = stored ? plan->stored : plan->compressed;
        if (!failure.isEmpty() || names.isEmpty())
            continue;
        const QString list = work.filePath(stored ? QStringLiteral("stored.txt")
                                                  : QStringLiteral("compressed.txt"));
        failure = writeList(list, names);
        QByteArray output;
        if (failure.isEmpty())
            failure = runArchiverIn(archiver, packArguments(archive, list, stored, blockMiB), stage, &output);
    }
    // The working directory lies in out's own directory, so this rename stays on one file system.
    // It puts the finished archive in place in one step, replacing an older ARCHIVE.
    if (failure.isEmpty()
        && std::rename(QFile::encodeName(archive).constData(), QFile::encodeName(out).constData()) != 0)
        failure = QStringLiteral("%1 could not be written").arg(out);
    return failure;
}

} // namespace

int runPack(const QStringList &arguments, const QString &archiver)
{
    // The directory comes first: "pack DIR --out ARCHIVE".
    QStringList options = arguments;
    QString root;
    // Position 0 is the subcommand. A non-option word at position 1 is DIR and is removed before
    // parsing, so "pack build --out a.7z" gives root "build". A DIR written later is not taken
    // here.
    if (options.size() > 1 && !options.at(1).startsWith(QLatin1Char('-')))
        root = options.takeAt(1);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Packs the files below DIR into a 7z installer archive that an update from blocks reuses: "
            "each file compressed on its own, in blocks of %1 MiB unless told, files that do not compress "
            "stored, "
            "sorted, without times and with fixed permissions, so the same tree gives the same archive. "
            "Paths are kept relative to DIR: DIR/<Product>.exe is at the archive's top level, where the "
            "updater starts it. Symbolic links are refused; empty folders are not kept. "
            "An existing ARCHIVE is replaced.")
            .arg(packBlockMiB));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The archive to write."),
                                 QStringLiteral("ARCHIVE"));
    const QCommandLineOption blockSize(
        QStringLiteral("block-size"),
        QStringLiteral("Compress each file in blocks of MIB MiB (default %1, at most %2): larger blocks make "
                       "a smaller archive of data whose repeats lie far apart, and a change fetches more.")
            .arg(packBlockMiB)
            .arg(maxPackBlockMiB),
        QStringLiteral("MIB"));
    parser.addOptions({out, blockSize});
    const int parsed = parseSubcommand(
        parser, options, QStringLiteral("DIR --out ARCHIVE [--block-size MIB]"), {QStringLiteral("out")});
    if (parsed >= 0)
        return parsed;
    const QString sub = QStringLiteral("pack");
    if (root.isEmpty())
        return usageError(sub, QStringLiteral("DIR is required"));
    if (!QFileInfo(root).isDir())
        return refused(QStringLiteral("%1 is not a directory").arg(root));
    const QString outPath = parser.value(out);
    // Canonical paths resolve links before the comparison. An empty outDir means the archive's
    // directory does not exist.
    const QString rootPath = QFileInfo(root).canonicalFilePath();
    const QString outDir = QFileInfo(QFileInfo(outPath).absolutePath()).canonicalFilePath();
    if (outDir.isEmpty())
        return refused(QStringLiteral("the directory of %1 does not exist").arg(outPath));
    // The appended '/' keeps the test to real subfolders. With root /src, /src/out/a.7z is refused
    // because outDir /src/out starts with "/src/", while /src2/a.7z passes.
    if (outDir == rootPath || outDir.startsWith(rootPath + QLatin1Char('/')))
        return refused(QStringLiteral("%1 is inside %2, which it would hold next time").arg(outPath, root));
    if (QFileInfo(outPath).isDir())
        return refused(QStringLiteral("%1 is a directory").arg(outPath));

    // The default holds unless --block-size is given and passes blockSizeRefusal.
    int blockMiB = packBlockMiB;
    if (parser.isSet(blockSize)) {
        const QString badSize = blockSizeRefusal(parser.value(blockSize), &blockMiB);
        if (!badSize.isEmpty())
            return usageError(sub, badSize);
    }
    PackPlan plan;
    const QString failure = pack(root, outPath, blockMiB, archiver, &plan);
    if (!failure.isEmpty())
        return refused(failure);
    printOut(QStringLiteral("Packed %1 files (%2 stored as they are) from %3 into %4: %5 bytes")
                 .arg(plan.compressed.size() + plan.stored.size())
                 .arg(plan.stored.size())
                 .arg(QDir::toNativeSeparators(root), QDir::toNativeSeparators(outPath))
                 .arg(QFileInfo(outPath).size()));
    return ExitDone;
}
