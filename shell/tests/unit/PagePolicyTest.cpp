#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "app/PagePolicy.h"

namespace {

const QString policy =
    QStringLiteral("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'");

QString hashOf(const QByteArray &script)
{
    return "'sha256-" + QCryptographicHash::hash(script, QCryptographicHash::Sha256).toBase64() + "'";
}

TEST(PagePolicy, PutsThePolicyFirstInTheHead)
{
    const QByteArray html =
        gx::htmlWithPolicy("<!doctype html><html><head lang=\"en\"><title>x</title></head></html>", policy);
    EXPECT_TRUE(
        html.startsWith("<!doctype html><html><head lang=\"en\"><meta http-equiv=\"Content-Security-Policy\" "
                        "content=\"default-src 'self'; script-src 'self'; style-src"))
        << html.constData();
    EXPECT_TRUE(gx::htmlWithPolicy("<p>no head</p>", policy).startsWith("<meta http-equiv"));
}

TEST(PagePolicy, AllowsOnlyThePagesOwnInlineScriptsByHash)
{
    const QByteArray theme =
        "document.documentElement.dataset.theme = localStorage.getItem('gx.theme') || 'light';";
    const QByteArray html = "<html><head><script>" + theme +
                            "</script><script type=\"module\" src=\"./app.js\"></script><script> </script>"
                            "<SCRIPT type=\"text/javascript\">b()</SCRIPT></head></html>";
    const QString served = QString::fromUtf8(gx::htmlWithPolicy(html, policy));
    const QString scriptSrc = "script-src 'self' " + hashOf(theme) + " " + hashOf("b()") + ";";
    EXPECT_TRUE(served.contains(scriptSrc)) << served.toStdString();
    EXPECT_TRUE(served.contains("style-src 'self' 'unsafe-inline'\""));
    EXPECT_EQ(served.count("sha256-"), 2);
}

} // namespace
