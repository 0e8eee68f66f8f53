// The release tools against the updater's own check: a key made by the key
// generator and a signature made by the signer must be what the updater
// accepts, or a release could not be installed.

#include "platform/MinisignVerifier.h"
#include "support/ScratchRoot.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    ToolRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().trimmed();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MinisignToolsTest : public ScratchRootTest
{
};

} // namespace

TEST_F(MinisignToolsTest, WhatTheToolsWriteTheUpdaterAccepts)
{
    const QString keys = scratch.path() + "/keys";
    ASSERT_TRUE(QDir().mkpath(keys));
    const ToolRun keygen = run(QStringLiteral(MINISIGN_KEYGEN), {keys});
    ASSERT_EQ(keygen.exitCode, 0) << keygen.err.toStdString();
    EXPECT_EQ(QFile::permissions(keys + "/vellumo-updater.key") & (QFile::ReadGroup | QFile::ReadOther), 0);
    // The printed text is the public-key file, as the configuration keeps it.
    EXPECT_EQ(QByteArray::fromBase64(keygen.out), readAll(keys + "/vellumo-updater.pub"));
    const auto verifier = MinisignVerifier::fromPublicKey(keygen.out);
    ASSERT_TRUE(verifier.has_value());

    const QByteArray installer("installer bytes\x00\x01\xff", 19);
    const QString file = scratch.path() + "/Vellumo_0.25.0_amd64.AppImage";
    scratch.writeFile(file, installer);
    const ToolRun sign = run(QStringLiteral(MINISIGN_SIGN), {keys + "/vellumo-updater.key", file});
    ASSERT_EQ(sign.exitCode, 0) << sign.err.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(sign.out), readAll(file + ".sig"));

    // The manifest carries the printed base64 form.
    EXPECT_EQ(verifier->verify(installer, sign.out), MinisignVerifier::Result::Valid);
    EXPECT_EQ(verifier->verify(installer + "!", sign.out), MinisignVerifier::Result::BadSignature);
    const auto comment = MinisignVerifier::trustedComment(sign.out);
    ASSERT_TRUE(comment.has_value());
    EXPECT_TRUE(comment->contains(QStringLiteral("Vellumo_0.25.0_amd64.AppImage"))) << comment->toStdString();

    // A second key never replaces the first.
    const ToolRun again = run(QStringLiteral(MINISIGN_KEYGEN), {keys});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_EQ(MinisignVerifier::fromPublicKey(readAll(keys + "/vellumo-updater.pub"))->keyId(), verifier->keyId());
}
