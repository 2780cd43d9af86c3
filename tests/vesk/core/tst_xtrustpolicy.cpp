#include "core/xtrustpolicy.h"

#include <QtTest>

class TestXTrustPolicy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void trusted_data();
    void trusted();
    void trustedOrigin_data();
    void trustedOrigin();
    void origin_data();
    void origin();
};

void TestXTrustPolicy::trusted_data()
{
    QTest::addColumn<QStringList>("origins");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("expected");

    const QStringList none;
    const QStringList mine {"https://app.example.com", "http://127.0.0.1:8080"};
    QTest::newRow("local-file") << none << "file:///tmp/app/init.html" << true;
    QTest::newRow("resource") << none << "qrc:/loading.html" << true;
    QTest::newRow("remote-http") << none << "http://example.com/" << false;
    QTest::newRow("remote-https") << none << "https://example.com/x" << false;
    QTest::newRow("trusted-origin") << mine << "https://app.example.com/page?q=1" << true;
    QTest::newRow("trusted-origin-default-port") << mine << "https://app.example.com:443/" << true;
    QTest::newRow("trusted-origin-host-case") << mine << "https://APP.example.com/" << true;
    QTest::newRow("other-port") << mine << "https://app.example.com:8443/" << false;
    QTest::newRow("other-scheme") << mine << "http://app.example.com/" << false;
    QTest::newRow("subdomain-is-other-origin") << mine << "https://evil.app.example.com/" << false;
    QTest::newRow("lookalike-host") << mine << "https://app.example.com.evil.org/" << false;
    QTest::newRow("userinfo-trick") << mine << "http://127.0.0.1:8080@evil.org/" << false;
    QTest::newRow("loopback-with-port") << mine << "http://127.0.0.1:8080/x" << true;
    QTest::newRow("file-on-network-share") << none << "file://evil.example/share/x.html" << false;
    QTest::newRow("file-on-localhost") << none << "file://localhost/tmp/x.html" << true;
}

void TestXTrustPolicy::trusted()
{
    QFETCH(QStringList, origins);
    QFETCH(QString, url);
    QFETCH(bool, expected);
    XTrustPolicy::setTrustedOrigins(origins);
    const QUrl u(url);
    QCOMPARE(XTrustPolicy::isTrustedOrigin(u.scheme(), u.host(), u.port()), expected);
    XTrustPolicy::setTrustedOrigins({});
}

void TestXTrustPolicy::trustedOrigin_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("expected");
    QTest::newRow("file") << "file"
                          << "" << 0 << true;
    QTest::newRow("resource") << "qrc"
                              << "" << 0 << true;
    QTest::newRow("file-with-host") << "file"
                                    << "share.example" << 0 << false;
    QTest::newRow("unique-origin") << ""
                                   << "" << 0 << false;
    QTest::newRow("remote") << "http"
                            << "127.0.0.1" << 9000 << false;
    QTest::newRow("trusted-remote") << "https"
                                    << "app.example.com" << 0 << true;
    QTest::newRow("trusted-remote-explicit-port") << "https"
                                                  << "app.example.com" << 443 << true;
    QTest::newRow("trusted-host-other-port") << "https"
                                             << "app.example.com" << 444 << false;
}

void TestXTrustPolicy::trustedOrigin()
{
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, expected);
    XTrustPolicy::setTrustedOrigins({QStringLiteral("https://app.example.com")});
    QCOMPARE(XTrustPolicy::isTrustedOrigin(scheme, host, port), expected);
    XTrustPolicy::setTrustedOrigins({});
}

void TestXTrustPolicy::origin_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("http-default-port") << "http://Host.Example/x"
                                       << "http://host.example:80";
    QTest::newRow("explicit-port") << "https://h:8443/"
                                   << "https://h:8443";
    QTest::newRow("file-has-none") << "file:///tmp/x"
                                   << "";
    QTest::newRow("garbage") << "not a url"
                             << "";
}

void TestXTrustPolicy::origin()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(XTrustPolicy::origin(QUrl(url)), expected);
}

QTEST_GUILESS_MAIN(TestXTrustPolicy)
#include "tst_xtrustpolicy.moc"
