/*
 * Starts local HTTP servers for the tests and offers small helpers for ports and server processes.
 * NginxServer writes its server- and http-block directives into two files in its own temporary
 * directory, launches the run-nginx script with the root, port, work directory and both file
 * paths, then polls until the port accepts connections; its destructor stops the process.
 * ScriptedHttpServer runs in process: it buffers each connection's bytes, cuts them into request
 * heads at the blank line and hands each head to the handler with its socket. NotFoundServer wraps
 * one, recording every head and answering each with a 404.
 */
#include "test_servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

quint16 testPort()
{
    return UPDATER_TEST_PORT;
}

quint16 freePort()
{
    QTcpServer probe;
    // Port 0 makes the system pick a free port. The probe closes on return, so another process may
    // take the port before the caller uses it. If listen fails, serverPort() gives 0.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool waitUntilListening(const QProcess &process, quint16 port)
{
    QElapsedTimer timer;
    timer.start();
    // The loop also ends once the process has exited, so a server that dies at startup fails the
    // wait at once instead of after 10 s. Each round costs up to 200 ms of connecting plus a 50 ms
    // pause.
    while (timer.elapsed() < 10000 && process.state() != QProcess::NotRunning) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void stopServerProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // terminate() asks the process to end. Only if it is still running after 5 s is it killed, and
    // then waited on again so it is reaped.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

NginxServer::NginxServer(const QString &root, quint16 port, const QString &serverExtra,
                         const QString &httpExtra)
    : rootDir(root),
      listenPort(port),
      serverDirectives(serverExtra),
      httpDirectives(httpExtra)
{ }

NginxServer::~NginxServer()
{
    stopServerProcess(process);
}

bool NginxServer::start()
{
    const QString serverFile = workDir.filePath(QStringLiteral("server-extra.conf"));
    const QString httpFile = workDir.filePath(QStringLiteral("http-extra.conf"));
    // Both files are written even when their directives are empty, because the script is always
    // given both paths. A file that cannot be opened makes start() fail before any process is
    // launched.
    for (const auto &[path, text] :
         {std::pair{serverFile, serverDirectives}, std::pair{httpFile, httpDirectives}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(text.toUtf8());
    }
    // The server's error output goes straight to the test's own stderr, where it shows up in the
    // test log.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(UPDATER_TEST_SUPPORT_DIR "/run-nginx"),
                  {rootDir, QString::number(listenPort), workDir.path(), serverFile, httpFile});
    return process.waitForStarted(5000) && waitUntilListening(process, listenPort);
}

QString NginxServer::url(const QString &path) const
{
    // The path is appended as is, with no separator added.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(listenPort).arg(path);
}

QString NginxServer::errorLog() const
{
    QFile f(workDir.filePath(QStringLiteral("error.log")));
    // A missing or unreadable log yields an empty string.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

ScriptedHttpServer::ScriptedHttpServer(Handler h)
    : handler(std::move(h))
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            // Each socket gets its own heap buffer. It is freed when the socket is destroyed,
            // which happens after a disconnect through deleteLater.
            auto *head = new QByteArray;
            connect(socket, &QObject::destroyed, [head] { delete head; });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                head->append(socket->readAll());
                // One read may hold several requests, or only part of one. For example, a buffer
                // holding "GET /a …\r\n\r\nGET /b" passes the first head to the handler and keeps
                // "GET /b" until more bytes arrive.
                while (head->contains("\r\n\r\n")) {
                    const int end = head->indexOf("\r\n\r\n") + 4;
                    const QByteArray request = head->left(end);
                    head->remove(0, end);
                    // The count goes up before the handler runs, so a handler that reads
                    // requestCount() sees its own request included.
                    ++requests;
                    handler(socket, request);
                }
            });
        }
    });
}

bool ScriptedHttpServer::listenOn(quint16 port)
{
    return listen(QHostAddress::LocalHost, port);
}

QString ScriptedHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

void writeResponse(QTcpSocket *socket, const QByteArray &status, const QByteArray &body,
                   const QByteArray &extraHeaders)
{
    // No Connection header is sent, so the client decides whether to reuse or close the
    // connection.
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"
                  + extraHeaders + "\r\n" + body);
}

NotFoundServer::NotFoundServer()
    : server([this](QTcpSocket *socket, const QByteArray &head) {
          heads << head;
          writeResponse(socket, "404 Not Found", "none");
      })
{ }
