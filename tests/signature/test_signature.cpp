#include "rules/signature.h"
#include "test_helpers.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

// The signature parser and verifier against files signed by the real minisign.
class SignatureTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verify_data();
    void verify();
    void publicKey_data();
    void publicKey();

private:
    QByteArray sign(const QString &secretKey, const QString &file, const QStringList &options = {});
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    const QString served = QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.exe");
    QByteArray otherKeyPublic;
};

QByteArray SignatureTest::sign(const QString &secretKey, const QString &file, const QStringList &options)
{
    const QString out = path(QStringLiteral("out.minisig"));
    QFile::remove(out);
    QProcess minisign;
    minisign.start(QStringLiteral(MINISIGN_PROGRAM),
                   QStringList{QStringLiteral("-S"), QStringLiteral("-s"), secretKey, QStringLiteral("-m"),
                               file, QStringLiteral("-x"), out}
                       + options);
    if (!minisign.waitForFinished(30000) || minisign.exitCode() != 0)
        qWarning() << "minisign failed:" << minisign.readAllStandardError();
    return readFile(out);
}

void SignatureTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // Several hash chunks long, and not a multiple of one.
    QByteArray installer(300 * 1024 + 17, '\0');
    QRandomGenerator generator(7);
    for (char &c : installer)
        c = char(generator.bounded(256));
    // Signed under its served name, kept under the saved one.
    QVERIFY(writeFile(path(served), installer));
    QVERIFY(writeFile(path(QStringLiteral("saved.zip")), installer));
    installer[1000] = char(installer[1000] ^ 1);
    QVERIFY(writeFile(path(QStringLiteral("altered.zip")), installer));
    QVERIFY(writeFile(path(QStringLiteral("KELVANTIR_Installer_Ver_3.1.exe")), readFile(path(served))));

    QProcess keygen;
    keygen.start(QStringLiteral(MINISIGN_PROGRAM),
                 {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                  path(QStringLiteral("other.pub")), QStringLiteral("-s"),
                  path(QStringLiteral("other.key"))});
    QVERIFY(keygen.waitForFinished(30000) && keygen.exitCode() == 0);
    otherKeyPublic = readFile(path(QStringLiteral("other.pub"))).split('\n').value(1);
    QCOMPARE(otherKeyPublic.size(), 56);
}

void SignatureTest::verify_data()
{
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QString>("refusal"); // start of the reason; empty: verified

    const QString key = QStringLiteral(UPDATER_TEST_SECRET_KEY);
    const QByteArray testKey(UPDATER_TEST_PUBLIC_KEY);
    const QString saved = path(QStringLiteral("saved.zip"));
    const QString altered = path(QStringLiteral("altered.zip"));
    const QByteArray hashed = sign(key, path(served));
    const QByteArray legacy = sign(key, path(served), {QStringLiteral("-l")});
    QVERIFY(hashed.contains("\nRU") && legacy.contains("\nRW")); // "ED" and "Ed"
    QVERIFY(hashed.contains("\tfile:" + served.toUtf8() + "\thashed\n"));
    const QList<QByteArray> lines = hashed.split('\n');
    auto joined = [](QList<QByteArray> parts) { return parts.join('\n'); };

    // The algorithm bytes are covered by no signature: a prehashed signature
    // relabelled as legacy would otherwise verify a file holding the hash.
    QByteArray relabelledBlock = QByteArray::fromBase64(lines[1]);
    relabelledBlock[1] = 'd';
    QList<QByteArray> relabelled = lines;
    relabelled[1] = relabelledBlock.toBase64();
    QByteArray digest(crypto_generichash_BYTES_MAX, '\0');
    const QByteArray installer = readFile(saved);
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), digest.size(),
                       reinterpret_cast<const unsigned char *>(installer.constData()), installer.size(),
                       nullptr, 0);
    const QString hashFile = path(QStringLiteral("hash.zip"));
    QVERIFY(writeFile(hashFile, digest));
    const QString legacyRefused = QStringLiteral("The signature uses minisign's legacy algorithm");

    // clang-format off
    QTest::newRow("prehashed") << hashed << saved << testKey << QString();
    QTest::newRow("legacy") << legacy << saved << testKey << legacyRefused;
    QTest::newRow("prehashed relabelled legacy, file holding the hash")
        << joined(relabelled) << hashFile << testKey << legacyRefused;
    QTest::newRow("carriage returns") << QByteArray(hashed).replace("\n", "\r\n") << saved << testKey << QString();
    QTest::newRow("no final line feed") << hashed.chopped(1) << saved << testKey << QString();

    QTest::newRow("other key") << sign(path(QStringLiteral("other.key")), path(served)) << saved << testKey
                               << QStringLiteral("The signature was made with another key");
    QTest::newRow("other key, trusted by the check") << hashed << saved << otherKeyPublic
                                                     << QStringLiteral("The signature was made with another key");
    QTest::newRow("altered archive, prehashed") << hashed << altered << testKey
                                                << QStringLiteral("The archive does not match its signature");
    QTest::newRow("older installer under a newer name")
        << sign(key, path(QStringLiteral("KELVANTIR_Installer_Ver_3.1.exe"))) << saved << testKey
        << QStringLiteral("The signature is for KELVANTIR_Installer_Ver_3.1.exe, not for %1").arg(served);
    QTest::newRow("name with a suffix")
        << sign(key, path(served), {QStringLiteral("-t"), QStringLiteral("timestamp:1\tfile:%1.old").arg(served)})
        << saved << testKey << QStringLiteral("The signature is for %1.old").arg(served);
    QTest::newRow("no file field") << sign(key, path(served), {QStringLiteral("-t"), QStringLiteral("timestamp:1")})
                                   << saved << testKey << QStringLiteral("The signature names no single file");
    QTest::newRow("two file fields")
        << sign(key, path(served), {QStringLiteral("-t"), QStringLiteral("file:%1\tfile:KELVANTIR_Installer_Ver_3.1.exe").arg(served)})
        << saved << testKey << QStringLiteral("The signature names no single file");
    QTest::newRow("trusted comment edited") << QByteArray(hashed).replace("\tfile:", "\tfile: ") << saved << testKey
                                            << QStringLiteral("The trusted comment does not match its signature");

    const QString malformed = QStringLiteral("The signature file is malformed");
    QTest::newRow("empty") << QByteArray() << saved << testKey << malformed;
    QTest::newRow("three lines") << joined(lines.mid(0, 3)) << saved << testKey << malformed;
    QTest::newRow("a fifth line") << hashed + "extra\n" << saved << testKey << malformed;
    QTest::newRow("no untrusted comment") << QByteArray(hashed).replace("untrusted comment: ", "comment: ") << saved
                                          << testKey << malformed + QStringLiteral(" (no untrusted comment)");
    QTest::newRow("no trusted comment") << QByteArray(hashed).replace("\ntrusted comment: ", "\ntrusted: ") << saved
                                        << testKey << malformed + QStringLiteral(" (no trusted comment)");
    QList<QByteArray> cut = lines;
    cut[1].chop(4);
    QTest::newRow("truncated signature base64") << joined(cut) << saved << testKey
                                                << malformed + QStringLiteral(" (bad signature line)");
    cut = lines;
    cut[3].chop(4);
    QTest::newRow("truncated global signature base64")
        << joined(cut) << saved << testKey << malformed + QStringLiteral(" (bad global signature line)");
    cut = lines;
    cut[1].replace(10, 1, "*");
    QTest::newRow("not base64") << joined(cut) << saved << testKey << malformed + QStringLiteral(" (bad signature line)");
    cut = lines;
    QByteArray block = QByteArray::fromBase64(cut[1]);
    block[1] = 'X';
    cut[1] = block.toBase64();
    QTest::newRow("unknown algorithm") << joined(cut) << saved << testKey
                                       << malformed + QStringLiteral(" (unknown signature algorithm)");
    QTest::newRow("too large") << hashed + QByteArray(20000, '\n') << saved << testKey
                               << malformed + QStringLiteral(" (too large)");
    QTest::newRow("missing archive") << hashed << path(QStringLiteral("missing.zip")) << testKey
                                     << QStringLiteral("The archive could not be read");
    QTest::newRow("malformed public key") << hashed << saved << testKey.chopped(4)
                                          << QStringLiteral("The compiled-in public key is malformed");
    // clang-format on
}

void SignatureTest::verify()
{
    QFETCH(QByteArray, signature);
    QFETCH(QString, file);
    QFETCH(QByteArray, publicKey);
    QFETCH(QString, refusal);

    const QString signaturePath = path(QStringLiteral("check.minisig"));
    QVERIFY(writeFile(signaturePath, signature));
    const QString reason = verifyFileSignature(file, signaturePath, publicKey, served);
    if (refusal.isEmpty())
        QCOMPARE(reason, QString());
    else
        QVERIFY2(reason.startsWith(refusal), qPrintable(reason));
}

void SignatureTest::publicKey_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");

    const QByteArray good(UPDATER_TEST_PUBLIC_KEY);
    QByteArray otherAlgorithm = QByteArray::fromBase64(good);
    otherAlgorithm[1] = 'D';
    // clang-format off
    QTest::newRow("as in the .pub file") << good << true;
    QTest::newRow("with a line end") << good + "\r\n" << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("truncated") << good.left(40) << false;
    QTest::newRow("trailing garbage") << good + "AAAA" << false;
    QTest::newRow("not Ed25519") << otherAlgorithm.toBase64() << false;
    // clang-format on
}

void SignatureTest::publicKey()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);

    MinisignPublicKey key;
    const QString reason = parsePublicKey(line, &key);
    QCOMPARE(reason.isEmpty(), valid);
    if (valid) {
        QCOMPARE(key.keyId.size(), 8);
        QCOMPARE(key.key.size(), 32);
    }
}

QTEST_MAIN(SignatureTest)
#include "test_signature.moc"
