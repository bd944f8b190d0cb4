/*
 * Makes a short-lived certificate authority and a server certificate signed by it, all as files in
 * one folder, and lets Qt accept that authority. openssl() does the work, running the program in
 * that folder so that plain file names are enough. make() must have succeeded before trust(),
 * which reads the authority's file back from the path make() stored.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// A throw-away certificate authority and a server certificate for 127.0.0.1
// made with the openssl program; trust() makes Qt's default TLS configuration
// accept the authority.
struct TestTls
{
    QString folder;
    QString caCertificate;
    QString serverCertificate;
    QString serverKey;

    static bool openssl(const QStringList &arguments, const QString &folder)
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            qWarning() << "openssl" << arguments << process.readAll();
            return false;
        }
        return true;
    }

    bool make(const QString &where)
    {
        folder = where;
        caCertificate = folder + QStringLiteral("/ca.pem");
        serverCertificate = folder + QStringLiteral("/server.pem");
        serverKey = folder + QStringLiteral("/server.key");
        QFile extensions(folder + QStringLiteral("/ext.cnf"));
        if (!extensions.open(QIODevice::WriteOnly))
            return false;
        extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        extensions.close();
        // The order matters: signing reads ca.key and server.csr from the two steps before, and &&
        // stops at the first failure. -nodes leaves the keys without a passphrase.
        return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
                        "-out", "ca.pem", "-days", "2", "-subj", "/CN=Corvalinth test CA"},
                       folder) &&
               openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                        "server.csr", "-subj", "/CN=127.0.0.1"},
                       folder) &&
               openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile",
                        "ext.cnf"},
                       folder);
    }

    void trust() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromPath(caCertificate));
        // The default is process-wide and the authority is added to those already there; nothing
        // here takes it back.
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
};
