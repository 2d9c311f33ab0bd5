/*
 * Remembers what each overridden variable held before its first override and builds the children's
 * environment from that record and the live one. SetForProgramOnly adds a record, EndProgramOnly
 * writes it back and drops it, and EnvironmentForChildren puts recorded values in place of live
 * ones. One mutex covers the list and these functions' use of the environment, but not getenv or
 * setenv calls made elsewhere.
 */
#include "platform/ChildEnvironment.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

extern char** environ;

namespace orv::proc {

namespace {

struct Found {
    QByteArray name;
    std::optional<QByteArray> value; // none: the program was started without it
};

std::mutex& lock() {
    static std::mutex m;
    return m;
}

// The variables the program set for itself, as it found them.
std::vector<Found>& found() {
    static std::vector<Found> list;
    return list;
}

} // namespace

void SetForProgramOnly(const char* name, const QByteArray& value) {
    const std::lock_guard guard(lock());
    bool known = false;
    for (const Found& f : found())
        known = known || f.name == name;
    // Only the first change is recorded: with A=1 at the start, setting 2 and then 3 still leaves
    // 1 here.
    if (!known) {
        Found f{name, std::nullopt};
        if (const char* old = std::getenv(name))
            f.value = QByteArray(old);
        found().push_back(std::move(f));
    }
    qputenv(name, value);
}

void EndProgramOnly(const char* name) {
    const std::lock_guard guard(lock());
    auto& list = found();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->name != name)
            continue;
        if (it->value)
            qputenv(name, *it->value);
        else
            qunsetenv(name);
        // Dropping the record lets a later SetForProgramOnly note the value afresh; the erase
        // invalidates the iterator, so the loop must end here.
        list.erase(it);
        return;
    }
}

QList<QByteArray> EnvironmentForChildren() {
    const std::lock_guard guard(lock());
    QList<QByteArray> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const QByteArray name(*entry, equals ? equals - *entry : qsizetype(std::strlen(*entry)));
        bool own = false;
        for (const Found& f : found())
            own = own || f.name == name;
        if (!own)
            entries << QByteArray(*entry);
    }
    // The loop above skipped these names, so one recorded without a value stays absent.
    for (const Found& f : found())
        if (f.value)
            entries << f.name + '=' + *f.value;
    return entries;
}

} // namespace orv::proc
