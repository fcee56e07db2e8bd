// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/Fingerprint.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

using namespace pel;

namespace {

// Pins down the exact text a file's fingerprint must have, by computing the expected SHA-256
// independently from the same bytes. Files below 1048576 bytes are hashed whole; from that size on
// the hash covers the decimal size followed by the first and last 16384 bytes. The synchronous and
// awaited functions must agree on regular files, while paths that cannot be read have results of
// their own.
QByteArray randomBytes(qint64 n)
{
    QByteArray data(n, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so a failing size can be reproduced.
    QRandomGenerator gen(42);
    for (qint64 i = 0; i < n; ++i)
        data[i] = char(gen.generate() & 0xff);
    return data;
}

QString sha(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

TEST(Fingerprint, WholeFileBelowOneMebibyteHeadAndTailFromThere)
{
    test::TempDir dir;
    struct {
        qint64 size;
        bool whole;
    } cases[] = {{0, true}, {5, true}, {1048575, true}, {1048576, false}, {2000000, false}};
    for (const auto& c : cases) {
        const QByteArray data = randomBytes(c.size);
        const QString path = dir.write(QStringLiteral("f%1.bin").arg(c.size), data);
        // For 1048576 bytes the input is the text `1048576`, bytes 0 to 16383 and the tail from
        // 1032192 (1048576 - 16384). One byte less and the whole file is hashed with no size in
        // front.
        const QString expected =
            c.whole ? sha(data) : sha(QByteArray::number(c.size) + data.left(16384) + data.mid(c.size - 16384, 16384));
        EXPECT_EQ(fingerprintFileNow(path), expected) << c.size;
        EXPECT_EQ(test::await(fileFingerprint(path)), expected) << c.size;
    }
}

TEST(Fingerprint, TwoMillionBytesHashTheSizeTextAndTheTwoBlocks)
{
    test::TempDir dir;
    QByteArray data = randomBytes(2000000);
    const QString path = dir.write("big.bin", data);
    const QString before = fingerprintFileNow(path);
    EXPECT_EQ(before, sha("2000000" + data.mid(0, 16384) + data.mid(1983616, 16384)));
    data[1000000] = char(data[1000000] ^ 1);  // a change in the middle is not seen
    dir.write("big.bin", data);
    EXPECT_EQ(fingerprintFileNow(path), before);
    // The last byte lies in the tail block, which runs from 1983616 to 1999999, so this change
    // must alter the hash.
    data[1999999] = char(data[1999999] ^ 1);
    dir.write("big.bin", data);
    EXPECT_NE(fingerprintFileNow(path), before);
}

TEST(Fingerprint, MissingAndUnreadable)
{
    test::TempDir dir;
    // A missing file and a null path both give an empty string, which cannot be confused with a
    // hash: even an empty file has a 64-digit one.
    EXPECT_EQ(fingerprintFileNow(dir.filePath("gone.mkv")), "");
    EXPECT_EQ(fingerprintFileNow(QString()), "");
    // A link is read through; a link to nothing is no file.
    const QString real = dir.write("real.mkv", "abc");
    ASSERT_TRUE(QFile::link(real, dir.filePath("to-real.mkv")));
    ASSERT_TRUE(QFile::link(dir.filePath("gone.mkv"), dir.filePath("to-gone.mkv")));
    EXPECT_EQ(fingerprintFileNow(dir.filePath("to-real.mkv")), sha("abc"));
    EXPECT_EQ(fingerprintFileNow(dir.filePath("to-gone.mkv")), "");
    // A folder exists but cannot be read as a file; each failure is unique.
    const QString failed = test::await(fileFingerprint(dir.path()));
    EXPECT_TRUE(failed.startsWith("hash_error_")) << failed.toStdString();
    bool ok = false;
    // `hash_error_` is 11 characters long, so `mid(11)` is what follows it and must parse as a
    // whole number.
    failed.mid(11).toLongLong(&ok);
    EXPECT_TRUE(ok);
}

}  // namespace
