#pragma once

#include <QString>
#include <QStringList>

namespace zu {

// Starts a program (first element: the program, the rest: its arguments; no shell) as the root of a new
// process group and returns its exit code when it has ended. While it runs, pending window events are
// processed, so the windows stay responsive; the wait sleeps on the process's end instead of polling.
// Throws zu::Error "Ne morem štartati procesa." when it cannot be started and "Dostop do procesa
// onemogočen." when its end cannot be observed. A program that crashes returns -1.
int runProcessAndWait(const QStringList& command);

// A command line as one text, split as a shell would split words and quotes (no shell runs it).
int runProcessAndWait(const QString& commandLine);

} // namespace zu
