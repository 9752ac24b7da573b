#ifndef TEST_SERVERS_H
#define TEST_SERVERS_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>

// The port that test builds of the program have compiled into their base URL
// (http://127.0.0.1:<port>/files/). Tests that serve it hold the ctest lock
// "test_port".
quint16 testPort();

// A port that was free a moment ago.
quint16 freePort();

// Waits (up to 10 s) until 127.0.0.1:port accepts connections while the
// server process runs.
bool waitUntilListening(const QProcess &process, quint16 port);

// Ends a server process: SIGTERM, then SIGKILL when it lingers.
void stopServerProcess(QProcess &process);

// nginx from the system, autoindex over a root directory, on 127.0.0.1.
class NginxServer
{
public:
    // serverExtra and httpExtra are nginx directives placed in the server and
    // the http block (auth_basic, ssl, locations with return 302, ...).
    explicit NginxServer(const QString &root, quint16 port = testPort(),
                         const QString &serverExtra = QString(), const QString &httpExtra = QString());
    ~NginxServer();

    // Starts nginx and waits until it accepts connections.
    bool start();
    quint16 port() const { return listenPort; }
    // "http://127.0.0.1:<port>" followed by path (which starts with "/").
    QString url(const QString &path) const;
    QString errorLog() const;

private:
    QString rootDir;
    quint16 listenPort;
    QString serverDirectives;
    QString httpDirectives;
    QTemporaryDir workDir;
    QProcess process;
};

// A tiny HTTP server of the test's own for faults nginx will not make: each
// request is handed to the handler with its socket and the request head.
class ScriptedHttpServer : public QTcpServer
{
public:
    using Handler = std::function<void(QTcpSocket *socket, const QByteArray &requestHead)>;
    explicit ScriptedHttpServer(Handler handler);
    bool listenOn(quint16 port = 0);
    QString url(const QString &path) const;
    int requestCount() const { return requests; }

private:
    Handler handler;
    int requests = 0;
};

// Answers every request "404 Not Found" and keeps the request heads: for tests
// that check what the program asked for, after which the 404 ends the run.
class NotFoundServer
{
public:
    NotFoundServer();
    bool listenOn(quint16 port) { return server.listenOn(port); }
    QList<QByteArray> requestHeads() const { return heads; }

private:
    QList<QByteArray> heads;
    ScriptedHttpServer server;
};

// Writes a whole response with a Content-Length and keeps the socket open.
// extraHeaders are complete header lines, each ending in "\r\n".
void writeResponse(QTcpSocket *socket, const QByteArray &status, const QByteArray &body,
                   const QByteArray &extraHeaders = QByteArray());

#endif
