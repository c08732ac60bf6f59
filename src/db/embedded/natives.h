#pragma once

#include "db/core/value.h"

#include <QString>
#include <functional>
#include <vector>

namespace zu::db::embedded {

class EmbeddedSession;

// A server routine implemented in the engine (the stored package or function must exist in the
// dictionary for it to be callable; its body there is never run).
struct NativeRoutine {
    enum class Mode { In, Out, InOut };
    struct Param {
        Mode mode = Mode::In;
        DataType type = DataType::Varchar2;
    };
    QString package; // empty for a stand-alone function or procedure
    QString name;
    bool function = true;
    DataType returns = DataType::Varchar2;
    std::vector<Param> params;
    int minArgs = -1;    // -1: all parameters are required
    bool writes = false; // changes data (runs inside the caller's transaction or its own)
    // Who may call it (everyone when not given); others get PLS-00201 for its package.
    bool (*mayRun)(EmbeddedSession& session) = nullptr;
    // args holds the in values and receives the out values; owner is the schema the routine was found in.
    std::function<Value(EmbeddedSession& session, const QString& owner, std::vector<Value>& args)> run;
};

const std::vector<NativeRoutine>& nativeRoutines();
// The job queue's packages (natives_jobs.cpp).
std::vector<NativeRoutine> jobRoutines();
// Index into nativeRoutines(), or -1.
int findNative(const QString& package, const QString& name);

} // namespace zu::db::embedded
