/*
 * Runs a program and waits for its end in a local event loop, which the finished signal or a
 * failed start quits. The outcome is then read from the QProcess and becomes an exit code or an
 * Error. The child shares the caller's input and output channels.
 */
#include "ground/exec.h"

#include "ground/error.h"

#include <QEventLoop>
#include <QProcess>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace zu {

int runProcessAndWait(const QStringList& command) {
    if (command.isEmpty() || command.front().isEmpty())
        throw Error(QStringLiteral("Ne morem štartati procesa."));
    QProcess process;
    process.setProgram(command.front());
    process.setArguments(command.mid(1));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
#if defined(Q_OS_UNIX)
    // Runs in the child between fork and exec, where only calls allowed in that state may stand.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#elif defined(Q_OS_WIN)
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NEW_PROCESS_GROUP; });
#endif

    QEventLoop loop;
    bool failedToStart = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });
    process.start();
    // start() can report a failure before exec() is entered, and a quit() sent then would be lost,
    // so exec() runs only while an end is still to come.
    if (!failedToStart && process.state() != QProcess::NotRunning) loop.exec();
    if (failedToStart || (process.error() == QProcess::FailedToStart))
        throw Error(QStringLiteral("Ne morem štartati procesa."));
    if (process.state() != QProcess::NotRunning) throw Error(QStringLiteral("Dostop do procesa onemogočen."));
    if (process.exitStatus() == QProcess::CrashExit) return -1;
    return process.exitCode();
}

int runProcessAndWait(const QString& commandLine) {
    return runProcessAndWait(QProcess::splitCommand(commandLine));
}

} // namespace zu
