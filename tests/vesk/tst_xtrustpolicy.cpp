#include "xtrustpolicy.h"

#include <QtTest>

class TestXTrustPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trusted_data();
    void trusted();
    void origin_data();
    void origin();
};

void TestXTrustPolicy::trusted_data()
{
    QTest::addColumn<QStringList>("origins");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("openerTrusted");
    QTest::addColumn<bool>("expected");

    const QStringList none;
    const QStringList mine{"https://app.example.com", "http://127.0.0.1:8080"};
    QTest::newRow("local-file") << none << "file:///tmp/app/init.html" << true << true;
    QTest::newRow("resource") << none << "qrc:/loading.html" << true << true;
    QTest::newRow("remote-http") << none << "http://example.com/" << true << false;
    QTest::newRow("remote-https") << none << "https://example.com/x" << true << false;
    QTest::newRow("blank-from-local-opener") << none << "about:blank" << true << true;
    QTest::newRow("blank-from-remote-opener") << none << "about:blank" << false << false;
    QTest::newRow("empty-from-remote-opener") << none << "" << false << false;
    QTest::newRow("local-page-in-remote-popup") << none << "file:///tmp/a.html" << false << true;
    QTest::newRow("trusted-origin") << mine << "https://app.example.com/page?q=1" << true << true;
    QTest::newRow("trusted-origin-default-port") << mine << "https://app.example.com:443/" << true << true;
    QTest::newRow("trusted-origin-host-case") << mine << "https://APP.example.com/" << true << true;
    QTest::newRow("other-port") << mine << "https://app.example.com:8443/" << true << false;
    QTest::newRow("other-scheme") << mine << "http://app.example.com/" << true << false;
    QTest::newRow("subdomain-is-other-origin") << mine << "https://evil.app.example.com/" << true << false;
    QTest::newRow("lookalike-host") << mine << "https://app.example.com.evil.org/" << true << false;
    QTest::newRow("userinfo-trick") << mine << "http://127.0.0.1:8080@evil.org/" << true << false;
    QTest::newRow("loopback-with-port") << mine << "http://127.0.0.1:8080/x" << true << true;
}

void TestXTrustPolicy::trusted()
{
    QFETCH(QStringList, origins);
    QFETCH(QString, url);
    QFETCH(bool, openerTrusted);
    QFETCH(bool, expected);
    XTrustPolicy::setTrustedOrigins(origins);
    QCOMPARE(XTrustPolicy::isTrusted(QUrl(url), openerTrusted), expected);
    XTrustPolicy::setTrustedOrigins({});
}

void TestXTrustPolicy::origin_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("http-default-port") << "http://Host.Example/x" << "http://host.example:80";
    QTest::newRow("explicit-port") << "https://h:8443/" << "https://h:8443";
    QTest::newRow("file-has-none") << "file:///tmp/x" << "";
    QTest::newRow("garbage") << "not a url" << "";
}

void TestXTrustPolicy::origin()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(XTrustPolicy::origin(QUrl(url)), expected);
}

QTEST_GUILESS_MAIN(TestXTrustPolicy)
#include "tst_xtrustpolicy.moc"
