// ftp-bench get|put URL LOCALFILE [--active]
// Transfers one file with the FTP engine and prints bytes, seconds, MB/s and peak memory.
#include "qftp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QUrl>

#include <sys/resource.h>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: ftp-bench get|put ftp://user:pass@host:port/path LOCALFILE [--active]\n";
    return 2;
}

long peakRssKiB()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3 || args.size() > 4)
        return usage();
    const QString verb = args.at(0);
    const QUrl url(args.at(1));
    const bool active = args.size() == 4 && args.at(3) == QLatin1String("--active");
    if ((verb != QLatin1String("get") && verb != QLatin1String("put")) || url.scheme() != QLatin1String("ftp")
        || url.host().isEmpty() || (args.size() == 4 && !active))
        return usage();
    // As in curl, the URL path is relative to the login directory.
    QString remote = url.path();
    if (remote.startsWith(QLatin1Char('/')))
        remote.remove(0, 1);
    if (remote.isEmpty())
        return usage();

    QFile local(args.at(2));
    if (verb == QLatin1String("get") && !local.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream(stderr) << "cannot open " << local.fileName() << ": " << local.errorString() << "\n";
        return 1;
    }

    QFtp ftp;
    QElapsedTimer timer;
    qint64 bytes = 0;
    double seconds = 0;
    if (active)
        ftp.setTransferMode(QFtp::Active);
    ftp.connectToHost(url.host(), quint16(url.port(21)));
    ftp.login(url.userName().isEmpty() ? QString() : url.userName(),
              url.password().isNull() ? QString() : url.password());
    const int transferId = verb == QLatin1String("get") ? ftp.get(remote, &local) : ftp.put(&local, remote);
    QObject::connect(&ftp, &QFtp::commandStarted, [&](int id) {
        if (id == transferId)
            timer.start();
    });
    QObject::connect(&ftp, &QFtp::dataTransferProgress, [&](qint64 done, qint64) { bytes = done; });
    QObject::connect(&ftp, &QFtp::commandFinished, [&](int id, bool) {
        if (id == transferId)
            seconds = timer.nsecsElapsed() / 1e9;
    });
    ftp.close();
    QObject::connect(&ftp, &QFtp::done, &app, [&](bool error) {
        if (error) {
            QTextStream(stderr) << ftp.errorString() << "\n";
            app.exit(1);
            return;
        }
        app.exit(0);
    });
    const int rc = app.exec();
    local.close();
    if (rc != 0)
        return rc;
    QTextStream(stdout) << "bytes " << bytes << " seconds " << QString::number(seconds, 'f', 3) << " MB/s "
                        << QString::number(seconds > 0 ? bytes / seconds / 1e6 : 0.0, 'f', 1) << " peak-rss-KiB "
                        << peakRssKiB() << "\n";
    return 0;
}
