#include <gtest/gtest.h>

#include "app/PagePolicy.h"

namespace {

const QString policy =
    QStringLiteral("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'");

TEST(PagePolicy, PutsThePolicyFirstInTheHeadExactlyAsConfigured)
{
    const QByteArray html = gx::htmlWithPolicy(
        "<!doctype html><html><head lang=\"en\"><script>a()</script><title>x</title></head></html>", policy);
    EXPECT_EQ(html, "<!doctype html><html><head lang=\"en\"><meta http-equiv=\"Content-Security-Policy\" "
                    "content=\"default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'\">"
                    "<script>a()</script><title>x</title></head></html>");
    EXPECT_TRUE(gx::htmlWithPolicy("<p>no head</p>", policy).startsWith("<meta http-equiv"));
    EXPECT_TRUE(gx::htmlWithPolicy("<header><head>", policy).startsWith("<header><head><meta"));
    EXPECT_TRUE(gx::htmlWithPolicy("<p>\"</p>", "a \"b\"").contains("content=\"a &quot;b&quot;\""));
}

} // namespace

namespace {

TEST(PagePolicy, TheBackendOriginIsTheOnlyOutsideSourceForImagesAndRequests)
{
    const QString made = gx::pagePolicyFor(QStringLiteral("http://127.0.0.1:6123"));
    EXPECT_EQ(made, QStringLiteral("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                                   "img-src 'self' data: blob: http://127.0.0.1:6123; font-src 'self'; "
                                   "connect-src 'self' http://127.0.0.1:6123; frame-src 'none'; "
                                   "object-src 'none'; base-uri 'none'; form-action 'self'"));
}

} // namespace
