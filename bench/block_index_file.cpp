// Writes the block index of an archive beside it (<archive>.blocks), as
// updater-publish release does, for the benchmark's own releases.
#include "rules/block_index.h"

#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    if (argc != 2) {
        QTextStream(stderr) << "usage: block-index-file ARCHIVE\n";
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QFile archive(path);
    BlockIndex index;
    QString failure = archive.open(QIODevice::ReadOnly) ? buildBlockIndex(archive, defaultBlockSize, &index)
                                                        : archive.errorString();
    QFile out(path + QStringLiteral(".blocks"));
    if (failure.isEmpty() && !(out.open(QIODevice::WriteOnly) && out.write(serializeBlockIndex(index)) > 0))
        failure = out.errorString();
    if (!failure.isEmpty()) {
        QTextStream(stderr) << path << ": " << failure << '\n';
        return 1;
    }
    return 0;
}
