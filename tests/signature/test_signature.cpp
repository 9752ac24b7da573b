/*
 * Tests minisign signature checking, public key parsing and the changelist claim against
 * signatures made by running the real minisign program. initTestCase writes the installer copies
 * and makes a second key pair, and the verify and changelist data functions sign files through
 * sign(), so every data function relies on the files and otherKeyPublic it leaves behind. Each
 * verify row writes its signature to one shared check.minisig before calling verifyFileSignature
 * with the served name. The claim tests build a ChangelistClaim by hand and check how
 * parseChangelistClaim reads a trusted comment and how checkChangelistClaim judges it against the
 * product, first line, clock and newest signing time seen.
 */
#include "rules/changelist_claim.h"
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
    void publicKeys_data();
    void publicKeys();
    void changelistSignature_data();
    void changelistSignature();
    void claimComment_data();
    void claimComment();
    void claimCheck_data();
    void claimCheck();
    void claimBoundsInTime_data();
    void claimBoundsInTime();

private:
    // Runs minisign to sign file with secretKey, adding options such as -t for a trusted comment
    // or -l for the legacy algorithm, and returns the signature file's bytes.
    QByteArray sign(const QString &secretKey, const QString &file, const QStringList &options = {});
    QString path(const QString &name) const { return dir.filePath(name); }

    // Holds every file the tests write; it lives as long as the test object, so files made in
    // initTestCase stay for all data functions.
    QTemporaryDir dir;
    // The name the signature must name; every verify row passes it as the expected name, so a file
    // saved under another name still verifies.
    const QString served = QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.exe");
    // The second line of other.pub, set in initTestCase and used by the data functions as an
    // untrusted or backup key.
    QByteArray otherKeyPublic;
};

QByteArray SignatureTest::sign(const QString &secretKey, const QString &file, const QStringList &options)
{
    const QString out = path(QStringLiteral("out.minisig"));
    // Removing the old output first means a failed minisign run cannot hand back the signature
    // from an earlier call.
    QFile::remove(out);
    QProcess minisign;
    minisign.start(QStringLiteral(MINISIGN_PROGRAM),
                   QStringList{QStringLiteral("-S"), QStringLiteral("-s"), secretKey, QStringLiteral("-m"),
                               file, QStringLiteral("-x"), out}
                       + options);
    // A failure is only logged; the test then sees whatever the output file holds, and the row
    // fails on its own comparison.
    if (!minisign.waitForFinished(30000) || minisign.exitCode() != 0)
        qWarning() << "minisign failed:" << minisign.readAllStandardError();
    return readFile(out);
}

void SignatureTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // Several hash chunks long, and not a multiple of one.
    QByteArray installer(300 * 1024 + 17, '\0');
    // A fixed seed gives the same installer bytes on every run, so failures reproduce.
    QRandomGenerator generator(7);
    for (char &c : installer)
        c = char(generator.bounded(256));
    // Signed under its served name, kept under the saved one.
    QVERIFY(writeFile(path(served), installer));
    QVERIFY(writeFile(path(QStringLiteral("saved.zip")), installer));
    // Flipping one bit of byte 1000 makes altered.zip differ from the signed bytes in a single
    // place, so only the content check can catch it.
    installer[1000] = char(installer[1000] ^ 1);
    QVERIFY(writeFile(path(QStringLiteral("altered.zip")), installer));
    // The older name holds the very same bytes, so a signature for it fails on the name alone.
    QVERIFY(writeFile(path(QStringLiteral("KELVANTIR_Installer_Ver_3.1.exe")), readFile(path(served))));

    QProcess keygen;
    // -G makes a new key pair and -W leaves it without a password, so the later sign() calls with
    // other.key need no input.
    keygen.start(QStringLiteral(MINISIGN_PROGRAM),
                 {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                  path(QStringLiteral("other.pub")), QStringLiteral("-s"),
                  path(QStringLiteral("other.key"))});
    QVERIFY(keygen.waitForFinished(30000) && keygen.exitCode() == 0);
    // A .pub file holds a comment line and then the key, so value(1) takes the key line, or an
    // empty array if the file has fewer lines.
    otherKeyPublic = readFile(path(QStringLiteral("other.pub"))).split('\n').value(1);
    // 56 base64 characters decode to 42 bytes, which holds the 8-byte key id and 32-byte key that
    // publicKey checks, plus the leading algorithm bytes.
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
    // By default minisign prehashes the file and writes a trusted comment naming the file, which
    // the next check relies on.
    const QByteArray hashed = sign(key, path(served));
    const QByteArray legacy = sign(key, path(served), {QStringLiteral("-l")});
    QVERIFY(hashed.contains("\nRU") && legacy.contains("\nRW")); // "ED" and "Ed"
    QVERIFY(hashed.contains("\tfile:" + served.toUtf8() + "\thashed\n"));
    // A minisign signature file has four lines: untrusted comment, signature, trusted comment and
    // global signature; the rows below cut or edit lines[1] and lines[3].
    const QList<QByteArray> lines = hashed.split('\n');
    auto joined = [](QList<QByteArray> parts) { return parts.join('\n'); };

    // The algorithm bytes are covered by no signature: a prehashed signature
    // relabelled as legacy would otherwise verify a file holding the hash.
    QByteArray relabelledBlock = QByteArray::fromBase64(lines[1]);
    // Byte 1 of the decoded signature line is the second algorithm byte; changing it alone leaves
    // the key id and signature bytes intact.
    relabelledBlock[1] = 'd';
    QList<QByteArray> relabelled = lines;
    relabelled[1] = relabelledBlock.toBase64();
    // crypto_generichash with no key is BLAKE2b; at its largest output size it gives the prehash
    // of saved.zip, and hash.zip holds exactly those bytes.
    QByteArray digest(crypto_generichash_BYTES_MAX, '\0');
    const QByteArray installer = readFile(saved);
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), digest.size(),
                       reinterpret_cast<const unsigned char *>(installer.constData()), installer.size(),
                       nullptr, 0);
    const QString hashFile = path(QStringLiteral("hash.zip"));
    QVERIFY(writeFile(hashFile, digest));
    // The relabelled row expects this same refusal, so legacy signatures must be refused by their
    // algorithm before any verification is tried.
    const QString legacyRefused = QStringLiteral("The signature uses minisign's legacy algorithm");

    // clang-format off
    QTest::newRow("prehashed") << hashed << saved << testKey << QString();
    QTest::newRow("legacy") << legacy << saved << testKey << legacyRefused;
    QTest::newRow("prehashed relabelled legacy, file holding the hash")
        << joined(relabelled) << hashFile << testKey << legacyRefused;
    // Carriage returns and a missing last line feed are both accepted, so line splitting must
    // tolerate both.
    QTest::newRow("carriage returns") << QByteArray(hashed).replace("\n", "\r\n") << saved << testKey << QString();
    QTest::newRow("no final line feed") << hashed.chopped(1) << saved << testKey << QString();

    const QByteArray byOther = sign(path(QStringLiteral("other.key")), path(served));
    const QString untrusted = QStringLiteral("The signature was made with a key this program does not trust");
    QTest::newRow("other key") << byOther << saved << testKey << untrusted;
    // The signature is good, but only the other key is trusted, so the key id does not match any
    // trusted key.
    QTest::newRow("other key, trusted by the check") << hashed << saved << otherKeyPublic << untrusted;
    // Keys given as one string may be separated by spaces or semicolons, and a signature by either
    // trusted key verifies.
    QTest::newRow("backup key, both trusted") << byOther << saved << testKey + " " + otherKeyPublic << QString();
    QTest::newRow("everyday key, both trusted as a CMake list") << hashed << saved << otherKeyPublic + ";" + testKey
                                                               << QString();
    // One malformed key refuses the whole list even though the signing key is beside it, so a typo
    // in the key list cannot pass unnoticed.
    QTest::newRow("the signing key trusted beside a malformed one") << hashed << saved << testKey + " AAAA"
                                                                   << QStringLiteral("The compiled-in public key is malformed");
    QTest::newRow("altered archive, prehashed") << hashed << altered << testKey
                                                << QStringLiteral("The archive does not match its signature");
    QTest::newRow("older installer under a newer name")
        << sign(key, path(QStringLiteral("KELVANTIR_Installer_Ver_3.1.exe"))) << saved << testKey
        << QStringLiteral("The signature is for KELVANTIR_Installer_Ver_3.1.exe, not for %1").arg(served);
    // The -t option replaces the trusted comment; a name with anything appended must not match the
    // served name.
    QTest::newRow("name with a suffix")
        << sign(key, path(served), {QStringLiteral("-t"), QStringLiteral("timestamp:1\tfile:%1.old").arg(served)})
        << saved << testKey << QStringLiteral("The signature is for %1.old").arg(served);
    QTest::newRow("no file field") << sign(key, path(served), {QStringLiteral("-t"), QStringLiteral("timestamp:1")})
                                   << saved << testKey << QStringLiteral("The signature names no single file");
    // Two file fields are refused with the same reason as none, so a signature cannot name two
    // installers at once.
    QTest::newRow("two file fields")
        << sign(key, path(served), {QStringLiteral("-t"), QStringLiteral("file:%1\tfile:KELVANTIR_Installer_Ver_3.1.exe").arg(served)})
        << saved << testKey << QStringLiteral("The signature names no single file");
    // The added space changes only the trusted comment, which the global signature covers, so this
    // row fails there and not on the name.
    QTest::newRow("trusted comment edited") << QByteArray(hashed).replace("\tfile:", "\tfile: ") << saved << testKey
                                            << QStringLiteral("The trusted comment does not match its signature");

    const QString malformed = QStringLiteral("The signature file is malformed");
    QTest::newRow("empty") << QByteArray() << saved << testKey << malformed;
    // Keeping just the first three lines drops the global signature line.
    QTest::newRow("three lines") << joined(lines.mid(0, 3)) << saved << testKey << malformed;
    QTest::newRow("a fifth line") << hashed + "extra\n" << saved << testKey << malformed;
    QTest::newRow("no untrusted comment") << QByteArray(hashed).replace("untrusted comment: ", "comment: ") << saved
                                          << testKey << malformed + QStringLiteral(" (no untrusted comment)");
    QTest::newRow("no trusted comment") << QByteArray(hashed).replace("\ntrusted comment: ", "\ntrusted: ") << saved
                                        << testKey << malformed + QStringLiteral(" (no trusted comment)");
    QList<QByteArray> cut = lines;
    // Chopping 4 base64 characters keeps the length a multiple of four but shortens the decoded
    // block, so the signature line is refused as bad.
    cut[1].chop(4);
    QTest::newRow("truncated signature base64") << joined(cut) << saved << testKey
                                                << malformed + QStringLiteral(" (bad signature line)");
    cut = lines;
    cut[3].chop(4);
    QTest::newRow("truncated global signature base64")
        << joined(cut) << saved << testKey << malformed + QStringLiteral(" (bad global signature line)");
    cut = lines;
    // Position 10 lies inside the base64 text, and '*' is not a base64 character.
    cut[1].replace(10, 1, "*");
    QTest::newRow("not base64") << joined(cut) << saved << testKey << malformed + QStringLiteral(" (bad signature line)");
    cut = lines;
    QByteArray block = QByteArray::fromBase64(cut[1]);
    block[1] = 'X';
    cut[1] = block.toBase64();
    QTest::newRow("unknown algorithm") << joined(cut) << saved << testKey
                                       << malformed + QStringLiteral(" (unknown signature algorithm)");
    // 20000 extra line feeds push the file past the size limit, so the size check must come before
    // the line count check, which would otherwise report a fifth line.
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
    // Every row checks against the same served name, so the file argument only supplies the bytes
    // to verify.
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
    // Changing byte 1 of the decoded key turns the algorithm into one the parser must refuse.
    otherAlgorithm[1] = 'D';
    // clang-format off
    QTest::newRow("as in the .pub file") << good << true;
    // A trailing CR LF is allowed, as when the key line is read straight from a .pub file.
    QTest::newRow("with a line end") << good + "\r\n" << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("truncated") << good.left(40) << false;
    // Four extra base64 characters decode to more bytes than a key holds, so they are refused
    // rather than ignored.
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

void SignatureTest::publicKeys_data()
{
    QTest::addColumn<QByteArray>("lines");
    // Counts the keys parsed; -1 stands for any refusal, which lets one column cover both
    // outcomes.
    QTest::addColumn<int>("count"); // -1: refused

    const QByteArray good(UPDATER_TEST_PUBLIC_KEY);
    // clang-format off
    QTest::newRow("one") << good << 1;
    QTest::newRow("two, spaces") << good + " " + otherKeyPublic << 2;
    // Semicolons, commas, spaces and line ends may separate keys, in any mix.
    QTest::newRow("two, semicolon and line ends") << good + ";\r\n" + otherKeyPublic + "\n" << 2;
    QTest::newRow("two, comma") << otherKeyPublic + "," + good << 2;
    // A repeated key is refused, not merged into one.
    QTest::newRow("the same key twice") << good + " " + good << -1;
    // Separators with no key between them give no keys, which is refused rather than an empty
    // trusted list.
    QTest::newRow("only separators") << QByteArray(" ;, ") << -1;
    QTest::newRow("one good, one truncated") << good + " " + otherKeyPublic.left(40) << -1;
    // clang-format on
}

void SignatureTest::publicKeys()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, count);

    QList<MinisignPublicKey> keys;
    const QString reason = parsePublicKeys(lines, &keys);
    // Any refusal is mapped to -1 regardless of how many keys were filled in before it.
    QCOMPARE(reason.isEmpty() ? keys.size() : -1, count);
}

// A changelist signed by the real minisign with the claim the vendor tool writes.
void SignatureTest::changelistSignature_data()
{
    QTest::addColumn<QByteArray>("changelist");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QString>("refusal"); // start of the reason; empty: verified and the claim read

    const QString name = QStringLiteral("KELVANTIR_Changelist.txt");
    // The first line ends in CR LF while the claim's firstLine has no carriage return, so the
    // claim's line carries no line end.
    const QByteArray changelist("3.2.1 [Faster start]\r\n- what it brings\n2.0 [old]\n");
    QVERIFY(writeFile(path(name), changelist));
    ChangelistClaim claim;
    claim.signedAt = 1765700000;
    claim.file = name;
    claim.product = QStringLiteral("KELVANTIR");
    // The claim is valid for 30 days of 86400 seconds each, a span changelistSignature checks
    // again after parsing.
    claim.expiresAt = claim.signedAt + 30 * 86400;
    claim.firstLine = QStringLiteral("3.2.1 [Faster start]");
    const QString comment = QString::fromUtf8(changelistTrustedComment(claim));
    const QString key = QStringLiteral(UPDATER_TEST_SECRET_KEY);
    const QByteArray good = sign(key, path(name), {QStringLiteral("-t"), comment});
    QByteArray altered = changelist;
    // Byte 3 is the dot after "3.2", so one byte of the version text changes and the signature no
    // longer matches.
    altered[3] = '9';

    // clang-format off
    QTest::newRow("signed") << changelist << good << QString();
    QTest::newRow("altered by a byte") << altered << good << name + QStringLiteral(" does not match its signature");
    QTest::newRow("by an untrusted key") << changelist
        << sign(path(QStringLiteral("other.key")), path(name), {QStringLiteral("-t"), comment})
        << QStringLiteral("The signature was made with a key this program does not trust");
    // Without -t minisign writes its own trusted comment, which the signature covers but which
    // lacks the product field, so parsing the claim refuses it.
    QTest::newRow("the installer's kind of comment") << changelist << sign(key, path(name))
        << QStringLiteral("the signature's trusted comment has no product");
    // Naming another changelist in the comment fails in verifyDataSignature before the claim is
    // parsed, hence its name check's reason.
    QTest::newRow("another file's") << changelist
        << sign(key, path(name), {QStringLiteral("-t"), QString(comment).replace(name, QStringLiteral("BrindleQuarry_Changelist.txt"))})
        << QStringLiteral("The signature is for BrindleQuarry_Changelist.txt");
    // clang-format on
}

void SignatureTest::changelistSignature()
{
    QFETCH(QByteArray, changelist);
    QFETCH(QByteArray, signature);
    QFETCH(QString, refusal);

    QList<MinisignPublicKey> keys;
    QCOMPARE(parsePublicKeys(QByteArray(UPDATER_TEST_PUBLIC_KEY), &keys), QString());
    MinisignSignature verified;
    ChangelistClaim claim;
    QString reason = verifyDataSignature(changelist, signature, keys,
                                         QStringLiteral("KELVANTIR_Changelist.txt"), &verified);
    // The claim is parsed only from a verified signature's trusted comment, never from unverified
    // text.
    if (reason.isEmpty())
        reason = parseChangelistClaim(verified.trustedComment, &claim);
    if (refusal.isEmpty()) {
        QCOMPARE(reason, QString());
        QCOMPARE(claim.firstLine, QStringLiteral("3.2.1 [Faster start]"));
        QCOMPARE(claim.expiresAt - claim.signedAt, qint64(30 * 86400));
    } else {
        QVERIFY2(reason.startsWith(refusal), qPrintable(reason));
    }
}

// What the vendor tool writes and what the updater reads back.
void SignatureTest::claimComment_data()
{
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<QString>("refusal"); // start of the reason; empty: read

    // The four fields every written claim carries; rows add line, size, rollout or unknown fields
    // after them.
    const QByteArray base("timestamp:100\tfile:K_Changelist.txt\tproduct:K\texpires:200");
    // clang-format off
    QTest::newRow("as written") << base + "\tline:3.2 [a:b]\thashed" << QString();
    // Fields may come in any order and the trailing hashed mark is optional.
    QTest::newRow("fields in another order, no mark") << QByteArray("line:3.2\tproduct:K\texpires:200\tfile:K_Changelist.txt\ttimestamp:100") << QString();
    QTest::newRow("with the installer's size") << base + "\tsize:5312840\tline:3.2\thashed" << QString();
    QTest::newRow("a size in words") << base + "\tsize:5 MB\tline:3.2" << QStringLiteral("the signature's trusted comment has a malformed size");
    QTest::newRow("a negative size") << base + "\tsize:-1\tline:3.2" << QStringLiteral("the signature's trusted comment has a malformed size");
    QTest::newRow("a field this version does not know") << base + "\tnote:50\tline:3.2\thashed" << QString();
    QTest::newRow("a rollout") << base + "\trollout:50\tline:3.2\thashed" << QString();
    // A rollout value that cannot be read does not refuse the comment; it is kept, and the round
    // trip below checks that it stays the same.
    QTest::newRow("a malformed rollout, kept as written") << base + "\trollout:5O\tline:3.2\thashed" << QString();
    QTest::newRow("a rollout twice") << base + "\trollout:50\trollout:60\tline:3.2" << QStringLiteral("the signature's trusted comment gives \"rollout\" twice");
    QTest::newRow("no expiry") << QByteArray("timestamp:100\tfile:K_Changelist.txt\tproduct:K\tline:3.2") << QStringLiteral("the signature's trusted comment has no expires");
    QTest::newRow("no first line") << base << QStringLiteral("the signature's trusted comment has no line");
    QTest::newRow("expiry given twice") << base + "\texpires:900\tline:3.2" << QStringLiteral("the signature's trusted comment gives \"expires\" twice");
    QTest::newRow("negative expiry") << QByteArray(base).replace("expires:200", "expires:-200") + "\tline:3.2" << QStringLiteral("the signature's trusted comment has a malformed expires");
    // A leading zero is refused, so each number has one spelling and rewriting a comment cannot
    // change it.
    QTest::newRow("expiry with a leading zero") << QByteArray(base).replace("expires:200", "expires:0200") + "\tline:3.2" << QStringLiteral("the signature's trusted comment has a malformed expires");
    // A value too large for a 64-bit count is refused rather than wrapped.
    QTest::newRow("expiry past any date") << QByteArray(base).replace("expires:200", "expires:9999999999999999999") + "\tline:3.2" << QStringLiteral("the signature's trusted comment has a malformed expires");
    QTest::newRow("a field without a name") << base + "\t:x\tline:3.2" << QStringLiteral("the signature's trusted comment has a field without a name");
    // clang-format on
}

void SignatureTest::claimComment()
{
    QFETCH(QByteArray, comment);
    QFETCH(QString, refusal);

    ChangelistClaim claim;
    const QString reason = parseChangelistClaim(comment, &claim);
    if (!refusal.isEmpty()) {
        QVERIFY2(reason.startsWith(refusal), qPrintable(reason));
        return;
    }
    QCOMPARE(reason, QString());
    QCOMPARE(claim.signedAt, qint64(100));
    QCOMPARE(claim.expiresAt, qint64(200));
    // When no size field is present, installerSize reads as -1.
    QCOMPARE(claim.installerSize, comment.contains("size:") ? qint64(5312840) : qint64(-1));
    // Written again, it reads the same: a refresh keeps what it does not know.
    ChangelistClaim again;
    // Writing the parsed claim and reading it again must give the same fields, including unknown
    // ones and an unread rollout, so a refreshed signature drops nothing.
    QCOMPARE(parseChangelistClaim(changelistTrustedComment(claim), &again), QString());
    QCOMPARE(again.firstLine, claim.firstLine);
    QCOMPARE(again.otherFields, claim.otherFields);
    QCOMPARE(rolloutValue(again.rollout), rolloutValue(claim.rollout));
    QCOMPARE(again.rolloutRefusal, claim.rolloutRefusal);
    QCOMPARE(again.product, claim.product);
    QCOMPARE(again.installerSize, claim.installerSize);
}

void SignatureTest::claimCheck_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("newestSeen");
    QTest::addColumn<int>("kind");

    using Kind = ClaimCheck::Kind;
    // The claim: signed at 1000, expires at 2000, KELVANTIR's "3.2 [notes]".
    // clang-format off
    QTest::newRow("current, none seen") << "KELVANTIR" << "3.2 [notes]" << qint64(1500) << qint64(-1) << int(Kind::Accepted);
    // A newest seen time equal to signedAt is accepted, so the same changelist can be checked
    // again.
    QTest::newRow("the one seen before") << "KELVANTIR" << "3.2 [notes]" << qint64(1500) << qint64(1000) << int(Kind::Accepted);
    // A clock behind the signing time is not refused by itself.
    QTest::newRow("a clock behind the signing") << "KELVANTIR" << "3.2 [notes]" << qint64(10) << qint64(-1) << int(Kind::Accepted);
    QTest::newRow("a second before it expires") << "KELVANTIR" << "3.2 [notes]" << qint64(1999) << qint64(-1) << int(Kind::Accepted);
    // Expiry is exclusive: at 2000 the claim no longer holds, at 1999 it still does.
    QTest::newRow("the second it expires") << "KELVANTIR" << "3.2 [notes]" << qint64(2000) << qint64(-1) << int(Kind::Expired);
    // One second newer than signedAt is enough to refuse the claim as a replay.
    QTest::newRow("replayed: a newer one was seen") << "KELVANTIR" << "3.2 [notes]" << qint64(1500) << qint64(1001) << int(Kind::OlderThanSeen);
    QTest::newRow("the other product's") << "BrindleQuarry" << "3.2 [notes]" << qint64(1500) << qint64(-1) << int(Kind::OtherProduct);
    QTest::newRow("another first line") << "KELVANTIR" << "3.3 [notes]" << qint64(1500) << qint64(-1) << int(Kind::OtherFirstLine);
    // First lines are compared exactly, with no trimming of white space.
    QTest::newRow("first line with white space added") << "KELVANTIR" << "3.2 [notes] " << qint64(1500) << qint64(-1) << int(Kind::OtherFirstLine);
    // clang-format on
}

void SignatureTest::claimCheck()
{
    QFETCH(QString, product);
    QFETCH(QString, firstLine);
    QFETCH(qint64, now);
    QFETCH(qint64, newestSeen);
    QFETCH(int, kind);

    ChangelistClaim claim;
    claim.signedAt = 1000;
    claim.expiresAt = 2000;
    claim.file = QStringLiteral("KELVANTIR_Changelist.txt");
    claim.product = QStringLiteral("KELVANTIR");
    claim.firstLine = QStringLiteral("3.2 [notes]");
    const ClaimCheck check = checkChangelistClaim(
        claim, {QStringLiteral("KELVANTIR_Changelist.txt"), product, firstLine, now, newestSeen});
    QCOMPARE(int(check.kind), kind);
    // A reason is given exactly when the claim is refused, for every kind.
    QCOMPARE(check.reason.isEmpty(), check.accepted());
    // This also runs for the expired and replayed rows, so a wrong file must be reported before
    // the time checks.
    if (product == QLatin1String("KELVANTIR") && firstLine == claim.firstLine) {
        ClaimExpectation otherFile{QStringLiteral("BrindleQuarry_Changelist.txt"), product, firstLine, now,
                                   newestSeen};
        QCOMPARE(int(checkChangelistClaim(claim, otherFile).kind), int(ClaimCheck::Kind::OtherFile));
    }
}

void SignatureTest::claimBoundsInTime_data()
{
    QTest::addColumn<qint64>("signedAt");
    QTest::addColumn<qint64>("expiresAt");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("newestSeen");
    QTest::addColumn<int>("kind");

    using Kind = ClaimCheck::Kind;
    const qint64 t = 1765700000;
    const qint64 day = 24 * 3600;
    // clang-format off
    QTest::newRow("signed for 30 days, a day on") << t << t + 30 * day << t + day << qint64(-1) << int(Kind::Accepted);
    QTest::newRow("signed for 30 days, a second before two days on") << t << t + 30 * day << t + 2 * day - 1 << qint64(-1) << int(Kind::Accepted);
    // Although the claim itself runs 30 days, with no newest seen it is accepted only until two
    // days after signing: at t plus two days less one second it holds, at t plus two days it has
    // expired.
    QTest::newRow("signed for 30 days, two days on: a replay no longer holds") << t << t + 30 * day << t + 2 * day << qint64(-1) << int(Kind::Expired);
    // A newest seen time a year ahead of the clock counts only up to about a day past the clock:
    // signed at t plus a day the claim passes, one second earlier it is taken as older.
    QTest::newRow("newest seen a year ahead, signed a day after the clock") << t + day << t + 3 * day << t << t + 365 * day << int(Kind::Accepted);
    QTest::newRow("newest seen a year ahead, signed within a day of the clock") << t + day - 1 << t + 3 * day << t << t + 365 * day << int(Kind::OlderThanSeen);
    // Within that bound an ordinary replay is still caught: signed 20 seconds before the clock,
    // with one 10 seconds before it already seen.
    QTest::newRow("a replay within the clock's bound") << t - 20 << t + day << t << t - 10 << int(Kind::OlderThanSeen);
    // clang-format on
}

void SignatureTest::claimBoundsInTime()
{
    QFETCH(qint64, signedAt);
    QFETCH(qint64, expiresAt);
    QFETCH(qint64, now);
    QFETCH(qint64, newestSeen);
    QFETCH(int, kind);

    ChangelistClaim claim;
    claim.signedAt = signedAt;
    claim.expiresAt = expiresAt;
    claim.file = QStringLiteral("KELVANTIR_Changelist.txt");
    claim.product = QStringLiteral("KELVANTIR");
    claim.firstLine = QStringLiteral("3.2 [notes]");
    const ClaimCheck check = checkChangelistClaim(
        claim, {claim.file, claim.product, claim.firstLine, now, newestSeen});
    QCOMPARE(int(check.kind), kind);
}

QTEST_MAIN(SignatureTest)
#include "test_signature.moc"
